/*
 * Tests the help texts and the per-line warnings. getHelp must return text for every parameter
 * index, return exact wording for sample rows, and repeat one wording across the line blocks with
 * only the line letter changed. hzText's frequency formatting is pinned case by case. lineWhy is
 * checked two ways: through WindowSurface over a live processor whose parameters and published
 * engine view the LineWhyFixture sets, and directly over a bare value set. Because one fixture
 * processor serves many cases, reset() must run before each case, or a previous case's settings
 * leak into the next warning.
 */
#include "ProcessorFixture.h"
#include "params/HelpTexts.h"
#include "processor/WindowSurface.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace orvo::kestil;
using orvo::kestil::ui::getHelp;
using orvo::kestil::ui::hzText;
using orvo::kestil::ui::lineWhy;

// Every index from 0 to kNumParams - 1 must have text. The two neighbours just outside that range,
// -1 and kNumParams, must come back empty rather than reading past the table.
TEST(HelpTexts, EveryParameterHasHelp)
{
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE(getHelp(i).isNotEmpty()) << i;
    EXPECT_TRUE(getHelp(-1).isEmpty());
    EXPECT_TRUE(getHelp(kNumParams).isEmpty());
}

// Indices are given as raw numbers and also through lineParam. If the parameter layout moves, the
// wording at a raw index stops matching and the test fails.
TEST(HelpTexts, ExactTextsOfEachKindOfRow)
{
    struct Case
    {
        int index;
        const char* text;
    };
    // Rows 257 and 272 expect the same MOTION target text, so motion matrix rows share their
    // wording. Row 13 (12 + 1) is LINE A SOURCE, and 47 is LINE B ON.
    const Case cases[] = {
        // Fixed rows.
        {0, "ROOT: the frequency every line is a ratio of, in Hz. 110 Hz is the A below middle C, 55 Hz an "
            "octave under."},
        {5, "KEYS: ROOT (a key moves the root, C3 = the ROOT itself), STRIKE (white keys from C strike lines "
            "A .. "
            "F, black keys strike them all), LATTICE (keys walk the ratio set), OFF."},
        {11, "DISTANCE: how far away you stand. Near is dry and exact; far is less direct, darker and full "
             "of the "
             "room."},
        {222, "SUB ON / OFF."},
        {234, "PING PONG: repeats left, right, left ..."},
        {247, "AIR WIDTH: mono .. wide (the two sides' noise apart; it never pans)."},
        {279,
         "HUSH: every DRONE lets go through its RELEASE (struck lines play on); click again and they come "
         "back. The DAW stopping hushes them too (playing brings them back), as does ALL NOTES OFF while it "
         "is stopped; a key or a click on HUSH wakes them. Presets, RANDOM and RESET never touch it."},
        {282,
         "FEEDBACK TIME: how far back the loop reads, 0.05 ms (a whistle) to 2 s (a slow smear). Turned, it "
         "glides."},
        {297,
         "BODY: BELL, BOWL (singing bowl), GLASS, BAR, TUBE (chime), PLATE, GONG (glides after a strike), "
         "MEMBRANE (a drum head), FIELD (rings the ratio set's own tones)."},
        {311, "BOWL LEVEL: how loud the bowl is."},
        // Line slots.
        {47, "LINE B ON / OFF. Off parks it: every setting stays, it fades out without a click."},
        {12 + 1, "LINE A SOURCE: SINE (pure), PULSE (drops: rhythm into tone), FM (bells, metal), RING, BAND "
                 "(noise narrowed to a tone), NOISE, PARTICLE (microsound)."},
        {lineParam(2, slot::charB),
         "LINE C CHARACTER: what it does depends on the SOURCE (hover it on the LINE "
         "page)."},
        {lineParam(3, slot::prob),
         "LINE D CHANCE: each hit's chance to fire. Under 100 % the ring breathes."},
        {221, "LINE F SPACE send."},
        // Movers: MOVE 2 shares MOVE 1's texts.
        {248, "MOVE wave: SINE, TRI, RAMP, SQUARE, RANDOM (steps), DRIFT (a slow wander)."},
        {253, "MOVE rate in Hz: down to one cycle in eight minutes."},
        {255, "DIVISION: one cycle every ... (with SYNC)."},
        // Motion matrix.
        {257,
         "MOTION target: the field, the surface, or a line's LEVEL, CUTOFF, first CHARACTER knob or PITCH."},
        {272,
         "MOTION target: the field, the surface, or a line's LEVEL, CUTOFF, first CHARACTER knob or PITCH."},
        {258, "MOTION amount: how far, and which way."},
        {271, "MOTION source: MOVE 1 / 2, VELOCITY, MOD WHEEL, PRESSURE, KEY."},
        // Bowl sends.
        {313, "B BOWL: how hard this line strikes the bowl, and how much of it the bowl hears."},
        {317, "F BOWL: how hard this line strikes the bowl, and how much of it the bowl hears."},
    };
    // The index is streamed into the failure message so a mismatch names its row.
    for (const auto& c : cases)
        EXPECT_EQ(getHelp(c.index), c.text) << c.index;
}

