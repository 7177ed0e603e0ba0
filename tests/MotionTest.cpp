/*
 * Checks the motion layer and the surface stages it drives. Motion advances two movers per chunk:
 * periodic shapes, tempo sync, random holds and drift walks, each drawing from a shared generator.
 * It applies a six-slot matrix that routes gestures or movers onto surface and per-line targets,
 * by adding or multiplying, with clamping and amount glides. KestilEngine is checked to publish
 * those results per chunk, to keep mover state across blocks of any size, and to feed them to
 * Distance (low-pass, level and room send) and Tarnish (soft curve, lift and grain).
 */
#include "engine/KestilEngine.h"
#include "engine/Motion.h"
#include "engine/master/Distance.h"
#include "engine/master/Tarnish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace orvo::kestil;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Values with every slot of the matrix OFF, so a test routes only what it means to.
ValueSet quietMatrix()
{
    auto v = getDefaultValues();
    for (int k = 0; k < 6; ++k)
    {
        v[(size_t)(pid::mat1Src + 3 * k)] = 0.0f;
        v[(size_t)(pid::mat1Dst + 3 * k)] = 0.0f;
        v[(size_t)(pid::mat1Amt + 3 * k)] = 0.0f;
    }
    return v;
}

// slotIndex runs 0..5 and picks one of the six triples.
void route(ValueSet& v, int slotIndex, int source, int target, float amount)
{
    v[(size_t)(pid::mat1Src + 3 * slotIndex)] = (float)source;
    v[(size_t)(pid::mat1Dst + 3 * slotIndex)] = (float)target;
    v[(size_t)(pid::mat1Amt + 3 * slotIndex)] = amount;
}

// Each mover has four consecutive values: wave, free rate in Hz, sync switch and division.
// Division 10 is one beat.
void setMover(ValueSet& v, int mover, int wave, float rateHz, bool sync = false, int div = 10)
{
    const int base = pid::move1Wave + 4 * mover;
    v[(size_t)base] = (float)wave;
    v[(size_t)base + 1] = rateHz;
    v[(size_t)base + 2] = sync ? 1.0f : 0.0f;
    v[(size_t)base + 3] = (float)div;
}

// Each line has four targets in the order level, cutoff, character, pitch, as the tests below read
// them: k 1 is CUTOFF and k 3 is PITCH.
int lineTarget(int line, int k)
{
    return mattarget::firstLineTarget + 4 * line + k;
}

// Reference shapes over phase p in [0, 1). The triangle runs −1, 1, −1 across a cycle, the ramp −1
// to 1, and the square is +1 for the first half.
double expectedShape(int wave, double p)
{
    switch (wave)
    {
    case movewave::sine:
        return std::sin(2.0 * pi * p);
    case movewave::tri:
        return 1.0 - 4.0 * std::abs(p - 0.5);
    case movewave::ramp:
        return 2.0 * p - 1.0;
    default:
        return p < 0.5 ? 1.0 : -1.0;
    }
}

// Replays one draw as the tests expect Motion to make it: the 32-bit result as unsigned, divided
// by 2^32 and kept below 1, so 2^31 gives 0.5.
float uniformFrom(juce::Random& r)
{
    return (float)std::min((double)(uint32_t)r.nextInt() / 4294967296.0, 0.9999999);
}
} // namespace

// Sample rate 4096 and chunks of 32 make every phase step an exact binary fraction, so the
// expected phase after k chunks is exact and the shapes can be compared tightly.
TEST(MotionMovers, PeriodicWavesFollowTheirShapeAtTheFreeRate)
{
    for (int wave : {movewave::sine, movewave::tri, movewave::ramp, movewave::square})
    {
        auto v = quietMatrix();
        setMover(v, 0, wave, 1.0f);
        setMover(v, 1, wave, 4.0f);
        Motion motion;
        juce::Random rng(1);
        for (int k = 1; k <= 300; ++k)
        {
            motion.update(v, {}, 120.0, 4096.0, 32, rng);
            // update advances before the value is read, so chunk k reads phase k × 32 / 4096 = k /
            // 128 at 1 Hz and k / 32 at 4 Hz.
            const double p1 = std::fmod(k / 128.0, 1.0);
            const double p2 = std::fmod(k / 32.0, 1.0);
            ASSERT_NEAR(motion.move1(), expectedShape(wave, p1), 1e-5) << "wave " << wave << " chunk " << k;
            ASSERT_NEAR(motion.move2(), expectedShape(wave, p2), 1e-5) << "wave " << wave << " chunk " << k;
        }
    }
}

