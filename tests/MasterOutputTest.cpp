/*
 * These tests cover the master output stages: the limiter's look-ahead and gain riding, the tilt,
 * the width, volume and DC stage, the master EQ, wet-level ducking and allocation-free processing.
 * Each test either drives one stage directly with sine buffers after calling its prepare, or
 * drives the whole chain through MasterRig with a per-sample BusFrame generator. Output levels are
 * measured with sineAmplitude, peakOf and toDb and compared with worked values. Tests with fades
 * or filters run audio first and measure only later samples, after the stage has settled.
 */
#include "AllocationCounter.h"
#include "MasterRig.h"

#include "engine/master/Limiter.h"
#include "engine/master/MasterEq.h"
#include "engine/master/Tilt.h"
#include "engine/master/WidthVolumeDc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace orvo::kestil;
using namespace orvo::kestil::testing;

namespace
{
// Sample i is amplitude × sine(rate, hz, i), counted from zero. Two buffers made with the same
// arguments are therefore equal sample for sample, which the bit-identity checks rely on.
std::vector<float> sineBuffer(double rate, double hz, int n, float amplitude)
{
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
        x[(size_t)i] = amplitude * sine(rate, hz, i);
    return x;
}

/** Gain of the EQ in dB at hz once its fades have settled. */
double eqGainDb(const MasterEq::Settings& settings, double hz, double rate = 48000.0)
{
    MasterEq eq;
    eq.prepare({rate, 512});
    const int n = (int)rate; // 1 s: 0.6 s to settle, then measure
    auto left = sineBuffer(rate, hz, n, 0.25f);
    auto right = left;
    const auto input = left;
    // The buffer is fed in 512-sample blocks to match the prepared block size. The last block is
    // shorter when n is not a multiple of 512: 48000 = 93 × 512 + 384.
    for (int start = 0; start < n; start += 512)
        eq.process(left.data() + start, right.data() + start, std::min(512, n - start), settings);
    const size_t from = (size_t)(0.6 * rate);
    // The window after the settling time is cut to a whole number of periods of hz. At 48 kHz and
    // 1000 Hz, 19200 samples remain, which is 400 periods of 48 samples, so the window ends at
    // 48000.
    const size_t to = from + (size_t)(std::round((double)(n - (int)from) * hz / rate) * rate / hz);
    // The unprocessed copy is measured over the same window, so the 0.25 amplitude cancels and
    // only the EQ's gain remains.
    return toDb(sineAmplitude(left, from, to) / sineAmplitude(input, from, to));
}
} // namespace

// The expected counts are 1.5 ms of samples: 72 at 48 kHz, 144 at 96 kHz, and 66.15 taken as 66 at
// 44.1 kHz.
TEST(MasterOutput, LookaheadFollowsTheRate)
{
    for (const auto& [rate, expected] :
         {std::pair{48000.0, 72}, std::pair{44100.0, 66}, std::pair{96000.0, 144}})
    {
        MasterChain chain;
        chain.prepare({rate, 256});
        EXPECT_EQ(chain.getLatencySamples(), expected) << rate;
    }
}

TEST(MasterOutput, QuietSinePassesTheLimiterUntouched)
{
    Limiter limiter;
    limiter.prepare(48000.0);
    const int lookahead = limiter.getLookahead();
    // A 0.9 peak stays under the threshold, so the limiter only delays the signal.
    auto left = sineBuffer(48000.0, 440.0, 4800, 0.9f);
    auto right = left;
    const auto input = left;
    limiter.process(left.data(), right.data(), (int)left.size());
    // The first lookahead output samples are skipped because they come before the delayed input
    // arrives. After that, every sample must equal the input exactly, one look-ahead later.
    for (size_t i = (size_t)lookahead; i < left.size(); ++i)
        ASSERT_EQ(left[i], input[i - (size_t)lookahead]) << i;
}

