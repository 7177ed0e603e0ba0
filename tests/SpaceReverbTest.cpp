#include "SignalTools.h"
#include "engine/master/MasterChain.h"
#include "engine/master/SpaceParams.h"
#include "engine/master/SpaceReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using orvo::SpaceReverb;
using namespace signaltools;

namespace
{
constexpr double sr = 48000.0;

SpaceReverb::Params params(int kind, float decay, float damp = 0.0f)
{
    SpaceReverb::Params p;
    p.kind = kind;
    p.size = 0.5f;
    p.decay = decay;
    p.damp = damp;
    p.preDelayMs = 0.0f;
    p.wetGain = 1.0f;
    return p;
}

/** Runs input through the room in blocks of `block` samples; returns the left and right wet signal. */
struct Render
{
    std::vector<float> left, right;
};

Render run(SpaceReverb& room, const std::vector<float>& inL, const std::vector<float>& inR,
           const SpaceReverb::Params& p, int block = 512)
{
    Render out;
    out.left.assign(inL.size(), 0.0f);
    out.right.assign(inL.size(), 0.0f);
    for (size_t i = 0; i < inL.size(); i += (size_t)block)
    {
        const int n = (int)std::min((size_t)block, inL.size() - i);
        room.process(inL.data() + i, inR.data() + i, out.left.data() + i, out.right.data() + i, n, p);
    }
    return out;
}

std::vector<float> noiseBurst(size_t total, size_t burst, unsigned seed = 7)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(total, 0.0f);
    for (size_t i = 0; i < burst; ++i)
        x[i] = d(gen);
    return x;
}
} // namespace

struct DecayCase
{
    int kind;
    float decay;
    double expected;
};

TEST(SpaceReverb, TailFallsSixtyDecibelsInTheDecayTimeWithinTheKindsLimit)
{
    const DecayCase cases[] = {
        {orvo::kestil::spacetype::hall, 3.0f, 3.0},    {orvo::kestil::spacetype::room, 10.0f, 2.5},
        {orvo::kestil::spacetype::plate, 1.5f, 1.5},   {orvo::kestil::spacetype::cloud, 4.0f, 4.0},
        {orvo::kestil::spacetype::spring, 20.0f, 6.0}, {orvo::kestil::spacetype::hall, 0.05f, 0.2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " decay " + std::to_string(c.decay));
        SpaceReverb room;
        room.prepare(sr);
        const auto in = noiseBurst((size_t)(sr * (c.expected * 1.3 + 0.5)), (size_t)(0.05 * sr));
        const auto out = run(room, in, in, params(c.kind, c.decay));
        std::vector<float> mid(out.left.size());
        for (size_t i = 0; i < mid.size(); ++i)
            mid[i] = out.left[i] + out.right[i];
        const double t = decayTime(mid, sr, (size_t)(0.02 * sr), -10.0, 35.0);
        EXPECT_NEAR(t, c.expected, 0.2 * c.expected);
    }
}

TEST(SpaceReverb, StillHoldsTheTailAndClosesTheInput)
{
    for (int kind = 0; kind < SpaceReverb::numKinds; ++kind)
    {
        SCOPED_TRACE("kind " + std::to_string(kind));
        // Two rooms hear the same sound; once STILL is on they are fed different sends.
        SpaceReverb a, b;
        a.prepare(sr);
        b.prepare(sr);
        auto p = params(kind, 2.0f, 0.5f);
        const auto in = noiseBurst((size_t)sr, (size_t)sr);
        run(a, in, in, p);
        run(b, in, in, p);

        p.still = true;
        const auto otherIn = noiseBurst((size_t)(8 * sr), (size_t)(8 * sr), 99);
        const std::vector<float> silence(otherIn.size(), 0.0f);
        const auto heldA = run(a, otherIn, otherIn, p);
        const auto heldB = run(b, silence, silence, p);
        EXPECT_EQ(heldA.left, heldB.left);
        EXPECT_EQ(heldA.right, heldB.right);

        // The level one second in and seven seconds in are the same (within a decibel).
        const double early = rms(heldA.left, (size_t)sr, (size_t)sr);
        const double late = rms(heldA.left, (size_t)(7 * sr), (size_t)sr);
        EXPECT_GT(early, 1.0e-3);
        EXPECT_NEAR(toDb(late), toDb(early), 1.0);

        // Released, the tail dies again.
        p.still = false;
        const std::vector<float> quiet((size_t)(3 * sr), 0.0f);
        const auto released = run(a, quiet, quiet, p);
        EXPECT_LT(rms(released.left, (size_t)(2 * sr), (size_t)sr), 0.01 * early);
    }
}