// A synced mover's cycle comes from tempo and division alone; the free rate of 17 Hz must have no
// effect. Worked: 120 bpm, one beat gives 2 cycles/s. 240 bpm, a bar of four gives 1. 30 bpm, a
// sixteenth gives 0.5 × 4 = 2. A tempo of 0 runs at 1/3 cycle/s, one beat every three seconds.
TEST(MotionMovers, SyncedMoverFollowsTheTempoAndIgnoresItsRate)
{
    struct Case
    {
        double bpm;
        int div;
        double cyclesPerSecond;
    };
    // Division 10 is one beat, 13 is one bar of four beats, 4 a sixteenth of a beat.
    const Case cases[] = {
        {120.0, 10, 2.0}, {60.0, 10, 1.0}, {240.0, 13, 1.0}, {30.0, 4, 2.0}, {0.0, 10, 1.0 / 3.0}};
    for (const auto& c : cases)
    {
        auto v = quietMatrix();
        setMover(v, 0, movewave::ramp, 17.0f, true, c.div);
        Motion motion;
        juce::Random rng(1);
        double phase = 0.0;
        for (int k = 1; k <= 200; ++k)
        {
            motion.update(v, {}, c.bpm, 4096.0, 32, rng);
            // An independent phase with the same step per chunk as the mover.
            phase = std::fmod(phase + c.cyclesPerSecond * 32.0 / 4096.0, 1.0);
            // Just below a wrap the two phases may sit on either side of it.
            if (phase > 1e-6 && phase < 1.0 - 1e-6)
            {
                ASSERT_NEAR(motion.move1(), 2.0 * phase - 1.0, 1e-5) << c.bpm << " bpm, chunk " << k;
            }
        }
    }
}

// At 2 Hz a cycle is 4096 / 32 / 2 = 64 chunks. Each wrap makes four draws, two per mover, MOVE 1
// first. Until the first wrap both movers hold 0.
TEST(MotionMovers, RandomHoldsOneDrawPerCycleAndMoveOneDrawsFirst)
{
    auto v = quietMatrix();
    setMover(v, 0, movewave::random, 2.0f);
    setMover(v, 1, movewave::random, 2.0f);
    Motion motion;
    juce::Random rng(24301);
    juce::Random replay(24301);

    // One cycle is 64 chunks at 2 Hz; the first draw happens when the phase first wraps.
    float held1 = 0.0f, held2 = 0.0f;
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        for (int k = 0; k < 64; ++k)
        {
            motion.update(v, {}, 120.0, 4096.0, 32, rng);
            if (k == 63)
            {
                // The wrap comes on the 64th chunk of each cycle, so the replay draws at k = 63.
                const float u1 = uniformFrom(replay);
                uniformFrom(replay); // MOVE 1's drift draw
                const float u3 = uniformFrom(replay);
                uniformFrom(replay);
                held1 = 2.0f * u1 - 1.0f;
                held2 = 2.0f * u3 - 1.0f;
            }
            EXPECT_EQ(motion.move1(), held1) << "cycle " << cycle << " chunk " << k;
            EXPECT_EQ(motion.move2(), held2) << "cycle " << cycle << " chunk " << k;
        }
        EXPECT_NE(held1, held2);
        // A held value is 2u − 1 with u in [0, 1), so it stays within −1..1.
        EXPECT_LE(std::abs(held1), 1.0f);
    }
}

// At 1 Hz a cycle is 128 chunks. Each new cycle's walk starts at the last target and eases to a
// new one, so the output never jumps.
TEST(MotionMovers, DriftWalksSmoothlyThroughEveryCycleStart)
{
    auto v = quietMatrix();
    setMover(v, 0, movewave::drift, 1.0f);
    Motion motion;
    juce::Random rng(7);
    float previous = 0.0f;
    float previousTo = 0.0f;
    float largestStep = 0.0f;
    for (int k = 1; k <= 128 * 20; ++k)
    {
        motion.update(v, {}, 120.0, 4096.0, 32, rng);
        const auto& m = motion.mover(0);
        if (k % 128 == 0)
        {
            // A new cycle starts where the last one ended and walks at most 0.9 further.
            EXPECT_EQ(m.driftFrom, previousTo);
            EXPECT_LE(std::abs(m.driftTo - m.driftFrom), 0.9f + 1e-6f);
            EXPECT_LE(std::abs(m.driftTo), 1.0f);
            EXPECT_EQ(motion.move1(), m.driftFrom);
        }
        largestStep = std::max(largestStep, std::abs(motion.move1() - previous));
        previous = motion.move1();
        // Stored after the check, so at a cycle start previousTo is still the last cycle's target.
        previousTo = m.driftTo;
    }
    // The smooth step's steepest slope is 1.5 x 0.9 per cycle: no jumps anywhere.
    EXPECT_LT(largestStep, 1.5f * 0.9f / 128.0f + 1e-4f);
    EXPECT_GT(largestStep, 0.0f);
}

