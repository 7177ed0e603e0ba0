// How the lines are mixed: twins, pan and sends, the on/off fade, the published views, the bowl
// and sub feeds, and that nothing blows up or allocates anywhere in the knobs' ranges.

#include "AllocationCounter.h"
#include "LineProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
constexpr int A = 0, B = 1, F = 5;

/** RMS in consecutive windows of `window` samples. */
std::vector<double> envelopeOf(const std::vector<float>& x, size_t from, size_t window)
{
    std::vector<double> env;
    for (size_t i = from; i + window <= x.size(); i += window)
        env.push_back(rms(x, i, i + window));
    return env;
}
} // namespace

TEST(LinesRender, TwinBeatsAtItsBeatRate)
{
    LineProbe p;
    p.sound(A, sourcetype::sine);
    p.set(A, slot::twin, 1.0f);
    p.set(A, slot::split, 0.0f);
    p.set(A, slot::beat, 2.0f);
    p.value(pid::surfBeat) = 2.0f; // BEAT scales it: 4 beats a second
    p.run(48000 + 96000);
    EXPECT_NEAR(p.engine.lineView[A].twinBeat.load(), 4.0f, 1e-5f);

    // The level swells and cancels four times a second.
    const auto env = envelopeOf(p.dry[0], 48000, 240);
    const double top = *std::max_element(env.begin(), env.end());
    int dips = 0;
    bool low = false;
    for (double v : env)
    {
        if (!low && v < 0.2 * top)
            ++dips;
        low = v < 0.2 * top ? true : (v > 0.5 * top ? false : low);
    }
    EXPECT_NEAR(dips, 8, 1);
    EXPECT_LT(*std::min_element(env.begin(), env.end()), 0.1 * top);
}

TEST(LinesRender, SplitTwinPutsEachVoiceOnItsOwnSide)
{
    LineProbe p;
    p.sound(A, sourcetype::sine);
    p.set(A, slot::pan, 0.0f);
    p.set(A, slot::twin, 1.0f);
    p.set(A, slot::split, 1.0f);
    p.set(A, slot::beat, 20.0f);
    p.set(A, slot::charB, 0.0f); // a bare sine
    p.run(24000 + 32768);
    const Spectrum left(p.dry[0], 24000, 32768, LineProbe::rate);
    const Spectrum right(p.dry[1], 24000, 32768, LineProbe::rate);
    EXPECT_NEAR(left.peakHz(50.0, 1000.0), 110.0, 0.5);
    EXPECT_NEAR(right.peakHz(50.0, 1000.0), 130.0, 0.5);
    // Each side carries 0.8 of one voice: a sine of amplitude 0.8 x level.
    EXPECT_NEAR(rms(p.dry[0], 24000), 0.8 * 0.55 / std::sqrt(2.0), 0.01);
}

TEST(LinesRender, TwinOnlyOnTonalSources)
{
    for (int src = 0; src <= 6; ++src)
    {
        LineProbe p;
        p.sound(A, src);
        p.set(A, slot::twin, 1.0f);
        p.set(A, slot::beat, 5.0f);
        p.run(64);
        const bool tonal = src == sourcetype::sine || src == sourcetype::fm || src == sourcetype::ring ||
                           src == sourcetype::band;
        EXPECT_EQ(p.engine.lineView[A].twinBeat.load(), tonal ? 5.0f : 0.0f) << src;
    }
}