TEST(SpaceReverb, StaysFiniteForEveryKindAtExtremeSettings)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    std::vector<float> loud((size_t)(0.5 * sr));
    for (auto& v : loud)
        v = d(gen);

    for (int kind = -1; kind <= SpaceReverb::numKinds; ++kind)
        for (float size : {0.0f, 1.0f})
            for (float decay : {0.0f, 30.0f, 1000.0f})
                for (bool still : {false, true})
                {
                    SpaceReverb room;
                    room.prepare(sr);
                    SpaceReverb::Params p;
                    p.kind = kind;
                    p.size = size;
                    p.decay = decay;
                    p.damp = size; // damping open at size 0, closed at size 1
                    p.preDelayMs = size * 1000.0f;
                    p.wetGain = 1.0f;
                    auto out = run(room, loud, loud, p);
                    p.still = still;
                    const auto tail = run(room, loud, loud, p);
                    bool finite = true;
                    for (size_t i = 0; i < tail.left.size(); ++i)
                        finite = finite && std::isfinite(out.left[i]) && std::isfinite(tail.left[i]) &&
                                 std::isfinite(tail.right[i]) && std::abs(tail.left[i]) < 1.0e4f;
                    EXPECT_TRUE(finite)
                        << "kind " << kind << " size " << size << " decay " << decay << " still " << still;
                }
}

TEST(SpaceReverb, ANonFiniteSendIsIgnored)
{
    SpaceReverb room;
    room.prepare(sr);
    auto in = noiseBurst((size_t)(0.5 * sr), (size_t)(0.1 * sr));
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = std::numeric_limits<float>::infinity();
    const auto out = run(room, in, in, params(orvo::kestil::spacetype::shimmer, 3.0f));
    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_GT(rms(out.left, (size_t)(0.3 * sr), (size_t)(0.1 * sr)), 1.0e-4);
}

TEST(SpaceReverb, KeepsItsStateAcrossBlocksOfAnyLength)
{
    for (int kind = 0; kind < SpaceReverb::numKinds; ++kind)
    {
        SpaceReverb whole, pieces;
        whole.prepare(sr);
        pieces.prepare(sr);
        const auto p = params(kind, 2.0f, 0.4f);
        const auto in = noiseBurst((size_t)(0.5 * sr), (size_t)(0.1 * sr));
        // One silent sample first, so that both have reached the wet gain before the blocks differ.
        const std::vector<float> one(1, 0.0f);
        run(whole, one, one, p);
        run(pieces, one, one, p);
        const auto a = run(whole, in, in, p, (int)in.size());
        const auto b = run(pieces, in, in, p, 37);
        EXPECT_EQ(a.left, b.left) << "kind " << kind;
        EXPECT_EQ(a.right, b.right) << "kind " << kind;
    }
}

TEST(SpaceReverb, SwitchingTheRoomOnAndOffInTheChainNeverClicks)
{
    // A steady tone in the space send; SPACE is switched off and on again with blocks of 512.
    using namespace orvo::kestil;
    MasterChain chain;
    chain.prepare({sr, 512});
    chain.reset();
    auto values = getDefaultValues();
    values[pid::spaceOn] = 1.0f;
    values[pid::spaceMix] = 1.0f;
    values[pid::spaceDecay] = 1.0f;
    values[pid::echoOn] = 0.0f;
    values[pid::breakOn] = 0.0f;
    values[pid::eqOn] = 0.0f;
    values[pid::outTilt] = 0.0f;

    juce::AudioBuffer<float> dry(2, 512), echoSend(2, 512), spaceSend(2, 512);
    juce::Random rng(1);
    std::vector<float> out, outR(512), outL(512);
    size_t clock = 0;
    auto block = [&](int count)
    {
        for (int b = 0; b < count; ++b)
        {
            dry.clear();
            echoSend.clear();
            for (int i = 0; i < 512; ++i, ++clock)
                spaceSend.setSample(0, i, 0.2f * (float)std::sin(2.0 * M_PI * 330.0 * (double)clock / sr)),
                    spaceSend.setSample(1, i, spaceSend.getSample(0, i));
            MasterBlock mb;
            mb.values = &values;
            mb.numSamples = 512;
            mb.rng = &rng;
            mb.dry = &dry;
            mb.echoSend = &echoSend;
            mb.spaceSend = &spaceSend;
            mb.outLeft = outL.data();
            mb.outRight = outR.data();
            chain.process(mb);
            out.insert(out.end(), outL.begin(), outL.end());
        }
    };
    block(200);
    const double steady = largestStep(out, out.size() - 48000, out.size());
    ASSERT_GT(steady, 1.0e-4);

    const size_t offAt = out.size();
    values[pid::spaceOn] = 0.0f;
    block(20);
    EXPECT_LE(largestStep(out, offAt - 1, out.size()), 1.05 * steady);
    EXPECT_LT(rms(out, out.size() - 512, 512), 1.0e-3 * rms(out, offAt - 4800, 4800)); // faded out

    const size_t onAt = out.size();
    values[pid::spaceOn] = 1.0f;
    block(20);
    EXPECT_LE(largestStep(out, onAt - 1, out.size()), 1.05 * steady);
}