// A negative or NaN rate leaves the phase at 0, so the ramp reads 2 × 0 − 1 = −1 on every chunk.
TEST(MotionMovers, BrokenRatesHoldTheMoverInsteadOfRunningBackwards)
{
    for (float rate : {-3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        auto v = quietMatrix();
        setMover(v, 0, movewave::ramp, rate);
        Motion motion;
        juce::Random rng(1);
        for (int k = 0; k < 10; ++k)
            motion.update(v, {}, 120.0, 4096.0, 32, rng);
        EXPECT_EQ(motion.mover(0).phase, 0.0);
        EXPECT_EQ(motion.move1(), -1.0f);
    }
}

// ---------------------------------------------------------------------------------------------

namespace
{
// Gesture values: velocity 0.8, mod wheel 0.5, pressure 0.25, key −0.5, as the expected results
// below bear out.
struct MotionMatrix : ::testing::Test
{
    // Gestures with distinct values so a wrong source shows up as a wrong number.
    MotionGestures gestures{0.8f, 0.5f, 0.25f, -0.5f};
    ValueSet v = quietMatrix();
    Motion motion;
    juce::Random rng{1};

    // Each case is a setting of its own, taken as it stands; a moved amount glides (tested apart).
    void update()
    {
        // Skips the amount glide, so one update shows each routing's full effect.
        motion.takeAmountsAsTheyAre();
        motion.update(v, gestures, 120.0, 48000.0, 32, rng);
    }

    // Neutral means factors of 1 and an offset of 0; −1 checks every line.
    void expectNeutralLinesExcept(int line)
    {
        for (int l = 0; l < kNumLines; ++l)
        {
            if (l == line)
                continue;
            EXPECT_EQ(motion.lineLevelFactor(l), 1.0f) << l;
            EXPECT_EQ(motion.lineCutoffFactor(l), 1.0f) << l;
            EXPECT_EQ(motion.lineCharacterOffset(l), 0.0f) << l;
            EXPECT_EQ(motion.linePitchFactor(l), 1.0f) << l;
        }
    }
};
} // namespace

TEST_F(MotionMatrix, EachTargetTakesItsSourceAsStated)
{
    v[pid::spread] = 0.2f;
    v[pid::surfBeat] = 1.5f;
    v[pid::surfDensity] = -0.1f;
    v[pid::surfTarnish] = 0.3f;
    v[pid::surfDistance] = 0.4f;
    struct Case
    {
        int source;
        int target;
        float amount;
        const char* what;
        std::function<double(const Motion&)> read;
        double expected;
    };
    const Case cases[] = {
        {matsource::modWheel, mattarget::root, 1.0f, "root", [](auto& m) { return m.rootFactor(); },
         std::sqrt(2.0)},
        {matsource::key, mattarget::spread, 0.6f, "spread", [](auto& m) { return m.spread(); }, 0.2 - 0.3},
        {matsource::pressure, mattarget::beat, 1.0f, "beat", [](auto& m) { return m.beat(); },
         1.5 * std::sqrt(2.0)},
        {matsource::velocity, mattarget::density, 0.5f, "density", [](auto& m) { return m.density(); }, 0.3},
        {matsource::modWheel, mattarget::tarnish, -0.4f, "tarnish", [](auto& m) { return m.tarnish(); }, 0.1},
        {matsource::pressure, mattarget::distance, 1.0f, "distance", [](auto& m) { return m.distance(); },
         0.65},
        {matsource::velocity, mattarget::space, 1.0f, "space", [](auto& m) { return m.spaceOffset(); }, 0.4},
        {matsource::key, lineTarget(2, 0), 1.0f, "C level", [](auto& m) { return m.lineLevelFactor(2); },
         0.5},
        {matsource::modWheel, lineTarget(0, 1), -0.5f, "A cutoff",
         [](auto& m) { return m.lineCutoffFactor(0); }, 0.5},
        {matsource::velocity, lineTarget(5, 2), 1.0f, "F character",
         [](auto& m) { return m.lineCharacterOffset(5); }, 0.4},
        {matsource::pressure, lineTarget(3, 3), -1.0f, "D pitch",
         [](auto& m) { return m.linePitchFactor(3); }, std::pow(2.0, -0.25)},
    };
    for (const auto& c : cases)
    {
        // All slots are cleared each case, so only slot 3 routes.
        for (int k = 0; k < 6; ++k)
            route(v, k, matsource::off, mattarget::off, 0.0f);
        route(v, 3, c.source, c.target, c.amount);
        update();
        EXPECT_NEAR(c.read(motion), c.expected, 1e-5) << c.what;
        // A line target's line is (target − firstLineTarget) / 4; a surface target leaves every
        // line neutral.
        if (c.target >= mattarget::firstLineTarget)
            expectNeutralLinesExcept((c.target - mattarget::firstLineTarget) / 4);
        else
            expectNeutralLinesExcept(-1);
    }
}

TEST_F(MotionMatrix, AMovedAmountGlidesAndLandsOnIt)
{
    // Mod wheel 0.5 onto A CUTOFF: amount 0.5 gives 2^(4 x 0.25) = 2, amount 1 gives 4.
    route(v, 0, matsource::modWheel, lineTarget(0, 1), 0.5f);
    update();
    EXPECT_FLOAT_EQ(motion.lineCutoffFactor(0), 2.0f) << "a fresh start takes the amount at once";

    route(v, 0, matsource::modWheel, lineTarget(0, 1), 1.0f);
    float last = motion.lineCutoffFactor(0);
    float largestStep = 0.0f;
    for (int chunk = 0; chunk < 300; ++chunk)
    {
        motion.update(v, gestures, 120.0, 48000.0, 32, rng);
        const float now = motion.lineCutoffFactor(0);
        // The factor must rise on every chunk toward 4 and never overshoot, and it must reach 4.0
        // exactly within 300 chunks.
        EXPECT_GE(now, last) << "chunk " << chunk;
        largestStep = std::max(largestStep, now - last);
        last = now;
    }
    EXPECT_EQ(last, 4.0f) << "lands exactly";
    EXPECT_LT(largestStep, 0.2f) << "no chunk takes the move at once";
}

// A slot does nothing when source or target is off, when the amount is 0, or when source or target
// lies outside its list, here targets 32 and −3 and sources 7 and −1.
TEST_F(MotionMatrix, SlotsThatAreOffOrOutOfTheListChangeNothing)
{
    v[pid::spread] = 0.25f;
    struct Case
    {
        int source;
        int target;
        float amount;
    };
    const Case cases[] = {{matsource::off, mattarget::spread, 1.0f},
                          {matsource::modWheel, mattarget::off, 1.0f},
                          {matsource::modWheel, mattarget::spread, 0.0f},
                          {matsource::modWheel, 32, 1.0f},
                          {matsource::modWheel, -3, 1.0f},
                          {7, mattarget::spread, 1.0f},
                          {-1, mattarget::spread, 1.0f}};
    for (const auto& c : cases)
    {
        route(v, 0, c.source, c.target, c.amount);
        update();
        EXPECT_EQ(motion.spread(), 0.25f) << c.source << " -> " << c.target;
        EXPECT_EQ(motion.rootFactor(), 1.0);
        EXPECT_EQ(motion.spaceOffset(), 0.0f);
        expectNeutralLinesExcept(-1);
    }
}

// Opposite MOVE 1 routings cancel exactly on every chunk while MOVE 1 is non-zero. Two wheel slots
// on root multiply: √2 × √2 = 2. Two velocity slots on B level each give 1 + 0.8 = 1.8, and 1.8 ×
// 1.8 = 3.24.
TEST_F(MotionMatrix, SlotsOnOneTargetAddOrMultiplyAndOppositeRoutingsCancel)
{
    setMover(v, 0, movewave::sine, 0.7f);
    route(v, 0, matsource::move1, mattarget::spread, 1.0f);
    route(v, 1, matsource::move1, mattarget::spread, -1.0f);
    route(v, 2, matsource::modWheel, mattarget::root, 1.0f);
    route(v, 3, matsource::modWheel, mattarget::root, 1.0f);
    route(v, 4, matsource::velocity, lineTarget(1, 0), 1.0f);
    route(v, 5, matsource::velocity, lineTarget(1, 0), 1.0f);
    for (int k = 0; k < 50; ++k)
    {
        update();
        ASSERT_EQ(motion.spread(), 0.0f);
    }
    EXPECT_NE(motion.move1(), 0.0f);
    EXPECT_NEAR(motion.rootFactor(), 2.0, 1e-9);
    // Each LEVEL slot is limited to 0 .. 2 on its own; two of them multiply.
    EXPECT_NEAR(motion.lineLevelFactor(1), 1.8f * 1.8f, 1e-5);
}

// Surface targets are held to their ranges. Distance 0.8 + 0.2 stops at 1. Beat 4 × 2^(2 × 1) = 16
// stops at 8, while 4 × 2^(−2) = 1 stays. Tarnish 0.1 − 1 stops at 0. Space offset, root and line
// factors pass unclamped; cutoff reaches 2^4 = 16.
TEST_F(MotionMatrix, SurfaceResultsAreClampedAndTheRestAreNot)
{
    struct Case
    {
        int target;
        int param;
        float base;
        float amount;
        float wheel;
        std::function<double(const Motion&)> read;
        double expected;
    };
    const Case cases[] = {
        {mattarget::distance, pid::surfDistance, 0.8f, 1.0f, 0.1f, [](auto& m) { return m.distance(); }, 0.9},
        {mattarget::distance, pid::surfDistance, 0.8f, 1.0f, 0.2f, [](auto& m) { return m.distance(); }, 1.0},
        {mattarget::distance, pid::surfDistance, 0.8f, 1.0f, 0.7f, [](auto& m) { return m.distance(); }, 1.0},
        {mattarget::beat, pid::surfBeat, 4.0f, 1.0f, 1.0f, [](auto& m) { return m.beat(); }, 8.0},
        {mattarget::beat, pid::surfBeat, 4.0f, -1.0f, 1.0f, [](auto& m) { return m.beat(); }, 1.0},
        {mattarget::spread, pid::spread, 0.9f, 1.0f, 0.5f, [](auto& m) { return m.spread(); }, 1.0},
        {mattarget::spread, pid::spread, -0.9f, -1.0f, 0.5f, [](auto& m) { return m.spread(); }, -1.0},
        {mattarget::density, pid::surfDensity, -0.8f, -1.0f, 1.0f, [](auto& m) { return m.density(); }, -1.0},
        {mattarget::tarnish, pid::surfTarnish, 0.1f, -1.0f, 1.0f, [](auto& m) { return m.tarnish(); }, 0.0},
        {mattarget::space, pid::spread, 0.0f, 1.0f, 1.0f, [](auto& m) { return m.spaceOffset(); }, 0.5},
        {mattarget::root, pid::spread, 0.0f, 1.0f, 1.0f, [](auto& m) { return m.rootFactor(); }, 2.0},
        {lineTarget(4, 1), pid::spread, 0.0f, 1.0f, 1.0f, [](auto& m) { return m.lineCutoffFactor(4); },
         16.0},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a quiet matrix, so the previous case's base value does not carry
        // over.
        v = quietMatrix();
        v[(size_t)c.param] = c.base;
        route(v, 0, matsource::modWheel, c.target, c.amount);
        gestures.modWheel = c.wheel;
        update();
        EXPECT_NEAR(c.read(motion), c.expected, 1e-5) << "target " << c.target << " wheel " << c.wheel;
    }

    v = quietMatrix();
    gestures.modWheel = 1.0f;
    for (int k = 0; k < 6; ++k)
        route(v, k, matsource::modWheel, mattarget::root, 1.0f);
    update();
    // Six root slots at full wheel multiply to 2^6 = 64, with no cap.
    EXPECT_NEAR(motion.rootFactor(), 64.0, 1e-9);
}

TEST_F(MotionMatrix, OutOfRangeLineIndicesReadNeutral)
{
    route(v, 0, matsource::modWheel, lineTarget(0, 0), -1.0f);
    update();
    // Wheel 0.5 × −1 gives line A a level factor of 0.5, so a neutral reading below cannot come
    // from an all-neutral matrix.
    EXPECT_NEAR(motion.lineLevelFactor(0), 0.5f, 1e-6);
    // Indices outside the lines read neutral instead of indexing past the arrays.
    for (int line : {-1, 6, 100})
    {
        EXPECT_EQ(motion.lineLevelFactor(line), 1.0f);
        EXPECT_EQ(motion.lineCutoffFactor(line), 1.0f);
        EXPECT_EQ(motion.lineCharacterOffset(line), 0.0f);
        EXPECT_EQ(motion.linePitchFactor(line), 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------

namespace
{
struct EngineRun
{
    explicit EngineRun(double rate = 48000.0)
    {
        engine.prepare(rate, 512);
        engine.values = quietMatrix();
    }

    // Renders n samples of a cleared stereo buffer with the given MIDI and tempo, and keeps the
    // engine's state between calls.
    void run(int n, const juce::MidiBuffer& midi = {}, double bpm = 120.0)
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        KestilEngine::Transport t;
        t.bpm = bpm;
        engine.process(buffer, midi, t);
    }

    KestilEngine engine;
};
} // namespace

// After 480 samples at 48 kHz, the 1 Hz ramp sits at phase 0.01, reading 2 × 0.01 − 1 = −0.98. The
// square, synced to one beat at 120 bpm, is at phase 0.02 and reads +1. Wheel 26/127 ≈ 0.2 on top
// of distance 0.8 clamps at 1.
TEST(MotionEngine, PublishesTheMoversAndTheEffectiveSurfacePerChunk)
{
    EngineRun e;
    auto& v = e.engine.values;
    setMover(v, 0, movewave::ramp, 1.0f);
    setMover(v, 1, movewave::square, 1.0f, true, 10);
    v[pid::surfDistance] = 0.8f;
    v[pid::surfTarnish] = 0.2f;
    route(v, 0, matsource::modWheel, mattarget::distance, 1.0f);
    route(v, 1, matsource::velocity, mattarget::tarnish, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 26), 0); // wheel ~0.2
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.4f), 0);
    e.run(480, midi);
    EXPECT_NEAR(e.engine.move1View.load(), 2.0 * 480.0 / 48000.0 - 1.0, 1e-6);
    EXPECT_EQ(e.engine.move2View.load(), 1.0f);
    EXPECT_FLOAT_EQ(e.engine.distanceView.load(), 1.0f);
    // Tarnish takes base 0.2 plus half the velocity the engine took from the note-on.
    EXPECT_NEAR(e.engine.tarnishView.load(), 0.2f + 0.5f * e.engine.velocity, 1e-6);
    EXPECT_EQ(e.engine.distanceView.load(), e.engine.motion.distance());
}