TEST(LinesRender, PanAndSendsGoWhereTheySay)
{
    struct Case
    {
        float pan, left, right;
    };
    for (const Case c : {Case{-1.0f, 1.0f, 0.0f}, Case{-0.5f, 1.0f, 0.5f}, Case{0.0f, 1.0f, 1.0f},
                         Case{0.5f, 0.5f, 1.0f}, Case{1.0f, 0.0f, 1.0f}})
    {
        LineProbe p;
        p.sound(A, sourcetype::sine);
        p.set(A, slot::twin, 0.0f);
        p.set(A, slot::charB, 0.0f); // a bare sine
        p.set(A, slot::pan, c.pan);
        p.set(A, slot::echoSend, 0.25f);
        p.set(A, slot::spaceSend, 0.5f);
        p.run(24000);
        const double full = 0.55 / std::sqrt(2.0);
        EXPECT_NEAR(rms(p.dry[0], 4800), full * c.left, 0.002) << c.pan;
        EXPECT_NEAR(rms(p.dry[1], 4800), full * c.right, 0.002) << c.pan;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < p.dry[ch].size(); i += 97)
            {
                ASSERT_FLOAT_EQ(p.echo[ch][i], 0.25f * p.dry[ch][i]);
                ASSERT_FLOAT_EQ(p.space[ch][i], 0.5f * p.dry[ch][i]);
            }
    }
}

TEST(LinesRender, LinesAddUpOnTheBuses)
{
    // Two lines together give the sum of each alone.
    const auto render = [](bool a, bool b)
    {
        LineProbe p;
        if (a)
            p.sound(A, sourcetype::sine);
        if (b)
            p.sound(B, sourcetype::fm);
        p.run(4096);
        return p.dry[0];
    };
    const auto both = render(true, true), onlyA = render(true, false), onlyB = render(false, true);
    for (size_t i = 0; i < both.size(); i += 31)
        ASSERT_NEAR(both[i], onlyA[i] + onlyB[i], 1e-6f) << i;
}

TEST(LinesRender, OnOffFadesOverTwentyMilliseconds)
{
    LineProbe p;
    p.sound(A, sourcetype::sine);
    p.set(A, slot::twin, 0.0f);
    p.set(A, slot::attack, 0.0f);
    p.set(A, slot::pan, 0.0f);
    p.set(A, slot::release, 10.0f); // the release would ring on for seconds
    p.run(4800);

    // Fading in: the first millisecond is quiet, from 20 ms on the line is at full level.
    float early = 0.0f, later = 0.0f;
    for (size_t i = 0; i < 48; ++i)
        early = std::max(early, std::abs(p.dry[0][i]));
    for (size_t i = 1000; i < 4800; ++i)
        later = std::max(later, std::abs(p.dry[0][i]));
    EXPECT_LT(early, 0.06f * later);
    EXPECT_NEAR(later, 0.55f, 0.01f);

    p.set(A, slot::on, 0.0f);
    p.run(4800);
    float during = 0.0f;
    for (size_t i = 0; i < 480; ++i)
        during = std::max(during, std::abs(p.dry[0][i]));
    EXPECT_GT(during, 0.2f); // no hard cut
    for (size_t i = 960 + 32; i < 4800; ++i)
        ASSERT_EQ(p.dry[0][i], 0.0f) << i;
}

TEST(LinesRender, SkippedLinesPublishSilence)
{
    LineProbe p;
    p.sound(A, sourcetype::sine);
    p.set(A, slot::release, 0.01f);
    p.run(4800);
    EXPECT_GT(p.engine.lineView[A].peak.load(), 0.1f);
    EXPECT_GT(p.engine.lineView[A].activity.load(), 0.9f);

    p.set(A, slot::on, 0.0f);
    p.engine.lines[A].envelope.letGo();
    p.run(9600);
    EXPECT_EQ(p.engine.lineView[A].peak.load(), 0.0f);
    EXPECT_EQ(p.engine.lineView[A].activity.load(), 0.0f);
    EXPECT_EQ(p.engine.lines[A].fade, 0.0f);
}