TEST(SpaceReverb, TheModulationRunsOnSmoothlyThroughEveryTurn)
{
    // A steady low tone into the room gives nothing above 8 kHz but the line reads' own wobble; a
    // modulation that jumped when its phase came round would put a broadband click there, once per
    // turn (every 1 / 0.31 s, and every 1 / 0.17 s for CLOUD). Each turn is looked at from half a
    // second before to half a second after, in windows of 2 ms.
    struct TurnCase
    {
        int kind;
        double turnSeconds;
    };
    const TurnCase cases[] = {{orvo::kestil::spacetype::hall, 1.0 / 0.31},
                              {orvo::kestil::spacetype::room, 1.0 / 0.31},
                              {orvo::kestil::spacetype::cloud, 1.0 / 0.17}};
    for (const auto& c : cases)
    {
        SpaceReverb room;
        room.prepare(sr);
        const auto total = (size_t)((c.turnSeconds * 2.0 + 0.6) * sr);
        std::vector<float> tone(total);
        for (size_t i = 0; i < total; ++i)
            tone[i] = 0.3f * (float)std::sin(2.0 * M_PI * 110.0 * (double)i / sr);
        const auto out = run(room, tone, tone, params(c.kind, 3.0f, 0.3f));
        for (int turn = 1; turn <= 2; ++turn)
        {
            const auto from = (size_t)((c.turnSeconds * turn - 0.5) * sr);
            for (const auto* channel : {&out.left, &out.right})
            {
                auto db = windowPowerDb(highBand(*channel, from, (size_t)sr, sr, 8000.0, 4800), 96);
                // The tapered ends are left out.
                db = std::vector<double>(db.begin() + 60, db.end() - 60);
                auto sorted = db;
                std::sort(sorted.begin(), sorted.end());
                const double median = sorted[sorted.size() / 2];
                EXPECT_LT(sorted.back() - median, 12.0)
                    << "kind " << c.kind << ", turn " << turn << ": a burst " << sorted.back() - median
                    << " dB above the high band's median";
            }
        }
    }
}

TEST(SpaceReverb, ChangingTheKindClearsTheRoom)
{
    SpaceReverb room;
    room.prepare(sr);
    const auto in = noiseBurst((size_t)(0.3 * sr), (size_t)(0.3 * sr));
    run(room, in, in, params(orvo::kestil::spacetype::hall, 5.0f));
    const std::vector<float> silence((size_t)(0.2 * sr), 0.0f);

    const auto sameKind = run(room, silence, silence, params(orvo::kestil::spacetype::hall, 5.0f));
    EXPECT_GT(rms(sameKind.left, 0, silence.size()), 1.0e-3);

    const auto otherKind = run(room, silence, silence, params(orvo::kestil::spacetype::plate, 5.0f));
    EXPECT_EQ(rms(otherKind.left, 0, silence.size()), 0.0);
    EXPECT_EQ(rms(otherKind.right, 0, silence.size()), 0.0);
}