// 40 × 480 and 192 × 100 are both 19200 samples. Drift and random state must match whichever block
// size carries them there.
TEST(MotionEngine, MoverStateCarriesAcrossBlocksOfAnySize)
{
    EngineRun a, b;
    for (auto* e : {&a, &b})
    {
        setMover(e->engine.values, 0, movewave::drift, 3.0f);
        setMover(e->engine.values, 1, movewave::random, 5.0f);
    }
    for (int k = 0; k < 40; ++k)
        a.run(480);
    for (int k = 0; k < 192; ++k)
        b.run(100);
    // 19200 samples either way, cut into different chunks; drift and random depend on every draw.
    EXPECT_NEAR(a.engine.move1View.load(), b.engine.move1View.load(), 1e-6);
    EXPECT_EQ(a.engine.move2View.load(), b.engine.move2View.load());
    EXPECT_NEAR(a.engine.motion.mover(0).phase, b.engine.motion.mover(0).phase, 1e-9);
    EXPECT_NE(a.engine.move1View.load(), 0.0f);
}

TEST(MotionEngine, SquareMoverOnRootSwingsAnOctaveEachWay)
{
    EngineRun e;
    auto& v = e.engine.values;
    v[pid::root] = 110.0f;
    v[pid::glide] = 0.0f;
    setMover(v, 0, movewave::square, 1.0f);
    route(v, 0, matsource::move1, mattarget::root, 1.0f);
    v[pid::ratioSet] = 2.0f; // JUST: place 3 is 5/4
    v[(size_t)lineParam(0, slot::on)] = 1.0f;
    v[(size_t)lineParam(0, slot::lock)] = 0.0f;
    v[(size_t)lineParam(0, slot::ratio)] = 3.0f;
    v[(size_t)lineParam(0, slot::octave)] = 0.0f;
    v[(size_t)lineParam(0, slot::detune)] = 0.0f;

    // Sample the root just before each half-second edge, after the glide has settled; line A
    // sounds its ratio over whichever root the mover has chosen.
    std::vector<float> roots;
    for (int block = 1; block <= 200; ++block)
    {
        e.run(480);
        // Blocks are 10 ms long, so blocks 49, 99, 149 and 199 end at 0.49, 0.99, 1.49 and 1.99 s,
        // each just before a square edge.
        if (block % 50 == 49)
        {
            roots.push_back(e.engine.rootView.load());
            EXPECT_NEAR(e.engine.lineView[0].frequency.load(), 1.25f * roots.back(), 0.01f * roots.back());
        }
    }
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_NEAR(roots[0], 220.0f, 0.5f);
    EXPECT_NEAR(roots[1], 55.0f, 0.5f);
    EXPECT_NEAR(roots[2], 220.0f, 0.5f);
    EXPECT_NEAR(roots[3], 55.0f, 0.5f);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The right channel carries the inverted sine, so per-channel processing that mixes channels would
// show.
juce::AudioBuffer<float> sineBuffer(int n, double hz, double rate, float amplitude)
{
    juce::AudioBuffer<float> b(2, n);
    for (int i = 0; i < n; ++i)
    {
        const float x = amplitude * (float)std::sin(2.0 * pi * hz * i / rate);
        b.setSample(0, i, x);
        b.setSample(1, i, -x);
    }
    return b;
}

// RMS from `from` to the end, so callers can skip a filter's settling.
float rms(const juce::AudioBuffer<float>& b, int ch, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double)b.getSample(ch, i) * b.getSample(ch, i);
    return (float)std::sqrt(sum / (b.getNumSamples() - from));
}
} // namespace