TEST(LinesRender, PeakFallsSlowlyAfterTheSoundStops)
{
    LineProbe p;
    p.sound(A, sourcetype::sine);
    p.set(A, slot::twin, 0.0f);
    p.set(A, slot::charB, 0.0f);
    p.set(A, slot::pan, 0.0f);
    p.set(A, slot::octave, 4.0f); // 1760 Hz: every chunk holds a whole cycle
    p.run(4800);
    const float sounding = p.engine.lineView[A].peak.load();
    EXPECT_NEAR(sounding, 0.55f, 0.01f);
    p.set(A, slot::level, 0.0f);
    // The level glides out within a few ms; from then on the line is silent.
    p.run(32 * 150);
    EXPECT_EQ(p.dry[0].back(), 0.0f);
    const float silentFrom = p.engine.lineView[A].peak.load();
    ASSERT_GT(silentFrom, 0.0f);
    ASSERT_LT(silentFrom, sounding * std::pow(0.9f, 100.0f));
    p.run(32 * 10);
    // Ten silent chunks later the meter has fallen by 0.9 a chunk.
    EXPECT_NEAR(p.engine.lineView[A].peak.load(), silentFrom * std::pow(0.9f, 10.0f), silentFrom * 1e-4f);
}

TEST(LinesRender, SubFollowsTheLowestAudibleLine)
{
    LineProbe p;
    p.sound(A, sourcetype::sine); // 110 Hz
    p.sound(B, sourcetype::sine); // 165 Hz
    p.run(1024);
    EXPECT_EQ(p.engine.lineFeed.lowestLine, A);
    EXPECT_NEAR(p.engine.lineFeed.lowestHz, 110.0, 0.01);
    EXPECT_GT(p.engine.lineFeed.lowestEnvelope, 0.9f);

    p.set(A, slot::level, 0.0f); // a silent line does not count
    p.run(64);
    EXPECT_EQ(p.engine.lineFeed.lowestLine, B);

    p.set(B, slot::ratio, 1.0f); // a tie keeps the earlier line
    p.set(A, slot::level, 0.5f);
    p.run(48000);
    EXPECT_EQ(p.engine.lineFeed.lowestLine, A);

    p.set(A, slot::on, 0.0f);
    p.set(B, slot::on, 0.0f);
    p.run(64);
    EXPECT_EQ(p.engine.lineFeed.lowestLine, -1);
}

TEST(LinesRender, BowlHearsTheLinesItsSendsPick)
{
    struct Case
    {
        float bowlOn, send;
        bool heard;
    };
    for (const Case c : {Case{1.0f, 0.5f, true}, Case{1.0f, 0.0f, false}, Case{0.0f, 0.5f, false}})
    {
        LineProbe p;
        p.sound(A, sourcetype::sine);
        p.value(pid::bowlOn) = c.bowlOn;
        p.value(pid::aBowlSend) = c.send;
        p.run(4800);
        float input = 0.0f;
        for (float v : p.engine.bowlInput)
            input = std::max(input, std::abs(v));
        if (c.heard)
        {
            EXPECT_GT(input, 0.05f);
            EXPECT_NEAR(p.engine.lineFeed.bowDrive, 0.5f * p.engine.lineView[A].activity.load(), 1e-6f);
        }
        else
        {
            EXPECT_EQ(input, 0.0f);
            EXPECT_EQ(p.engine.lineFeed.bowDrive, 0.0f);
        }
    }
}

