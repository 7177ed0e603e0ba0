#include "engine/Firing.h"
#include "engine/KestilEngine.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvo::kestil;

TEST(Firing, EuclidRings)
{
    struct Case
    {
        int steps, pulses, rotate;
        float density;
        std::set<int> hits;
    };
    const Case cases[] = {
        {16, 4, 0, 0.0f, {0, 4, 8, 12}},
        {16, 4, 1, 0.0f, {1, 5, 9, 13}},
        {8, 3, 0, 0.0f, {0, 3, 6}},
        {8, 3, 2, 0.0f, {2, 5, 0}},
        {5, 5, 0, 0.0f, {0, 1, 2, 3, 4}},
        {16, 4, 0, -1.0f, {}},
        {1, 1, 0, 0.0f, {0}},
        {4, 0, 0, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        const int k = euclidPulseCount(c.steps, c.pulses, c.density);
        std::set<int> hits;
        for (int i = 0; i < c.steps; ++i)
            if (isEuclidHit(i, c.steps, k, c.rotate))
                hits.insert(i);
        EXPECT_EQ(hits, c.hits) << c.steps << "/" << c.pulses << " rotate " << c.rotate;
        // The ring repeats, also before the song's start.
        for (int i = -3 * c.steps; i < 0; ++i)
            ASSERT_EQ(isEuclidHit(i, c.steps, k, c.rotate),
                      isEuclidHit(i + 3 * c.steps, c.steps, k, c.rotate));
    }
}

TEST(Firing, DensityAddsOrRemovesHitsRoundingHalvesToEven)
{
    EXPECT_EQ(euclidPulseCount(16, 4, 1.0f), 12);
    EXPECT_EQ(euclidPulseCount(16, 4, -1.0f), 0);
    EXPECT_EQ(euclidPulseCount(16, 4, 0.0f), 4);
    EXPECT_EQ(euclidPulseCount(5, 0, 1.0f), 2);  // 2.5 rounds to 2
    EXPECT_EQ(euclidPulseCount(7, 0, 1.0f), 4);  // 3.5 rounds to 4
    EXPECT_EQ(euclidPulseCount(8, 30, 0.0f), 8); // never more than the ring
    EXPECT_EQ(euclidPulseCount(0, 1, 0.0f), 1);  // a ring has at least one step
}

TEST(Firing, GateIsHalfAStepAndAtLeastFourMilliseconds)
{
    const double bps = 120.0 / 60.0 / 48000.0;
    EXPECT_EQ(stepGateSamples(48000.0, 0.25, bps), 3000);
    EXPECT_EQ(stepGateSamples(48000.0, 1.0 / 16.0, bps), 750);
    EXPECT_EQ(stepGateSamples(48000.0, 0.001, bps), 192);
    EXPECT_LT(chanceFromBits(0xffffffffu), 1.0f);
    EXPECT_EQ(chanceFromBits(0u), 0.0f);
}

namespace
{
struct FiringRig
{
    static constexpr double rate = 48000.0;

    FiringRig()
    {
        engine.prepare(rate, 512);
        for (int l = 0; l < kNumLines; ++l)
        {
            set(l, slot::on, 0.0f);
            set(l, slot::play, (float)playmode::keys);
            set(l, slot::prob, 1.0f);
            set(l, slot::rotate, 0.0f);
        }
        engine.values[pid::hush] = 0.0f;
        engine.values[pid::keysMode] = (float)keysmode::off;
        engine.values[pid::bowlOn] = 0.0f;
    }

    void set(int line, int s, float v) { engine.values[(size_t)lineParam(line, s)] = v; }

    void euclid(int line, int steps, int pulses, int rateIndex = 4)
    {
        set(line, slot::on, 1.0f);
        set(line, slot::play, (float)playmode::euclid);
        set(line, slot::steps, (float)steps);
        set(line, slot::pulses, (float)pulses);
        set(line, slot::rate, (float)rateIndex);
    }

    uint32_t strikes(int line) const { return engine.lineView[(size_t)line].strikes.load(); }

    // Runs the firing over `chunks` chunks of 32 samples at 120 bpm, moving the position on.
    // Starts the position half a chunk before the song's start, so that every step boundary
    // falls inside a chunk instead of on its edge.
    void startHalfAChunkEarly() { engine.beatPosition = -16.0 * bps; }

    void run(int chunks)
    {
        for (int i = 0; i < chunks; ++i)
            chunk();
    }
    void chunk()
    {
        engine.runFiring(32, bps);
        engine.beatPosition += 32 * bps;
    }

    // Which of the steps (of `stepBeats` beats) struck `line`, over `steps` steps.
    std::set<int> hitSteps(int line, int steps, double stepBeats)
    {
        std::set<int> hits;
        const int chunksPerStep = (int)std::lround(stepBeats / (32 * bps));
        for (int s = 0; s < steps; ++s)
        {
            const auto before = strikes(line);
            run(chunksPerStep);
            if (strikes(line) != before)
                hits.insert(s);
        }
        return hits;
    }

    double bps = 120.0 / 60.0 / rate;
    KestilEngine engine;
};
} // namespace

TEST(Firing, EuclidLineStrikesOnItsHitsWithTheStepGate)
{
    FiringRig rig;
    rig.euclid(0, 16, 4, 7); // 1/8: a quarter second at 120 bpm, 375 chunks
    rig.startHalfAChunkEarly();
    EXPECT_EQ(rig.hitSteps(0, 16, 0.5), (std::set<int>{0, 4, 8, 12}));
    EXPECT_EQ(rig.engine.lines[0].gate, 6000); // half of a 1/8 step at 120 bpm
    rig.set(0, slot::rotate, 1.0f);
    rig.startHalfAChunkEarly();
    EXPECT_EQ(rig.hitSteps(0, 16, 0.5), (std::set<int>{1, 5, 9, 13}));
}

TEST(Firing, ChanceDecidesEachHit)
{
    struct Case
    {
        float prob;
        int lowest, highest;
    };
    for (const auto& c : {Case{1.0f, 400, 400}, Case{0.5f, 160, 240}, Case{0.0f, 0, 0}})
    {
        FiringRig rig;
        rig.euclid(0, 1, 1, 0); // every 1/64 step is a hit: 0.0625 beats, 47 chunks at 32
        rig.set(0, slot::prob, c.prob);
        const auto before = rig.strikes(0);
        for (int s = 0; s < 400; ++s)
        {
            rig.engine.beatPosition = s * 0.0625 - 16.0 * rig.bps; // this chunk enters step s
            rig.engine.runFiring(32, rig.bps);
        }
        const int fired = (int)(rig.strikes(0) - before);
        EXPECT_GE(fired, c.lowest) << c.prob;
        EXPECT_LE(fired, c.highest) << c.prob;
    }
}

TEST(Firing, StepLocksMoveThePlaceAndSetTheVelocityByRingPosition)
{
    FiringRig rig;
    rig.euclid(1, 4, 4, 7);
    rig.set(1, slot::rotate, 2.0f); // rotation does not move the locks
    rig.engine.stepLockRatio[1][2].store(5, std::memory_order_relaxed);
    rig.engine.stepLockLevel[1][2].store(0.25f, std::memory_order_relaxed);
    rig.engine.beatPosition = 0.5 * 2 + 0.001; // inside step 2
    rig.engine.lines[1].lastStep = -1;
    rig.engine.runFiring(32, rig.bps);
    EXPECT_EQ(rig.engine.lines[1].stepOffset, 5);
    EXPECT_FLOAT_EQ(rig.engine.lines[1].strikeVelocity, 0.25f);
    rig.engine.beatPosition = 0.5 * 7 - 16.0 * rig.bps; // entering step 7, ring position 3: unlocked
    rig.engine.runFiring(32, rig.bps);
    EXPECT_EQ(rig.engine.lines[1].stepOffset, 0);
    EXPECT_FLOAT_EQ(rig.engine.lines[1].strikeVelocity, 1.0f);
}

TEST(Firing, FollowersFireAfterTheirLeader)
{
    // C follows A (after it in the order): same chunk. A follows F (before it): the next chunk.
    FiringRig rig;
    rig.euclid(0, 1, 1, 10); // every beat
    rig.set(2, slot::on, 1.0f);
    rig.set(2, slot::play, (float)playmode::follow);
    rig.set(2, slot::follow, 0.0f);
    rig.chunk();
    EXPECT_EQ(rig.strikes(0), 1u);
    EXPECT_EQ(rig.strikes(2), 1u);
    EXPECT_EQ(rig.engine.lines[2].gate, stepGateSamples(FiringRig::rate, getSyncBeats(4), rig.bps));

    FiringRig back;
    back.euclid(5, 1, 1, 10);
    back.set(0, slot::on, 1.0f);
    back.set(0, slot::play, (float)playmode::follow);
    back.set(0, slot::follow, 5.0f);
    back.chunk();
    EXPECT_EQ(back.strikes(5), 1u);
    EXPECT_EQ(back.strikes(0), 0u);
    back.chunk();
    EXPECT_EQ(back.strikes(0), 1u);

    // ROTATE delays a follower by its own steps: 2 x 1/16 at 120 bpm = 12000 samples.
    FiringRig late;
    late.euclid(0, 1, 1, 10);
    late.set(1, slot::on, 1.0f);
    late.set(1, slot::play, (float)playmode::follow);
    late.set(1, slot::follow, 0.0f);
    late.set(1, slot::rate, 4.0f);
    late.set(1, slot::rotate, 2.0f);
    late.chunk();
    EXPECT_EQ(late.engine.lines[1].pendingFollow[0], 12000 - 32); // B counts down in A's chunk
    late.run(373);
    EXPECT_EQ(late.strikes(1), 0u);
    late.chunk();
    EXPECT_EQ(late.strikes(1), 1u);
}

TEST(Firing, FollowersOfNonEuclidLinesNeverFire)
{
    FiringRig rig;
    rig.set(0, slot::on, 1.0f);
    rig.set(0, slot::play, (float)playmode::drone);
    rig.set(1, slot::on, 1.0f);
    rig.set(1, slot::play, (float)playmode::follow);
    rig.set(1, slot::follow, 0.0f);
    rig.set(2, slot::on, 1.0f);
    rig.set(2, slot::play, (float)playmode::follow);
    rig.set(2, slot::follow, 2.0f); // itself
    rig.run(2000);
    EXPECT_EQ(rig.strikes(0), 1u);
    EXPECT_EQ(rig.strikes(1), 0u);
    EXPECT_EQ(rig.strikes(2), 0u);
}

TEST(Firing, FollowSlotsOverflowAndTurningOffClearsThem)
{
    FiringRig rig;
    rig.euclid(0, 1, 1, 0); // every 1/64
    rig.set(1, slot::on, 1.0f);
    rig.set(1, slot::play, (float)playmode::follow);
    rig.set(1, slot::follow, 0.0f);
    rig.set(1, slot::rate, 15.0f); // 4 BARS
    rig.set(1, slot::rotate, 1.0f);
    // Eight leader hits fill the eight slots (a 4-bar delay fires none of them here).
    rig.run(47 * 8 + 10);
    const auto filled = rig.engine.lines[1].pendingFollow;
    for (int32_t pending : filled)
        EXPECT_GT(pending, 0);
    // Four more hits find no free slot and are dropped: every slot only counts down, none is
    // taken over by a later, longer delay.
    const int elapsed = 47 * 4 * 32;
    rig.run(47 * 4);
    for (size_t i = 0; i < filled.size(); ++i)
        EXPECT_EQ(rig.engine.lines[1].pendingFollow[i], filled[i] - elapsed) << "slot " << i;
    rig.set(1, slot::on, 0.0f);
    rig.chunk();
    for (int32_t pending : rig.engine.lines[1].pendingFollow)
        EXPECT_EQ(pending, 0);
}

TEST(Firing, DroneStartsHushesAndWakes)
{
    FiringRig rig;
    auto& line = rig.engine.lines[3];
    rig.set(3, slot::play, (float)playmode::drone);
    rig.set(3, slot::on, 1.0f);
    rig.chunk();
    EXPECT_TRUE(line.held);
    EXPECT_EQ(line.gate, -1);
    EXPECT_EQ(line.envelope.punch.getStage(), envstage::attack);
    EXPECT_EQ(rig.strikes(3), 1u);

    rig.engine.values[pid::hush] = 1.0f;
    rig.chunk();
    EXPECT_FALSE(line.held);
    EXPECT_EQ(line.envelope.smooth.getStage(), envstage::release);
    rig.run(10);
    EXPECT_EQ(rig.strikes(3), 1u);

    rig.engine.values[pid::hush] = 0.0f;
    rig.chunk();
    EXPECT_TRUE(line.held);
    EXPECT_EQ(rig.strikes(3), 2u);
    EXPECT_FLOAT_EQ(line.strikeVelocity, 1.0f);

    // Off lets it go; on again restarts it.
    rig.set(3, slot::on, 0.0f);
    rig.chunk();
    EXPECT_FALSE(line.held);
    EXPECT_EQ(line.envelope.smooth.getStage(), envstage::release);
    rig.set(3, slot::on, 1.0f);
    rig.chunk();
    EXPECT_TRUE(line.held);
    EXPECT_EQ(rig.strikes(3), 3u);

    // A change of play mode lets the drone go.
    rig.set(3, slot::play, (float)playmode::keys);
    rig.chunk();
    EXPECT_FALSE(line.held);
}

namespace
{
juce::MidiMessage on(int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}
juce::MidiMessage off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}
juce::MidiMessage cc(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}
} // namespace

