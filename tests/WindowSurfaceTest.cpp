/*
 * Tests WindowSurface, built on a processor. read() copies what the engine and the MIDI map
 * publish into one snapshot. The other calls pass actions through to the processor: a pool strike,
 * wake, arming and cancelling a learn, and status listeners. Their effects show after a rendered
 * block or after runMidi. The last two tests check how history names split into a label and a
 * time, and how dock choices turn into text and back.
 */
#include "ProcessorFixture.h"
#include "processor/EditorSettings.h"
#include "processor/UserFolder.h"
#include "processor/WindowSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvo::kestil;

namespace
{
// Keeps each status text in the order it arrives, so a test can check which listener heard what.
struct Collector : OrvoKestilProcessor::StatusListener
{
    void statusReported(const juce::String& text) override { heard.add(text); }
    juce::StringArray heard;
};

// The MIDI map file lives under the user music folder. The learn test deletes it before and after,
// so no saved mapping comes in or stays behind.
juce::File mapFile()
{
    return orvo::getUserMusicFolder().getChildFile("Quendrel/ORVO KESTIL/MIDI Map.xml");
}

// Sends one controller message at the block's first sample through a 64-sample render. This is how
// the learn test completes its learn.
void controller(OrvoKestilProcessor& p, int channel, int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), 0);
    renderBlock(p, 64, midi);
}
} // namespace

// Each reading must come from its own published value: give every one a different number.
TEST(WindowSurface, ReadingsComeFromWhatTheEngineAndTheMapPublish)
{
    OrvoKestilProcessor p;
    auto& e = p.engine;
    for (int l = 0; l < kNumLines; ++l)
    {
        auto& v = e.lineView[(size_t)l];
        const float base = 100.0f * (float)(l + 1);
        v.frequency = base + 1.0f;
        v.strikes = (uint32_t)(base + 3.0f);
        v.twinBeat = base + 4.0f;
        v.aboveHearing = l == 4;
        v.peak = base + 5.0f;
        v.activity = base + 6.0f;
        v.grains = (uint32_t)(base + 7.0f);
    }
    e.rootView = 1.0f;
    e.keyRatioView = 2.0f;
    e.tarnishView = 3.0f;
    e.distanceView = 4.0f;
    e.move1View = 5.0f;
    e.move2View = 6.0f;
    e.outputPeak = 7.0f;
    e.ceilingActivity = 8.0f;
    e.sub.peakView = 9.0f;
    e.sub.frequencyView = 10.0f;
    e.air.peakView = 11.0f;
    e.bowl.ringing = true;
    e.stillOn = true;
    e.hushLamp = false;
    e.hushedByStopView = true;
    e.heldCount = 12;
    e.positionView = 13.5;
    p.midiMap->learnTarget = 14;

    const auto r = WindowSurface(p).read();
    for (int l = 0; l < kNumLines; ++l)
    {
        const auto& line = r.lines[(size_t)l];
        const float base = 100.0f * (float)(l + 1);
        EXPECT_EQ(line.frequency, base + 1.0f) << l;
        EXPECT_EQ(line.strikes, (uint32_t)(base + 3.0f)) << l;
        EXPECT_EQ(line.twinBeat, base + 4.0f) << l;
        EXPECT_EQ(line.aboveHearing, l == 4) << l;
        EXPECT_EQ(line.peak, base + 5.0f) << l;
        EXPECT_EQ(line.activity, base + 6.0f) << l;
        EXPECT_EQ(line.grains, (uint32_t)(base + 7.0f)) << l;
    }
    // The single values were set to 1 to 11 in this array's order, so entry i must read i + 1.
    const float floats[] = {r.rootHz,     r.keyRatio,        r.tarnish, r.distance, r.move1,  r.move2,
                            r.outputPeak, r.ceilingActivity, r.subPeak, r.subHz,    r.airPeak};
    for (int i = 0; i < (int)std::size(floats); ++i)
        EXPECT_EQ(floats[i], (float)(i + 1)) << "reading " << i;
    EXPECT_TRUE(r.bowlRinging);
    EXPECT_TRUE(r.stillOn);
    EXPECT_FALSE(r.hushLamp);
    EXPECT_TRUE(r.hushedByStop);
    EXPECT_EQ(r.heldKeys, 12);
    EXPECT_EQ(r.beatPosition, 13.5);
    EXPECT_EQ(r.learnTarget, 14);

    const auto why = WindowSurface(p).lineWhyView(4);
    EXPECT_TRUE(why.aboveHearing);
    EXPECT_EQ(why.activity, 506.0f);
    EXPECT_EQ(why.heldCount, 12);
    EXPECT_FALSE(WindowSurface(p).lineWhyView(6).aboveHearing);
}

