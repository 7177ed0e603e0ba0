#include "MasterRig.h"

#include "engine/KestilEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace orvo::kestil;
using namespace orvo::kestil::testing;

namespace
{
constexpr double rate = 48000.0;

/** A half-second 220 Hz tone into all three buses from `onset` on. */
std::function<BusFrame(long)> toneFrom(long onset, long length = 24000)
{
    return [onset, length](long i)
    {
        if (i < onset || i >= onset + length)
            return BusFrame{};
        const float x = 0.3f * sine(rate, 220.0, i - onset);
        return BusFrame{x, x, x, x, x, x};
    };
}

struct RestCase
{
    std::string name;
    std::function<void(ValueSet&)> set;
    bool rests;
};

const std::vector<RestCase>& restCases()
{
    static const std::vector<RestCase> cases{
        {"dry only", [](ValueSet&) {}, true},
        {"digital echo",
         [](ValueSet& v)
         {
             v[pid::echoOn] = 1.0f;
             v[pid::echoType] = (float)echotype::digital;
             v[pid::echoMix] = 0.5f;
             v[pid::echoFeedback] = 0.6f;
         },
         true},
        {"tape echo and hall",
         [](ValueSet& v)
         {
             v[pid::echoOn] = 1.0f;
             v[pid::echoType] = (float)echotype::tape;
             v[pid::echoMix] = 0.4f;
             v[pid::spaceOn] = 1.0f;
             v[pid::spaceMix] = 0.5f;
         },
         true},
        {"break with some feedback",
         [](ValueSet& v)
         {
             v[pid::breakOn] = 1.0f;
             v[pid::breakFeedback] = 0.5f;
             v[pid::breakMix] = 1.0f;
         },
         true},
        {"STILL holds the tail",
         [](ValueSet& v)
         {
             v[pid::spaceOn] = 1.0f;
             v[pid::spaceMix] = 0.5f;
             v[pid::still] = 1.0f;
         },
         false},
        {"echo feeding itself",
         [](ValueSet& v)
         {
             v[pid::echoOn] = 1.0f;
             v[pid::echoMix] = 0.5f;
             v[pid::echoFeedback] = 1.0f;
         },
         false},
        {"break feeding itself",
         [](ValueSet& v)
         {
             v[pid::breakOn] = 1.0f;
             v[pid::breakFeedback] = 1.2f;
             v[pid::breakMix] = 1.0f;
         },
         false},
    };
    return cases;
}
} // namespace

// After a long silence the chain rests; the first block with sound wakes it, and the sound starts
// in that very block, sample for sample as from a chain that never rested (no step, no delay).
TEST(MasterRest, SoundComesBackInTheSameBlockWithoutAStep)
{
    for (const auto& c : restCases())
    {
        SCOPED_TRACE(c.name);
        MasterRig rested(rate, 480);
        MasterRig running(rate, 480);
        running.chain.allowRest(false);
        for (auto* rig : {&rested, &running})
        {
            c.set(rig->values);
            rig->run(40 * 48000, toneFrom(0));
        }
        EXPECT_EQ(rested.chain.isResting(), c.rests);
        EXPECT_FALSE(running.chain.isResting());

        // The tone comes back 200 samples into a block.
        const long onset = rested.position + 200;
        const size_t from = (size_t)rested.position;
        for (auto* rig : {&rested, &running})
            rig->run(48000, toneFrom(onset));
        if (c.rests)
        {
            EXPECT_FALSE(rested.chain.isResting());
        }

        // Up to the first return of the room's and the echo's lines (their modulation phases rested
        // too), the two chains agree to -100 dBFS.
        const size_t early = from + 200 + 480;
        float worst = 0.0f;
        for (size_t i = from; i < early; ++i)
            worst = std::max({worst, std::abs(rested.outL[i] - running.outL[i]),
                              std::abs(rested.outR[i] - running.outR[i])});
        EXPECT_LE(worst, 1.0e-5f);
        EXPECT_GT(peakOf(rested.outL, from + 200, from + 480), 0.01f) << "silent in the waking block";
        if (c.rests)
        {
            EXPECT_LE(peakOf(rested.outL, from, from + 200), 1.0e-5f) << "sound before the onset";
        }

        // Afterwards the woken stages sound as loud as the ones that never rested.
        const size_t end = rested.outL.size();
        const double level = sineAmplitude(rested.outL, from + 200, end);
        const double reference = sineAmplitude(running.outL, from + 200, end);
        EXPECT_NEAR(toDb(level / reference), 0.0, 0.5);
    }
}

