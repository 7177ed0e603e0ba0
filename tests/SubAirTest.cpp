/*
 * Checks the master bus's SUB and AIR stages on their own and through the engine. SubRig and
 * AirRig each prepare one stage at 48 kHz, switch it on and render it in 32-sample chunks,
 * appending every chunk to growing vectors, so a rig can be rendered again after its values or
 * input change and the record stays continuous. SUB is checked for pitch, octave, level, glide and
 * fades. AIR, recorded as what it added over a 200 Hz dry tone, is checked for following the dry
 * sound, breathing, width, colour, its space send and its switch fade. The last test checks that
 * renderSubAirBowl gives identical samples however a block is split.
 */
#include "SignalTools.h"
#include "engine/KestilEngine.h"
#include "engine/master/SubAir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace orvo::kestil;
using namespace signaltools;

namespace
{
constexpr double sr = 48000.0;

/** Frequency from the rising zero crossings of x[from, end). */
double zeroCrossingHz(const std::vector<float>& x, size_t from)
{
    // Measures from the first to the last rising crossing, which spans count - 1 whole periods: 11
    // crossings with first and last 8730 samples apart give 10 * 48000 / 8730, about 54.98 Hz.
    // Fewer than two crossings return 0.
    size_t first = 0, last = 0, count = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (count == 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (double)(count - 1) * sr / (double)(last - first) : 0.0;
}

struct SubRig
{
    Sub sub;
    ValueSet values = getDefaultValues();
    Sub::ChunkInput input;
    std::vector<float> left, right;

    // Drive 0 and level 1 give the plain sine; each test changes what it needs before rendering.
    SubRig()
    {
        sub.prepare(sr);
        values[pid::subOn] = 1.0f;
        values[pid::subLevel] = 1.0f;
        values[pid::subDrive] = 0.0f;
    }

    void render(double seconds) { renderSamples((size_t)std::lround(seconds * sr)); }

    // Appends n new samples after those already rendered, in chunks of 32 with a shorter last
    // chunk when n is not a multiple of 32.
    void renderSamples(size_t n)
    {
        const size_t from = left.size();
        left.resize(from + n, 0.0f);
        right.resize(from + n, 0.0f);
        for (size_t i = 0; i < n; i += 32)
            sub.process(values, input, left.data() + from + i, right.data() + from + i,
                        (int)std::min<size_t>(32, n - i));
    }
};

struct AirRig
{
    Air air;
    ValueSet values = getDefaultValues();
    // A fixed seed, so every render makes the same random draws on every run.
    juce::Random rng{24301};
    float dryTone = 0.0f; // amplitude of a 200 Hz tone already in the dry bus
    std::vector<float> left, right, spaceLeft, spaceRight;
    // Samples rendered so far; it keeps the dry tone's phase continuous across render calls.
    size_t clock = 0;

    AirRig()
    {
        air.prepare(sr);
        values[pid::airOn] = 1.0f;
        values[pid::airLevel] = 0.5f;
    }

    /** Renders and records only what AIR added. */
    void render(double seconds)
    {
        // n is truncated and the loop renders whole 32-sample chunks, so a render covers n rounded
        // up to a multiple of 32: 0.049 s is 2352 samples and renders 2368.
        const auto n = (size_t)(seconds * sr);
        // The fourth buffer is sr2 because sr is the file's sample-rate constant.
        std::vector<float> l(32), r(32), sl(32), sr2(32);
        for (size_t i = 0; i < n; i += 32, clock += 32)
        {
            for (size_t k = 0; k < 32; ++k)
            {
                l[k] = r[k] = dryTone * (float)std::sin(2.0 * M_PI * 200.0 * (double)(clock + k) / sr);
                sl[k] = sr2[k] = 0.0f;
            }
            // Copies of the dry input, so that subtracting them below leaves only what AIR added.
            const std::vector<float> before = l, beforeR = r;
            air.process(values, 0.0f, rng, l.data(), r.data(), sl.data(), sr2.data(), 32);
            for (size_t k = 0; k < 32; ++k)
            {
                left.push_back(l[k] - before[k]);
                right.push_back(r[k] - beforeR[k]);
                spaceLeft.push_back(sl[k]);
                spaceRight.push_back(sr2[k]);
            }
        }
    }
};
} // namespace

// follow 1 follows the root and 0 the lowest line; octave 0 sits one octave down and 1 two; wantHz
// is the expected sub pitch.
struct SubCase
{
    int follow, octave;
    bool hasLine;
    double lineHz, rootHz, wantHz;
};

TEST(Sub, SitsOneOrTwoOctavesUnderItsReference)
{
    // 300 Hz one octave down is 150 and two down 75; with no line sounding, the 220 Hz root gives
    // 110; a 20 Hz root two octaves down is 5 Hz.
    const SubCase cases[] = {
        {1, 0, true, 300.0, 110.0, 55.0},                                    // ROOT, one octave
        {1, 1, true, 300.0, 110.0, 27.5},                                    // ROOT, two octaves
        {0, 0, true, 300.0, 110.0, 150.0},                                   // LOWEST LINE
        {0, 1, true, 300.0, 110.0, 75.0},  {0, 0, false, 0.0, 220.0, 110.0}, // no line sounding: the root
        {1, 1, false, 0.0, 20.0, 8.0},                                       // 5 Hz clamps to 8 Hz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("follow " + std::to_string(c.follow) + " octave " + std::to_string(c.octave) + " want " +
                     std::to_string(c.wantHz));
        SubRig rig;
        rig.values[pid::subFollow] = (float)c.follow;
        rig.values[pid::subOctave] = (float)c.octave;
        // ChunkInput in brace order: root Hz, whether a line sounds, that line's Hz, and its
        // envelope level.
        rig.input = {c.rootHz, c.hasLine, c.lineHz, 1.0f};
        rig.render(1.5);
        // The internal frequency must be exact, the published frequencyView within 0.01 %, and the
        // rendered sine, counted after its first 0.2 s, within 1 %; both channels must match
        // sample for sample.
        EXPECT_NEAR(rig.sub.getFrequency(), c.wantHz, 1.0e-6 * c.wantHz);
        EXPECT_NEAR(rig.sub.frequencyView.load(), c.wantHz, 1.0e-4 * c.wantHz);
        EXPECT_NEAR(zeroCrossingHz(rig.left, (size_t)(0.2 * sr)), c.wantHz, 0.01 * c.wantHz);
        EXPECT_EQ(rig.left, rig.right);
    }
}