TEST(Firing, StrikeKeysChooseLinesByPitchClass)
{
    struct Case
    {
        int note;
        std::set<int> struck;
    };
    // F would strike D, but D plays KEYS: a strike key leaves KEYS lines to the key rule.
    const Case cases[] = {{60, {0}},
                          {62, {1}},
                          {64, {2}},
                          {65, {}},
                          {67, {4}},
                          {69, {5}},
                          {71, {0, 1, 2, 4, 5}},
                          {61, {0, 1, 2, 4, 5}}};
    for (const auto& c : cases)
    {
        FiringRig rig;
        rig.engine.values[pid::keysMode] = (float)keysmode::strike;
        for (int l = 0; l < kNumLines; ++l)
        {
            rig.set(l, slot::on, 1.0f);
            rig.set(l, slot::play, (float)playmode::euclid);
        }
        rig.set(3, slot::play, (float)playmode::keys); // D: a KEYS line, struck as a key line only
        rig.engine.handleMidi(on(c.note, 127));
        std::set<int> struck;
        for (int l = 0; l < kNumLines; ++l)
            if (l != 3 && rig.strikes(l) > 0)
                struck.insert(l);
        EXPECT_EQ(struck, c.struck) << c.note;
        EXPECT_EQ(rig.strikes(3), 1u) << c.note;
        EXPECT_EQ(rig.engine.lines[3].gate, -1);
        for (int l : c.struck)
            EXPECT_EQ(rig.engine.lines[(size_t)l].gate, (int)(FiringRig::rate * 0.15));
    }
}