// The dry sine is filtered and scaled. The send gets the unfiltered input × distance × 0.8,
// compared sample for sample. Gains are measured over the second half, after the filter settles.
// The corner falls from 20 kHz at D = 0 to 2.4 kHz at D = 1. At 22050 Hz the D = 0 corner is
// 9922.5 = 0.45 × 22050.
TEST(MotionDistance, FarDarkensTheDryAndFeedsTheRoom)
{
    const double rate = 48000.0;
    const int n = 4800;
    struct Case
    {
        double hz;
        float distance;
        float minGain, maxGain;
    };
    // At D = 1 the corner sits at 2.4 kHz and the level at 0.35.
    const Case cases[] = {{100.0, 1.0f, 0.34f, 0.36f},
                          {10000.0, 1.0f, 0.05f, 0.1f},
                          {10000.0, 0.5f, 0.4f, 0.6f},
                          {100.0, 0.5f, 0.66f, 0.69f}};
    for (const auto& c : cases)
    {
        Distance stage;
        stage.prepare({rate, n});
        auto dry = sineBuffer(n, c.hz, rate, 0.5f);
        const auto original = dry;
        juce::AudioBuffer<float> send(2, n);
        send.clear();
        stage.process(dry, send, n, c.distance);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float gain = rms(dry, ch, n / 2) / rms(original, ch, n / 2);
            EXPECT_GT(gain, c.minGain) << c.hz << " Hz at " << c.distance;
            EXPECT_LT(gain, c.maxGain) << c.hz << " Hz at " << c.distance;
            for (int i = 0; i < n; i += 97)
                ASSERT_FLOAT_EQ(send.getSample(ch, i), original.getSample(ch, i) * c.distance * 0.8f);
        }
    }
    EXPECT_NEAR(Distance::cornerHz(1.0, 48000.0), 2400.0, 1e-6);
    EXPECT_NEAR(Distance::cornerHz(0.0, 48000.0), 20000.0, 1e-6);
    EXPECT_NEAR(Distance::cornerHz(0.0, 22050.0), 9922.5, 1e-6);
}