TEST(HelpTexts, LineBlocksShareTheirSlotTexts)
{
    // For each slot, line A's text is cut just after "LINE A". If "LINE A" is missing, the cut is
    // empty and the leading-space check fails. That same check also rejects a prefix glued to more
    // letters.
    for (int k = 0; k < kLineSlots; ++k)
    {
        const auto slotText = getHelp(lineParam(0, k)).fromFirstOccurrenceOf("LINE A", false, false);
        EXPECT_TRUE(slotText.startsWithChar(' ')) << k;
        for (int line = 1; line < kNumLines; ++line)
            EXPECT_EQ(getHelp(lineParam(line, k)),
                      "LINE " + juce::String::charToString((juce::juce_wchar)('A' + line)) + slotText);
    }
    // Line E's first and third CHARACTER slots share one text.
    EXPECT_EQ(getHelp(lineParam(4, slot::charA)), getHelp(lineParam(4, slot::charC)));
    // The four rows from move1Wave on must equal the four from move2Wave on, pair by pair.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(getHelp(pid::move1Wave + i), getHelp(pid::move2Wave + i));

    // Apart from those shared rows, each field and master row says something of its own.
    std::set<juce::String> seen;
    // seen.insert(...).second is false when a text is already present, so any repeated wording
    // among the checked rows fails with that index.
    for (int i = 0; i < kNumParams; ++i)
    {
        // Only indices under 12 and 222 to 311 are checked, minus 252 to 273. The help texts shown
        // place MOVE 2 and the motion matrix in that excluded span, and those rows share wording
        // on purpose.
        if ((i < 12 || (i >= 222 && i < 312)) && !(i >= 252 && i <= 273))
        {
            EXPECT_TRUE(seen.insert(getHelp(i)).second) << i;
        }
    }
}

