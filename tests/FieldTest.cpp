/*
 * Tests the engine's pitch field in three layers. First come free functions: a clamped root target
 * from root, fine tuning, key and bend factors, a log-domain glide, each line's frequency, the
 * range clamp, the high-frequency fade and drift. PitchMemo must leave the line-frequency results
 * bit-identical to a fresh calculation. Second, prepareLineChunk on a prepared KestilEngine turns
 * one chunk into a frequency, a per-sample multiplier, a twin offset, hearing flags and filter
 * settings, and mirrors some of them into the atomic lineView. LineRig fixes line A at harmonic
 * place 2 over a 100 Hz root, so its steady pitch is 200 Hz. Last, a full process call shows keys
 * and the pitch wheel moving the glided root.
 */
#include "engine/KestilEngine.h"
#include "engine/RatioSets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
// Returns a reference, so tests can write a line's slot in place.
float& lineValue(ValueSet& v, int line, int s)
{
    return v[(size_t)lineParam(line, s)];
}

// Chunks of 32 samples until `samples` have passed; returns the root then.
double glideFor(double root, double target, int samples, double sr, float glide)
{
    // The glide runs in steps of 32 samples, rounding up, so 48000 samples make 1500 calls.
    for (int done = 0; done < samples; done += 32)
        root = glideRootToward(root, target, 32, sr, glide);
    return root;
}
} // namespace

TEST(Field, RootTargetCombinesFineKeysBendAndMotionAndClamps)
{
    ValueSet v = getDefaultValues();
    v[pid::root] = 100.0f;
    v[pid::fine] = 1200.0f; // beyond the knob, but the formula is what matters: one octave
    v[pid::bendRange] = 12.0f;
    // Fine at 1200 cents doubles 100 Hz to 200, and a factor of 1.5 gives 300. A bend of -1 over
    // 12 semitones brings 200 back to 100, and so does a factor of 0.5.
    EXPECT_NEAR(rootTarget(v, 1.5, 0.0, 1.0), 300.0, 1e-9);
    EXPECT_NEAR(rootTarget(v, 1.0, -1.0, 1.0), 100.0, 1e-9);
    EXPECT_NEAR(rootTarget(v, 1.0, 0.0, 0.5), 100.0, 1e-9);
    v[pid::fine] = 0.0f;
    // The target is clamped to 0.5 Hz at the bottom and 16000 Hz at the top.
    EXPECT_DOUBLE_EQ(rootTarget(v, 1.0, 0.0, 1e-6), 0.5);
    EXPECT_DOUBLE_EQ(rootTarget(v, 1000.0, 0.0, 1.0), 16000.0);
}

TEST(Field, RootGlidesInTheLogDomainWithItsTimeConstant)
{
    const double sr = 48000.0;
    // After one time constant the distance in octaves has shrunk to 1/e.
    const double root = glideFor(100.0, 400.0, 48000, sr, 1.0f);
    // 100 to 400 Hz is two octaves. After one second with GLIDE 1, 2/e, about 0.736 octaves,
    // remain.
    EXPECT_NEAR(std::log2(400.0 / root), 2.0 * std::exp(-1.0), 1e-3);
    // Going down takes as long as going up.
    const double down = glideFor(400.0, 100.0, 48000, sr, 1.0f);
    EXPECT_NEAR(std::log2(down / 100.0), 2.0 * std::exp(-1.0), 1e-3);
    // GLIDE 0 still slides, with 10 ms.
    EXPECT_DOUBLE_EQ(glideRootToward(100.0, 400.0, 32, sr, 0.0f),
                     glideRootToward(100.0, 400.0, 32, sr, 0.01f));
    EXPECT_LT(glideRootToward(100.0, 400.0, 32, sr, 0.0f), 400.0);
    // 9600 samples at 48 kHz is 0.2 s, twenty 10 ms time constants, leaving about 2·e^-20 octaves.
    EXPECT_NEAR(glideFor(100.0, 400.0, 9600, sr, 0.0f), 400.0, 1e-3); // twenty time constants
}

