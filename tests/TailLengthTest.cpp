// The tail a host is told decides where an offline export stops: it has to cover what the sound
// really rings, and say "for ever" when the room is held.
#include "ProcessorFixture.h"

#include "engine/TailLength.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvo::kestil;

namespace
{
int programNamed(const juce::String& name)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int)i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

ValueSet presetValues(const juce::String& name)
{
    OrvoKestilProcessor p;
    p.loadFactoryPreset(programNamed(name));
    return p.getCurrentValues();
}

/** The loudest sample of each stretch of `seconds` after a chord is let go, from the release on. */
struct Decay
{
    float peak = 0.0f;
    std::vector<float> stretchPeaks;
};

/** A played line into a long hall: it sounds only while keys are held, then rings out. */
ValueSet keyedHall()
{
    auto v = getDefaultValues();
    for (int line = 0; line < kNumLines; ++line)
        v[(size_t)lineParam(line, slot::on)] = 0.0f;
    v[(size_t)lineParam(0, slot::on)] = 1.0f;
    v[(size_t)lineParam(0, slot::play)] = 1.0f; // KEYS
    v[(size_t)lineParam(0, slot::release)] = 4.0f;
    v[pid::subOn] = 0.0f;
    v[pid::echoOn] = 0.0f;
    v[pid::spaceType] = 0.0f; // HALL
    v[pid::spaceDecay] = 20.0f;
    v[pid::spaceMix] = 0.5f;
    return v;
}

Decay renderRelease(const ValueSet& values, double rate, double seconds, double stretch)
{
    OrvoKestilProcessor p;
    for (int i = 0; i < kNumParams; ++i)
        setParam(p, i, values[(size_t)i]);
    const int block = 512;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);

    Decay d;
    const int held = (int)(1.5 * rate);
    const int total = held + (int)(seconds * rate);
    const int perStretch = (int)(stretch * rate);
    for (int start = 0; start < total; start += block)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            for (const int note : {48, 55, 60})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 0);
        if (start <= held && held < start + block)
            for (const int note : {48, 55, 60})
                midi.addEvent(juce::MidiMessage::noteOff(1, note), held - start);
        const auto buffer = renderBlock(p, block, midi);
        for (int i = 0; i < block; ++i)
        {
            const float level = std::max(std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i)));
            d.peak = std::max(d.peak, level);
            const int after = start + i - held;
            if (after < 0)
                continue;
            const auto index = (size_t)(after / perStretch);
            if (index >= d.stretchPeaks.size())
                d.stretchPeaks.resize(index + 1, 0.0f);
            d.stretchPeaks[index] = std::max(d.stretchPeaks[index], level);
        }
    }
    return d;
}
} // namespace

TEST(TailLength, FollowsTheSettingsThatRing)
{
    const auto defaults = getDefaultValues();
    const double base = getTailSeconds(defaults, 120.0);
    EXPECT_GE(base, kShortestTailSeconds);
    EXPECT_TRUE(std::isfinite(base));

    // Each case lengthens what rings past the floor; the figure must grow with it.
    struct Case
    {
        const char* what;
        int index;
        float value;
    };
    auto longRoom = defaults;
    longRoom[pid::spaceType] = 0.0f; // HALL allows the longest decay
    longRoom[pid::spaceDecay] = 30.0f;
    const double room = getTailSeconds(longRoom, 120.0);
    EXPECT_GE(room, 30.0);

    const Case cases[] = {{"a long release on an active line", lineParam(0, slot::release), 60.0f},
                          {"a bowl that rings a minute", pid::bowlDamp, 60.0f},
                          {"echo feedback near the edge", pid::echoFeedback, 0.97f}};
    for (const auto& c : cases)
    {
        auto v = longRoom;
        v[(size_t)lineParam(0, slot::on)] = 1.0f;
        v[pid::bowlOn] = 1.0f;
        v[(size_t)c.index] = c.value;
        EXPECT_GT(getTailSeconds(v, 120.0), room + 10.0) << c.what;
    }

    // A room switched off, or a short one, no longer holds the figure up.
    auto noRoom = longRoom;
    noRoom[pid::spaceOn] = 0.0f;
    EXPECT_LT(getTailSeconds(noRoom, 120.0), room);

    // The echo's repeats last longer at a slower tempo.
    auto echoes = defaults;
    echoes[pid::spaceOn] = 0.0f;
    echoes[pid::echoFeedback] = 0.95f;
    EXPECT_GT(getTailSeconds(echoes, 40.0), getTailSeconds(echoes, 160.0));
}

TEST(TailLength, HeldRoomAndLosslessEchoRingForEver)
{
    const double infinite = std::numeric_limits<double>::infinity();
    auto still = getDefaultValues();
    still[pid::still] = 1.0f;
    EXPECT_EQ(getTailSeconds(still, 120.0), infinite);
    // STILL holds nothing while the room is off.
    still[pid::spaceOn] = 0.0f;
    EXPECT_TRUE(std::isfinite(getTailSeconds(still, 120.0)));

    auto echo = getDefaultValues();
    echo[pid::echoFeedback] = 1.0f;
    EXPECT_EQ(getTailSeconds(echo, 120.0), infinite);
    echo[pid::echoOn] = 0.0f;
    EXPECT_TRUE(std::isfinite(getTailSeconds(echo, 120.0)));

    // Through the processor: the host parameter switches the figure at once.
    OrvoKestilProcessor p;
    EXPECT_TRUE(std::isfinite(p.getTailLengthSeconds()));
    setParam(p, pid::still, 1.0f);
    EXPECT_EQ(p.getTailLengthSeconds(), infinite);
}

TEST(TailLength, PresetsReportWhatTheyRing)
{
    // Per preset: the figure from the processor equals the one worked out from its values.
    for (const char* name : {"Long Glaze", "Test Tone"})
    {
        OrvoKestilProcessor p;
        p.setCurrentProgram(programNamed(name));
        EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), getTailSeconds(presetValues(name), 120.0)) << name;
    }
    // "Long Glaze" rings a 20 s cloud: more than the old fixed 12 s.
    OrvoKestilProcessor glaze;
    glaze.setCurrentProgram(programNamed("Long Glaze"));
    EXPECT_GE(glaze.getTailLengthSeconds(), 20.0);
}

TEST(TailLength, RenderedSoundFallsSilentWithinTheReportedTail)
{
    // Rendered at a low rate to keep the half-minute short; the room's decay is in seconds.
    const double rate = 22050.0;
    const auto values = keyedHall();
    const double tail = getTailSeconds(values, 120.0);
    ASSERT_TRUE(std::isfinite(tail));
    const auto d = renderRelease(values, rate, tail + 2.0, 1.0);
    ASSERT_GT(d.peak, 0.01f);
    ASSERT_GE(d.stretchPeaks.size(), (size_t)tail + 2);

    // At the old fixed 12 s the room was still plainly ringing; after the reported tail it is not.
    const float db12 = 20.0f * std::log10(d.stretchPeaks[12] / d.peak + 1.0e-12f);
    const auto afterTail = d.stretchPeaks[(size_t)std::ceil(tail)];
    const float dbTail = 20.0f * std::log10(afterTail / d.peak + 1.0e-12f);
    EXPECT_GT(db12, -50.0f) << "the sound 12 s after the release";
    EXPECT_LT(dbTail, -60.0f) << "the sound after the reported tail of " << tail << " s";
}