// At distance 0, 0.0005 or below 0 the dry bus comes out exactly unchanged; a negative distance
// sends as 0.
TEST(MotionDistance, NearLeavesTheDryBusAlone)
{
    for (float d : {0.0f, 0.0005f, -1.0f})
    {
        Distance stage;
        stage.prepare({48000.0, 256});
        auto dry = sineBuffer(256, 5000.0, 48000.0, 0.5f);
        const auto original = dry;
        juce::AudioBuffer<float> send(2, 256);
        send.clear();
        stage.process(dry, send, 256, d);
        const float clamped = std::max(d, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_EQ(dry.getSample(ch, i), original.getSample(ch, i)) << d;
                ASSERT_FLOAT_EQ(send.getSample(ch, i), original.getSample(ch, i) * clamped * 0.8f) << d;
            }
    }
}

// Views onto the same memory split the run at sample 333. Equal output in every sample shows the
// filter carries its state between calls.
TEST(MotionDistance, LowPassStateCarriesAcrossBlocks)
{
    const int n = 1000;
    auto whole = sineBuffer(n, 3000.0, 48000.0, 0.7f);
    auto split = whole;
    juce::AudioBuffer<float> sendA(2, n), sendB(2, n);
    sendA.clear();
    sendB.clear();
    Distance a, b;
    a.prepare({48000.0, n});
    b.prepare({48000.0, n});
    a.process(whole, sendA, n, 0.7f);
    juce::AudioBuffer<float> first(split.getArrayOfWritePointers(), 2, 0, 333);
    juce::AudioBuffer<float> second(split.getArrayOfWritePointers(), 2, 333, n - 333);
    juce::AudioBuffer<float> sendFirst(sendB.getArrayOfWritePointers(), 2, 0, 333);
    juce::AudioBuffer<float> sendSecond(sendB.getArrayOfWritePointers(), 2, 333, n - 333);
    b.process(first, sendFirst, 333, 0.7f);
    b.process(second, sendSecond, n - 333, 0.7f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(whole.getSample(ch, i), split.getSample(ch, i)) << i;

    // Reset drops the state: the next block starts from silence again.
    b.reset();
    auto again = sineBuffer(n, 3000.0, 48000.0, 0.7f);
    auto fresh = again;
    juce::AudioBuffer<float> s1(2, n), s2(2, n);
    s1.clear();
    s2.clear();
    b.process(again, s1, n, 0.7f);
    Distance c;
    c.prepare({48000.0, n});
    c.process(fresh, s2, n, 0.7f);
    // After reset, the stage must match one that was only prepared.
    EXPECT_EQ(again.getSample(0, 10), fresh.getSample(0, 10));
}

// Tarnish 0 and 0.001 leave the samples exactly as they were and take no draw from the generator.
TEST(MotionTarnish, ZeroLeavesTheBusAndTheGeneratorUntouched)
{
    auto dry = sineBuffer(512, 440.0, 48000.0, 0.9f);
    const auto original = dry;
    juce::Random rng(24301), reference(24301);
    Tarnish stage;
    stage.prepare({48000.0, 512});
    stage.process(dry, 512, 0.0f, 1.0f, &rng);
    stage.process(dry, 512, 0.001f, 1.0f, &rng);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(dry.getSample(ch, i), original.getSample(ch, i));
    EXPECT_EQ(rng.nextInt(), reference.nextInt());
}

// Worked for t = 1, x = 2: d = 3.5, x × d = 7 is past 3 so s = 1, giving 1 / 3.5 × 1.4 = 0.4.
// Negative inputs mirror this.
TEST(MotionTarnish, PushesIntoTheSoftCurveAndLifts)
{
    struct Case
    {
        float t;
        float x;
        float expected;
    };
    // d = 1 + 2.5t; y = s(x d) / d x (1 + 0.4t); s reaches 1 at 3 and holds.
    const Case cases[] = {
        {1.0f, 2.0f, 1.0f / 3.5f * 1.4f},
        {1.0f, -5.0f, -1.0f / 3.5f * 1.4f},
        {1.0f, 0.5f, 1.75f * (27.0f + 1.75f * 1.75f) / (27.0f + 9.0f * 1.75f * 1.75f) / 3.5f * 1.4f},
        {0.5f, 0.4f, 0.9f * (27.0f + 0.81f) / (27.0f + 9.0f * 0.81f) / 2.25f * 1.2f},
        {0.2f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> dry(2, 4);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(dry.getWritePointer(ch), c.x, 4);
        juce::Random rng(5);
        Tarnish stage;
        stage.prepare({48000.0, 4});
        stage.process(dry, 4, c.t, 0.0f, &rng); // no grain without sound to follow
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(dry.getSample(ch, 3), c.expected, 1e-6) << c.t << " " << c.x;
    }
    // Quiet material is lifted by up to 40 %.
    juce::AudioBuffer<float> quiet(2, 1);
    quiet.setSample(0, 0, 0.001f);
    quiet.setSample(1, 0, -0.001f);
    Tarnish stage;
    // An unprepared stage with no generator still handles a follower of 0; 0.001 comes out close
    // to 0.001 × 1.4.
    stage.process(quiet, 1, 1.0f, 0.0f, nullptr);
    EXPECT_NEAR(quiet.getSample(0, 0), 0.0014f, 1e-6);
    EXPECT_NEAR(quiet.getSample(1, 0), -0.0014f, 1e-6);
}

// On silence only grain remains. Each sample takes one draw for the left channel and then one for
// the right, scaled by 0.004 × t × follower. A uniform spread of ±a has RMS a / √3. The stage
// takes all 2n draws even when the follower is 0.
TEST(MotionTarnish, GrainFollowsTheLinesAndDrawsLeftThenRight)
{
    const int n = 2000;
    for (float follower : {1.0f, 0.25f, 0.0f})
    {
        juce::AudioBuffer<float> dry(2, n);
        dry.clear();
        juce::Random rng(24301), replay(24301);
        Tarnish stage;
        stage.prepare({48000.0, n});
        stage.process(dry, n, 0.5f, follower, &rng);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float u = std::min(replay.nextFloat(), 0.9999999f);
                ASSERT_NEAR(dry.getSample(ch, i), (2.0f * u - 1.0f) * 0.004f * 0.5f * follower, 1e-9f);
            }
        EXPECT_NEAR(rms(dry, 0, 0), 0.002f * follower / std::sqrt(3.0f), 0.0002f * follower + 1e-9f);
        EXPECT_EQ(rng.nextInt(), replay.nextInt());
    }
}

// ---------------------------------------------------------------------------------------------

namespace
{
// One SINE drone on line A at `rootHz`, nothing else sounding and no echo, so what comes out is
// the line through TARNISH, DISTANCE and the output stage.
struct SurfaceRun
{
    // One SINE line at ratio 1 and level 0.3, with every send and every other voice off, so the
    // output and space bus come from line A alone.
    explicit SurfaceRun(float rootHz)
    {
        engine.prepare(48000.0, 480);
        auto& v = engine.values;
        v = quietMatrix();
        v[pid::root] = rootHz;
        v[pid::echoOn] = 0.0f;
        v[pid::spaceOn] = 0.0f;
        v[pid::airOn] = 0.0f;
        v[pid::bowlOn] = 0.0f;
        v[pid::subOn] = 0.0f;
        v[pid::surfDistance] = 0.0f;
        for (int l = 0; l < kNumLines; ++l)
            v[(size_t)lineParam(l, slot::on)] = l == 0 ? 1.0f : 0.0f;
        v[(size_t)lineParam(0, slot::source)] = 0.0f;
        v[(size_t)lineParam(0, slot::ratio)] = 1.0f;
        v[(size_t)lineParam(0, slot::twin)] = 0.0f;
        v[(size_t)lineParam(0, slot::play)] = 0.0f;
        v[(size_t)lineParam(0, slot::level)] = 0.3f;
        v[(size_t)lineParam(0, slot::spaceSend)] = 0.0f;
        v[(size_t)lineParam(0, slot::echoSend)] = 0.0f;
    }

    // Output and space-send RMS over `blocks` blocks after one second of settling.
    std::pair<float, float> measure(int blocks = 50)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        // 100 blocks of 480 samples give one second of settling before the measured blocks.
        for (int k = 0; k < 100; ++k)
            engine.process(buffer, {}, {});
        double out = 0.0, send = 0.0;
        for (int k = 0; k < blocks; ++k)
        {
            engine.process(buffer, {}, {});
            for (int i = 0; i < 480; ++i)
            {
                out += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
                // The space bus is read after each block, so it holds what the room stage was fed.
                send += (double)engine.spaceBus.getSample(0, i) * engine.spaceBus.getSample(0, i);
            }
        }
        return {(float)std::sqrt(out / (blocks * 480)), (float)std::sqrt(send / (blocks * 480))};
    }

    KestilEngine engine;
};
} // namespace

