// What each of the seven sources sounds like, heard on the dry bus of a real engine.

#include "LineProbe.h"

#include "engine/sources/NoiseSource.h"
#include "engine/sources/ParticleSource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5;
constexpr size_t fftSize = 32768;

/** Number of separate bursts of non-zero samples. */
int countBursts(const std::vector<float>& x)
{
    int bursts = 0;
    bool inside = false;
    for (float v : x)
    {
        const bool sounding = v != 0.0f;
        if (sounding && !inside)
            ++bursts;
        inside = sounding;
    }
    return bursts;
}
} // namespace

TEST(Sources, DefaultLinesSoundWhereTheFieldPutsThem)
{
    // JUST over a 110 Hz root: A place 1, B place 5 (3/2), D place 1 an octave up, E place 2
    // (9/8) two octaves up, C place 8 (2) two octaves up.
    struct Case
    {
        int line;
        double hz;
    };
    for (const Case c : {Case{A, 110.0}, Case{B, 165.0}, Case{D, 220.0}, Case{E, 495.0}, Case{C, 880.0}})
    {
        LineProbe p;
        p.sound(c.line);
        if (c.line == D)
            p.set(D, slot::charB, 0.0f); // FM with no index is its bare carrier
        p.run(48000 + (int)fftSize);
        EXPECT_NEAR(p.engine.lineView[(size_t)c.line].frequency.load(), c.hz, c.hz * 1e-4) << c.line;

        // PULSE sounds in drops: look at the first one, right after the strike.
        const size_t from = c.line == C ? 0 : 48000;
        const size_t length = c.line == C ? 4096 : fftSize;
        const Spectrum s(p.dry[0], from, length, LineProbe::rate, 1);
        const double tolerance = c.line == C ? 0.02 : (c.line == E ? 0.01 : 0.004);
        EXPECT_NEAR(s.peakHz(40.0, 5000.0), c.hz, c.hz * tolerance) << "line " << c.line;
    }
}

TEST(Sources, EachSourceSoundsAtASensibleLevel)
{
    for (int src = 0; src <= 6; ++src)
    {
        LineProbe p;
        p.sound(A, src);
        p.set(A, slot::level, 1.0f);
        p.set(A, slot::charA, src == 1 ? 0.6f : (src == 6 ? 0.6f : 0.3f)); // enough drops and grains
        p.set(A, slot::charB, src == 1 || src == 6 ? 0.8f : 0.3f);         // and long enough ones
        p.run(96000);
        const double level = rms(p.dry[0], 24000);
        EXPECT_GT(level, 0.02) << "source " << src;
        EXPECT_LT(level, 1.0) << "source " << src;
        EXPECT_LT(peakOf(p.dry[0]), 2.0f) << "source " << src;
    }
}

TEST(Sources, SineWarmthAddsOctaveAndTwelfth)
{
    for (const float warmth : {0.0f, 0.5f, 1.0f})
    {
        LineProbe p;
        p.sound(A, sourcetype::sine);
        p.set(A, slot::twin, 0.0f);
        p.set(A, slot::charB, warmth);
        p.run(24000 + (int)fftSize);
        const Spectrum s(p.dry[0], 24000, fftSize, LineProbe::rate);
        const double h1 = s.at(110.0), h2 = s.at(220.0), h3 = s.at(330.0);
        EXPECT_NEAR(h2 / h1, 0.25 * warmth, 0.01) << warmth;
        EXPECT_NEAR(h3 / h1, 0.12 * warmth, 0.01) << warmth;
    }
}

