/*
 * Converts parameter values to and from the text a host or the editor shows, and supplies the
 * CHARACTER knobs' names, help and value text. valueToText picks a formatter by the row's exact
 * unit string and falls back to a percentage or plain number chosen from the row's range.
 * textToValue reads the leading number, rescales it by the suffix that unit allows, and clamps it
 * into the range, returning the default when the number is not finite. formatCharacter maps a 0 ..
 * 1 knob value through the character curves into each source's own unit.
 */
#include "params/ValueText.h"

#include "params/CharacterCurves.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvo::kestil
{

namespace
{
/** The number a typed text starts with, 0 when it starts with none. Read with std::from_chars:
    JUCE's reader overflows an int on a long exponent ("1e30000000000") and strtod follows the
    host's locale. Too large reads as infinite, too small as 0. */
double leadingNumber(const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    bool negative = false;
    // from_chars takes no '+', so one sign of either kind is taken off here and applied at the
    // end.
    if (at != end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';
    // A second sign would otherwise be read by from_chars, and "--5" would flip twice and give 5.
    if (at != end && (*at == '+' || *at == '-'))
        return 0.0; // one sign only
    double v = 0.0;
    const auto [stop, error] = std::from_chars(at, end, v);
    // from_chars leaves v unset on overflow, so its size is judged from the exponent's sign:
    // "1e-400" gives 0, "1e400" gives infinity, which textToValue turns into the row's default.
    if (error == std::errc::result_out_of_range)
    {
        const auto exponent = std::find_if(at, stop, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent != stop && exponent + 1 != stop && exponent[1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (error != std::errc())
    {
        // No digits at all, as in "khz", reads as 0.
        return 0.0;
    }
    return negative ? -v : v;
}

// Exactly d decimals, rounded from the value's exact binary expansion (so 3.25 gives 3.2).
juce::String fixed(double v, int decimals)
{
    return juce::String(v, decimals);
}

// Up to six significant digits, no trailing zeros.
juce::String general(double v)
{
    return juce::String(v);
}

// Halves away from zero: 2.5 gives 3, -2.5 gives -3.
long halvesAway(double v)
{
    return std::lround(v);
}
// Under the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4.
long halvesEven(float v)
{
    return std::lrint(v);
}

// 1234.5 gives "1.23 kHz", 4.5 gives "4.50 Hz", 440.5 gives "441 Hz".
juce::String hostHz(double v)
{
    if (v >= 1000.0)
        return fixed(v / 1000.0, 2) + " kHz";
    if (v < 10.0)
        return fixed(v, 2) + " Hz";
    if (v < 100.0)
        return fixed(v, 1) + " Hz";
    return juce::String(halvesAway(v)) + " Hz";
}

// 0.005 gives "5.0 ms", 0.25 gives "250 ms", 1.5 gives "1.50 s".
juce::String hostSeconds(float v)
{
    if (v >= 1.0f)
        return fixed(v, 2) + " s";
    const float ms = 1000.0f * v;
    return (v < 0.01f ? fixed(ms, 1) : general(ms)) + " ms";
}

// A bipolar row up to 1 shows a signed percent (0.5 gives "+50%", -0.25 gives "-25%", 0 gives
// "0%"); a row up to 1.5 an unsigned one; any wider row two decimals.
juce::String hostPlain(const ParamSpec& row, float v)
{
    const long p = halvesAway(v * 100.0f);
    if (row.minValue < 0.0f && row.maxValue <= 1.0f)
        return (v > 0.0f ? "+" : "") + juce::String(p) + "%";
    if (row.maxValue <= 1.5f)
        return juce::String(p) + "%";
    return fixed(v, 2);
}

// The rows without a time or pitch unit that hostPlain shows as a percentage.
bool showsPercent(const ParamSpec& row)
{
    // Both percent branches of hostPlain satisfy max <= 1.5, so this one test covers them; it must
    // change with hostPlain's thresholds, or typed text would be scaled differently from what is
    // shown.
    return row.maxValue <= 1.5f;
}

// The CHARACTER knobs' frequency text.
juce::String charHz(double x)
{
    // Unlike hostHz, 100 .. 999 Hz keeps one decimal instead of a whole number.
    if (x < 10.0)
        return fixed(x, 2) + " Hz";
    if (x < 1000.0)
        return fixed(x, 1) + " Hz";
    return fixed(x / 1000.0, 2) + " kHz";
}

// Halves to even and puts a blank before the sign, unlike hostPlain's "50%".
juce::String pct(float v)
{
    return juce::String(halvesEven(v * 100.0f)) + " %";
}

// One decimal below ten, general from there on.
juce::String smallFixedElseGeneral(float x)
{
    // 3.14 gives "3.1", 12.5 gives "12.5".
    return x < 10.0f ? fixed(x, 1) : general(x);
}

struct CharacterText
{
    const char* name;
    const char* help;
};

// One row per source in sourcetype numbering, one entry per CHARACTER knob; the texts are UTF-8
// and are read with fromUTF8.
const CharacterText characterTexts[sourcetype::count][3] = {
    {{"DRIFT", "DRIFT: the tone wanders a few cents, slowly, like a real oscillator warming up. 0 = exact."},
     {"WARMTH", "WARMTH: adds the 2nd and 3rd partials, a sine pushed a little. 0 = pure."},
     {"CLICK", "CLICK: every strike starts the wave at the same place, with a small click of metal."}},
    {{"RATE", "RATE: how many drops a second. Sweep it up and a rhythm turns into a tone (0.1 Hz .. 4 kHz)."},
     {"DUTY", "DUTY: how long each drop sounds, as a share of the time between drops. Short = a click."},
     {"MASK", "MASK: the chance a drop never lands. Rhythms inside the pitch, a pulse that stumbles."}},
    {{"RATIO", "RATIO: the modulator's frequency against the line's (x1, x3/2, x\xe2\x88\x9a"
               "2, x\xcf\x80 ...). Whole ratios ring, irrational ones clang."},
     {"INDEX",
      "INDEX: how much the modulator bends the tone. It falls with the envelope: every strike starts "
      "bright."},
     {"FEEDBACK", "FEEDBACK: the modulator feeds itself: from smooth to a hiss of metal."}},
    {{"RATIO", "RATIO: the frequency the line is multiplied by, against its own."},
     {"DEPTH", "DEPTH: from a tremble (AM) to a full ring modulation, where only the sum and difference are "
               "left."},
     {"FROM ABOVE", "FROM ABOVE: multiply by the line above (B by A, A by F) instead of its own modulator."}},
    {{"NARROW", "NARROW: from a wide hiss to a whistle to a ringing tone (Q 0.7 .. 400)."},
     {"COLOUR", "COLOUR: white noise (bright) to pink (warm) inside the band."},
     {"AIR", "AIR: a little of the noise outside the band, breath around the tone."}},
    {{"KIND",
      "KIND: WHITE, PINK, BROWN, CRACKLE (dust), BINARY (a shift register, digital on purpose), VELVET "
      "(sparse, the smoothest)."},
     {"DETAIL",
      "DETAIL: WHITE / PINK / BROWN: how bright. CRACKLE / VELVET: how dense. BINARY: the register's "
      "length (short = metallic and pitched)."},
     {"WIDTH", "WIDTH: a second, independent noise in the right ear."}},
    {{"DENSITY", "DENSITY: how many grains a second, from a few beads to a swarm."},
     {"LENGTH", "LENGTH: how long each grain is (0.5 .. 200 ms). Very short = clicks, long = tones that "
                "overlap."},
     {"SCATTER", "SCATTER: how far the grains wander along the ratio set, and across the stereo field. 0 = "
                 "every grain on the line's own place."}}};

const CharacterText& characterText(float source, int knob)
{
    // A non-finite source counts as 0; 2.5 rounds to 2.
    const float s = std::isfinite(source) ? std::clamp(source, 0.0f, (float)(sourcetype::count - 1)) : 0.0f;
    return characterTexts[std::lrint(s)][std::clamp(knob, 0, 2)];
}
} // namespace

juce::String valueToText(const ParamSpec& row, float value)
{
    // Units are compared exactly; any other unit, an empty one included, goes through hostPlain.
    if (row.unit == "Hz")
        return hostHz(value);
    if (row.unit == "s")
        return hostSeconds(value);
    if (row.unit == "ms")
        return juce::String(halvesAway(value)) + " ms";
    // 12.34 gives "+12.3 ct"; 0 gives "0.0 ct" without a sign.
    if (row.unit == "ct")
        return (value > 0.0f ? "+" : "") + fixed(value, 1) + " ct";
    return hostPlain(row, value);
}

float textToValue(const ParamSpec& row, const juce::String& text)
{
    // Lowercased so "kHz", "KHZ" and "khz" all match the checks below.
    const auto t = text.trim().toLowerCase();
    double v = leadingNumber(t);

    if (row.unit == "Hz")
    {
        // Any 'k' anywhere scales: "1.23 kHz" gives 1230.
        if (t.containsChar('k'))
            v *= 1000.0;
    }
    else if (row.unit == "s")
    {
        // "80 ms" on a seconds row gives 0.08; a bare "2" stays 2 s.
        if (t.endsWith("ms"))
            v /= 1000.0;
    }
    else if (row.unit == "ms")
    {
        // "0.5 s" on a ms row gives 500, while "80 ms" stays 80.
        if (t.endsWithChar('s') && !t.endsWith("ms"))
            v *= 1000.0;
    }
    else if (showsPercent(row))
    {
        // What is shown is a percentage, so a bare number is read as one too.
        v /= 100.0;
    }

    if (!std::isfinite(v))
        return row.defaultValue;
    return std::clamp((float)v, row.minValue, row.maxValue);
}

juce::String getCharacterName(float source, int knob)
{
    return juce::String::fromUTF8(characterText(source, knob).name);
}

juce::String getCharacterHelp(float source, int knob)
{
    return juce::String::fromUTF8(characterText(source, knob).help);
}

juce::String formatCharacter(int source, int knob, float value, float charA)
{
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    const int k = std::clamp(knob, 0, 2);

    switch (source)
    {
    case sourcetype::sine:
        // The first sine knob spans 0 .. 30 cents: 0.5 gives "15.0 ct".
        return k == 0 ? fixed(30.0f * v, 1) + " ct" : pct(v);
    case sourcetype::pulse:
        if (k == 0)
            return charHz(character::pulseRate(v));
        if (k == 1)
        {
            const float d = (float)(100.0 * character::pulseDuty(v));
            // Two decimals below 10 %, so a short duty such as 5.12 % keeps its detail.
            return fixed(d, d < 10.0f ? 2 : 1) + " %";
        }
        return pct(v) + " DROPPED";
    case sourcetype::fm:
    case sourcetype::ring:
        if (k == 0)
            return juce::String::fromUTF8(character::modRatioNames[(size_t)character::modRatioIndex(v)]);
        // Only FM's second knob is an index, 0 .. 8 (0.25 gives "INDEX 2.00"); ring's second knob
        // and every third knob fall through to a percentage.
        if (k == 1 && source == sourcetype::fm)
            return "INDEX " + fixed(8.0f * v, 2);
        return pct(v);
    case sourcetype::band:
        if (k == 0)
            return "Q " + smallFixedElseGeneral((float)character::bandQ(v));
        return pct(v);
    case sourcetype::noise:
        if (k == 0)
            return character::noisekind::names[(size_t)character::noiseKind(v)];
        if (k == 1)
        {
            // The kind is chosen by charA, not by this knob's value: kinds up to brown show a
            // corner frequency, binary a register length, the rest an event rate.
            const int kind =
                character::noiseKind(std::isfinite(charA) ? std::clamp(charA, 0.0f, 1.0f) : 0.0f);
            if (kind <= character::noisekind::brown)
                return charHz(character::noiseCorner(v));
            if (kind == character::noisekind::binary)
                return juce::String(character::registerBits(v)) + " BITS";
            return juce::String(halvesEven((float)character::noiseEvents(v))) + " / S";
        }
        return pct(v);
    case sourcetype::particle:
        if (k == 0)
            return smallFixedElseGeneral((float)character::grainRate(v)) + " / S";
        if (k == 1)
            return smallFixedElseGeneral((float)(1000.0 * character::grainSeconds(v))) + " MS";
        return juce::String::fromUTF8("\xc2\xb1 ") + juce::String(character::scatterPlaces(v)) + " PLACES";
    // Any source outside the cases above shows a plain percentage.
    default:
        return pct(v);
    }
}

} // namespace orvo::kestil