TEST(Firing, LatticeRootAndLatch)
{
    FiringRig rig;
    rig.engine.values[pid::ratioSet] = 0.0f; // HARMONIC
    rig.engine.values[pid::keysMode] = (float)keysmode::lattice;
    rig.engine.values[pid::keysLatch] = 0.0f;
    rig.engine.handleMidi(on(61));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 2.0f);
    rig.engine.handleMidi(on(59));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 0.5f);
    rig.engine.handleMidi(off(59));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 0.5f); // the lattice stays where the last key put it
    rig.engine.handleMidi(off(61));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 1.0f); // no latch: back to the root

    rig.engine.values[pid::keysMode] = (float)keysmode::root;
    rig.engine.handleMidi(on(72));
    rig.engine.handleMidi(on(67));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, std::pow(2.0f, 7.0f / 12.0f));
    rig.engine.handleMidi(off(67));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 2.0f); // back to the key still down
    rig.engine.values[pid::keysLatch] = 1.0f;
    rig.engine.handleMidi(off(72));
    EXPECT_FLOAT_EQ(rig.engine.keyRatioTarget, 2.0f); // latched
    EXPECT_EQ(rig.engine.heldCount.load(), 0);
}

TEST(Firing, SustainPedalHoldsKeyLinesUntilItLifts)
{
    FiringRig rig;
    rig.set(2, slot::on, 1.0f);
    rig.set(2, slot::play, (float)playmode::keys);
    auto& line = rig.engine.lines[2];
    rig.engine.handleMidi(cc(64, 127));
    rig.engine.handleMidi(on(60, 64));
    EXPECT_TRUE(line.held);
    EXPECT_NEAR(line.strikeVelocity, 64.0f / 127.0f, 1e-6);
    rig.engine.handleMidi(off(60));
    EXPECT_TRUE(line.held);
    EXPECT_EQ(rig.engine.sustainedNotes.size(), 1u);
    rig.engine.handleMidi(cc(64, 0));
    EXPECT_FALSE(line.held);
    EXPECT_TRUE(rig.engine.sustainedNotes.empty());

    // A key pressed again under the pedal stays held when it lifts.
    rig.engine.handleMidi(cc(64, 127));
    rig.engine.handleMidi(on(62));
    rig.engine.handleMidi(off(62));
    rig.engine.handleMidi(on(62));
    rig.engine.handleMidi(cc(64, 0));
    EXPECT_TRUE(line.held);
    EXPECT_EQ(rig.engine.heldNotes, std::vector<int>{62});
}

