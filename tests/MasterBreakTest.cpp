#include "MasterRig.h"

#include "engine/master/Break.h"
#include "engine/master/Limiter.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;
using namespace orvo::kestil::testing;

namespace
{
/** A Break with its own buses, driven in blocks; keeps what came out of the dry bus and the sends. */
struct BreakRig
{
    explicit BreakRig(double r = 48000.0, int block = 480) : rate(r), blockSize(block)
    {
        stage.prepare({rate, blockSize});
        for (auto* v : {&dry[0], &dry[1], &echo[0], &echo[1], &space[0], &space[1]})
            v->resize((size_t)blockSize);
        settings.on = true;
    }

    void run(int numSamples, const std::function<BusFrame(long)>& source)
    {
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min(blockSize, numSamples - done);
            Break::Buses buses;
            for (int ch = 0; ch < 2; ++ch)
            {
                buses.dry[ch] = dry[ch].data();
                buses.echoSend[ch] = echo[ch].data();
                buses.spaceSend[ch] = space[ch].data();
            }
            for (int i = 0; i < n; ++i)
            {
                const BusFrame f = source(position + i);
                dry[0][(size_t)i] = f.dryL;
                dry[1][(size_t)i] = f.dryR;
                echo[0][(size_t)i] = f.echoL;
                echo[1][(size_t)i] = f.echoR;
                space[0][(size_t)i] = f.spaceL;
                space[1][(size_t)i] = f.spaceR;
            }
            buses.numSamples = n;
            buses.startBeat = beat;
            buses.beatsPerSample = tempo / 60.0 / rate;
            stage.process(buses, settings);
            beat += n * buses.beatsPerSample;
            for (int i = 0; i < n; ++i)
            {
                outL.push_back(dry[0][(size_t)i]);
                outR.push_back(dry[1][(size_t)i]);
                echoL.push_back(echo[0][(size_t)i]);
                spaceL.push_back(space[0][(size_t)i]);
            }
            position += n;
            done += n;
        }
    }

    double rate;
    int blockSize;
    double tempo = 120.0;
    double beat = 0.0;
    long position = 0;
    Break stage;
    Break::Settings settings;
    std::vector<float> dry[2], echo[2], space[2];
    std::vector<float> outL, outR, echoL, spaceL;
};

float noiseAt(long i)
{
    // A fixed, repeatable noise: every sample differs, so a repeated slice is unmistakable.
    juce::Random r(i * 7919 + 13);
    return r.nextFloat() - 0.5f;
}

std::vector<size_t> runLengths(const std::vector<float>& x, size_t from)
{
    std::vector<size_t> runs;
    size_t length = 1;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i] == x[i - 1])
            ++length;
        else
        {
            runs.push_back(length);
            length = 1;
        }
    }
    if (!runs.empty())
        runs.erase(runs.begin()); // the first run started before `from`
    return runs;
}
} // namespace

TEST(MasterBreak, NeutralSettingsPassEverythingUnchanged)
{
    for (const double rate : {44100.0, 48000.0})
    {
        BreakRig rig(rate);
        ASSERT_EQ(rig.settings.bits, 24.0f);
        rig.settings.mix = 1.0f;
        auto source = [&](long i)
        {
            const float s = 0.8f * sine(rate, 330.0, i);
            return BusFrame{s, -s, 0.3f * s, 0.1f, 0.5f * s, 0.2f};
        };
        rig.run(9600, source);
        EXPECT_GT(rig.stage.getMix(), 0.99f);
        for (size_t i = 0; i < rig.outL.size(); ++i)
        {
            const BusFrame f = source((long)i);
            ASSERT_EQ(rig.outL[i], f.dryL) << i;
            ASSERT_EQ(rig.outR[i], f.dryR) << i;
            ASSERT_EQ(rig.echoL[i], f.echoL) << i;
            ASSERT_EQ(rig.spaceL[i], f.spaceL) << i;
        }
    }
}

TEST(MasterBreak, OneBitLeavesWholeNumbers)
{
    BreakRig rig;
    rig.settings.bits = 1.0f;
    rig.run(48000,
            [](long i)
            {
                const float s = 0.99f * sine(48000.0, 200.0, i);
                return BusFrame{s, s};
            });
    int zeros = 0, ones = 0;
    for (size_t i = 24000; i < rig.outL.size(); ++i)
    {
        const float x = rig.outL[i];
        ASSERT_TRUE(x == 0.0f || x == 1.0f || x == -1.0f) << i << " " << x;
        (x == 0.0f ? zeros : ones) += 1;
    }
    EXPECT_GT(zeros, 100);
    EXPECT_GT(ones, 100);
}