// At distance 1 a 110 Hz tone keeps about 0.35 of its level, while a 6 kHz tone falls well below
// that. The line has no send of its own, so any space-bus signal comes from distance.
TEST(MotionSurface, DistanceDarkensTheLinesAndSendsThemToTheRoom)
{
    float gain[2] = {};
    float sendNear = 0.0f, sendFar = 0.0f, outNear = 0.0f;
    const float roots[2] = {110.0f, 6000.0f};
    for (int r = 0; r < 2; ++r)
    {
        SurfaceRun nearRun(roots[r]), farRun(roots[r]);
        farRun.engine.values[pid::surfDistance] = 1.0f;
        const auto [outN, sendN] = nearRun.measure();
        const auto [outF, sendF] = farRun.measure();
        ASSERT_GT(outN, 0.01f) << "the line should sound";
        gain[r] = outF / outN;
        if (r == 0)
        {
            sendNear = sendN;
            sendFar = sendF;
            outNear = outN;
        }
    }
    EXPECT_NEAR(gain[0], 0.35f, 0.02f); // a low tone only gets quieter
    EXPECT_LT(gain[1], 0.6f * gain[0]); // a high one is darkened as well
    EXPECT_LT(sendNear, 1e-6f);         // no send of its own ...
    EXPECT_GT(sendFar, 0.5f * outNear); // ... but far away the room hears it
}