TEST(HelpTexts, HzText)
{
    // The cases fix rounding at the edges. 999.99 stays in Hz with two decimals, while 1000
    // switches to kHz. 99.96 prints as "100.0", not "100". 110 and 100 show no decimals, while 55
    // shows one.
    const std::pair<float, const char*> cases[] = {
        {999.99f, "999.99 Hz"}, {1000.0f, "1.00 kHz"},   {99.96f, "100.0 Hz"},      {1500.0f, "1.50 kHz"},
        {55.0f, "55.0 Hz"},     {110.0f, "110 Hz"},      {130.8128f, "130.813 Hz"}, {100.0f, "100 Hz"},
        {0.5f, "0.5 Hz"},       {16000.0f, "16.00 kHz"},
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ(hzText(hz), text) << hz;
}

namespace
{
/** A processor whose line parameters and published engine values each case sets. */
class LineWhyFixture : public ::testing::Test
{
protected:
    // Every parameter is restored to its default. The engine's published per-line flags and the
    // held-key count are cleared too, since tests write those directly and they are not
    // parameters.
    void reset()
    {
        const auto defaults = getDefaultValues();
        for (int i = 0; i < kNumParams; ++i)
            setParam(p, i, defaults[(size_t)i]);
        for (auto& view : p.engine.lineView)
        {
            view.aboveHearing = false;
            view.activity = 0.0f;
        }
        p.engine.heldCount = 0;
    }

    // slot k of a line is addressed through lineParam, so the cases never hard-code line block
    // offsets.
    void set(int line, int k, float value) { setParam(p, lineParam(line, k), value); }

    OrvoKestilProcessor p;
};

// These are the float values written into the play-mode and filter-type parameters. Filter codes
// start at 1 here, with lp24.
constexpr float drone = 0.0f, keys = 1.0f, euclid = 2.0f, follow = 3.0f;
constexpr float lp24 = 1.0f, lp12 = 2.0f, bp12 = 3.0f, hp12 = 4.0f, hp24 = 5.0f;
} // namespace

// With every default in place, no line reports anything. Indices -1 and 6 fall outside lines A to
// F and must also return an empty string rather than fail.
TEST_F(LineWhyFixture, DefaultSoundHasNothingToReport)
{
    reset();
    for (int line = 0; line < kNumLines; ++line)
        EXPECT_EQ(WindowSurface(p).lineWhy(line), "") << line;
    EXPECT_EQ(WindowSurface(p).lineWhy(-1), "");
    EXPECT_EQ(WindowSurface(p).lineWhy(6), "");
}

// One line with every fault at once: each mend shows the next warning, in order.
TEST_F(LineWhyFixture, ReportsTheFirstReasonInOrder)
{
    // Line B is given six faults at once. Each step mends only the fault just reported, so the
    // order of the expected strings is the priority lineWhy uses.
    reset();
    const int b = 1;
    set(b, slot::level, 0.0f);
    // aboveHearing comes from the engine's view, not from a parameter, so it is written straight
    // into lineView.
    p.engine.lineView[b].aboveHearing = true;
    set(b, slot::play, keys);
    // Code 3 is OFF and code 0 is ROOT for keysMode, as the inline comments say.
    setParam(p, pid::keysMode, 3.0f); // OFF
    set(b, slot::filter, lp12);
    set(b, slot::cutoff, 30.0f);
    set(b, slot::source, 1.0f); // PULSE
    set(b, slot::charC, 1.0f);

    // LEVEL 0 is reported first, ahead of every other fault present.
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "LEVEL 0");
    set(b, slot::level, 0.4f);
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "ABOVE HEARING: LOWER ITS PLACE OR OCTAVE");
    p.engine.lineView[b].aboveHearing = false;
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "PLAYS FROM THE KEYS, BUT THE KEYS ARE OFF (FIELD)");
    setParam(p, pid::keysMode, 0.0f); // ROOT
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "PLAY A KEY");
    // One held key silences PLAY A KEY, which lets the closed lp12 at 30 Hz show through.
    p.engine.heldCount = 1;
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "FILTER CLOSED");
    set(b, slot::cutoff, 4000.0f);
    // With the PULSE source and its third knob at 1, the mask warning is the last one left.
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "MASK DROPS EVERY DROP");
    set(b, slot::charC, 0.5f);
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "");

    // Switched off, nothing is reported whatever else is wrong.
    set(b, slot::level, 0.0f);
    set(b, slot::on, 0.0f);
    // An off line reports nothing even at level 0, so ON is checked before LEVEL.
    EXPECT_EQ(WindowSurface(p).lineWhy(b), "");
}