// CLICK restarts the wave at the same place on every strike and adds a click that dies away by
// 0.92 a sample. The strikes are compared a quarter cycle apart, so that a wave that merely
// happens to stand at phase 0 cannot pass for one that was restarted.
TEST(Sources, SineClickMarksTheStrike)
{
    // The left dry bus for 64 samples after a strike of the 110 Hz line, struck `extra` samples
    // later than the first time.
    const auto strike = [](float click, int extra)
    {
        LineProbe p;
        p.sound(A, sourcetype::sine);
        p.set(A, slot::twin, 0.0f);
        p.set(A, slot::attack, 0.0f);
        p.set(A, slot::charC, click);
        p.run(4800 + extra);
        p.set(A, slot::sustain, 0.0f);
        p.set(A, slot::decay, 0.0005f);
        p.run(4800); // rung out
        p.set(A, slot::sustain, 1.0f);
        p.engine.strikeLine(A, 1.0f, -1);
        p.run(64);
        return p.dry[0];
    };
    const auto largestDifference = [](const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = 0.0f;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            d = std::max(d, std::abs(a[i] - b[i]));
        return d;
    };
    const int quarterCycle = 109; // 48000 / 110 / 4
    EXPECT_GT(largestDifference(strike(0.0f, 0), strike(0.0f, quarterCycle)), 0.05f)
        << "no CLICK: the wave runs on";
    EXPECT_LT(largestDifference(strike(0.02f, 0), strike(0.02f, quarterCycle)), 1.0e-4f)
        << "CLICK: it restarts";

    // The click itself: what a full CLICK adds over a faint one.
    const auto loud = strike(1.0f, 0), faint = strike(0.02f, 0);
    ASSERT_EQ(loud.size(), 64u);
    EXPECT_GT(loud[0] - faint[0], 0.2f); // 0.7 x 0.98 at line level 0.55
    for (size_t i = 8; i < 40; ++i)
        EXPECT_NEAR((loud[i] - faint[i]) / (loud[i - 1] - faint[i - 1]), 0.92f, 0.01f) << i;
}

TEST(Sources, PulseMaskAndRateDecideTheDrops)
{
    struct Case
    {
        float mask;
        float density;
        int expected;
        int slack;
    };
    // RATE 0.652 is 100 drops a second; DENSITY +1 makes it four times as many.
    const float hundredPerSecond = (float)(std::log(1000.0) / std::log(40000.0));
    for (const Case c : {Case{0.0f, 0.0f, 100, 1}, Case{1.0f, 0.0f, 0, 0}, Case{0.5f, 0.0f, 50, 18},
                         Case{0.0f, 1.0f, 400, 2}})
    {
        LineProbe p;
        p.sound(A, sourcetype::pulse);
        p.set(A, slot::attack, 0.0f);
        p.set(A, slot::charA, hundredPerSecond);
        p.set(A, slot::charB, 0.3f);
        p.set(A, slot::charC, c.mask);
        p.value(pid::surfDensity) = c.density;
        p.run(48000);
        EXPECT_NEAR(countBursts(p.dry[0]), c.expected, c.slack) << c.mask << " " << c.density;
    }
}

TEST(Sources, StruckPulseDropsAtOnce)
{
    LineProbe p;
    p.sound(A, sourcetype::pulse);
    p.set(A, slot::charA, 0.0f); // one drop every ten seconds
    p.run(48000);
    const auto quiet = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (p.dry[0][i] != 0.0f)
                return false;
        return true;
    };
    EXPECT_TRUE(quiet(24000, 48000)); // the first drop is long over
    p.engine.strikeLine(A, 1.0f, -1);
    p.run(2048);
    EXPECT_FALSE(quiet(0, 64));
}

TEST(Sources, FmIndexFallsWithTheEnvelope)
{
    LineProbe p;
    p.sound(A, sourcetype::fm);
    p.set(A, slot::twin, 0.0f);
    p.set(A, slot::charA, 7.0f / 16.0f); // x2
    p.set(A, slot::charB, 1.0f);         // INDEX 8
    p.set(A, slot::attack, 0.0f);
    p.set(A, slot::sustain, 0.0f);
    p.set(A, slot::decay, 2.0f);
    p.engine.strikeLine(A, 1.0f, -1);
    p.run(96000);
    // Share of the sound above the carrier, early in the strike and late in its decay.
    const auto brightness = [&](size_t from)
    {
        const Spectrum s(p.dry[0], from, 8192, LineProbe::rate);
        return s.power(200.0, 4000.0) / s.power(50.0, 4000.0);
    };
    EXPECT_GT(brightness(0), 0.8);
    EXPECT_LT(brightness(80000), brightness(0) - 0.2);
}