// The chain asks the room whether it holds anything above its silence before it rests. At that
// mark the room answers from what it wrote, without reading its buffers; the answer must be the one
// reading them gives (a level a hair under the mark is answered by reading), as a tail dies away:
// block after block, and sample by sample in the block where it falls silent. A loud burst leaves
// its tail in the lines last; a faint one, just above the mark, is held longest where it is not
// fed back: in the pre-delay (read at 0 ms, kept for 250) and the diffusers.
TEST(SpaceReverb, KnowsWhenItHoldsOnlySilenceWithoutReadingItself)
{
    const float mark = SpaceReverb::quietMark;
    const float underMark = std::nextafter(mark, 0.0f);
    struct Case
    {
        int kind;
        float level, preDelayMs;
    };
    using namespace orvo::kestil;
    for (const auto& c : {Case{spacetype::room, 1.0f, 250.0f}, Case{spacetype::spring, 1.0f, 0.0f},
                          Case{spacetype::shimmer, 1.0f, 0.0f}, Case{spacetype::cloud, 1.0f, 30.0f},
                          Case{spacetype::room, 4.0e-6f, 0.0f}, Case{spacetype::plate, 4.0e-6f, 0.0f},
                          Case{spacetype::room, 4.0e-6f, 250.0f}, Case{spacetype::shimmer, 4.0e-6f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level);
        SpaceReverb room;
        room.prepare(sr);
        auto p = params(c.kind, 0.4f, 0.3f);
        p.preDelayMs = c.preDelayMs;
        EXPECT_TRUE(room.holdsOnlyBelow(mark)) << "a fresh room";
        auto in = noiseBurst((size_t)(0.1 * sr), (size_t)(0.1 * sr));
        for (auto& x : in)
            x *= c.level;
        run(room, in, in, p, 37);

        // Blocks of an odd length; the block where the room falls silent is played again from a copy
        // of the room before it, one sample at a time.
        std::vector<float> silence(37, 0.0f), outL(37), outR(37);
        int loudBlocks = 0, samplesChecked = 0;
        bool silent = false;
        for (int block = 0; block < (int)(6.0 * sr) / 37 && !silent; ++block)
        {
            const SpaceReverb before = room;
            room.process(silence.data(), silence.data(), outL.data(), outR.data(), 37, p);
            silent = room.holdsOnlyBelow(mark);
            ASSERT_EQ(silent, room.holdsOnlyBelow(underMark)) << "block " << block;
            loudBlocks += silent ? 0 : 1;
            if (silent)
            {
                SpaceReverb slow = before;
                for (int i = 0; i < 37; ++i)
                {
                    slow.process(silence.data(), silence.data(), outL.data(), outR.data(), 1, p);
                    ASSERT_EQ(slow.holdsOnlyBelow(mark), slow.holdsOnlyBelow(underMark)) << "sample " << i;
                    ++samplesChecked;
                }
            }
        }
        EXPECT_GT(loudBlocks, 10) << "the tail was never heard";
        EXPECT_TRUE(silent) << "the room never fell silent";
        EXPECT_EQ(samplesChecked, 37);

        // One bad sample is sound until it has left every buffer.
        std::vector<float> bad(37, 0.0f);
        bad[20] = std::numeric_limits<float>::quiet_NaN();
        room.process(bad.data(), bad.data(), outL.data(), outR.data(), 37, p);
        EXPECT_EQ(room.holdsOnlyBelow(mark), room.holdsOnlyBelow(underMark));
        room.setKind((c.kind + 1) % SpaceReverb::numKinds);
        EXPECT_TRUE(room.holdsOnlyBelow(mark)) << "a cleared room";
    }
}

// A new kind goes on in memory cleared beforehand, and what the old kind leaves is cleared a piece
// per block after. Kinds switched back faster than that, with the room run or not in between, still
// start from silence.
TEST(SpaceReverb, KindsSwitchedInQuickSuccessionStartFromSilence)
{
    using namespace orvo::kestil;
    const auto in = noiseBurst((size_t)(0.3 * sr), (size_t)(0.3 * sr));
    const std::vector<float> silence((size_t)(0.2 * sr), 0.0f);
    for (const int gap : {0, 64, 480})
        for (const bool runBetween : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "gap " << gap << (runBetween ? ", run" : ", not run"));
            SpaceReverb room;
            room.prepare(sr);
            run(room, in, in, params(spacetype::hall, 5.0f));
            // PLATE takes over and fills its own memory; HALL's is left to be cleared.
            run(room, in, in, params(spacetype::plate, 5.0f), 64);
            room.setKind(spacetype::hall);
            if (gap > 0 && runBetween)
            {
                const std::vector<float> loud(in.begin(), in.begin() + gap);
                run(room, loud, loud, params(spacetype::hall, 5.0f), 64);
            }
            else if (gap > 0)
                room.clearLeftMemory(gap);
            // Back to PLATE, into the memory it filled a moment ago.
            const auto back = run(room, silence, silence, params(spacetype::plate, 5.0f), 64);
            EXPECT_EQ(rms(back.left, 0, silence.size()), 0.0);
            EXPECT_EQ(rms(back.right, 0, silence.size()), 0.0);
            EXPECT_TRUE(room.holdsOnlyBelow(SpaceReverb::quietMark));
        }
}