TEST_F(LineWhyFixture, EachRuleWithItsEdges)
{
    // A line of -1 means index is a global pid. Otherwise index is a slot within that line.
    struct Change
    {
        int line; // -1: a field or surface row
        int index;
        float value;
    };
    // aboveHearing, activity and held are written into the engine after the parameter changes, to
    // stand for what the engine would publish.
    struct Case
    {
        const char* what;
        int line;
        std::vector<Change> changes;
        bool aboveHearing;
        float activity;
        int held;
        const char* expected;
    };
    const int a = 0, c = 2, d = 3;
    // Each rule is probed just inside and just outside its edge. Activity 0.0009 still asks for a
    // key, but 0.001 counts as dying away. lp12 is closed at 39.9 Hz and open at 40. hp24 is fine
    // at 15 kHz but cuts everything at 15.1 kHz. bp12 and hp12 never warn at their extremes. A
    // surface density of 0.05 fills an empty ring, while -0.5 does not. The defaults used are line
    // A as a drone, line C as euclid, and line D off.
    const std::vector<Case> cases = {
        {"off line, level 0", d, {{d, slot::level, 0.0f}}, false, 0, 0, ""},
        {"level 0 before a closed filter",
         a,
         {{a, slot::level, 0.0f}, {a, slot::filter, lp24}, {a, slot::cutoff, 20.0f}},
         false,
         0,
         0,
         "LEVEL 0"},
        {"above hearing", a, {}, true, 0, 0, "ABOVE HEARING: LOWER ITS PLACE OR OCTAVE"},
        {"keys off, a key held",
         a,
         {{a, slot::play, keys}, {-1, pid::keysMode, 3.0f}},
         false,
         1.0f,
         2,
         "PLAYS FROM THE KEYS, BUT THE KEYS ARE OFF (FIELD)"},
        {"keys, nothing held, silent", a, {{a, slot::play, keys}}, false, 0.0009f, 0, "PLAY A KEY"},
        {"keys, still dying away", a, {{a, slot::play, keys}}, false, 0.001f, 0, ""},
        {"keys, a key held", a, {{a, slot::play, keys}}, false, 0, 1, ""},
        {"drone without sustain",
         a,
         {{a, slot::sustain, 0.001f}},
         false,
         0,
         0,
         "SUSTAIN 0: A DRONE THAT FADES AFTER ITS DECAY"},
        {"drone with a little sustain", a, {{a, slot::sustain, 0.01f}}, false, 0, 0, ""},
        {"euclid, empty ring", c, {{c, slot::pulses, 0.0f}}, false, 0, 0, "NO PULSES IN ITS RING"},
        {"euclid, empty ring under density",
         c,
         {{c, slot::pulses, 0.0f}, {-1, pid::surfDensity, 0.05f}},
         false,
         0,
         0,
         ""},
        {"euclid, empty ring, sparse",
         c,
         {{c, slot::pulses, 0.0f}, {-1, pid::surfDensity, -0.5f}},
         false,
         0,
         0,
         "NO PULSES IN ITS RING"},
        {"follows itself",
         a,
         {{a, slot::play, follow}, {a, slot::follow, 0.0f}},
         false,
         0,
         0,
         "IT FOLLOWS ITSELF"},
        {"follows an off drone",
         a,
         {{a, slot::play, follow}, {a, slot::follow, 3.0f}, {d, slot::play, drone}},
         false,
         0,
         0,
         "FOLLOWS LINE D, WHICH IS OFF"},
        {"follows a drone",
         a,
         {{a, slot::play, follow}, {a, slot::follow, 2.0f}, {c, slot::play, drone}},
         false,
         0,
         0,
         "LINE C NEVER FIRES (MAKE IT EUCLID)"},
        {"follows a keys line",
         a,
         {{a, slot::play, follow}, {a, slot::follow, 2.0f}, {c, slot::play, keys}},
         false,
         0,
         0,
         "LINE C NEVER FIRES (MAKE IT EUCLID)"},
        {"follows a euclid line", a, {{a, slot::play, follow}, {a, slot::follow, 2.0f}}, false, 0, 0, ""},
        {"follows a follow line",
         a,
         {{a, slot::play, follow}, {a, slot::follow, 1.0f}, {1, slot::play, follow}},
         false,
         0,
         0,
         ""},
        {"follow fault before a closed filter",
         a,
         {{a, slot::play, follow},
          {a, slot::follow, 0.0f},
          {a, slot::filter, lp12},
          {a, slot::cutoff, 20.0f}},
         false,
         0,
         0,
         "IT FOLLOWS ITSELF"},
        {"lp 12 at 39.9 Hz",
         a,
         {{a, slot::filter, lp12}, {a, slot::cutoff, 39.9f}},
         false,
         0,
         0,
         "FILTER CLOSED"},
        {"lp 12 at 40 Hz", a, {{a, slot::filter, lp12}, {a, slot::cutoff, 40.0f}}, false, 0, 0, ""},
        {"lp 24 at 25 Hz",
         a,
         {{a, slot::filter, lp24}, {a, slot::cutoff, 25.0f}},
         false,
         0,
         0,
         "FILTER CLOSED"},
        {"bp 12 at 20 Hz", a, {{a, slot::filter, bp12}, {a, slot::cutoff, 20.0f}}, false, 0, 0, ""},
        {"hp 12 at 20 kHz", a, {{a, slot::filter, hp12}, {a, slot::cutoff, 20000.0f}}, false, 0, 0, ""},
        {"hp 24 at 15 kHz", a, {{a, slot::filter, hp24}, {a, slot::cutoff, 15000.0f}}, false, 0, 0, ""},
        {"hp 24 above 15 kHz",
         a,
         {{a, slot::filter, hp24}, {a, slot::cutoff, 15100.0f}},
         false,
         0,
         0,
         "FILTER CUTS IT ALL"},
        {"filter before the mask",
         a,
         {{a, slot::filter, hp24},
          {a, slot::cutoff, 18000.0f},
          {a, slot::source, 1.0f},
          {a, slot::charC, 1.0f}},
         false,
         0,
         0,
         "FILTER CUTS IT ALL"},
        {"pulse mask full",
         a,
         {{a, slot::source, 1.0f}, {a, slot::charC, 0.999f}},
         false,
         0,
         0,
         "MASK DROPS EVERY DROP"},
        {"pulse mask nearly full", a, {{a, slot::source, 1.0f}, {a, slot::charC, 0.99f}}, false, 0, 0, ""},
        {"full third knob on another source",
         a,
         {{a, slot::source, 2.0f}, {a, slot::charC, 1.0f}},
         false,
         0,
         0,
         ""},
    };

    for (const auto& tc : cases)
    {
        reset();
        // A line below zero takes the index as a pid as it stands. Any other line maps the slot
        // through lineParam.
        for (const auto& ch : tc.changes)
            setParam(p, ch.line < 0 ? ch.index : lineParam(ch.line, ch.index), ch.value);
        // These are written after reset and the parameter changes, so each case starts from
        // defaults with only its own view values set.
        p.engine.lineView[(size_t)tc.line].aboveHearing = tc.aboveHearing;
        p.engine.lineView[(size_t)tc.line].activity = tc.activity;
        p.engine.heldCount = tc.held;
        EXPECT_EQ(WindowSurface(p).lineWhy(tc.line), tc.expected) << tc.what;
    }
}

