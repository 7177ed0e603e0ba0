#include "engine/KestilEngine.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;

namespace
{
struct Frame
{
    Frame()
    {
        engine.prepare(48000.0, 512);
    }

    void run(int n, bool playing = false, double ppq = 0.0, const juce::MidiBuffer& midi = {}, int channels = 2)
    {
        juce::AudioBuffer<float> buffer(channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5f, n);
        KestilEngine::Transport t;
        t.isPlaying = playing;
        t.ppqPosition = ppq;
        engine.process(buffer, midi, t);
        last = buffer;
    }

    KestilEngine engine;
    juce::AudioBuffer<float> last;
};
} // namespace

TEST(EngineFrame, ZeroSamplesStillHandlesMidi)
{
    Frame f;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8)127), 0);
    f.run(0, false, 0.0, midi);
    EXPECT_EQ(f.engine.heldNotes.size(), 1u);
    EXPECT_EQ(f.engine.heldCount.load(), 1);
}

TEST(EngineFrame, ChannelsBeyondTheFirstTwoAreCleared)
{
    Frame f;
    f.run(100, false, 0.0, {}, 4);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(f.last.getSample(ch, i), 0.0f) << ch;
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(f.last.getSample(0, i), 0.5f) << "the first two channels are written, not kept";
}

TEST(EngineFrame, StoppingHushesAndKeysHushOrStartingWake)
{
    Frame f;
    f.run(64, true);
    EXPECT_FALSE(f.engine.hushedByStop);
    f.run(64, false);
    EXPECT_TRUE(f.engine.hushedByStop);
    EXPECT_TRUE(f.engine.hushLamp.load());

    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 5);
    f.run(64, false, 0.0, note);
    EXPECT_FALSE(f.engine.hushedByStop);

    // ALL NOTES OFF while stopped hushes; the editor's wake request wakes.
    juce::MidiBuffer allOff;
    allOff.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    f.run(64, false, 0.0, allOff);
    EXPECT_TRUE(f.engine.hushedByStop);
    f.engine.wakeRequest.store(true);
    f.run(64);
    EXPECT_FALSE(f.engine.hushedByStop);
    EXPECT_FALSE(f.engine.wakeRequest.load());

    // Changing HUSH in either direction wakes a stop-hush; HUSH itself lights the lamp.
    f.run(64, true);
    f.run(64, false);
    EXPECT_TRUE(f.engine.hushedByStop);
    f.engine.values[pid::hush] = 1.0f;
    f.run(64);
    EXPECT_FALSE(f.engine.hushedByStop);
    EXPECT_TRUE(f.engine.hushLamp.load());
    EXPECT_TRUE(f.engine.isHushActive());

    // Starting the transport wakes.
    f.engine.values[pid::hush] = 0.0f;
    f.run(64);
    f.engine.hushedByStop = true;
    f.run(64, true);
    EXPECT_FALSE(f.engine.hushedByStop);
}

TEST(EngineFrame, PositionFollowsTheHostWithinATwentiethOfABeat)
{
    Frame f;
    const double beatsPer64 = 64 * 2.0 / 48000.0;
    f.run(64, true, 8.0);
    EXPECT_NEAR(f.engine.positionView.load(), 8.0 + beatsPer64, 1e-9);
    for (auto& line : f.engine.lines)
        line.lastStep = 5;
    // A small disagreement is left alone, so the position never jitters.
    f.run(64, true, 8.0 + beatsPer64 + 0.04);
    EXPECT_NEAR(f.engine.positionView.load(), 8.0 + 2 * beatsPer64, 1e-9);
    EXPECT_EQ(f.engine.lines[0].lastStep, 5);
    // A jump re-anchors the position and re-evaluates every ring.
    f.run(64, true, 32.0);
    EXPECT_NEAR(f.engine.positionView.load(), 32.0 + beatsPer64, 1e-9);
    EXPECT_EQ(f.engine.lines[0].lastStep, -1);
    // Stopped, the position runs on by itself.
    f.run(64, false, 0.0);
    EXPECT_NEAR(f.engine.positionView.load(), 32.0 + 2 * beatsPer64, 1e-9);
}

TEST(EngineFrame, PoolStrikeStrikesEveryLineThatIsOn)
{
    Frame f;
    // Key lines sound only when struck, so every strike counted here is the pool's.
    const bool on[] = {true, false, true, true, false, true};
    for (int l = 0; l < kNumLines; ++l)
    {
        f.engine.values[(size_t)lineParam(l, slot::on)] = on[l] ? 1.0f : 0.0f;
        f.engine.values[(size_t)lineParam(l, slot::play)] = 1.0f;
    }
    f.engine.pendingStrike.store(0.7f);
    f.run(64);
    EXPECT_EQ(f.engine.pendingStrike.load(), -1.0f);
    for (int l = 0; l < kNumLines; ++l)
    {
        EXPECT_EQ(f.engine.lineView[(size_t)l].strikes.load(), on[l] ? 1u : 0u) << l;
    }
    EXPECT_FLOAT_EQ(f.engine.lines[2].strikeVelocity, 0.7f);
}

TEST(EngineFrame, MidiTakesEffectAtTheStartOfItsChunk)
{
    // A block of 70 samples is three chunks (32, 32, 6); a note at 40 lands in the second.
    Frame f;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8)100), 40);
    f.run(70, false, 0.0, midi);
    EXPECT_FLOAT_EQ(f.engine.keyRatio, 2.0f);
    EXPECT_FLOAT_EQ(f.engine.keyRatioView.load(), 2.0f);
}