TEST(Sources, FmSidebandsSitOnTheRatio)
{
    LineProbe p;
    p.sound(A, sourcetype::fm);
    p.set(A, slot::twin, 0.0f);
    p.set(A, slot::charA, 7.0f / 16.0f); // x2: sidebands at 110 + 2k x 110
    p.set(A, slot::charB, 0.05f);        // a small index: carrier first, then 330 Hz
    p.run(24000 + (int)fftSize);
    const Spectrum s(p.dry[0], 24000, fftSize, LineProbe::rate);
    EXPECT_NEAR(s.peakHz(50.0, 2000.0), 110.0, 0.5);
    EXPECT_NEAR(s.peakHz(200.0, 2000.0), 330.0, 1.0);
    EXPECT_LT(s.at(220.0), 0.01 * s.at(110.0)); // odd sidebands only
}

TEST(Sources, RingAtHalfRatioMovesTheToneOffItsPitch)
{
    LineProbe p;
    p.sound(A, sourcetype::ring);
    p.set(A, slot::twin, 0.0f);
    p.set(A, slot::charA, 1.0f / 16.0f); // x1/2
    p.set(A, slot::charB, 1.0f);         // full DEPTH
    p.set(A, slot::charC, 0.0f);
    p.run(24000 + (int)fftSize);
    const Spectrum s(p.dry[0], 24000, fftSize, LineProbe::rate);
    EXPECT_GT(s.at(55.0), 0.3 * s.at(165.0));
    EXPECT_GT(s.at(165.0), 0.3 * s.at(55.0));
    EXPECT_LT(s.at(110.0), 0.01 * s.at(55.0));
}

TEST(Sources, RingFromAboveListensToTheLineAbove)
{
    // Line A is fully modulated by line F (the line above A): silent while F is. Only A feeds
    // the echo bus, so that is where A is heard alone.
    const auto ringLevel = [](bool lineFSounds)
    {
        LineProbe p;
        p.sound(A, sourcetype::ring);
        p.set(A, slot::charB, 1.0f);
        p.set(A, slot::charC, 1.0f);
        p.set(A, slot::echoSend, 1.0f);
        if (lineFSounds)
            p.sound(F, sourcetype::sine);
        p.set(F, slot::echoSend, 0.0f);
        p.run(24000);
        return rms(p.echo[0], 12000);
    };
    EXPECT_LT(ringLevel(false), 1e-6);
    EXPECT_GT(ringLevel(true), 0.01);
}

TEST(Sources, BandCentresOnThePitchAndNarrows)
{
    const auto probe = [](float narrow, double& centreShare, double& level)
    {
        LineProbe p;
        p.sound(E, sourcetype::band);
        p.set(E, slot::twin, 0.0f);
        p.set(E, slot::charA, narrow);
        p.set(E, slot::charB, 0.0f);
        p.set(E, slot::charC, 0.0f);
        p.run(24000 + 8 * 8192);
        const Spectrum s(p.dry[0], 24000, 8192, LineProbe::rate, 8);
        centreShare = s.power(470.0, 520.0) / s.power(20.0, 20000.0);
        level = rms(p.dry[0], 24000);
        if (narrow > 0.5f)
        {
            EXPECT_NEAR(s.peakHz(100.0, 5000.0), 495.0, 10.0);
        }
    };
    double wideShare = 0, wideLevel = 0, narrowShare = 0, narrowLevel = 0;
    probe(0.0f, wideShare, wideLevel);
    probe(0.8f, narrowShare, narrowLevel);
    EXPECT_GT(narrowShare, 0.5);
    EXPECT_LT(wideShare, 0.2);
    // The makeup keeps a narrow band about as loud as a wide one.
    EXPECT_GT(narrowLevel / wideLevel, 0.33);
    EXPECT_LT(narrowLevel / wideLevel, 3.0);
}