// A setting that would make a resting stage sound wakes the chain even without input.
TEST(MasterRest, ASettingThatChangesWhatRunsWakesTheChain)
{
    const std::vector<std::pair<std::string, std::function<void(ValueSet&)>>> wakers{
        {"STILL", [](ValueSet& v) { v[pid::still] = 1.0f; }},
        {"echo on", [](ValueSet& v) { v[pid::echoOn] = 1.0f; }},
        {"room off", [](ValueSet& v) { v[pid::spaceOn] = 0.0f; }},
        {"room kind", [](ValueSet& v) { v[pid::spaceType] = (float)spacetype::cloud; }},
    };
    for (const auto& [name, wake] : wakers)
    {
        SCOPED_TRACE(name);
        MasterRig rig(rate, 480);
        rig.values[pid::spaceOn] = 1.0f;
        rig.values[pid::spaceMix] = 0.5f;
        rig.values[pid::echoMix] = 0.5f;
        rig.run(30 * 48000, toneFrom(0));
        ASSERT_TRUE(rig.chain.isResting());
        wake(rig.values);
        rig.silence(480);
        EXPECT_FALSE(rig.chain.isResting());
    }
}

// A tail the output does not let through (the volume at 0) is still a tail: a running stage that
// holds one keeps the chain awake, so turning the volume up later finds it where it would be.
TEST(MasterRest, AHiddenTailKeepsTheChainAwake)
{
    const std::vector<std::pair<std::string, std::function<void(ValueSet&)>>> tails{
        {"echo",
         [](ValueSet& v)
         {
             v[pid::echoOn] = 1.0f;
             v[pid::echoMix] = 0.5f;
             v[pid::echoFeedback] = 0.95f;
         }},
        {"break",
         [](ValueSet& v)
         {
             v[pid::breakOn] = 1.0f;
             v[pid::breakMix] = 1.0f;
             v[pid::breakFeedback] = 0.95f;
             v[pid::breakTime] = 2000.0f;
         }},
    };
    for (const auto& [name, set] : tails)
    {
        SCOPED_TRACE(name);
        MasterRig rig(rate, 480);
        set(rig.values);
        rig.values[pid::outLevel] = 0.0f;
        rig.run(30 * 48000, toneFrom(0));
        EXPECT_LE(peakOf(rig.outL, rig.outL.size() - 48000, rig.outL.size()), 1.0e-6f);
        EXPECT_FALSE(rig.chain.isResting());
    }
}

// The engine tells a resting chain when nothing was added into its buses, so that it need not look
// at them; whatever adds sound again must still wake it within the first block.
TEST(MasterRest, TheEngineWakesForEverySourceOfSound)
{
    const std::pair<const char*, std::function<void(KestilEngine&)>> wakes[] = {
        {"a line", [](KestilEngine& e) { e.values[(size_t)lineParam(0, slot::on)] = 1.0f; }},
        {"the sub", [](KestilEngine& e) { e.values[pid::subOn] = 1.0f; }},
        {"a struck bowl",
         [](KestilEngine& e)
         {
             e.values[pid::bowlOn] = 1.0f;
             e.bowl.queueStrike(1.0f);
         }},
    };
    for (const auto& [name, wake] : wakes)
    {
        KestilEngine engine;
        engine.prepare(rate, 512);
        auto values = getDefaultValues();
        for (int l = 0; l < kNumLines; ++l)
            values[(size_t)lineParam(l, slot::on)] = 0.0f;
        values[pid::subOn] = values[pid::airOn] = values[pid::bowlOn] = 0.0f;
        engine.values = values;
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        KestilEngine::Transport transport;
        transport.isPlaying = true;
        for (int block = 0; block < (int)(12.0 * rate) / 512; ++block) // long enough to rest
            engine.process(buffer, midi, transport);
        EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f) << name;

        wake(engine);
        engine.process(buffer, midi, transport);
        EXPECT_GT(buffer.getMagnitude(0, 512), 1.0e-6f) << name;
    }
}