TEST(LinesRender, EveryCharacterExtremeStaysFinite)
{
    // Every source at every corner of its three CHARACTER knobs, in a quiet and in a wild field.
    struct Context
    {
        const char* name;
        double rate;
        float octave, ratio, density, spread, surfBeat, beat, filter, reso, drive, env;
    };
    const Context contexts[] = {
        {"low", 22050.0, -4.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f},
        {"high", 48000.0, 4.0f, 16.0f, 1.0f, 1.0f, 8.0f, 40.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"hp", 192000.0, 2.0f, 9.0f, 1.0f, 0.0f, 8.0f, 40.0f, 5.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& ctx : contexts)
        for (int src = 0; src <= 6; ++src)
            for (int corner = 0; corner < 8; ++corner)
            {
                LineProbe p;
                p.engine.prepare(ctx.rate, LineProbe::block);
                for (int l = 0; l < kNumLines; ++l)
                    p.set(l, slot::on, 0.0f);
                p.sound(A, src);
                p.sound(F, src); // RING on A hears F
                for (int l : {A, F})
                {
                    p.set(l, slot::charA, (corner & 1) ? 1.0f : 0.0f);
                    p.set(l, slot::charB, (corner & 2) ? 1.0f : 0.0f);
                    p.set(l, slot::charC, (corner & 4) ? 1.0f : 0.0f);
                    p.set(l, slot::octave, ctx.octave);
                    p.set(l, slot::ratio, ctx.ratio);
                    p.set(l, slot::level, 1.0f);
                    p.set(l, slot::twin, 1.0f);
                    p.set(l, slot::split, (corner & 1) ? 1.0f : 0.0f);
                    p.set(l, slot::beat, ctx.beat);
                    p.set(l, slot::filter, ctx.filter);
                    p.set(l, slot::reso, ctx.reso);
                    p.set(l, slot::drive, ctx.drive);
                    p.set(l, slot::env, ctx.env);
                    p.set(l, slot::attack, 0.0f);
                }
                p.value(pid::surfDensity) = ctx.density;
                p.value(pid::spread) = ctx.spread;
                p.value(pid::surfBeat) = ctx.surfBeat;
                p.value(pid::ratioSet) = 5.0f; // BELL climbs fastest
                p.run(4096);
                p.engine.strikeLine(A, 1.0f, 500);
                p.engine.strikeLine(F, 1.0f, 500);
                p.run(8192);
                for (int ch = 0; ch < 2; ++ch)
                {
                    ASSERT_TRUE(allFinite(p.dry[ch]))
                        << ctx.name << " source " << src << " corner " << corner;
                    ASSERT_TRUE(allFinite(p.echo[ch]))
                        << ctx.name << " source " << src << " corner " << corner;
                    ASSERT_TRUE(allFinite(p.space[ch]))
                        << ctx.name << " source " << src << " corner " << corner;
                    ASSERT_LT(peakOf(p.dry[ch]), 50.0f)
                        << ctx.name << " source " << src << " corner " << corner;
                }
                ASSERT_TRUE(std::isfinite(p.engine.lines[A].lastOutput));
            }
}

TEST(LinesRender, RenderingAllocatesNothing)
{
    for (int shift = 0; shift < 7; ++shift)
    {
        LineProbe p;
        for (int l = 0; l < kNumLines; ++l)
        {
            p.sound(l, (l + shift) % 7);
            p.set(l, slot::twin, 1.0f);
            p.set(l, slot::filter, (float)(l % 6));
        }
        p.value(pid::bowlOn) = 1.0f;
        p.run(2048);
        alloc::Scope scope;
        for (int chunk = 0; chunk < 64; ++chunk)
            p.engine.renderLines(0, 32);
        EXPECT_EQ(scope.count(), 0) << shift;
    }
}

TEST(LinesRender, RingHearsTheLineAboveWithinTheSameChunk)
{
    // Line B rings wholly from line A, the line above it; only B feeds the echo bus. B sounds alone
    // first (silent: nothing above), then A comes in: B follows within A's very first chunk,
    // hearing A as A leaves that chunk, not as A was the chunk before.
    LineProbe p;
    p.sound(B, sourcetype::ring);
    p.set(B, slot::charB, 1.0f);
    p.set(B, slot::charC, 1.0f);
    p.set(B, slot::echoSend, 1.0f);
    p.set(A, slot::echoSend, 0.0f);
    const auto loudest = [](const std::vector<float>& x)
    {
        float top = 0.0f;
        for (const float v : x)
            top = std::max(top, std::abs(v));
        return top;
    };
    p.run(640);
    EXPECT_EQ(loudest(p.echo[0]), 0.0f);
    p.sound(A, sourcetype::sine);
    p.run(32);
    EXPECT_GT(loudest(p.echo[0]), 0.0f);
}