TEST(Firing, AllNotesOffWhileStoppedHushesAndANoteWakes)
{
    FiringRig rig;
    rig.set(0, slot::on, 1.0f);
    rig.set(0, slot::play, (float)playmode::keys);
    rig.engine.handleMidi(on(60));
    rig.engine.handleMidi(on(64));
    rig.engine.handleMidi(cc(123, 0));
    EXPECT_TRUE(rig.engine.heldNotes.empty());
    EXPECT_FALSE(rig.engine.lines[0].held);
    EXPECT_TRUE(rig.engine.hushedByStop);
    rig.engine.handleMidi(on(60, 1));
    EXPECT_FALSE(rig.engine.hushedByStop);
    EXPECT_FLOAT_EQ(rig.engine.velocity, 0.05f);
}

TEST(Firing, PerformanceControllers)
{
    FiringRig rig;
    rig.engine.handleMidi(cc(1, 127));
    EXPECT_FLOAT_EQ(rig.engine.modWheel, 1.0f);
    rig.engine.handleMidi(juce::MidiMessage::pitchWheel(1, 0));
    EXPECT_FLOAT_EQ(rig.engine.bend, -1.0f);
    rig.engine.handleMidi(juce::MidiMessage::pitchWheel(1, 8192));
    EXPECT_FLOAT_EQ(rig.engine.bend, 0.0f);
    rig.engine.handleMidi(juce::MidiMessage::channelPressureChange(1, 127));
    EXPECT_FLOAT_EQ(rig.engine.pressure, 1.0f);
    rig.engine.handleMidi(juce::MidiMessage::aftertouchChange(1, 60, 0));
    EXPECT_FLOAT_EQ(rig.engine.pressure, 0.0f);
    rig.engine.handleMidi(on(84));
    EXPECT_FLOAT_EQ(rig.engine.keyPosition, 1.0f);
    EXPECT_EQ(rig.engine.lastNote, 84);
}