// Traced: D 1, wheel 0 gives 0.2 + 0.55 = 0.75. D 0, wheel 1 gives 0.2 + 0.5 = 0.7. Both at 1 give
// 1.25, held to 1.
TEST(MotionSurface, DistanceAndSpaceMotionRaiseTheRoomLevel)
{
    struct Case
    {
        float distance;
        float wheel;
        float expected;
    };
    // space_mix 0.2: + 0.55 D + 0.5 x wheel (routed at amount 1), held to 0 .. 1.
    const Case cases[] = {{0.0f, 0.0f, 0.2f}, {1.0f, 0.0f, 0.75f}, {0.0f, 1.0f, 0.7f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SurfaceRun run(220.0f);
        auto& v = run.engine.values;
        v[pid::spaceOn] = 1.0f;
        v[pid::spaceMix] = 0.2f;
        v[pid::surfDistance] = c.distance;
        route(v, 2, matsource::modWheel, mattarget::space, 1.0f);
        // The wheel is set on the engine directly, with no MIDI needed.
        run.engine.modWheel = c.wheel;
        run.measure(10);
        EXPECT_NEAR(run.engine.master.getSpaceMix(), c.expected, 1e-3) << c.distance << " " << c.wheel;
    }
}

// At level 0.03 the line stays on the straight part of the curve, so tarnish 0.5 mostly lifts it,
// by about 1 + 0.4 × 0.5 = 1.2.
TEST(MotionSurface, TarnishLiftsAndGrainsTheLines)
{
    SurfaceRun plain(220.0f), tarnished(220.0f);
    for (auto* run : {&plain, &tarnished})
        run->engine.values[(size_t)lineParam(0, slot::level)] = 0.03f;
    tarnished.engine.values[pid::surfTarnish] = 0.5f;
    const auto [outPlain, sendPlain] = plain.measure();
    const auto [outTarnished, sendTarnished] = tarnished.measure();
    juce::ignoreUnused(sendPlain, sendTarnished);
    // A quiet line sits on the straight part of the curve: lifted by close to 1 + 0.4 t.
    EXPECT_NEAR(outTarnished / outPlain, 1.2f, 0.03f);
    EXPECT_EQ(tarnished.engine.tarnishView.load(), 0.5f);

    // The grain draws from the engine's generator, so the two engines no longer agree on it.
    EXPECT_NE(plain.engine.rng.nextInt(), tarnished.engine.rng.nextInt());
}