TEST(Sub, PeakIsPointEightOfTheLevelWithOrWithoutDriveAndSilentWithoutEnvelope)
{
    // After the first 0.1 s the peak must be 0.8 times the 0.5 level, so 0.4, with drive 0, 0.5 or
    // 1.
    for (float drive : {0.0f, 0.5f, 1.0f})
    {
        SubRig rig;
        rig.values[pid::subLevel] = 0.5f;
        rig.values[pid::subDrive] = drive;
        rig.render(0.3);
        const auto peak = *std::max_element(rig.left.begin() + (long)(0.1 * sr), rig.left.end());
        EXPECT_NEAR(peak, 0.4f, 0.002f) << "drive " << drive;
        // peakView must equal the largest absolute sample of the last 32-sample chunk, the one
        // rendered last.
        const auto lastChunk = std::max_element(rig.left.end() - 32, rig.left.end(),
                                                [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_FLOAT_EQ(rig.sub.peakView.load(), std::abs(*lastChunk));
    }

    // Following a line whose envelope has ended: silent although it is the lowest line.
    SubRig rig;
    // A line sounds at 200 Hz but its envelope level is 0; the output must be exactly zero.
    rig.input = {110.0, true, 200.0, 0.0f};
    rig.render(0.2);
    EXPECT_EQ(rms(rig.left, 0, rig.left.size()), 0.0);
}

TEST(Sub, GlidesAcrossAChunkAndFadesWithoutAClick)
{
    SubRig rig;
    rig.values[pid::subFollow] = 1.0f;
    rig.input.rootHz = 110.0;
    rig.render(0.2);
    // The largest sample step at the steady 55 Hz (the 110 Hz root one octave down), the yardstick
    // for the checks below.
    const double steadyStep = largestStep(rig.left, (size_t)(0.1 * sr), rig.left.size());

    // The root jumps: the sub slides to its new pitch within one chunk, smoothly.
    rig.input.rootHz = 220.0;
    const size_t jumpAt = rig.left.size();
    rig.renderSamples(32);
    // After one 32-sample chunk the frequency read back is still 110 Hz.
    EXPECT_NEAR(rig.sub.getFrequency(), 110.0, 1.0e-6);
    rig.render(0.2);
    // A sine's largest step grows with its frequency, so the 110 Hz sub after the jump may step
    // twice as far as at 55 Hz, plus a 5 % margin.
    EXPECT_LE(largestStep(rig.left, jumpAt - 1, rig.left.size()), 2.0 * steadyStep * 1.05);

    // Off: fades over 20 ms with no jump; then silent, peak 0, the frequency still tracks.
    const size_t offAt = rig.left.size();
    rig.values[pid::subOn] = 0.0f;
    rig.render(0.1);
    EXPECT_LE(largestStep(rig.left, offAt - 1, rig.left.size()), 2.0 * steadyStep * 1.05);
    // 0.1 s is well past the 20 ms fade, so the last sample is exactly 0.
    EXPECT_EQ(rig.left.back(), 0.0f);
    EXPECT_EQ(rig.sub.peakView.load(), 0.0f);
    // While off, a 440 Hz root is still tracked: frequencyView shows 220 Hz.
    rig.input.rootHz = 440.0;
    rig.render(0.01);
    EXPECT_FLOAT_EQ(rig.sub.frequencyView.load(), 220.0f);

    // On again: fades in from silence.
    const size_t onAt = rig.left.size();
    rig.values[pid::subOn] = 1.0f;
    rig.render(0.1);
    EXPECT_LT(std::abs(rig.left[onAt]), 0.01f);
    // The sub now runs at 220 Hz, four times the 55 Hz behind steadyStep, so four times its step
    // is allowed.
    EXPECT_LE(largestStep(rig.left, onAt, rig.left.size()), 4.0 * steadyStep * 1.05);
}

TEST(Air, SilentWithoutSoundAndComesWithTheSound)
{
    AirRig rig;
    // Full level with no dry tone: AIR must add exactly nothing.
    rig.values[pid::airLevel] = 1.0f;
    rig.render(0.5);
    EXPECT_EQ(rms(rig.left, 0, rig.left.size()), 0.0);
    EXPECT_EQ(rig.air.peakView.load(), 0.0f);

    rig.dryTone = 0.5f;
    const size_t soundAt = rig.left.size();
    rig.render(1.0);
    // RMS over the second half of the second just rendered, after the follower has settled.
    const double with = rms(rig.left, soundAt + (size_t)(0.5 * sr), (size_t)(0.5 * sr));
    EXPECT_GT(with, 1.0e-3);
    EXPECT_FLOAT_EQ(rig.air.getFollower(), 1.0f);

    // The sound stops: AIR follows it down with a 0.35 s time constant.
    rig.dryTone = 0.0f;
    rig.render(0.35);
    EXPECT_NEAR(rig.air.getFollower(), std::exp(-1.0f), 0.01f);
    rig.render(4.0);
    // After 4 more seconds the follower is exactly 0, not a small remainder, and so is AIR's last
    // sample.
    EXPECT_EQ(rig.air.getFollower(), 0.0f);
    EXPECT_EQ(rig.left.back(), 0.0f);
}

TEST(Air, BreathesAtItsRate)
{
    AirRig rig;
    rig.dryTone = 0.5f;
    rig.values[pid::airBreath] = 2.0f;
    rig.render(3.0);

    // RMS in 25 ms windows: the loudest and quietest differ by the breath's 1.0 / 0.1 swing.
    std::vector<double> env;
    // 25 ms windows of 1200 samples, starting 0.5 s in.
    const size_t w = (size_t)(0.025 * sr);
    for (size_t i = (size_t)(0.5 * sr); i + w <= rig.left.size(); i += w)
        env.push_back(rms(rig.left, i, w));
    const double hi = *std::max_element(env.begin(), env.end());
    const double lo = *std::min_element(env.begin(), env.end());
    EXPECT_GT(hi / lo, 4.0);

    // Its period is half a second: the envelope correlates with itself at 0.5 s, not at 0.25 s.
    auto correlation = [&](size_t lag)
    {
        // Correlation at a lag, normalised by the variance of the whole envelope.
        double m = 0;
        for (auto v : env)
            m += v;
        m /= (double)env.size();
        double num = 0, den = 0;
        for (size_t i = 0; i + lag < env.size(); ++i)
            num += (env[i] - m) * (env[i + lag] - m);
        for (auto v : env)
            den += (v - m) * (v - m);
        return num / den;
    };
    // At 25 ms per window, lag 20 is 0.5 s, one breath period, and lag 10 is half a period, where
    // the envelope must run opposite.
    EXPECT_GT(correlation(20), 0.5);
    EXPECT_LT(correlation(10), -0.3);
}

TEST(Air, WidthColourAndSpaceSend)
{
    AirRig narrow;
    narrow.dryTone = 0.5f;
    narrow.values[pid::airWidth] = 0.0f;
    narrow.render(0.3);
    // With width 0 both channels carry the same addition, and the space send is half of it.
    EXPECT_EQ(narrow.left, narrow.right);
    for (size_t i = 0; i < narrow.left.size(); i += 101)
        EXPECT_NEAR(narrow.spaceLeft[i], 0.5f * narrow.left[i],
                    1.0e-7f); // left is read back past the dry tone

    AirRig wide;
    wide.dryTone = 0.5f;
    wide.values[pid::airWidth] = 1.0f;
    wide.render(0.3);
    double lr = 0, ll = 0, rr = 0;
    for (size_t i = 0; i < wide.left.size(); ++i)
    {
        lr += (double)wide.left[i] * wide.right[i];
        ll += (double)wide.left[i] * wide.left[i];
        rr += (double)wide.right[i] * wide.right[i];
    }
    // With width 1 the normalised correlation of left and right must stay under 0.2.
    EXPECT_LT(std::abs(lr) / std::sqrt(ll * rr), 0.2);

    // COLOUR moves the top of the band: dark air has far less above 3 kHz than bright air.
    auto highShare = [](float colour)
    {
        AirRig rig;
        rig.dryTone = 0.5f;
        rig.values[pid::airColour] = colour;
        rig.render(1.0);
        size_t size = 0;
        // size returns the transform length; bin k lies at k * 48000 / size Hz, so with a size of
        // 65536 bin 4096 sits at exactly 3000 Hz and does not count as high. Bin 0 is skipped.
        const auto mag = magnitudeSpectrum(rig.left, size);
        double high = 0, all = 0;
        for (size_t k = 1; k < mag.size(); ++k)
        {
            all += mag[k] * mag[k];
            high += (double)k * sr / (double)size > 3000.0 ? mag[k] * mag[k] : 0.0;
        }
        return high / all;
    };
    EXPECT_LT(highShare(0.0f), 0.1 * highShare(1.0f));
}

TEST(Air, SwitchingFadesOverFiftyMillisecondsAndTheFollowerKeepsRunning)
{
    AirRig rig;
    rig.dryTone = 0.5f;
    // Switched off from the start: AIR adds nothing, yet its follower still reaches 1.
    rig.values[pid::airOn] = 0.0f;
    rig.render(0.2);
    EXPECT_EQ(rms(rig.left, 0, rig.left.size()), 0.0);
    EXPECT_FLOAT_EQ(rig.air.getFollower(), 1.0f); // follows while off

    const size_t onAt = rig.left.size();
    rig.values[pid::airOn] = 1.0f;
    rig.render(0.2);
    EXPECT_NEAR(rig.air.getFade(), 1.0f, 1.0e-6f);
    const double early = rms(rig.left, onAt, (size_t)(0.01 * sr));
    const double full = rms(rig.left, onAt + (size_t)(0.1 * sr), (size_t)(0.1 * sr));
    // The first 10 ms after switching on must stay under 0.3 of the settled RMS.
    EXPECT_LT(early, 0.3 * full);

    rig.values[pid::airOn] = 0.0f;
    // 0.049 s renders 2368 samples, about 49.3 ms, so the 50 ms fade is not done; the 480 samples
    // that follow end it.
    rig.render(0.049);
    EXPECT_GT(rig.air.getFade(), 0.0f);
    rig.render(0.01);
    EXPECT_EQ(rig.air.getFade(), 0.0f);
}

TEST(SubAirBowl, EngineChunksAddIntoTheBusesAndKeepState)
{
    // Rendered through the engine with the sub on the root: the dry bus carries the sub, AIR
    // follows it, and a call over two chunks equals two calls of one chunk each.
    auto renderEngine = [](std::vector<int> splits)
    {
        // The engine prepared for 512-sample blocks, with the sub following a 110 Hz root, AIR on
        // and the bowl off.
        KestilEngine engine;
        engine.prepare(sr, 512);
        engine.values[pid::subOn] = 1.0f;
        engine.values[pid::subFollow] = 1.0f;
        engine.values[pid::airOn] = 1.0f;
        engine.values[pid::bowlOn] = 0.0f;
        engine.rootHz = 110.0;
        std::vector<float> out;
        for (int block = 0; block < 20; ++block)
        {
            // The buses are cleared before each block because renderSubAirBowl adds into them.
            engine.dryBus.clear();
            engine.spaceBus.clear();
            int start = 0;
            for (int s : splits)
            {
                // Renders s samples from offset start; every split list sums to 512.
                engine.renderSubAirBowl(start, s);
                start += s;
            }
            out.insert(out.end(), engine.dryBus.getReadPointer(0), engine.dryBus.getReadPointer(0) + 512);
        }
        return std::make_pair(out, engine.air.getFollower());
    };
    // Sixteen chunks of 32 and eight of 64 must give exactly the same samples.
    const auto a = renderEngine(std::vector<int>(16, 32));
    const auto b = renderEngine(std::vector<int>(8, 64));
    EXPECT_EQ(a.first, b.first);
    EXPECT_GT(a.second, 0.0f);
    // RMS over samples 5000 to 9999 of the dry bus.
    EXPECT_GT(rms(a.first, 5000, 5000), 0.1);
}