TEST(Firing, StrikesQueueABowlStrikeWhenTheBowlTakesThem)
{
    FiringRig rig;
    rig.set(0, slot::on, 1.0f);
    rig.set(0, slot::level, 0.5f);
    rig.engine.values[pid::aBowlSend] = 0.4f;
    rig.engine.strikeLine(0, 0.5f, 100);
    EXPECT_EQ(rig.engine.bowl.getSlot(0).countdown, 0); // bowl off: nothing queued

    rig.engine.values[pid::bowlOn] = 1.0f;
    rig.engine.strikeLine(0, 0.5f, 100);
    EXPECT_EQ(rig.engine.bowl.getSlot(0).countdown, -1);
    EXPECT_FLOAT_EQ(rig.engine.bowl.getSlot(0).amplitude, 0.4f * 0.5f * 0.5f * 2.0f);
}

TEST(Firing, HostJumpFiresTheStepAtTheNewPositionAtOnce)
{
    FiringRig rig;
    rig.euclid(0, 1, 1, 10); // a hit every beat
    juce::AudioBuffer<float> buffer(2, 256);
    KestilEngine::Transport t;
    t.isPlaying = true;
    t.ppqPosition = 0.0;
    rig.engine.process(buffer, {}, t);
    EXPECT_EQ(rig.strikes(0), 1u);
    // Following the host within the same beat fires nothing more.
    t.ppqPosition = rig.engine.beatPosition;
    rig.engine.process(buffer, {}, t);
    EXPECT_EQ(rig.strikes(0), 1u);
    // A jump into the middle of beat 10 fires beat 10 in the next block's first chunk.
    t.ppqPosition = 10.5;
    rig.engine.process(buffer, {}, t);
    EXPECT_EQ(rig.strikes(0), 2u);
}
