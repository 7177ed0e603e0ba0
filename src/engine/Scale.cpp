/*
 * Turns a loaded Scala scale into a ratio and a text for each place. Places past the last degree
 * repeat the degrees one period up, each period multiplying by the last degree's ratio. placeRatio
 * gives a clamped double, placeFraction tries for an exact reduced fraction with overflow checks,
 * and placeText prefers that fraction and falls back to decimal text. Without a loaded scale the
 * ratios come from the equal-tempered table and there is no fraction.
 */
#include "engine/Scale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvo::kestil
{
namespace
{
// A scale may hold anything from 1 cent to a huge ratio; beyond these no line could sound anyway,
// and a bounded table keeps infinities out of the engine.
constexpr double lowestRatio = 1e-15;
constexpr double highestRatio = 1e15;

/** a x b when the product fits in 62 bits. */
bool multiplyFits(int64_t a, int64_t b, int64_t& result) noexcept
{
    if (a == 0 || b == 0)
    {
        result = 0;
        return true;
    }
    // Division instead of multiplication keeps the test itself from overflowing; a product of
    // exactly 2^62 still counts as fitting.
    if (a > (int64_t(1) << 62) / b)
        return false;
    result = a * b;
    return true;
}
} // namespace

juce::String Scale::getName() const
{
    return fileName.endsWithIgnoreCase(".scl") ? fileName.dropLastCharacters(4) : fileName;
}

double Scale::placeRatio(int place) const noexcept
{
    if (!isLoaded())
        return equalTemperedPlaces().ratio[(size_t)(clampPlace(place) - 1)];
    const int count = (int)degrees.size();
    if (count == 0)
        return 1.0;
    const int k = clampPlace(place) - 1;
    // With 12 degrees, place 14 gives k 13, one period and within 1, so degree 1 one period up;
    // place 13 gives within 0, so the period itself.
    const int periods = k / count;
    const int within = k % count;
    const double base = within == 0 ? 1.0 : degrees[(size_t)within - 1].ratio;
    const double r = base * std::pow(degrees.back().ratio, (double)periods);
    // An overflowing pow, which gives infinity, maps to the highest ratio.
    return std::isfinite(r) ? std::clamp(r, lowestRatio, highestRatio) : highestRatio;
}

ScalePlaces Scale::places() const noexcept
{
    ScalePlaces result;
    for (int n = kMinPlace; n <= kMaxPlace; ++n)
        result.ratio[(size_t)(n - 1)] = placeRatio(n);
    return result;
}

bool Scale::placeFraction(int place, int64_t& numerator, int64_t& denominator) const noexcept
{
    const int count = (int)degrees.size();
    if (!isLoaded())
        return false;
    if (count == 0)
    {
        numerator = denominator = 1;
        return true;
    }
    const int k = clampPlace(place) - 1;
    const int periods = k / count;
    const int within = k % count;
    const ScaleDegree one{1.0, 1, 1};
    const auto& base = within == 0 ? one : degrees[(size_t)within - 1];
    const auto& period = degrees.back();
    // The period needs to be a fraction only if it is actually applied.
    if (!base.isFraction() || (periods > 0 && !period.isFraction()))
        return false;
    int64_t num = base.numerator, den = base.denominator;
    for (int i = 0; i < periods; ++i)
    {
        if (!multiplyFits(num, period.numerator, num) || !multiplyFits(den, period.denominator, den))
            return false;
        // Reducing after every period keeps the terms small, so more periods fit before
        // overflowing.
        const int64_t divisor = std::max<int64_t>(1, std::gcd(num, den));
        num /= divisor;
        den /= divisor;
    }
    // Also reduces a base degree that was written unreduced when no period was applied.
    const int64_t divisor = std::max<int64_t>(1, std::gcd(num, den));
    numerator = num / divisor;
    denominator = den / divisor;
    return true;
}

juce::String Scale::placeText(int place) const
{
    int64_t num = 0, den = 0;
    if (placeFraction(place, num, den))
        return den == 1 ? juce::String(num) : juce::String(num) + "/" + juce::String(den);
    return ratioDecimalText(placeRatio(place));
}

} // namespace orvo::kestil