TEST(Field, LineFrequencyFromPlaceOctaveDetuneSpreadAndStepOffset)
{
    ValueSet v = getDefaultValues();
    v[pid::ratioSet] = (float)ratioset::harmonic;
    lineValue(v, 0, slot::lock) = 0.0f;
    lineValue(v, 0, slot::ratio) = 3.0f;
    lineValue(v, 0, slot::octave) = 1.0f;
    lineValue(v, 0, slot::detune) = -1200.0f;
    // Harmonic place 3, up an octave and down 1200 cents, gives 100·3·2·0.5 = 300. A step offset
    // of 2 moves to place 5 (500 Hz), and an offset of -10 bottoms out at place 1.
    EXPECT_NEAR(lineFrequency(v, 0, 100.0, 0, 0.0f, 1.0, 1.0), 300.0, 1e-9);
    EXPECT_NEAR(lineFrequency(v, 0, 100.0, 2, 0.0f, 1.0, 1.0), 500.0, 1e-9);
    EXPECT_NEAR(lineFrequency(v, 0, 100.0, -10, 0.0f, 1.0, 1.0), 100.0, 1e-9); // place below 1 reads 1
    EXPECT_NEAR(lineFrequency(v, 0, 100.0, 1, -1.0f, 1.0, 1.0), 200.0, 1e-9);  // sqrt(4)
    // The last two factors multiply the result: 300·2·1.5 = 900.
    EXPECT_NEAR(lineFrequency(v, 0, 100.0, 0, 0.0f, 2.0, 1.5), 900.0, 1e-9);
}

TEST(Field, AMemoGivesTheSameFrequencyAsWorkingItOut)
{
    // One memo through a sequence of changes, each piece moving alone and back again: every answer
    // must be the very one worked out afresh (a stale piece would repeat the previous pitch).
    ValueSet v = getDefaultValues();
    lineValue(v, 1, slot::lock) = 0.0f;
    struct Step
    {
        float set, ratio, octave, detune, spread;
        int stepOffset;
    };
    // Between steps one piece changes at a time: set, ratio, step offset, spread, octave or
    // detune. Two steps repeat unchanged to hit the memo, and the last returns to the first state.
    const Step steps[] = {
        {(float)ratioset::harmonic, 3, 0, 0, 0.0f, 0},    {(float)ratioset::harmonic, 3, 0, 0, 0.0f, 0},
        {(float)ratioset::just, 3, 0, 0, 0.0f, 0},        {(float)ratioset::just, 5, 0, 0, 0.0f, 0},
        {(float)ratioset::just, 5, 0, 0, 0.0f, 2},        {(float)ratioset::just, 5, 0, 0, 0.4f, 2},
        {(float)ratioset::just, 5, -1, 0, 0.4f, 2},       {(float)ratioset::just, 5, -1, 7.5f, 0.4f, 2},
        {(float)ratioset::golden, 5, -1, 7.5f, 0.4f, 2},  {(float)ratioset::golden, 5, -1, 7.5f, -0.4f, 2},
        {(float)ratioset::golden, 5, -1, 7.5f, -0.4f, 2}, {(float)ratioset::harmonic, 3, 0, 0, 0.0f, 0},
    };
    PitchMemo memo;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        v[pid::ratioSet] = step.set;
        lineValue(v, 1, slot::ratio) = step.ratio;
        lineValue(v, 1, slot::octave) = step.octave;
        lineValue(v, 1, slot::detune) = step.detune;
        const double fresh = lineFrequency(v, 1, 110.0, step.stepOffset, step.spread, 1.25, 0.99);
        // The comparison is exact equality, so the memo must reproduce the same double, not just a
        // close one.
        EXPECT_EQ(lineFrequency(v, 1, 110.0, step.stepOffset, step.spread, 1.25, 0.99, &memo), fresh)
            << "step " << i;
    }
}

