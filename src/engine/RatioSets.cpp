/*
 * Maps a ratio set and a place (clamped to 1 .. 64) to a frequency ratio and to the text shown for
 * it. Fraction and decimal tables repeat with an octave (or, for the bell set, a factor of 4)
 * added per pass, physical sets extend past their tables by formula, and SCALE reads a precomputed
 * table or equal temperament. bendRatio then raises any ratio to a SPREAD-dependent power.
 */
#include "engine/RatioSets.h"

#include "engine/Scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace orvo::kestil
{
namespace
{
constexpr Fraction justTable[] = {{1, 1}, {9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {15, 8}};
constexpr Fraction septimalTable[] = {{1, 1}, {8, 7}, {7, 6}, {5, 4}, {4, 3}, {7, 5}, {3, 2}, {8, 5}, {7, 4}};
constexpr int justCount = (int)std::size(justTable);
constexpr int septimalCount = (int)std::size(septimalTable);

constexpr double bellTable[] = {0.5,  1.0, 1.19, 1.5,  2.0,  2.5,  3.0,  4.0,
                                5.03, 6.0, 8.06, 10.1, 12.0, 16.1, 20.2, 24.0};
constexpr double bowlTable[] = {1.0, 2.71, 5.15, 8.17, 11.65};
constexpr double membraneTable[] = {1.0, 1.594, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501,
                                    3.6, 3.652, 4.06,  4.154, 4.231, 4.601, 4.832, 4.903};
// Free-free beam mode constants; the bar's modes go as beta squared.
constexpr double barBeta[] = {4.7300408, 7.8532046, 10.9956078, 14.1371655, 17.2787597};

constexpr bool isPrime(int v)
{
    if (v < 2)
        return false;
    if (v < 4)
        return true;
    for (int d = 2; d * d <= v; ++d)
        if (v % d == 0)
            return false;
    return true;
}

constexpr std::array<int, kMaxPlace> makePrimes()
{
    std::array<int, kMaxPlace> primes{};
    int found = 0;
    // The v < 4 shortcut makes 2 and 3 prime; the table holds the first 64 primes.
    for (int v = 2; found < kMaxPlace; ++v)
        if (isPrime(v))
            primes[(size_t)found++] = v;
    return primes;
}

constexpr std::array<int, kMaxPlace> primes = makePrimes();

double fractionValue(const Fraction& f) noexcept
{
    return (double)f.numerator / (double)f.denominator;
}

ScalePlaces makeEqualTempered() noexcept
{
    ScalePlaces places;
    for (int k = 0; k < kMaxPlace; ++k)
        places.ratio[(size_t)k] = std::exp2((double)k / 12.0);
    return places;
}
} // namespace

// Below 10: three decimals without trailing zeros or point; from 10 up: exactly one decimal.
juce::String ratioDecimalText(double v)
{
    if (v >= 10.0)
        return juce::String(v, 1);
    // Below 10, 2.710 shows as "2.71" and 3.000 as "3"; from 10 up, 12 shows as "12.0".
    auto text = juce::String(v, 3);
    if (text.containsChar('.'))
    {
        text = text.trimCharactersAtEnd("0");
        text = text.trimCharactersAtEnd(".");
    }
    return text;
}

const ScalePlaces& equalTemperedPlaces() noexcept
{
    // Built once on the first call, then shared.
    static const ScalePlaces places = makeEqualTempered();
    return places;
}

int clampPlace(int place) noexcept
{
    return std::clamp(place, kMinPlace, kMaxPlace);
}

int nthPrime(int n) noexcept
{
    return primes[(size_t)(clampPlace(n) - 1)];
}

double getRatio(int set, int place, const ScalePlaces* scale) noexcept
{
    const int n = clampPlace(place);
    const int k = n - 1;
    switch (set)
    {
    case ratioset::harmonic:
        return (double)n;
    case ratioset::undertone:
        return 1.0 / (double)n;
    case ratioset::just:
        // Seven entries per octave: place 10 is k = 9, entry 2 (5/4) times 2, so 2.5.
        return fractionValue(justTable[k % justCount]) * std::ldexp(1.0, k / justCount);
    case ratioset::septimal:
        return fractionValue(septimalTable[k % septimalCount]) * std::ldexp(1.0, k / septimalCount);
    case ratioset::tritave:
        // Thirteen places per factor of 3: place 14 is 3.
        return std::pow(3.0, (double)k / 13.0);
    case ratioset::bell:
        // The sixteen entries repeat times 4 per pass: place 17 is 0.5 x 4 = 2.
        return bellTable[k % 16] * std::pow(4.0, (double)(k / 16));
    case ratioset::bowl:
        // Past place 5 the growth is (n/5)^1.6 from 11.65, meeting the table at n = 5.
        return n <= 5 ? bowlTable[k] : 11.65 * std::pow((double)n / 5.0, 1.6);
    case ratioset::bar:
    {
        // Squaring beta over the first beta makes place 1 exactly 1; place 2 gives about 2.757.
        const double beta = n <= 5 ? barBeta[k] : (2.0 * n + 1.0) * juce::MathConstants<double>::pi / 2.0;
        const double r = beta / barBeta[0];
        return r * r;
    }
    case ratioset::membrane:
        // Past place 16 each place adds 0.3.
        return n <= 16 ? membraneTable[k] : 4.903 + 0.3 * (double)(n - 16);
    case ratioset::prime:
        // Place 1 gives 2/2 = 1, place 2 gives 1.5.
        return (double)primes[(size_t)k] / 2.0;
    case ratioset::golden:
        // Two places per factor of the golden ratio.
        return std::pow(1.6180339887, (double)k / 2.0);
    case ratioset::scale:
        return (scale != nullptr ? *scale : equalTemperedPlaces()).ratio[(size_t)k];
    default:
        return 1.0;
    }
}

juce::String fractionText(const Fraction* table, int count, int place)
{
    if (table == nullptr || count <= 0)
        return "1";
    const int k = clampPlace(place) - 1;
    const auto& entry = table[k % count];
    // 64-bit: the highest place shifts by nine octaves.
    const int64_t num = (int64_t)entry.numerator << (k / count);
    const int64_t den = entry.denominator;
    // The max keeps the divisor at least 1 even if gcd returns 0.
    const int64_t divisor = std::max<int64_t>(1, std::gcd(num, den));
    const int64_t n = num / divisor;
    const int64_t d = den / divisor;
    if (d == 1)
        return juce::String(n);
    return juce::String(n) + "/" + juce::String(d);
}

juce::String getRatioText(int set, int place, const Scale* scale)
{
    const int n = clampPlace(place);
    switch (set)
    {
    case ratioset::harmonic:
        return juce::String(n);
    case ratioset::undertone:
        return n == 1 ? juce::String("1") : "1/" + juce::String(n);
    case ratioset::just:
        return fractionText(justTable, justCount, n);
    case ratioset::septimal:
        return fractionText(septimalTable, septimalCount, n);
    case ratioset::prime:
        return n == 1 ? juce::String("1") : juce::String(nthPrime(n)) + "/2";
    case ratioset::scale:
        // Without a loaded scale the text falls back to the equal-tempered ratio in decimals.
        return scale != nullptr ? scale->placeText(n) : ratioDecimalText(getRatio(set, n));
    default:
        return ratioDecimalText(getRatio(set, n));
    }
}

double bendRatio(double ratio, float spread) noexcept
{
    // s = 1 raises r to 1.5 (4 becomes 8); s = -1 takes its square root (4 becomes 2); ratio 1
    // never moves.
    const double s = std::clamp((double)spread, -1.0, 1.0);
    if (s == 0.0)
        return ratio;
    return std::pow(ratio, 1.0 + 0.5 * s);
}

} // namespace orvo::kestil
