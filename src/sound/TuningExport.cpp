#include "sound/TuningExport.h"

#include "engine/Field.h"
#include "processor/ScalaFile.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace orvo::kestil
{
namespace
{
/** A ratio and, when it is one, the reduced fraction it is exactly. */
struct Ratio
{
    double value = 1.0;
    int64_t num = 0, den = 0;
    bool exact() const noexcept { return den > 0; }
};

constexpr int64_t largest = int64_t(1) << 62;
/** The most periods a key may lie from 1/1: its degree, a period's count times this, stays an int. */
constexpr double farthestPeriods = 1 << 20;

Ratio fraction(int64_t num, int64_t den, double value)
{
    if (num <= 0 || den <= 0)
        return {value, 0, 0};
    const int64_t g = std::gcd(num, den);
    return {value, num / g, den / g};
}

/** a x b / (c x d) exactly when every product fits; the value as given. */
Ratio divide(const Ratio& a, const Ratio& b, double value)
{
    if (!a.exact() || !b.exact())
        return {value, 0, 0};
    const __int128 num = (__int128)a.num * b.den, den = (__int128)a.den * b.num;
    if (num <= 0 || den <= 0 || num > largest || den > largest)
        return {value, 0, 0};
    return fraction((int64_t)num, (int64_t)den, value);
}

Ratio power(const Ratio& r, int m)
{
    Ratio result{std::pow(r.value, (double)m), 1, 1};
    if (!r.exact())
        return {result.value, 0, 0};
    __int128 num = 1, den = 1;
    for (int i = 0; i < std::abs(m); ++i)
    {
        num *= r.num;
        den *= r.den;
        if (num > largest || den > largest)
            return {result.value, 0, 0};
    }
    return m >= 0 ? fraction((int64_t)num, (int64_t)den, result.value)
                  : fraction((int64_t)den, (int64_t)num, result.value);
}

/** The ratio of a place as the set knows it: fractions for the sets built of them. */
Ratio placeRatio(int set, int place, const Scale& scale, const ScalePlaces& places)
{
    const double value = getRatio(set, place, &places);
    if (set == ratioset::scale)
    {
        int64_t num = 0, den = 0;
        // The fraction only where it is the value the engine plays (a place beyond the table's
        // bounds plays the bound).
        if (scale.placeFraction(place, num, den) &&
            std::abs((double)num / (double)den - value) <= 1e-12 * value)
            return fraction(num, den, value);
        return {value, 0, 0};
    }
    if (set != ratioset::harmonic && set != ratioset::undertone && set != ratioset::just &&
        set != ratioset::septimal && set != ratioset::prime)
        return {value, 0, 0};
    const auto text = getRatioText(set, place);
    const auto num = text.upToFirstOccurrenceOf("/", false, false).getLargeIntValue();
    const auto den =
        text.containsChar('/') ? text.fromFirstOccurrenceOf("/", false, false).getLargeIntValue() : 1;
    if (num <= 0 || den <= 0 || std::abs((double)num / (double)den - value) > 1e-12 * value)
        return {value, 0, 0};
    return fraction(num, den, value);
}

Ratio naturalPeriod(int set, const Scale& scale)
{
    switch (set)
    {
    case ratioset::tritave:
        return {3.0, 3, 1};
    case ratioset::bell:
        return {4.0, 4, 1};
    case ratioset::golden:
        return {1.6180339887, 0, 0};
    case ratioset::scale:
        if (scale.isLoaded() && !scale.degrees.empty())
        {
            const auto& p = scale.degrees.back();
            return p.isFraction() ? fraction(p.numerator, p.denominator, p.ratio) : Ratio{p.ratio, 0, 0};
        }
        return {2.0, 2, 1};
    default:
        return {2.0, 2, 1};
    }
}

double cents(double ratio)
{
    return 1200.0 * std::log2(ratio);
}

/** One candidate: the degrees within a period and each key's degree. */
struct Layout
{
    Ratio period;
    std::vector<Ratio> degrees; // ascending, above 1/1 and below the period
    std::array<int, 128> keyDegree{};
};

bool sameRatio(const Ratio& a, const Ratio& b)
{
    if (a.exact() && b.exact())
        return a.num == b.num && a.den == b.den;
    return std::abs(cents(a.value) - cents(b.value)) < 1e-7;
}

std::optional<Layout> layOut(const std::array<Ratio, 128>& keys, const Ratio& period)
{
    // A period narrower than a ten-millionth of a cent is 1/1 to the degrees below (sameRatio)
    // and would be written as no interval at all.
    if (!(period.value > 1.0) || cents(period.value) < 1e-7)
        return std::nullopt;
    Layout layout;
    layout.period = period;
    std::array<Ratio, 128> reduced{};
    std::array<int, 128> periods{};
    const double logPeriod = std::log(period.value);
    for (size_t n = 0; n < keys.size(); ++n)
    {
        const double away = std::floor(std::log(keys[n].value) / logPeriod + 1e-12);
        // A period a hair above 1/1 puts the keys trillions of its periods away, past any degree
        // a map can number and any power its fractions can take: such a period lays nothing out.
        if (!(std::abs(away) <= farthestPeriods))
            return std::nullopt;
        int m = (int)away;
        Ratio r = divide(keys[n], power(period, m), keys[n].value / std::pow(period.value, (double)m));
        // Rounding may leave a ratio a hair outside [1, period): move it in by a period.
        if (r.exact() ? (__int128)r.num * period.den >= (__int128)r.den * period.num
                      : r.value >= period.value * (1.0 - 1e-13))
        {
            ++m;
            r = divide(keys[n], power(period, m), keys[n].value / std::pow(period.value, (double)m));
        }
        if (r.exact() ? r.num < r.den : r.value < 1.0 - 1e-13)
        {
            --m;
            r = divide(keys[n], power(period, m), keys[n].value / std::pow(period.value, (double)m));
        }
        reduced[n] = r;
        periods[n] = m;
    }
    for (const auto& r : reduced)
    {
        if (sameRatio(r, {1.0, 1, 1}))
            continue;
        if (std::none_of(layout.degrees.begin(), layout.degrees.end(),
                         [&](const Ratio& d) { return sameRatio(d, r); }))
            layout.degrees.push_back(r);
    }
    std::sort(layout.degrees.begin(), layout.degrees.end(),
              [](const Ratio& a, const Ratio& b) { return a.value < b.value; });
    const int count = (int)layout.degrees.size() + 1;
    int lowest = 0;
    for (size_t n = 0; n < keys.size(); ++n)
    {
        int index = 0;
        for (size_t i = 0; i < layout.degrees.size(); ++i)
            if (sameRatio(layout.degrees[i], reduced[n]))
                index = (int)i + 1;
        layout.keyDegree[n] = periods[n] * count + index;
        lowest = std::min(lowest, layout.keyDegree[n]);
    }
    // Every entry from 0 up: the map's reference key cancels the common factor.
    const int shift = lowest < 0 ? ((-lowest + count - 1) / count) * count : 0;
    for (auto& d : layout.keyDegree)
        d += shift;
    return layout;
}

juce::String degreeLine(const Ratio& r)
{
    // A fraction with terms larger than a scale file may hold would be refused when read back.
    if (r.exact() && r.num <= orvo::maxScalaTerm && r.den <= orvo::maxScalaTerm)
        return juce::String(r.num) + "/" + juce::String(r.den);
    // A millionth of a cent is enough, except for a degree so close to 1/1 that it would read 0.
    const double c = cents(r.value);
    return juce::String::formatted(c < 0.001 ? "%.12f" : "%.6f", c);
}

juce::String setName(int set, const Scale& scale)
{
    if (set == ratioset::scale)
        return "SCALE (" + (scale.isLoaded() ? scale.getName() : juce::String("12-tone equal")) + ")";
    return juce::isPositiveAndBelow(set, ratioset::count) ? juce::String(ratioset::names[(size_t)set]) : "?";
}
} // namespace

std::array<double, 128> latticeKeyFrequencies(const ValueSet& values, const ScalePlaces& scalePlaces)
{
    const int set = asIndex(values[pid::ratioSet]);
    const double base = (double)values[pid::root] * std::exp2((double)values[pid::fine] / 1200.0);
    std::array<double, 128> result{};
    for (int n = 0; n < 128; ++n)
        result[(size_t)n] = base * latticeKeyRatio(set, n, &scalePlaces);
    return result;
}

TuningFiles makeTuningFiles(const ValueSet& values, const Scale& scale, const juce::String& name,
                            juce::Time when)
{
    const int set = asIndex(values[pid::ratioSet]);
    const auto places = scale.places();
    // The keys' ratios to note 60, as the engine works them out, with their fractions.
    std::array<Ratio, 128> keys{};
    const Ratio first = placeRatio(set, 1, scale, places);
    for (int n = 0; n < 128; ++n)
    {
        const double value = latticeKeyRatio(set, n, &places);
        keys[(size_t)n] = n >= 60 ? divide(placeRatio(set, n - 59, scale, places), first, value)
                                  : divide(first, placeRatio(set, 61 - n, scale, places), value);
    }
    std::optional<Layout> best;
    for (const auto& period : {naturalPeriod(set, scale), Ratio{2.0, 2, 1}})
        if (auto layout = layOut(keys, period);
            layout && (!best || layout->degrees.size() < best->degrees.size()))
            best = std::move(layout);
    if (!best)
        best = layOut(keys, {2.0, 2, 1});

    const double root = (double)values[pid::root];
    const double fine = (double)values[pid::fine];
    const double note60 = root * std::exp2(fine / 1200.0);
    const auto about = "ORVO KESTIL field " + setName(set, scale) + ", ROOT " + juce::String(root, 3) +
                       " Hz, FINE " + juce::String(fine, 2) +
                       " cents: MIDI note 60 = " + juce::String(note60, 6) +
                       " Hz, the keys as in LATTICE keys mode";
    const auto date = "Written " + when.formatted("%Y-%m-%d %H:%M");
    const int count = (int)best->degrees.size() + 1;

    juce::StringArray scl;
    scl.add("! " + name + ".scl");
    scl.add("! " + about);
    scl.add("! " + date);
    scl.add("! One period of every ratio the keys reach; " + name + ".kbm gives each key its degree.");
    scl.add("!");
    scl.add("ORVO KESTIL field " + setName(set, scale) + " over " + juce::String(note60, 3) + " Hz");
    scl.add(" " + juce::String(count));
    scl.add("!");
    for (const auto& d : best->degrees)
        scl.add(" " + degreeLine(d));
    scl.add(" " + degreeLine(best->period));

    juce::StringArray kbm;
    kbm.add("! " + name + ".kbm");
    kbm.add("! " + about);
    kbm.add("! " + date);
    kbm.add("! Map size (one entry per key)");
    kbm.add("128");
    kbm.add("! First MIDI note to retune");
    kbm.add("0");
    kbm.add("! Last MIDI note to retune");
    kbm.add("127");
    kbm.add("! Middle note, where the first entry falls");
    kbm.add("0");
    kbm.add("! Reference note");
    kbm.add("60");
    kbm.add("! Its frequency");
    kbm.add(juce::String::formatted("%.9f", note60));
    kbm.add("! Formal octave degree");
    kbm.add(juce::String(count));
    kbm.add("! The degree of each key, notes 0 to 127");
    for (int d : best->keyDegree)
        kbm.add(juce::String(d));

    TuningFiles files;
    files.scl = scl.joinIntoString("\n") + "\n";
    files.kbm = kbm.joinIntoString("\n") + "\n";
    files.degrees = count;
    return files;
}

juce::String writeTuningFiles(const juce::File& base, const ValueSet& values, const Scale& scale)
{
    auto stem = base;
    if (stem.hasFileExtension(".scl") || stem.hasFileExtension(".kbm"))
        stem = stem.withFileExtension({});
    const auto name = stem.getFileName();
    if (name.isEmpty())
        return "no file name";
    const auto files = makeTuningFiles(values, scale, name, juce::Time::getCurrentTime());
    const auto scl = stem.getSiblingFile(name + ".scl");
    const auto kbm = stem.getSiblingFile(name + ".kbm");
    if (!scl.getParentDirectory().isDirectory())
        return "folder " + scl.getParentDirectory().getFullPathName() + " does not exist";
    if (!scl.replaceWithText(files.scl, false, false, "\n"))
        return "cannot write " + scl.getFullPathName();
    if (!kbm.replaceWithText(files.kbm, false, false, "\n"))
        return "cannot write " + kbm.getFullPathName();
    return {};
}

} // namespace orvo::kestil
