/*
 * Checks the text shown for parameter values and character knobs, and the reading of typed text
 * back into values, through tables that pair each input with the exact string or number expected.
 * valueToText and textToValue take a parameter's spec row. formatCharacter, getCharacterName and
 * getCharacterHelp take a source and a knob index. The last test joins them through the
 * processor's host parameters, whose text must match valueToText and read back close to the value
 * it came from.
 */
#include "ProcessorFixture.h"
#include "params/CharacterCurves.h"
#include "params/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
// Expected texts that hold non-ASCII characters are written as UTF-8 bytes, so they are built with
// fromUTF8 to compare as characters and not as bytes.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TEST(ValueText, HostTextByUnit)
{
    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    // The precision is picked from the raw value and the rounding comes after it: 99.96 is under
    // 100, so it gets one decimal and shows as 100.0 Hz, and 999.6 gets whole numbers and shows as
    // 1000 Hz, not kHz.
    const Case cases[] = {
        // Hz: two decimals under 10, one under 100, whole numbers under 1000, then kHz.
        {pid::root, 220.0f, "220 Hz"},
        {pid::root, 99.96f, "100.0 Hz"},
        {pid::root, 999.6f, "1000 Hz"},
        {pid::root, 1234.5f, "1.23 kHz"},
        {pid::root, 100.5f, "101 Hz"},
        {lineParam(0, slot::beat), 0.3f, "0.30 Hz"},
        {lineParam(0, slot::cutoff), 20000.0f, "20.00 kHz"},
        // s: milliseconds under a second, with one decimal under 10 ms.
        {pid::glide, 0.08f, "80 ms"},
        {pid::glide, 0.005f, "5.0 ms"},
        {pid::glide, 0.1234f, "123.4 ms"},
        {pid::glide, 1.234f, "1.23 s"},
        {pid::glide, 0.0f, "0.0 ms"},
        {lineParam(2, slot::decay), 0.0005f, "0.5 ms"},
        // ms: whole, halves away from zero.
        {pid::breakTime, 30.0f, "30 ms"},
        {pid::breakTime, 2.5f, "3 ms"},
        // ct: a sign only for positives; 3.25 rounds from its exact value, to 3.2.
        {pid::fine, 3.25f, "+3.2 ct"},
        {pid::fine, 0.0f, "0.0 ct"},
        {pid::fine, -100.0f, "-100.0 ct"},
        // Plain: signed percent, percent, or two decimals.
        {pid::spread, 0.5f, "+50%"},
        {pid::spread, -0.5f, "-50%"},
        {pid::spread, 0.004f, "+0%"},
        {pid::spread, -0.004f, "0%"},
        {pid::surfTarnish, 0.155f, "16%"},
        {pid::outLevel, 1.5f, "150%"},
        {pid::breakFeedback, 1.2f, "120%"},
        {pid::outWidth, 1.0f, "1.00"},
        {pid::eqLow, -3.456f, "-3.46"},
        {pid::surfBeat, 4.0f, "4.00"},
        {pid::breakBits, 10.0f, "10.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueToText(getParamSpec(c.index), c.value), utf8(c.expected))
            << getParamSpec(c.index).id << " at " << c.value;
}

TEST(ValueText, CharacterTextBySourceAndKnob)
{
    struct Case
    {
        int source;
        int knob;
        float value;
        float charA;
        const char* expected;
    };
    // The fourth field matters only for source 5 knob 1, where it picks what the same knob value
    // shows: brightness, register length or density. Source -1 matches no known source and falls
    // back to a plain percent.
    const Case cases[] = {
        {0, 0, 0.5f, 0.0f, "15.0 ct"},
        {0, 1, 0.125f, 0.0f, "12 %"}, // halves to even
        {0, 2, 0.135f, 0.0f, "14 %"},
        {1, 0, 0.5f, 0.0f, "20.0 Hz"},
        {1, 0, 0.0f, 0.0f, "0.10 Hz"},
        {1, 0, 1.0f, 0.0f, "4.00 kHz"},
        {1, 1, 0.0f, 0.0f, "0.20 %"},
        {1, 1, 1.0f, 0.0f, "100.0 %"},
        {1, 2, 0.25f, 0.0f, "25 % DROPPED"},
        {2, 0, 0.5f, 0.0f, "x5/2"},
        {2, 0, 0.03125f, 0.0f, "x1/4"},
        {2, 0, 0.1875f, 0.0f,
         "x\xe2\x88\x9a"
         "2"},
        {2, 0, 1.0f, 0.0f, "x7"},
        {2, 1, 0.5f, 0.0f, "INDEX 4.00"},
        {2, 2, 0.3f, 0.0f, "30 %"},
        {3, 0, 0.6875f, 0.0f, "x\xcf\x80"},
        {3, 1, 0.4f, 0.0f, "40 %"},
        {4, 0, 0.5f, 0.0f, "Q 16.7332"},
        {4, 0, 0.0f, 0.0f, "Q 0.7"},
        {5, 0, 0.125f, 0.0f, "WHITE"},
        {5, 0, 0.2f, 0.0f, "PINK"},
        {5, 0, 1.0f, 0.0f, "VELVET"},
        {5, 1, 0.5f, 0.0f, "2.00 kHz"}, // WHITE: brightness
        {5, 1, 0.5f, 0.7f, "13 BITS"},  // BINARY: register length
        {5, 1, 0.5f, 0.5f, "71 / S"},   // CRACKLE: density
        {5, 1, 0.5f, 1.0f, "71 / S"},   // VELVET
        {5, 2, 0.5f, 0.0f, "50 %"},
        {6, 0, 0.6f, 0.0f, "50.2377 / S"},
        {6, 0, 0.0f, 0.0f, "0.2 / S"},
        {6, 1, 0.0f, 0.0f, "0.5 MS"},
        {6, 1, 1.0f, 0.0f, "200 MS"},
        {6, 2, 0.1875f, 0.0f, "\xc2\xb1 2 PLACES"},
        {7, 0, 0.5f, 0.0f, "50 %"},
        {-1, 2, 0.25f, 0.0f, "25 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCharacter(c.source, c.knob, c.value, c.charA), utf8(c.expected))
            << "source " << c.source << " knob " << c.knob << " at " << c.value;
}

TEST(ValueText, CharacterValueOutsideTheKnobShowsTheNearestEnd)
{
    // Knob values below 0 read as 0 and values above 1 read as 1, for every source from 0 to 6 and
    // every knob from 0 to 2.
    for (int source = 0; source <= 6; ++source)
        for (int knob = 0; knob < 3; ++knob)
        {
            EXPECT_EQ(formatCharacter(source, knob, -0.5f, 0.0f), formatCharacter(source, knob, 0.0f, 0.0f));
            EXPECT_EQ(formatCharacter(source, knob, 7.0f, 0.0f), formatCharacter(source, knob, 1.0f, 0.0f));
        }
    // The fourth argument is clamped the same way: 3.0 reads as 1.0 and -2.0 reads as 0.0 when
    // choosing what the knob shows.
    EXPECT_EQ(formatCharacter(5, 1, 0.5f, 3.0f), formatCharacter(5, 1, 0.5f, 1.0f));
    EXPECT_EQ(formatCharacter(5, 1, 0.5f, -2.0f), formatCharacter(5, 1, 0.5f, 0.0f));
}

TEST(ValueText, CharacterNamesAndHelpFollowTheSource)
{
    struct Case
    {
        float source;
        int knob;
        const char* name;
    };
    // The source arrives as a float and is rounded to a whole source, 2.5 to 2 and 3.5 to 4, then
    // clamped, -3 to 0 and 9 to 6. The knob is clamped too, so -1 reads as knob 0 and 5 reads as
    // knob 2.
    const Case cases[] = {
        {0.0f, 0, "DRIFT"},      {0.0f, 2, "CLICK"},  {1.0f, 1, "DUTY"},   {2.0f, 2, "FEEDBACK"},
        {3.0f, 2, "FROM ABOVE"}, {4.0f, 1, "COLOUR"}, {5.0f, 0, "KIND"},   {6.0f, 2, "SCATTER"},
        {2.5f, 0, "RATIO"},      {3.5f, 0, "NARROW"}, {0.4f, 1, "WARMTH"}, // halves to even
        {-3.0f, 0, "DRIFT"},     {9.0f, 1, "LENGTH"}, {1.0f, -1, "RATE"},  {1.0f, 5, "MASK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCharacterName(c.source, c.knob), c.name) << c.source << " / " << c.knob;

    EXPECT_EQ(getCharacterHelp(2, 0),
              utf8("RATIO: the modulator's frequency against the line's (x1, x3/2, x\xe2\x88\x9a"
                   "2, x\xcf\x80 ...). Whole ratios ring, irrational ones clang."));
    EXPECT_EQ(getCharacterHelp(1, 0),
              "RATE: how many drops a second. Sweep it up and a rhythm turns into a tone (0.1 Hz .. 4 kHz).");
    EXPECT_EQ(getCharacterHelp(5, 1),
              "DETAIL: WHITE / PINK / BROWN: how bright. CRACKLE / VELVET: how dense. "
              "BINARY: the register's length (short = metallic and pitched).");
    EXPECT_EQ(getCharacterHelp(6, 2),
              "SCATTER: how far the grains wander along the ratio set, and across the "
              "stereo field. 0 = every grain on the line's own place.");
    // Each help text opens with its knob's name and a colon, so renaming a knob without its help
    // fails here.
    for (int source = 0; source <= 6; ++source)
        for (int knob = 0; knob < 3; ++knob)
            EXPECT_TRUE(getCharacterHelp((float)source, knob)
                            .startsWith(getCharacterName((float)source, knob) + ":"));
}

TEST(ValueText, NoiseKindsInKnobOrder)
{
    const char* expected[] = {"WHITE", "PINK", "BROWN", "CRACKLE", "BINARY", "VELVET"};
    // Source 5's first knob splits 0..1 into six equal bands, one per kind, and (k + 0.5) / 6
    // lands in the middle of band k. For example, k = 1 gives 0.25, which reads as PINK, as 0.2
    // does in the table above.
    for (int k = 0; k < character::noisekind::count; ++k)
    {
        EXPECT_STREQ(character::noisekind::names[(size_t)k], expected[k]);
        EXPECT_EQ(formatCharacter(5, 0, (k + 0.5f) / 6.0f, 0.0f), expected[k]);
    }
}

TEST(ValueText, TypedTextIsReadInTheShownUnit)
{
    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    // Text is read in the unit the parameter shows, so "1.5 s" gives 1500 for the break time and
    // "80 ms" gives 0.08 for the glide, and a bare number is taken in that unit. "9000 Hz" reads
    // as 8000 for the root. Text with no number, an empty string and a doubled sign all give 0.
    const Case cases[] = {
        {pid::root, "1.5 kHz", 1500.0f},
        {pid::root, "1.5k", 1500.0f},
        {pid::root, "440", 440.0f},
        {pid::root, "9000 Hz", 8000.0f},
        {pid::glide, "80 ms", 0.08f},
        {pid::glide, "2.5 s", 2.5f},
        {pid::glide, "3", 3.0f},
        {pid::breakTime, "1.5 s", 1500.0f},
        {pid::breakTime, "12", 12.0f},
        {pid::fine, "+3.2 ct", 3.2f},
        {pid::fine, "-12", -12.0f},
        {pid::spread, "+50%", 0.5f},
        {pid::spread, "-25", -0.25f},
        {pid::outLevel, "150%", 1.5f},
        {pid::outWidth, "1.25", 1.25f},
        {pid::eqLow, "-3.46", -3.46f},
        {pid::surfTarnish, "loud", 0.0f},
        {pid::spread, "", 0.0f},
        {pid::root, " .5 kHz", 500.0f},
        {pid::spread, "--5", 0.0f},
        {pid::spread, "+-5", 0.0f},
        // Numbers beyond a double: too large is no value (the default), too small is 0.
        {pid::root, "1e30000000000", getParamSpec(pid::root).defaultValue},
        {pid::fine, "-1e30000000000 ct", getParamSpec(pid::fine).defaultValue},
        {pid::spread, "1e-30000000000", 0.0f},
        {pid::root, "inf", getParamSpec(pid::root).defaultValue},
        {pid::root, "nan", getParamSpec(pid::root).defaultValue},
    };
    // The 1e-4 tolerance absorbs float error from unit conversion: 80 ms becomes 0.08 s, which a
    // float cannot hold exactly.
    for (const auto& c : cases)
        EXPECT_NEAR(textToValue(getParamSpec(c.index), c.text), c.expected, 1.0e-4f)
            << getParamSpec(c.index).id << " '" << c.text << "'";
}

// Every continuous host parameter shows the value text and reads its own text back to within 1 %
// of its range.
TEST(ValueText, HostParametersRoundTripTheirText)
{
    OrvoKestilProcessor p;
    int floats = 0;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& row = getParamSpec(i);
        if (row.kind != ParamKind::Float)
            continue;
        ++floats;
        auto* param = p.params[(size_t)i];
        EXPECT_EQ(param->getLabel(), row.unit) << row.id;
        const float span = row.maxValue - row.minValue;
        // 101 evenly spaced points from 0 to 1, both ends included, cover each range and its
        // extremes.
        for (int step = 0; step <= 100; ++step)
        {
            const float normalised = (float)step / 100.0f;
            const float value = param->convertFrom0to1(normalised);
            const auto text = param->getText(normalised, 64);
            ASSERT_EQ(text, valueToText(row, value)) << row.id;
            // The shown text is rounded (1234.5 Hz shows as 1.23 kHz and reads back as 1230), so
            // the value read back can differ from the original. One percent of the range bounds
            // that loss.
            const float back = param->convertFrom0to1(param->getValueForText(text));
            EXPECT_NEAR(back, value, 0.01f * span) << row.id << " '" << text << "'";
        }
    }
    // Pins the count of continuous parameters, so adding or removing one shows up here.
    EXPECT_EQ(floats, 184);
}