// The thresholds on exact values, as a value set holds them.
TEST(LineWhyValues, ThresholdsOnExactValues)
{
    // withLineA copies the default values and overwrites line A's slots only, so these checks run
    // with no processor or engine state.
    const auto withLineA = [](std::vector<std::pair<int, float>> changes)
    {
        auto v = getDefaultValues();
        for (const auto& [k, value] : changes)
            v[(size_t)lineParam(0, k)] = value;
        return v;
    };
    // A default-constructed view stands for the engine's published state in every case below.
    const ui::LineWhyView quiet;
    // 39.9999 Hz on lp24 still counts as 40, and -0.0 counts as level 0. ON at 0.49 reads as off,
    // so nothing is reported. PLAY 3.4 reads as FOLLOW, and FOLLOW 0.2 as line A itself. Pulses of
    // 0.4 count as an empty ring, while 0.5 does not.
    const std::pair<ValueSet, const char*> cases[] = {
        {withLineA({{slot::filter, 2.0f}, {slot::cutoff, 40.0f}}), ""},
        {withLineA({{slot::filter, 2.0f}, {slot::cutoff, 39.9f}}), "FILTER CLOSED"},
        {withLineA({{slot::filter, 1.0f}, {slot::cutoff, 39.9999f}}), ""}, // host rounding of 40 Hz
        {withLineA({{slot::filter, 5.0f}, {slot::cutoff, 15000.0f}}), ""},
        {withLineA({{slot::filter, 5.0f}, {slot::cutoff, 15000.5f}}), "FILTER CUTS IT ALL"},
        {withLineA({{slot::sustain, 0.001f}}), "SUSTAIN 0: A DRONE THAT FADES AFTER ITS DECAY"},
        {withLineA({{slot::sustain, 0.0011f}}), ""},
        {withLineA({{slot::source, 1.0f}, {slot::charC, 0.999f}}), "MASK DROPS EVERY DROP"},
        {withLineA({{slot::source, 1.0f}, {slot::charC, 0.9989f}}), ""},
        {withLineA({{slot::level, -0.0f}}), "LEVEL 0"},
        {withLineA({{slot::on, 0.49f}, {slot::level, 0.0f}}), ""},
        {withLineA({{slot::play, 2.0f}, {slot::pulses, 0.4f}}), "NO PULSES IN ITS RING"},
        {withLineA({{slot::play, 2.0f}, {slot::pulses, 0.5f}}), ""},
        {withLineA({{slot::play, 2.5f}, {slot::pulses, 0.0f}}), "NO PULSES IN ITS RING"}, // halves to even
        {withLineA({{slot::play, 3.4f}, {slot::follow, 0.2f}}), "IT FOLLOWS ITSELF"},
    };
    // The cutoff is streamed into the failure message because most cases differ only by their
    // cutoff.
    for (const auto& [values, expected] : cases)
        EXPECT_EQ(lineWhy(values, 0, quiet), expected)
            << "cutoff " << values[(size_t)lineParam(0, slot::cutoff)];
}