TEST(Field, LockedLineIgnoresTheFieldButFollowsPitchAndDrift)
{
    ValueSet v = getDefaultValues();
    lineValue(v, 2, slot::lock) = 1.0f;
    lineValue(v, 2, slot::hz) = 440.0f;
    lineValue(v, 2, slot::ratio) = 5.0f;
    // A locked line keeps its 440 Hz whatever the root, step offset or spread. Only the product of
    // the last two factors moves it, so 0.5·2 leaves 440 and 2·1 gives 880.
    EXPECT_DOUBLE_EQ(lineFrequency(v, 2, 100.0, 3, 1.0f, 1.0, 1.0), 440.0);
    EXPECT_DOUBLE_EQ(lineFrequency(v, 2, 5000.0, 0, -1.0f, 1.0, 1.0), 440.0);
    EXPECT_DOUBLE_EQ(lineFrequency(v, 2, 100.0, 0, 0.0f, 0.5, 2.0), 440.0);
    EXPECT_DOUBLE_EQ(lineFrequency(v, 2, 100.0, 0, 0.0f, 2.0, 1.0), 880.0);
}

TEST(Field, ClampHearingFadeAndDrift)
{
    // The floor is 0.05 Hz and the ceiling 0.49·sr, which is 23520 Hz at 48 kHz.
    EXPECT_DOUBLE_EQ(clampLineFrequency(0.0, 48000.0), 0.05);
    EXPECT_DOUBLE_EQ(clampLineFrequency(1e9, 48000.0), 0.49 * 48000.0);
    struct Case
    {
        double f, sr;
        float g;
    };
    // At 48 kHz the gain is 1 up to 16500 Hz, 0.5 at 18000 and 0 from 19500. At 32 kHz the same
    // steps fall at 11400, 12900 and 14400.
    const Case cases[] = {
        {1000.0, 48000.0, 1.0f},  {16500.0, 48000.0, 1.0f}, {18000.0, 48000.0, 0.5f},
        {19500.0, 48000.0, 0.0f}, {23520.0, 48000.0, 0.0f}, {11400.0, 32000.0, 1.0f},
        {12900.0, 32000.0, 0.5f}, {14400.0, 32000.0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(hearingGain(c.f, c.sr), c.g, 1e-6) << c.f << " at " << c.sr;
    // With a second argument of 0 the factor is 1. Arguments (1, 1) give +30 cents, and (3, -1)
    // gives -30 cents, no more.
    EXPECT_DOUBLE_EQ(driftFactor(0.5f, 0.0f), 1.0);
    EXPECT_NEAR(driftFactor(1.0f, 1.0f), std::exp2(30.0 / 1200.0), 1e-12);
    EXPECT_NEAR(driftFactor(3.0f, -1.0f), std::exp2(-30.0 / 1200.0), 1e-12);
}

TEST(Field, LatticeKeysWalkTheSet)
{
    // Key 60 reads ratio 1. In the harmonic set key 61 reads 2, while keys below 60 read 0.5 at 59
    // and 0.25 at 57.
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::harmonic, 60), 1.0);
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::harmonic, 61), 2.0);
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::harmonic, 59), 0.5);
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::harmonic, 57), 0.25);
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::bell, 60), 1.0); // relative to the set's first ratio
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::bell, 61), 2.0);
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::harmonic, 127), 64.0); // place 68 reads 64
}

namespace
{
struct LineRig
{
    // Line A is unlocked at harmonic place 2 over a 100 Hz root, with no octave, detune or charA,
    // so its pitch is a steady 200 Hz.
    LineRig()
    {
        engine.prepare(48000.0, 512);
        engine.values[pid::ratioSet] = (float)ratioset::harmonic;
        engine.rootHz = 100.0;
        auto& v = engine.values;
        lineValue(v, 0, slot::lock) = 0.0f;
        lineValue(v, 0, slot::ratio) = 2.0f;
        lineValue(v, 0, slot::octave) = 0.0f;
        lineValue(v, 0, slot::detune) = 0.0f;
        lineValue(v, 0, slot::charA) = 0.0f;
    }
    KestilEngine engine;
};
} // namespace