TEST(SpaceReverb, MonoSendGivesAWideRoomAndPreDelayDelaysIt)
{
    SpaceReverb room;
    room.prepare(sr);
    auto p = params(orvo::kestil::spacetype::hall, 2.0f, 0.3f);
    p.preDelayMs = 100.0f;
    std::vector<float> click((size_t)sr, 0.0f);
    click[0] = 1.0f;
    const auto out = run(room, click, click, p);

    // Nothing before the pre-delay (plus the shortest line) has passed.
    const auto firstSound = (size_t)(std::find_if(out.left.begin(), out.left.end(),
                                                  [](float v) { return std::abs(v) > 1.0e-7f; }) -
                                     out.left.begin());
    EXPECT_GE(firstSound, (size_t)(0.1 * sr));
    EXPECT_LT(firstSound, (size_t)(0.2 * sr));

    double lr = 0, ll = 0, rr = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        lr += (double)out.left[i] * out.right[i];
        ll += (double)out.left[i] * out.left[i];
        rr += (double)out.right[i] * out.right[i];
    }
    EXPECT_LT(std::abs(lr) / std::sqrt(ll * rr), 0.5);
}

TEST(SpaceReverb, ShimmerGrowsAnOctaveHalo)
{
    // A sustained tone: the octave above it is far stronger in SHIMMER than in a plain hall.
    auto octaveRatio = [](int kind)
    {
        SpaceReverb room;
        room.prepare(sr);
        std::vector<float> tone((size_t)(4 * sr));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * (float)std::sin(2.0 * M_PI * 220.0 * (double)i / sr);
        const auto out = run(room, tone, tone, params(kind, 8.0f, 0.2f));
        const std::vector<float> last(out.left.end() - (long)sr, out.left.end());
        size_t size = 0;
        const auto mag = magnitudeSpectrum(last, size);
        return peakNear(mag, size, sr, 440.0, 0.01) / peakNear(mag, size, sr, 220.0, 0.01);
    };
    EXPECT_GT(octaveRatio(orvo::kestil::spacetype::shimmer),
              30.0 * octaveRatio(orvo::kestil::spacetype::hall));
}

TEST(SpaceReverb, SpringIsABandLimitedRoom)
{
    // Compared with a hall, the spring keeps little above 8 kHz.
    auto bandShares = [](int kind)
    {
        SpaceReverb room;
        room.prepare(sr);
        const auto in = noiseBurst((size_t)sr, (size_t)(0.02 * sr));
        const auto out = run(room, in, in, params(kind, 2.0f));
        size_t size = 0;
        const auto mag = magnitudeSpectrum(out.left, size);
        double high = 0, all = 0;
        for (size_t k = 1; k < mag.size(); ++k)
        {
            const double hz = (double)k * sr / (double)size;
            const double e = mag[k] * mag[k];
            all += e;
            high += hz > 8000.0 ? e : 0.0;
        }
        return high / all;
    };
    const auto spring = bandShares(orvo::kestil::spacetype::spring);
    const auto hall = bandShares(orvo::kestil::spacetype::hall);
    EXPECT_LT(spring, 0.1 * hall);
}

struct ParamsCase
{
    float mix, still, spaceOn, pre, distance;
    float wantGain, wantPre;
    bool wantStill;
};

TEST(SpaceParams, WetGainPreDelayAndStillFollowTheSettings)
{
    const ParamsCase cases[] = {
        {0.0f, 1.0f, 1.0f, 25.0f, 0.0f, 0.3f, 25.0f, true},    // held tail is heard at 0.3
        {0.6f, 1.0f, 1.0f, 25.0f, 0.0f, 0.6f, 25.0f, true},    // a higher mix wins
        {0.0f, 1.0f, 0.0f, 25.0f, 0.0f, 0.0f, 25.0f, false},   // STILL needs SPACE on
        {0.2f, 0.0f, 1.0f, 250.0f, 1.0f, 0.2f, 250.0f, false}, // the sum is limited
        {0.2f, 0.0f, 1.0f, 100.0f, 0.5f, 0.2f, 120.0f, false},
    };
    for (const auto& c : cases)
    {
        auto values = orvo::kestil::getDefaultValues();
        values[orvo::kestil::pid::still] = c.still;
        values[orvo::kestil::pid::spaceOn] = c.spaceOn;
        values[orvo::kestil::pid::spacePre] = c.pre;
        values[orvo::kestil::pid::spaceSize] = 0.9f;
        const auto p = orvo::kestil::makeSpaceParams(values, c.distance, c.mix);
        EXPECT_FLOAT_EQ(p.wetGain, c.wantGain);
        EXPECT_FLOAT_EQ(p.preDelayMs, c.wantPre);
        EXPECT_EQ(p.still, c.wantStill);
        EXPECT_FLOAT_EQ(p.size, std::min(1.0f, 0.9f + 0.2f * c.distance));
    }
}