TEST(WindowSurface, APoolStrikeReachesEveryLineThatIsOnWithItsVelocityClamped)
{
    struct Case
    {
        float velocity;
        float heard;
    };
    const Case cases[] = {
        {0.7f, 0.7f}, {3.0f, 1.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
    {
        OrvoKestilProcessor p;
        p.prepareToPlay(48000.0, 64);
        for (int l = 0; l < kNumLines; ++l)
        {
            setParam(p, lineParam(l, slot::on), l % 2 == 0 ? 1.0f : 0.0f);
            setParam(p, lineParam(l, slot::play), (float)playmode::keys);
        }
        // One block runs with the new settings before the strike, and the strike itself is counted
        // only after the next block.
        renderBlock(p, 64);

        WindowSurface(p).strikePool(c.velocity);
        renderBlock(p, 64);
        const auto r = WindowSurface(p).read();
        for (int l = 0; l < kNumLines; ++l)
            EXPECT_EQ(r.lines[(size_t)l].strikes, l % 2 == 0 ? 1u : 0u) << c.velocity << " line " << l;
        EXPECT_FLOAT_EQ(p.engine.lines[2].strikeVelocity, c.heard) << c.velocity;
    }
}

TEST(WindowSurface, WakeEndsAHushByTheHostStopping)
{
    OrvoKestilProcessor p;
    TestPlayHead head;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 64);
    // A block while playing and a block after stopping are both needed, since the hush follows the
    // host's transport going from playing to stopped.
    head.playing = true;
    renderBlock(p, 64);
    head.playing = false;
    renderBlock(p, 64);
    ASSERT_TRUE(WindowSurface(p).read().hushedByStop);

    WindowSurface(p).wake();
    renderBlock(p, 64);
    EXPECT_FALSE(WindowSurface(p).read().hushedByStop);
    EXPECT_FALSE(WindowSurface(p).read().hushLamp);
    // head is destroyed before p, so the processor must let go of it first.
    p.setPlayHead(nullptr);
}

TEST(WindowSurface, LearnIsArmedForKnownTargetsOnlyAndEveryListenerHearsTheReport)
{
    mapFile().deleteFile();
    {
        OrvoKestilProcessor p;
        p.prepareToPlay(48000.0, 64);
        WindowSurface surface(p);
        Collector first, second, gone;
        surface.addStatusListener(&first);
        surface.addStatusListener(&second);
        surface.addStatusListener(&gone);
        surface.removeStatusListener(&gone);

        const int aCutoff = lineParam(0, slot::cutoff);
        const int action = orvo::MidiMap::actionTarget;
        struct Case
        {
            int target;
            int armed;
        };
        // Only parameter indices below kNumParams and action targets from actionTarget to
        // actionTarget + numActions - 1 can be armed. Any other target sets learnTarget back to -1
        // and does not keep the earlier one.
        const Case cases[] = {{aCutoff, aCutoff},
                              {action + 2, action + 2},
                              {kNumParams, -1},
                              {action + orvo::MidiMap::numActions, -1},
                              {-7, -1}};
        for (const auto& c : cases)
        {
            surface.armLearn(c.target);
            EXPECT_EQ(surface.read().learnTarget, c.armed) << c.target;
        }
        surface.armLearn(aCutoff);
        surface.cancelLearn();
        EXPECT_EQ(surface.read().learnTarget, -1);

        surface.armLearn(aCutoff);
        // The controller completes the learn within the block, but listeners hear the report only
        // when runMidi runs.
        controller(p, 3, 74, 10);
        EXPECT_EQ(surface.read().learnTarget, -1) << "the controller completed the learn";
        p.runMidi();
        const juce::StringArray expected{"MIDI  |  A CUTOFF  <  CC 74, CHANNEL 3"};
        EXPECT_EQ(first.heard, expected);
        EXPECT_EQ(second.heard, expected);
        EXPECT_TRUE(gone.heard.isEmpty());
        // The collectors are destroyed before surface, so they are removed while they still exist.
        surface.removeStatusListener(&first);
        surface.removeStatusListener(&second);
    }
    mapFile().deleteFile();
}

TEST(WindowSurface, HistoryNamesReadBackAsLabelAndTime)
{
    const auto sep = juce::String::charToString((juce::juce_wchar)0x1f);
    struct Case
    {
        juce::String name;
        const char* label;
        juce::int64 time;
    };
    // An empty label reads as CHANGE. A time that is negative, holds non-digits, follows a second
    // separator or overflows reads as 0, and the label before the first separator is kept.
    const Case cases[] = {
        {"RESET  ECHO" + sep + "1765000000123", "RESET  ECHO", 1765000000123},
        {"PLAIN", "PLAIN", 0},
        {sep + "42", "CHANGE", 42},
        {"", "CHANGE", 0},
        {"ZERO" + sep + "0", "ZERO", 0},
        {"NEGATIVE" + sep + "-5", "NEGATIVE", 0},
        {"JUNK" + sep + "12ab", "JUNK", 0},
        {"TWICE" + sep + "B" + sep + "5", "TWICE", 0},
        {"HUGE" + sep + "99999999999999999999999", "HUGE", 0},
    };
    for (const auto& c : cases)
    {
        const auto parsed = OrvoKestilProcessor::parseHistoryLabel(c.name);
        EXPECT_EQ(parsed.label, c.label) << c.name;
        EXPECT_EQ(parsed.timeMs, c.time) << c.name;
    }

    // historyLabel stamps the current time, so the stamp must fall between the two clock reads
    // around the call.
    const auto before = juce::Time::currentTimeMillis();
    const auto stamped =
        OrvoKestilProcessor::parseHistoryLabel(OrvoKestilProcessor::historyLabel("PRESET  X"));
    EXPECT_EQ(stamped.label, "PRESET  X");
    EXPECT_GE(stamped.timeMs, before);
    EXPECT_LE(stamped.timeMs, juce::Time::currentTimeMillis());
}

TEST(EditorSettings, DockChoicesRoundTripAndReadForgivingly)
{
    const DockChoices fresh;
    EXPECT_EQ(fresh.toText(), "60|FIELD LINES SHAPE FILTER");
    const auto back = DockChoices::fromText(fresh.toText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->amountPercent, 60);
    EXPECT_EQ(back->words, fresh.words);

    struct Case
    {
        const char* text;
        int amount;
        const char* words; // joined with ","
    };
    // The number before the first | is clamped to 0..100 and taken from its leading digits: "
    // 42abc" gives 42 and "x" gives 0. The words after it split on runs of spaces, and a later |
    // stays inside them.
    const Case cases[] = {
        {"150|TIME", 100, "TIME"},
        {"-3|TIME  SUB ", 0, "TIME,SUB"},
        {"x|", 0, ""},
        {"40|A|B", 40, "A|B"},
        // A hand-edited file with far too many digits is held at the ends, never wrapped around.
        {"99999999999999999999999|TIME", 100, "TIME"},
        {"-99999999999999999999999|TIME", 0, "TIME"},
        {" 42abc|TIME", 42, "TIME"},
    };
    for (const auto& c : cases)
    {
        const auto read = DockChoices::fromText(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->amountPercent, c.amount) << c.text;
        EXPECT_EQ(read->words.joinIntoString(","), c.words) << c.text;
    }
    // Text with no | and empty text give no choices at all, unlike a bad number, which still
    // reads.
    EXPECT_FALSE(DockChoices::fromText("60 FIELD").has_value());
    EXPECT_FALSE(DockChoices::fromText("").has_value());
}