// At rest with nothing over the threshold the limiter only delays a block; wherever the blocks are
// cut, the quiet stretches between loud ones must come out as the gain-riding path makes them.
TEST(MasterOutput, LimiterGivesTheSameSamplesWhereverTheBlocksAreCut)
{
    const int n = 48000;
    std::vector<float> input((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        // Samples 4000–7999, 16000–19999 and so on are loud at 1.6. Each loud stretch is followed
        // by 8000 quiet samples at 0.5.
        const bool loud = (i / 4000) % 3 == 1; // loud stretches, then time to recover fully
        input[(size_t)i] = (loud ? 1.6f : 0.5f) * sine(48000.0, 220.0 + 0.01 * i, i);
    }
    std::vector<std::vector<float>> outputs;
    // The block sizes run from the whole buffer down to single samples. 37 does not divide 48000,
    // so that cut ends with a short block.
    for (const int block : {48000, 512, 37, 1})
    {
        Limiter limiter;
        limiter.prepare(48000.0);
        auto left = input;
        auto right = input;
        // The right channel at half level gives the two channels different content.
        for (float& x : right)
            x *= 0.5f;
        for (int start = 0; start < n; start += block)
            limiter.process(left.data() + start, right.data() + start, std::min(block, n - start));
        // Both channels are appended into one vector, so a single loop compares them.
        left.insert(left.end(), right.begin(), right.end());
        outputs.push_back(left);
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_EQ(outputs[k][i], outputs[0][i]) << "cut " << k << " sample " << i;
    // And the loud stretches were held down while the quiet ones passed a look-ahead late.
    const float top = *std::max_element(outputs[0].begin(), outputs[0].end());
    // A top above 0.9 shows the loud stretches were held near the threshold, not muted.
    EXPECT_GT(top, 0.9f);
    EXPECT_LE(top, Limiter::threshold * 1.0001f);
    // At 48 kHz the look-ahead is 72 samples. Sample 100 is in a quiet stretch, so it must come
    // out unchanged 72 samples later.
    EXPECT_EQ(outputs[0][100 + 72], input[100]);
}

// The limiter's gain, not the final clip, holds a loud sine: no output sample passes the threshold
// (3 % under the ceiling), which the clip alone would let through up to the ceiling.
TEST(MasterOutput, LoudInputNeverPassesTheCeiling)
{
    for (const float amplitude : {1.0f, 4.0f})
    {
        MasterRig rig;
        // The output level of 1.5 pushes both amplitudes further over. R carries the inverted
        // signal, so both polarities reach the limiter.
        rig.values[pid::outLevel] = 1.5f;
        rig.run(48000,
                [&](long i)
                {
                    const float s = amplitude * sine(48000.0, 97.0, i);
                    return BusFrame{s, -s};
                });
        EXPECT_LE(peakOf(rig.outL, 0, rig.outL.size()), Limiter::threshold + 1.0e-5f);
        EXPECT_LE(peakOf(rig.outR, 0, rig.outR.size()), Limiter::threshold + 1.0e-5f);
        // The second half still peaks above 0.9, so the signal is held down rather than silenced.
        EXPECT_GT(peakOf(rig.outL, 24000, 48000), 0.9f);
        EXPECT_EQ(rig.results.back().ceilingActivity, 1.0f);
    }
}

// One loud sample in a steady signal: the gain starts to fall as the sample enters, L samples
// before it reaches the output, holds it to the threshold as it passes, and recovers with a 150 ms
// time constant. A plain clipper would leave the signal around the peak alone and cut the peak to
// the ceiling.
TEST(MasterOutput, LimiterGainFallsAheadOfAPeakAndRecoversIn150Ms)
{
    const double rate = 48000.0;
    Limiter limiter;
    limiter.prepare(rate);
    const int lookahead = limiter.getLookahead();
    // The spike of 2.0 is four times the steady 0.5 and sits 0.1 s in.
    const int n = 48000, spikeAt = 4800;
    const float level = 0.5f, spike = 2.0f;
    std::vector<float> left((size_t)n, level);
    left[(size_t)spikeAt] = spike;
    auto right = left;
    limiter.process(left.data(), right.data(), n);
    // The gain applied to output sample i, which is input sample i - L.
    auto gainAt = [&](int i) { return left[(size_t)i] / level; };

    // Before the spike enters the look-ahead, the gain is exactly 1.
    for (int i = lookahead; i < spikeAt; ++i)
        ASSERT_EQ(gainAt(i), 1.0f) << i;
    // Output sample spikeAt carries input sample spikeAt − L. Its gain is already below 1 because
    // the spike entered the look-ahead on that same sample.
    EXPECT_LT(gainAt(spikeAt), 1.0f) << "the gain falls as the peak enters the look-ahead";
    // Across the whole look-ahead the gain must fall strictly on every sample.
    for (int i = spikeAt + 1; i < spikeAt + lookahead; ++i)
        ASSERT_LT(gainAt(i), gainAt(i - 1)) << i;
    // This is the gain that brings the 2.0 spike down to the threshold; it is just under 0.5.
    const float floorGain = Limiter::threshold / spike;
    // Output sample spikeAt + L is the spike itself, scaled to the threshold rather than clipped.
    EXPECT_NEAR(left[(size_t)(spikeAt + lookahead)], Limiter::threshold, 1.0e-5f)
        << "held by the gain, not clipped";
    // Both channels received the same input, so they must get the same gain.
    EXPECT_EQ(left[(size_t)(spikeAt + lookahead)], right[(size_t)(spikeAt + lookahead)]);

    // Recovery: the gain's distance from 1 shrinks by e every 150 ms once the peak has passed.
    const int from = spikeAt + 2 * lookahead, step = (int)(0.150 * rate);
    // step is 7200 samples at 48 kHz. The three readings are taken 150 ms apart, starting two
    // look-aheads after the spike.
    const double first = 1.0 - gainAt(from), second = 1.0 - gainAt(from + step),
                 third = 1.0 - gainAt(from + 2 * step);
    // The first reading must still be more than half of the deepest reduction, so recovery has not
    // been too quick.
    EXPECT_GT(first, 0.5 * (1.0 - floorGain));
    // e⁻¹ is about 0.368; each 150 ms step must shrink the distance from unity gain by that ratio.
    EXPECT_NEAR(second / first, std::exp(-1.0), 0.01);
    EXPECT_NEAR(third / second, std::exp(-1.0), 0.01);
}

TEST(MasterOutput, CeilingActivityFadesWhenTheLevelDrops)
{
    MasterRig rig;
    // A 2.0 sine on the left channel keeps the ceiling active for 4800 samples.
    rig.run(4800, [](long i) { return BusFrame{2.0f * sine(48000.0, 200.0, i), 0.0f}; });
    ASSERT_EQ(rig.results.back().ceilingActivity, 1.0f);
    rig.silence(480 * 3);
    // The expectation applies one factor of 0.95 for each 480 samples of silence: 0.95³ =
    // 0.857375.
    EXPECT_NEAR(rig.results.back().ceilingActivity, 0.95f * 0.95f * 0.95f, 1e-6f);
}

TEST(MasterOutput, TiltZeroIsBitIdentical)
{
    Tilt tilt;
    tilt.prepare({48000.0, 512});
    auto left = sineBuffer(48000.0, 3000.0, 512, 0.7f);
    auto right = sineBuffer(48000.0, 50.0, 512, 0.7f);
    const auto inL = left, inR = right;
    // The same buffer goes through three times, at tilt 0 and at ±0.001. The test expects tilts
    // this close to zero to leave every sample untouched.
    for (const float t : {0.0f, 0.001f, -0.001f})
        tilt.process(left.data(), right.data(), 512, t);
    EXPECT_EQ(left, inL);
    EXPECT_EQ(right, inR);
}

TEST(MasterOutput, TiltTradesLowsAgainstHighs)
{
    // Expected: the one-pole split at 800 Hz, low part × (1 - 0.45 t), high part × (1 + 0.45 t).
    auto expected = [](double t, double hz)
    {
        // c is the one-pole coefficient for an 800 Hz split at 48 kHz, about 0.0994.
        const double c = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 800.0 / 48000.0);
        const std::complex<double> z = std::polar(1.0, 2.0 * juce::MathConstants<double>::pi * hz / 48000.0);
        // This is the one-pole low-pass response evaluated on the unit circle at hz. The high part
        // is 1 − low, so at tilt 0 the two parts sum to exactly 1.
        const std::complex<double> low = c / (1.0 - (1.0 - c) / z);
        // Example: at tilt 1 and 40 Hz, low is close to 1, so the gain is about 1 − 0.45 = 0.55.
        // That matches the roughly column.
        return std::abs(low * (1.0 - 0.45 * t) + (1.0 - low) * (1.0 + 0.45 * t));
    };
    struct Case
    {
        float tilt;
        double hz;
        double roughly;
    };
    // The roughly values are hand figures that check the formula's sense. For instance, tilt 0.5
    // at 40 Hz gives 1 − 0.225 = 0.775.
    for (const Case& c : {Case{1.0f, 40.0, 0.55}, Case{1.0f, 16000.0, 1.4}, Case{-1.0f, 40.0, 1.45},
                          Case{-1.0f, 16000.0, 0.6}, Case{0.5f, 40.0, 0.775}, Case{1.0f, 800.0, 1.07}})
    {
        Tilt tilt;
        tilt.prepare({48000.0, 512});
        const int n = 48000;
        auto left = sineBuffer(48000.0, c.hz, n, 0.5f);
        auto right = left;
        tilt.process(left.data(), right.data(), n, c.tilt);
        // The gain is measured over the second half second, after the split filter has settled.
        const double gain = sineAmplitude(left, 24000, 48000) / 0.5;
        EXPECT_NEAR(gain, expected(c.tilt, c.hz), 0.002) << c.tilt << " at " << c.hz;
        EXPECT_NEAR(gain, c.roughly, 0.06) << c.tilt << " at " << c.hz;
    }
}

TEST(MasterOutput, WidthZeroIsMonoAndTwoDoublesTheSide)
{
    const int n = 4800;
    for (const float width : {0.0f, 1.0f, 2.0f})
    {
        WidthVolumeDc stage;
        stage.prepare({48000.0, n});
        auto left = sineBuffer(48000.0, 500.0, n, 0.6f);
        // With R silent, a 0.6 sine on L splits into mid and side of 0.3 each.
        std::vector<float> right((size_t)n, 0.0f);
        stage.process(left.data(), right.data(), n, width, 1.0f);
        if (width == 0.0f)
        {
            // At width 0 the side is gone, so both channels must match exactly.
            EXPECT_EQ(left, right);
        }
        else
        {
            // L = mid + side, R = mid - side with mid = side = 0.3 before the width.
            EXPECT_NEAR(sineAmplitude(left, 2400, 4800), 0.3 + 0.3 * width, 0.01);
            // At width 2, R is 0.3 − 0.6 = −0.3: an inverted sine of amplitude 0.3, hence the abs.
            EXPECT_NEAR(sineAmplitude(right, 2400, 4800), std::abs(0.3 - 0.3 * width), 0.01);
        }
    }
}

TEST(MasterOutput, VolumeScalesAndReportsThePeak)
{
    WidthVolumeDc stage;
    stage.prepare({48000.0, 4800});
    auto left = sineBuffer(48000.0, 1000.0, 4800, 0.5f);
    auto right = left;
    // A volume of 1.5 on a 0.5 sine gives 0.75. The returned peak is taken after the volume.
    const float peak = stage.process(left.data(), right.data(), 4800, 1.0f, 1.5f);
    EXPECT_NEAR(sineAmplitude(left, 2400, 4800), 0.75, 0.005);
    EXPECT_NEAR(peak, 0.75f, 0.01f);
}

TEST(MasterOutput, DcDecaysToZero)
{
    MasterRig rig;
    rig.run(48000, [](long) { return BusFrame{0.5f, -0.3f}; });
    // A DC offset of 0.5 on L is still largely present 100 samples in.
    EXPECT_GT(std::abs(rig.outL[100]), 0.3f); // it is there at first
    // By the second half second, the DC on both channels must have decayed below 1e-4.
    EXPECT_LT(peakOf(rig.outL, 24000, 48000), 1e-4f);
    EXPECT_LT(peakOf(rig.outR, 24000, 48000), 1e-4f);
}

TEST(MasterOutput, EqBandsHaveTheirGainsAndCorners)
{
    struct Case
    {
        const char* name;
        MasterEq::Settings settings;
        double hz;
        double expectedDb;
        double tolerance;
    };
    // open switches the EQ on with every other setting at its default. The bit-identity test below
    // expects those defaults to be flat.
    MasterEq::Settings open;
    open.on = true;
    // Each settings case is a copy of open with one band changed, so every case measures a single
    // band.
    auto with = [&](auto change)
    {
        MasterEq::Settings s = open;
        change(s);
        return s;
    };
    const auto lowShelf = with([](auto& s) { s.lowGain = 12.0f; });
    const auto lowCutShelf = with([](auto& s) { s.lowGain = -12.0f; });
    const auto bell = with(
        [](auto& s)
        {
            s.midGain = 9.0f;
            s.midFreq = 2000.0f;
        });
    const auto dip = with(
        [](auto& s)
        {
            s.midGain = -12.0f;
            s.midFreq = 300.0f;
        });
    const auto highShelf = with([](auto& s) { s.highGain = 12.0f; });
    const auto lowCut = with([](auto& s) { s.lowCut = 200.0f; });
    const auto highCut = with([](auto& s) { s.highCut = 2000.0f; });

    // Shelves read half their 12 dB at the corner frequency. Cuts read −3.01 dB at the corner and
    // fall about 12 dB per octave beyond it.
    const Case cases[] = {
        {"low shelf plateau", lowShelf, 25.0, 12.0, 0.6},
        {"low shelf corner", lowShelf, 120.0, 6.0, 0.3},
        {"low shelf above", lowShelf, 3000.0, 0.0, 0.2},
        {"low shelf cut", lowCutShelf, 25.0, -12.0, 0.6},
        {"bell centre", bell, 2000.0, 9.0, 0.1},
        {"bell far away", bell, 60.0, 0.0, 0.3},
        {"dip centre", dip, 300.0, -12.0, 0.1},
        {"high shelf corner", highShelf, 6000.0, 6.0, 0.3},
        {"high shelf plateau", highShelf, 18000.0, 12.0, 1.0},
        {"high shelf below", highShelf, 200.0, 0.0, 0.2},
        {"low cut corner", lowCut, 200.0, -3.01, 0.1},
        {"low cut two octaves down", lowCut, 50.0, -24.1, 0.6},
        {"low cut passband", lowCut, 4000.0, 0.0, 0.1},
        {"high cut corner", highCut, 2000.0, -3.01, 0.1},
        {"high cut two octaves up", highCut, 8000.0, -24.5, 1.5},
        {"high cut passband", highCut, 100.0, 0.0, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(eqGainDb(c.settings, c.hz), c.expectedDb, c.tolerance) << c.name;
}

TEST(MasterOutput, EqWithOpenCutsAndFlatGainsIsBitIdentical)
{
    for (const double rate : {44100.0, 48000.0})
    {
        MasterEq eq;
        eq.prepare({rate, 512});
        MasterEq::Settings s;
        s.on = true;
        s.midFreq = 4000.0f;
        auto left = sineBuffer(rate, 15000.0, 512, 0.5f);
        auto right = sineBuffer(rate, 21.0, 512, 0.5f);
        const auto inL = left, inR = right;
        // Each block reprocesses the previous block's output in place. Any deviation from identity
        // would therefore compound over the 20 passes.
        for (int block = 0; block < 20; ++block)
            eq.process(left.data(), right.data(), 512, s);
        EXPECT_EQ(left, inL) << rate;
        EXPECT_EQ(right, inR) << rate;
    }
}

TEST(MasterOutput, EqOffLeavesTheSignalAloneOnceFaded)
{
    MasterEq eq;
    eq.prepare({48000.0, 512});
    MasterEq::Settings s;
    s.on = true;
    s.lowCut = 300.0f;
    s.lowGain = 8.0f;
    s.midGain = -10.0f;
    s.highGain = 6.0f;
    s.highCut = 3000.0f;
    auto left = sineBuffer(48000.0, 700.0, 512, 0.5f);
    auto right = left;
    // Forty blocks with the EQ on bring its fade fully in before it is switched off.
    for (int block = 0; block < 40; ++block)
        eq.process(left.data(), right.data(), 512, s);

    s.on = false;
    for (int block = 0; block < 60; ++block)
    {
        s.midFreq = 150.0f + 100.0f * (float)block; // every change while off goes unheard
        left = sineBuffer(48000.0, 700.0, 512, 0.5f);
        right = left;
        eq.process(left.data(), right.data(), 512, s);
    }
    // After 60 blocks, about 0.64 s, the mix must be at most 1e-4.
    EXPECT_LE(eq.getMix(), 0.0001f);
    // A fresh buffer must come out exactly unchanged. So once the EQ is faded out, it passes the
    // signal through rather than blending in a tiny filtered part.
    EXPECT_EQ(left, sineBuffer(48000.0, 700.0, 512, 0.5f));
}

TEST(MasterOutput, EqSwitchFadesInsteadOfClicking)
{
    // A 12 dB bell on the tone: switched on, the level must glide up, not jump.
    const double rate = 48000.0;
    MasterEq eq;
    eq.prepare({rate, 64});
    MasterEq::Settings s;
    s.midGain = 12.0f;
    s.midFreq = 1000.0f;
    const int n = (int)(0.5 * rate);
    auto left = sineBuffer(rate, 1000.0, n, 0.1f);
    auto right = left;
    for (int start = 0; start < n; start += 64)
    {
        // Block starts are multiples of 64, and 4800 = 75 × 64, so the switch lands exactly on a
        // block boundary.
        s.on = start >= 4800;
        eq.process(left.data() + start, right.data() + start, 64, s);
    }
    // Before the switch, the 0.1 tone must pass unchanged.
    EXPECT_NEAR(peakOf(left, 0, 4800), 0.1f, 1e-6f);
    EXPECT_LT(peakOf(left, 4800, 4800 + 96), 0.13f);                            // the first 2 ms barely move
    EXPECT_LT(peakOf(left, 4800 + 96, 4800 + 480), 0.3f);                       // still gliding after 10 ms
    // Twelve dB above 0.1 is 0.1 × 10^(12/20), about 0.398.
    EXPECT_NEAR(sineAmplitude(left, (size_t)n - 4800, (size_t)n), 0.398, 0.01); // +12 dB in the end
}

TEST(MasterOutput, WetLevelsDuckTheDry)
{
    struct Case
    {
        bool echoOn;
        float echoMix;
        bool spaceOn;
        float spaceMix;
        float distance;
        float spaceMotion;
        float expectedEchoMix;
        float expectedSpaceMix;
    };
    // The table expects a distance of 0.5 to raise a space mix of 0.5 to 0.775. It also expects a
    // motion of −0.5 to bring a mix of 0.2 to 0, and a motion of 2 to bring both mixes to 1.
    for (const Case& c : {Case{false, 0.5f, false, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
                          Case{true, 0.5f, false, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f},
                          Case{false, 0.5f, true, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f},
                          Case{false, 0.5f, true, 0.5f, 0.5f, 0.0f, 0.0f, 0.775f},
                          Case{false, 0.5f, true, 0.2f, 0.0f, -0.5f, 0.0f, 0.0f},
                          Case{true, 1.0f, true, 0.5f, 0.0f, 2.0f, 1.0f, 1.0f}})
    {
        MasterRig rig;
        rig.values[pid::echoOn] = c.echoOn ? 1.0f : 0.0f;
        rig.values[pid::echoMix] = c.echoMix;
        rig.values[pid::spaceOn] = c.spaceOn ? 1.0f : 0.0f;
        rig.values[pid::spaceMix] = c.spaceMix;
        rig.distance = c.distance;
        rig.spaceMotion = c.spaceMotion;
        rig.run(24000,
                [](long i)
                {
                    const float s = 0.5f * sine(48000.0, 1000.0, i);
                    return BusFrame{s, s};
                });
        const std::string name = std::to_string(c.echoOn) + std::to_string(c.spaceOn) + " " +
                                 std::to_string(c.distance) + " " + std::to_string(c.spaceMotion);
        EXPECT_NEAR(rig.chain.getEchoMix(), c.expectedEchoMix, 1e-5f) << name;
        EXPECT_NEAR(rig.chain.getSpaceMix(), c.expectedSpaceMix, 1e-5f) << name;
        // DISTANCE shapes the dry bus itself, so the ducking is measured where it is 0.
        if (c.distance == 0.0f)
        {
            // The dry signal is ducked by 0.3 per unit of echo mix and 0.4 per unit of space mix.
            // Example: echo 0.5 alone gives 0.85, so the expected amplitude is 0.425.
            const double gain = (1.0 - 0.3 * c.expectedEchoMix) * (1.0 - 0.4 * c.expectedSpaceMix);
            EXPECT_NEAR(sineAmplitude(rig.outL, 12000, 24000), 0.5 * gain, 0.003) << name;
        }
    }
}

TEST(MasterOutput, ProcessDoesNotAllocate)
{
    MasterRig rig;
    auto& v = rig.values;
    v[pid::echoOn] = 1.0f;
    v[pid::echoType] = 3.0f;
    v[pid::breakOn] = 1.0f;
    v[pid::breakFeedback] = 0.8f;
    v[pid::breakStutter] = 1.0f;
    v[pid::breakRate] = 4000.0f;
    v[pid::eqOn] = 1.0f;
    v[pid::eqLowCut] = 100.0f;
    v[pid::eqMid] = 4.0f;
    v[pid::outTilt] = 0.3f;
    // The warm-up run lets any first-use setup happen before allocations are counted.
    rig.run(480, [](long i) { return BusFrame{sine(48000.0, 100.0, i), 0.0f, 0.2f, 0.2f}; });
    // Reserving room for the 48000 coming samples keeps vector growth in the rig out of the count.
    rig.outL.reserve(rig.outL.size() + 48000);
    rig.outR.reserve(rig.outR.size() + 48000);
    rig.results.reserve(200);
    // Only allocations made while scope is alive are counted, which covers the 48000-sample run
    // below.
    alloc::Scope scope;
    rig.run(48000, [](long i) { return BusFrame{sine(48000.0, 100.0, i), 0.0f, 0.2f, 0.2f}; });
    EXPECT_EQ(scope.count(), 0);
}