TEST(MasterBreak, RateReducerHoldsValues)
{
    struct Case
    {
        double rate;
        float rateHz;
        double hold;
    };
    for (const Case& c :
         {Case{48000.0, 1000.0f, 48.0}, Case{96000.0, 48000.0f, 2.0}, Case{48000.0, 100.0f, 240.0}})
    {
        BreakRig rig(c.rate);
        rig.settings.rateHz = c.rateHz;
        rig.run((int)c.rate,
                [&](long i)
                {
                    const float s = 0.5f * sine(c.rate, 37.0, i) + 0.1f * noiseAt(i);
                    return BusFrame{s, s};
                });
        const auto runs = runLengths(rig.outL, (size_t)(c.rate / 2));
        ASSERT_GT(runs.size(), 10u);
        double sum = 0.0;
        for (const size_t r : runs)
        {
            EXPECT_NEAR((double)r, c.hold, 1.0) << c.rate << " " << c.rateHz;
            sum += (double)r;
        }
        EXPECT_NEAR(sum / (double)runs.size(), c.hold, 0.05) << c.rate << " " << c.rateHz;
    }
}

TEST(MasterBreak, StutterRepeatsTheLastSliceFromTheSecondBeat)
{
    // 120 BPM at 48 kHz: a beat is 24000 samples, the slice 1/16 is a quarter beat (6000).
    BreakRig rig;
    rig.settings.stutter = 1.0f;
    rig.settings.slice = 4;
    rig.run(24000 * 3, [](long i) { return BusFrame{noiseAt(i), noiseAt(i + 1000000)}; });

    // The first beat after the start only arms the stutter.
    for (long i = 0; i < 24000; ++i)
        ASSERT_EQ(rig.outL[(size_t)i], noiseAt(i)) << i;

    // From beat 1 on, the slice before each beat plays again and again (away from its cross-fades).
    for (const long beatStart : {24000L, 48000L})
        for (long repeat = 0; repeat < 4; ++repeat)
            for (long k = 200; k < 5800; k += 97)
                ASSERT_EQ(rig.outL[(size_t)(beatStart + repeat * 6000 + k)], noiseAt(beatStart - 6000 + k))
                    << beatStart << " " << repeat << " " << k;

    // The slice edges fade to silence, so the loop does not click.
    EXPECT_EQ(rig.outL[24000], 0.0f);
    EXPECT_LT(std::abs(rig.outL[24000 + 5999]), 1e-6f);
}

TEST(MasterBreak, StutterChanceFollowsItsOwnGenerator)
{
    auto stutteredBeats = [](float chance)
    {
        BreakRig rig(48000.0, 512);
        rig.tempo = 600.0; // 4800 samples a beat
        rig.settings.stutter = chance;
        rig.settings.slice = 2; // 1/8 beat = 600 samples
        int count = 0;
        for (int beat = 0; beat < 60; ++beat)
        {
            rig.run(4800, [](long i) { return BusFrame{noiseAt(i), 0.0f}; });
            const size_t mid = rig.outL.size() - 2400;
            count += rig.outL[mid] != noiseAt((long)mid) ? 1 : 0;
        }
        return count;
    };
    const int half = stutteredBeats(0.5f);
    EXPECT_GT(half, 15);
    EXPECT_LT(half, 45);
    EXPECT_EQ(half, stutteredBeats(0.5f)); // seeded: the same every time the stage is prepared
    EXPECT_EQ(stutteredBeats(1.0f), 59);
}

TEST(MasterBreak, FeedbackOverUnityStaysBounded)
{
    for (const float timeMs : {0.05f, 5.0f, 300.0f})
    {
        BreakRig rig;
        rig.settings.feedback = 1.2f;
        rig.settings.timeMs = timeMs;
        rig.run(48000 * 2,
                [](long i)
                {
                    const float s = 3.0f * noiseAt(i) + 2.0f * sine(48000.0, 150.0, i);
                    return BusFrame{s, s};
                });
        const float peak = peakOf(rig.outL, 24000, rig.outL.size()); // once the mix has faded in
        EXPECT_LE(peak, 1.0f / 0.7f + 1e-4f) << timeMs;
        EXPECT_GT(peak, 1.0f) << timeMs;
    }
}

TEST(MasterBreak, SendsHearTheBrokenSoundAtTheirLevel)
{
    BreakRig rig;
    rig.settings.fold = 0.7f;
    rig.settings.bits = 4.0f;
    rig.run(9600,
            [](long i)
            {
                const float s = 0.6f * sine(48000.0, 220.0, i);
                return BusFrame{s, s, 0.5f * s, 0.5f * s, 0.0f, 0.0f};
            });
    for (size_t i = 4800; i < rig.outL.size(); ++i)
    {
        ASSERT_NEAR(rig.echoL[i], 0.5f * rig.outL[i], 1e-5f) << i;
        ASSERT_EQ(rig.spaceL[i], 0.0f) << i;
    }
}