TEST(Field, ChunkGlidesFromThePreviousFrequencyToTheTarget)
{
    LineRig rig;
    auto& line = rig.engine.lines[0];
    line.previousFrequency = 100.0;
    // The chunk aims at 200 Hz while line.frequency keeps the previous 100. Multiplying by
    // frequencyStep 32 times must climb at every step and land on 200, so the step is 2^(1/32).
    const LineChunk chunk = rig.engine.prepareLineChunk(0, 32);
    EXPECT_DOUBLE_EQ(chunk.frequency, 200.0);
    EXPECT_DOUBLE_EQ(line.frequency, 100.0);
    double f = line.frequency;
    for (int i = 0; i < 32; ++i)
    {
        const double before = f;
        f *= chunk.frequencyStep;
        ASSERT_GT(f, before);
    }
    EXPECT_NEAR(f, 200.0, 1e-9);
    EXPECT_DOUBLE_EQ(line.previousFrequency, 200.0);
    EXPECT_FLOAT_EQ(rig.engine.lineView[0].frequency.load(), 200.0f);

    // A steady pitch does not move.
    const LineChunk steady = rig.engine.prepareLineChunk(0, 32);
    EXPECT_DOUBLE_EQ(steady.frequencyStep, 1.0);
}

TEST(Field, ChunkTwinBeatOnlyForSourcesWithATwin)
{
    LineRig rig;
    auto& v = rig.engine.values;
    lineValue(v, 0, slot::twin) = 1.0f;
    lineValue(v, 0, slot::beat) = 3.0f;
    // The twin beats only for sine, FM, ring and band. Pulse, noise, particle and the unlisted
    // source 9 get a zero offset. The offset is BEAT times effectiveBeat(), and lineView carries
    // the same value.
    const struct
    {
        int source;
        double beat;
    } cases[] = {{sourcetype::sine, 3.0},     {sourcetype::pulse, 0.0},
                 {sourcetype::fm, 3.0},       {sourcetype::ring, 3.0},
                 {sourcetype::band, 3.0},     {sourcetype::noise, 0.0},
                 {sourcetype::particle, 0.0}, {9, 0.0}};
    for (const auto& c : cases)
    {
        lineValue(v, 0, slot::source) = (float)c.source;
        const LineChunk chunk = rig.engine.prepareLineChunk(0, 32);
        EXPECT_EQ(chunk.twinActive, c.beat > 0.0) << c.source;
        EXPECT_DOUBLE_EQ(chunk.twinOffsetHz, c.beat * rig.engine.effectiveBeat()) << c.source;
        EXPECT_FLOAT_EQ(rig.engine.lineView[0].twinBeat.load(), (float)chunk.twinOffsetHz) << c.source;
    }
    // Turning the twin off also resets lineView's twinBeat to 0.
    lineValue(v, 0, slot::source) = (float)sourcetype::sine;
    lineValue(v, 0, slot::twin) = 0.0f;
    EXPECT_FALSE(rig.engine.prepareLineChunk(0, 32).twinActive);
    EXPECT_EQ(rig.engine.lineView[0].twinBeat.load(), 0.0f);
}

TEST(Field, ChunkAtTheTopIsSilencedAndFlagged)
{
    LineRig rig;
    auto& v = rig.engine.values;
    // 8000 Hz at place 16 and four octaves up is 2048000 Hz. It is clamped to 23520 Hz, its gain
    // drops to 0 and the above-hearing flag is raised.
    lineValue(v, 0, slot::ratio) = 16.0f;
    lineValue(v, 0, slot::octave) = 4.0f;
    rig.engine.rootHz = 8000.0;
    const LineChunk chunk = rig.engine.prepareLineChunk(0, 32);
    EXPECT_DOUBLE_EQ(chunk.frequency, 0.49 * 48000.0);
    EXPECT_EQ(chunk.hearingGain, 0.0f);
    EXPECT_TRUE(chunk.aboveHearing);
    EXPECT_TRUE(rig.engine.lineView[0].aboveHearing.load());

    // Back at 100 Hz, place 1, the flag clears both in the chunk and in lineView.
    rig.engine.rootHz = 100.0;
    lineValue(v, 0, slot::ratio) = 1.0f;
    lineValue(v, 0, slot::octave) = 0.0f;
    EXPECT_FALSE(rig.engine.prepareLineChunk(0, 32).aboveHearing);
    EXPECT_FALSE(rig.engine.lineView[0].aboveHearing.load());
}