TEST(Sources, NoiseKindAndRegisterLengthFollowTheKnobs)
{
    struct Case
    {
        float c1;
        int kind;
    };
    for (const Case c :
         {Case{0.0f, noisekind::white}, Case{0.16f, noisekind::white}, Case{0.17f, noisekind::pink},
          Case{0.34f, noisekind::brown}, Case{0.5f, noisekind::crackle}, Case{0.67f, noisekind::binary},
          Case{0.9f, noisekind::velvet}, Case{1.0f, noisekind::velvet}})
        EXPECT_EQ(NoiseSource::kindFor(c.c1), c.kind) << c.c1;
    EXPECT_EQ(NoiseSource::registerBits(0.0f), 3);
    EXPECT_EQ(NoiseSource::registerBits(1.0f), 23);
    EXPECT_EQ(NoiseSource::registerBits(-2.0f), 3);
}

TEST(Sources, EveryRegisterLengthRunsItsFullCycle)
{
    for (int bits = kMinRegisterBits; bits <= kMaxRegisterBits; ++bits)
    {
        uint32_t reg = 1;
        uint32_t steps = 0;
        do
        {
            NoiseSource::stepRegister(reg, bits);
            ++steps;
            ASSERT_LT(reg, 1u << bits);
        } while (reg != 1 && steps < (1u << bits));
        EXPECT_EQ(steps, (1u << bits) - 1u) << bits;
    }
}

TEST(Sources, NoiseColoursDarkenFromWhiteToBrown)
{
    double previousTilt = 0.0;
    for (const float kind : {0.0f, 0.2f, 0.4f}) // WHITE, PINK, BROWN
    {
        LineProbe p;
        p.sound(A, sourcetype::noise);
        p.set(A, slot::charA, kind);
        p.set(A, slot::charB, 1.0f);
        p.run(24000 + 8 * 4096);
        const Spectrum s(p.dry[0], 24000, 4096, LineProbe::rate, 8);
        const double tilt = s.power(50.0, 500.0) / s.power(5000.0, 10000.0);
        EXPECT_GT(tilt, 4.0 * previousTilt) << kind;
        previousTilt = tilt;
    }
}

TEST(Sources, NoiseWidthSpreadsTheChannels)
{
    for (const float width : {0.0f, 1.0f})
    {
        LineProbe p;
        p.sound(A, sourcetype::noise);
        p.set(A, slot::pan, 0.0f);
        p.set(A, slot::charC, width);
        p.run(24000);
        double lr = 0, ll = 0, rr = 0;
        for (size_t i = 4800; i < 24000; ++i)
        {
            lr += (double)p.dry[0][i] * p.dry[1][i];
            ll += (double)p.dry[0][i] * p.dry[0][i];
            rr += (double)p.dry[1][i] * p.dry[1][i];
        }
        const double correlation = lr / std::sqrt(ll * rr);
        if (width == 0.0f)
            EXPECT_GT(correlation, 0.9999);
        else
            EXPECT_LT(std::abs(correlation), 0.1);
    }
}

TEST(Sources, CrackleAndVelvetEventsFollowDetail)
{
    // VELVET is one +-0.8 sample per event: count them. DETAIL 1 is 5000 a second, 0.5 about 71.
    struct Case
    {
        float detail;
        double perSecond;
    };
    for (const Case c : {Case{1.0f, 5000.0}, Case{0.5f, std::sqrt(5000.0)}})
    {
        LineProbe p;
        p.sound(A, sourcetype::noise);
        p.set(A, slot::attack, 0.0f);
        p.set(A, slot::charA, 1.0f);
        p.set(A, slot::charB, c.detail);
        p.set(A, slot::charC, 0.0f);
        p.run(48000);
        int events = 0;
        for (float v : p.dry[0])
            events += v != 0.0f ? 1 : 0;
        EXPECT_NEAR(events, c.perSecond, 5.0 * std::sqrt(c.perSecond)) << c.detail;
        // Both signs occur about equally.
        int positive = 0;
        for (float v : p.dry[0])
            positive += v > 0.0f ? 1 : 0;
        EXPECT_NEAR((double)positive / events, 0.5, 0.2) << c.detail;
    }
}