TEST(MasterBreak, SwitchingFadesInAndOut)
{
    BreakRig rig(48000.0, 64);
    rig.settings.on = false;
    rig.settings.fold = 1.0f;
    auto source = [](long i)
    {
        const float s = 0.5f * sine(48000.0, 100.0, i);
        return BusFrame{s, s};
    };
    rig.run(4800, source);
    EXPECT_EQ(rig.stage.getMix(), 0.0f);

    auto deviation = [&](size_t from, size_t to)
    {
        float d = 0.0f;
        for (size_t i = from; i < to; ++i)
            d = std::max(d, std::abs(rig.outL[i] - source((long)i).dryL));
        return d;
    };

    rig.settings.on = true;
    rig.run(9600, source);
    const float full = deviation(4800 + 4800, 4800 + 9600);
    ASSERT_GT(full, 0.2f);
    EXPECT_LT(deviation(4800, 4800 + 64), 0.06f * full); // the first block hears a few percent
    EXPECT_LT(deviation(4800, 4800 + 480), 0.4f * full); // still on its way after 10 ms

    rig.settings.on = false;
    rig.run(19200, source);
    EXPECT_LE(rig.stage.getMix(), 0.0001f);
    EXPECT_GT(deviation(14400, 14400 + 64), 0.9f * full); // fades out rather than stopping at once
    EXPECT_EQ(deviation(33600 - 480, 33600), 0.0f);       // at rest, the dry bus passes untouched
}

TEST(MasterBreak, ChainStaysUnderTheCeilingWithFeedbackOverUnity)
{
    MasterRig rig;
    rig.values[pid::breakOn] = 1.0f;
    rig.values[pid::breakFeedback] = 1.2f;
    rig.values[pid::breakTime] = 12.0f;
    rig.values[pid::breakFold] = 0.4f;
    rig.values[pid::outLevel] = 1.5f;
    rig.values[pid::echoOn] = 1.0f;
    rig.values[pid::echoFeedback] = 1.0f;
    rig.run(96000,
            [](long i)
            {
                const float s = 2.0f * sine(48000.0, 60.0, i) + noiseAt(i);
                return BusFrame{s, s, 0.5f * s, 0.5f * s, 0.5f * s, 0.5f * s};
            });
    // peakOf is NaN for a sample that is not finite; the threshold is what the limiter's gain
    // holds, the ceiling only what its final clip would.
    const float peak = std::max(peakOf(rig.outL, 0, rig.outL.size()), peakOf(rig.outR, 0, rig.outR.size()));
    ASSERT_TRUE(std::isfinite(peak));
    EXPECT_LE(peak, Limiter::threshold + 1.0e-5f);
    EXPECT_GT(peak, 0.9f);
}

// The chain asks whether the buffers hold anything before it rests; the answer comes from the
// writes, and must see a click still in the 8.5 s stutter buffer just before it is written over.
TEST(MasterBreak, KnowsWhetherItsBuffersHoldAnything)
{
    BreakRig rig;
    EXPECT_TRUE(rig.stage.holdsOnlyBelow(Break::quietMark));
    const long buffer = (long)(8.5 * rig.rate);
    const auto click = [](long i) { return BusFrame{i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f}; };
    rig.run((int)buffer - 960, click);
    EXPECT_FALSE(rig.stage.holdsOnlyBelow(Break::quietMark));
    EXPECT_TRUE(rig.stage.holdsOnlyBelow(0.6f));
    rig.run(1920, click);
    EXPECT_TRUE(rig.stage.holdsOnlyBelow(Break::quietMark));

    // Feedback: the loop keeps the click going round, in the line and out of it.
    rig.settings.feedback = 0.9f;
    rig.settings.timeMs = 100.0f;
    const long start = rig.position;
    rig.run(48000, [&](long i) { return click(i - start); });
    EXPECT_FALSE(rig.stage.holdsOnlyBelow(Break::quietMark));

    // Under the mark the buffers are looked at.
    BreakRig faint;
    faint.run(4800, [](long i) { return BusFrame{i == 10 ? 1.0e-7f : 0.0f, 0.0f}; });
    EXPECT_TRUE(faint.stage.holdsOnlyBelow(Break::quietMark));
    EXPECT_FALSE(faint.stage.holdsOnlyBelow(1.0e-8f));
}