TEST(Field, SineDriftWandersWithinThirtyCents)
{
    LineRig rig;
    auto& v = rig.engine.values;
    lineValue(v, 0, slot::source) = (float)sourcetype::sine;
    lineValue(v, 0, slot::charA) = 1.0f;
    // Over 20000 chunks the pitch must move by more than 1 cent in total, yet never leave ±30
    // cents of 200 Hz.
    double lowest = 1e9, highest = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const double f = rig.engine.prepareLineChunk(0, 32).frequency;
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
    }
    const double cents = 1200.0 * std::log2(highest / lowest);
    EXPECT_GT(cents, 1.0);
    EXPECT_LE(1200.0 * std::log2(highest / 200.0), 30.0 + 1e-9);
    EXPECT_GE(1200.0 * std::log2(lowest / 200.0), -30.0 - 1e-9);

    // Without DRIFT nothing is drawn and the pitch stays put.
    lineValue(v, 0, slot::charA) = 0.0f;
    // An unchanged rng seed shows that no random number was drawn while charA is 0.
    const auto seed = rig.engine.rng.getSeed();
    EXPECT_DOUBLE_EQ(rig.engine.prepareLineChunk(0, 32).frequency, 200.0);
    EXPECT_EQ(rig.engine.rng.getSeed(), seed);
}

TEST(Field, ChunkSetsUpTheFilterWithTrackAndEnvelope)
{
    LineRig rig;
    auto& v = rig.engine.values;
    // With TRACK at 1 the 1000 Hz cutoff is expected at 2000 Hz for this pitch. G is tan(π·fc/sr),
    // the prewarped gain for that cutoff, and both stereo filters must match.
    lineValue(v, 0, slot::filter) = 2.0f; // LP 12
    lineValue(v, 0, slot::cutoff) = 1000.0f;
    lineValue(v, 0, slot::track) = 1.0f;
    lineValue(v, 0, slot::env) = 0.0f;
    rig.engine.rootHz = 261.63;
    lineValue(v, 0, slot::ratio) = 2.0f; // two octaves above middle C: cutoff x2
    const LineChunk chunk = rig.engine.prepareLineChunk(0, 32);
    ASSERT_TRUE(chunk.filterOn);
    const auto& left = rig.engine.lines[0].filters[0];
    const auto& right = rig.engine.lines[0].filters[1];
    EXPECT_EQ(left.getType(), orvo::Filter::lp12);
    EXPECT_NEAR(left.getG(), std::tan(M_PI * 2000.0 / 48000.0), 1e-5);
    EXPECT_EQ(right.getG(), left.getG());
    EXPECT_EQ(right.getType(), left.getType());

    lineValue(v, 0, slot::filter) = 0.0f;
    EXPECT_FALSE(rig.engine.prepareLineChunk(0, 32).filterOn);
}

TEST(Field, KeysAndPitchWheelMoveTheGlidedRoot)
{
    // Root is 110 Hz with a 50 ms glide, keys in ROOT mode and a 2-semitone bend. All lines are
    // off, so only the root moves.
    KestilEngine engine;
    engine.prepare(48000.0, 512);
    engine.values[pid::root] = 110.0f;
    engine.values[pid::fine] = 0.0f;
    engine.values[pid::glide] = 0.05f;
    engine.values[pid::keysMode] = 0.0f; // ROOT
    engine.values[pid::bendRange] = 2.0f;
    for (int l = 0; l < kNumLines; ++l)
        lineValue(engine.values, l, slot::on) = 0.0f;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8)100), 0);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 0);
    engine.process(buffer, midi, {});
    const float early = engine.rootView.load();
    EXPECT_GT(early, 110.0f);
    EXPECT_LT(early, 220.0f); // it slides, it does not jump
    // 101 blocks of 512 samples are about 1.08 s, over twenty glide time constants. Key 72 gives a
    // key ratio of 2, so the root settles at 220 Hz, bent up by 8191/8192 of two semitones.
    for (int i = 0; i < 100; ++i)
        engine.process(buffer, {}, {});
    EXPECT_NEAR(engine.rootView.load(), 220.0 * std::exp2(2.0 * 8191.0 / 8192.0 / 12.0), 0.01);
    EXPECT_FLOAT_EQ(engine.keyRatioView.load(), 2.0f);
}