TEST(Sources, UnscatteredGrainsSitOnTheLinesPlaceAndPan)
{
    struct Case
    {
        bool locked;
        double hz;
    };
    for (const Case c : {Case{false, 880.0}, Case{true, 500.0}})
    {
        LineProbe p;
        p.sound(F, sourcetype::particle);
        p.set(F, slot::pan, 0.0f);
        p.set(F, slot::charA, 0.5f); // 20 grains a second
        p.set(F, slot::charB, 1.0f); // 200 ms each
        p.set(F, slot::charC, 0.0f); // no scatter
        p.set(F, slot::lock, c.locked ? 1.0f : 0.0f);
        p.set(F, slot::hz, 500.0f);
        p.run(2 * 48000);
        const Spectrum s(p.dry[0], 0, 65536, LineProbe::rate);
        EXPECT_NEAR(s.peakHz(100.0, 5000.0), c.hz, c.hz * 0.005);
        EXPECT_EQ(p.dry[0], p.dry[1]);
        EXPECT_NEAR((double)p.engine.lineView[(size_t)F].grains.load(), 40.0, 20.0);
    }
}

TEST(Sources, GrainsAboveHearingAreNeverBorn)
{
    LineProbe p;
    p.sound(F, sourcetype::particle);
    p.value(pid::ratioSet) = 0.0f; // HARMONIC
    p.set(F, slot::ratio, 16.0f);
    p.set(F, slot::octave, 4.0f); // 110 x 16 x 16 = 28160 Hz, above 0.45 x 48 kHz
    p.set(F, slot::charA, 0.8f);
    p.set(F, slot::charC, 0.0f);
    p.run(48000);
    EXPECT_EQ(p.engine.lineView[(size_t)F].grains.load(), 0u);
    EXPECT_EQ(peakOf(p.dry[0]), 0.0f);

    p.set(F, slot::octave, 3.0f); // 14080 Hz is still born
    p.run(48000);
    EXPECT_GT(p.engine.lineView[(size_t)F].grains.load(), 100u);
}

TEST(Sources, ScatteredGrainsWanderOverPlacesAndStereo)
{
    LineProbe p;
    p.sound(F, sourcetype::particle);
    p.set(F, slot::pan, 0.0f);
    p.set(F, slot::ratio, 8.0f); // JUST place 8 = 2, two octaves up: 880 Hz, neighbours 4 places each way
    p.set(F, slot::octave, 2.0f);
    p.set(F, slot::charA, 0.6f);
    p.set(F, slot::charB, 0.8f);
    p.set(F, slot::charC, 1.0f);
    p.run(4 * 48000);
    const Spectrum s(p.dry[0], 0, 131072, LineProbe::rate);
    // Places 4 (4/3), 8 (2) and 12 (2 x 3/2) all sound.
    EXPECT_GT(s.at(110.0 * 4.0 * 4.0 / 3.0), 0.05 * s.at(880.0));
    EXPECT_GT(s.at(110.0 * 4.0 * 3.0), 0.05 * s.at(880.0));
    EXPECT_NE(p.dry[0], p.dry[1]);
}

TEST(Sources, NoGrainIsBornWhileEverySlotIsBusy)
{
    std::array<Grain, kGrainSlots> grains{};
    for (auto& g : grains)
    {
        g.active = true;
        g.length = 100000;
        g.increment = 0.01;
    }
    juce::Random rng(1);
    RandomStream random(rng);
    double freq[32];
    float env[32], left[32], right[32];
    std::fill(std::begin(freq), std::end(freq), 440.0);
    std::fill(std::begin(env), std::end(env), 1.0f);
    SourceBlock b;
    b.count = 32;
    b.sampleRate = 48000.0;
    b.frequency = freq;
    b.envelope = env;
    b.left = left;
    b.right = right;
    b.c1 = 1.0f; // thousands of grains a second
    b.c2 = 1.0f; // each 200 ms long
    b.density = 1.0f;
    ParticleField field;
    EXPECT_EQ(ParticleSource::render(grains, b, field, random), 0);

    grains[7].active = false; // one free slot: filled at once, then full again
    EXPECT_EQ(ParticleSource::render(grains, b, field, random), 1);
    EXPECT_TRUE(grains[7].active);
}
