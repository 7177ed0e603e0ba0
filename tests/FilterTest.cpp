#include "engine/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using orvo::Filter;

namespace
{
constexpr double sr = 48000.0;
constexpr double pi = 3.14159265358979323846;

Filter makeFilter(int type, float cutoff, float reso = 0.0f, float drive = 0.0f, double rate = sr)
{
    Filter f;
    f.setType(type);
    f.setResonanceAndDrive(reso, drive);
    f.setCutoff(cutoff, rate);
    return f;
}

// Steady-state gain of a sine of `hz` at `amplitude` through the filter (amplitude of the
// fundamental, by correlation over whole cycles after a settling second).
double sineGain(Filter f, double hz, double amplitude = 0.05)
{
    const int settle = (int)sr;
    const int periods = std::max(1, (int)(hz * 0.5));
    const int length = (int)std::lround(periods * sr / hz);
    for (int i = 0; i < settle; ++i)
        f.process((float)(amplitude * std::sin(2.0 * pi * hz * i / sr)));
    double c = 0.0, s = 0.0;
    for (int i = settle; i < settle + length; ++i)
    {
        const double w = 2.0 * pi * hz * i / sr;
        const double y = f.process((float)(amplitude * std::sin(w)));
        c += y * std::cos(w);
        s += y * std::sin(w);
    }
    return 2.0 * std::sqrt(c * c + s * s) / length / amplitude;
}

double dB(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-12));
}

// Amplitude of harmonic `h` of a 200 Hz sine of amplitude 0.5 through the filter.
double harmonic(Filter f, int h)
{
    const double hz = 200.0;
    const int length = (int)sr;
    for (int i = 0; i < length; ++i)
        f.process((float)(0.5 * std::sin(2.0 * pi * hz * i / sr)));
    double c = 0.0, s = 0.0;
    for (int i = length; i < 2 * length; ++i)
    {
        const double y = f.process((float)(0.5 * std::sin(2.0 * pi * hz * i / sr)));
        c += y * std::cos(2.0 * pi * h * hz * i / sr);
        s += y * std::sin(2.0 * pi * h * hz * i / sr);
    }
    return 2.0 * std::sqrt(c * c + s * s) / length;
}
} // namespace

TEST(Filter, ResponsesAtOneKilohertz)
{
    struct Case
    {
        int type;
        float reso;
        double hz;
        double expectedDb;
        double toleranceDb;
    };
    const Case cases[] = {
        // The ladder: four poles, each 3 dB down at the cutoff.
        {Filter::lp24, 0.0f, 50.0, 0.0, 0.2},
        {Filter::lp24, 0.0f, 1000.0, -12.0, 0.5},
        {Filter::lp24, 0.0f, 8000.0, -70.0, 6.0},
        // Its (k + 1) input gain keeps the passband where it was at full resonance.
        {Filter::lp24, 1.0f, 50.0, 0.0, 1.0},
        // LP 12 Butterworth at resonance 0, Q 10 at 1.
        {Filter::lp12, 0.0f, 50.0, 0.0, 0.1},
        {Filter::lp12, 0.0f, 1000.0, -3.01, 0.1},
        {Filter::lp12, 0.0f, 10000.0, -42.0, 3.0},
        {Filter::lp12, 1.0f, 1000.0, 20.0, 0.2},
        // BP 12: its peak is Q; a decade away its skirt is at -20 dB whatever the Q.
        {Filter::bp12, 0.0f, 1000.0, -3.01, 0.1},
        {Filter::bp12, 1.0f, 1000.0, 20.0, 0.2},
        {Filter::bp12, 1.0f, 100.0, -20.0, 0.5},
        // HP 12 mirrors LP 12.
        {Filter::hp12, 0.0f, 1000.0, -3.01, 0.1},
        {Filter::hp12, 0.0f, 100.0, -40.0, 0.5},
        {Filter::hp12, 0.0f, 10000.0, 0.0, 0.3},
        // HP 24: fourth-order Butterworth at resonance 0.
        {Filter::hp24, 0.0f, 1000.0, -3.01, 0.1},
        {Filter::hp24, 0.0f, 250.0, -48.2, 0.5},
        {Filter::hp24, 0.0f, 10000.0, 0.0, 0.3},
        // Its resonance lifts the corner.
        {Filter::hp24, 1.0f, 1000.0, 19.0, 3.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dB(sineGain(makeFilter(c.type, 1000.0f, c.reso), c.hz)), c.expectedDb, c.toleranceDb)
            << "type " << c.type << " reso " << c.reso << " at " << c.hz << " Hz";
}

TEST(Filter, ResonanceAndDriveCoefficients)
{
    auto ladder = makeFilter(Filter::lp24, 1000.0f, 1.0f);
    EXPECT_NEAR(ladder.getFeedback(), 3.98f, 1e-6);
    EXPECT_NEAR(makeFilter(Filter::lp12, 1000.0f, 0.0f).getDamping(), 1.0f / 0.707f, 1e-5);
    EXPECT_NEAR(makeFilter(Filter::lp12, 1000.0f, 1.0f).getDamping(), 1.0f / (0.707f * 14.144271f), 1e-5);
    EXPECT_NEAR(makeFilter(Filter::lp12, 1000.0f, 1.0f).getDamping(), 0.1f, 1e-4);
    EXPECT_EQ(makeFilter(Filter::lp24, 1000.0f, 0.0f).getFeedback(), 0.0f);

    const auto plain = makeFilter(Filter::lp12, 1000.0f, 0.3f, 0.0f);
    EXPECT_EQ(plain.getDriveGain(), 1.0f);
    EXPECT_EQ(plain.getMakeup(), 1.0f);
    EXPECT_EQ(plain.getInnerAmount(), 0.0f);
    const auto driven = makeFilter(Filter::lp12, 1000.0f, 0.3f, 1.0f);
    EXPECT_NEAR(driven.getDriveGain(), 16.0f, 1e-5);
    EXPECT_NEAR(driven.getMakeup(), std::pow(16.0f, -0.42f), 1e-6);
    EXPECT_NEAR(driven.getInnerAmount(), 1.75f, 1e-6);
    // Out-of-range settings are clamped.
    EXPECT_EQ(makeFilter(Filter::lp24, 1000.0f, 5.0f, 9.0f).getFeedback(), ladder.getFeedback());
    EXPECT_NEAR(makeFilter(Filter::lp24, 1000.0f, 5.0f, 9.0f).getDriveGain(), 16.0f, 1e-5);
}

TEST(Filter, CutoffClampsAtTheTopAndBelowNyquist)
{
    EXPECT_NEAR(makeFilter(Filter::lp12, 20000.0f).getG(), std::tan(pi * 20000.0 / sr), 1e-5);
    EXPECT_NEAR(makeFilter(Filter::lp12, 1e6f).getG(), std::tan(pi * 20000.0 / sr), 1e-5);
    EXPECT_NEAR(makeFilter(Filter::lp12, 1.0f).getG(), std::tan(pi * 20.0 / sr), 1e-7);
    EXPECT_NEAR(makeFilter(Filter::lp12, 20000.0f, 0.0f, 0.0f, 32000.0).getG(), std::tan(pi * 0.45), 1e-5);

    // TRACK 1 doubles the cutoff an octave up, FILTER ENV sweeps six octaves; all clamp to 20 .. 20000.
    EXPECT_NEAR(Filter::lineCutoff(1000.0f, 1.0f, 2.0 * 261.63, 1.0f, 0.0f, 1.0f), 2000.0f, 1e-2);
    EXPECT_NEAR(Filter::lineCutoff(1000.0f, 0.5f, 4.0 * 261.63, 1.0f, 0.0f, 1.0f), 2000.0f, 1e-2);
    EXPECT_NEAR(Filter::lineCutoff(1000.0f, 0.0f, 5000.0, 1.0f, 0.0f, 1.0f), 1000.0f, 1e-3);
    EXPECT_NEAR(Filter::lineCutoff(100.0f, 0.0f, 5000.0, 1.0f, 1.0f, 1.0f), 6400.0f, 1e-2);
    EXPECT_NEAR(Filter::lineCutoff(1000.0f, 0.0f, 5000.0, 1.0f, 0.5f, 0.5f), 2000.0f * std::sqrt(2.0f), 1e-2);
    EXPECT_NEAR(Filter::lineCutoff(1000.0f, 0.0f, 5000.0, 0.25f, 0.0f, 1.0f), 250.0f, 1e-3);
    EXPECT_EQ(Filter::lineCutoff(20000.0f, 1.0f, 10000.0, 1.0f, 0.0f, 0.0f), 20000.0f);
    EXPECT_EQ(Filter::lineCutoff(1000.0f, 0.0f, 100.0, 1.0f, -1.0f, 1.0f), 20.0f);
}

TEST(Filter, DriveAddsEvenHarmonicsThroughItsBias)
{
    for (int type : {Filter::lp12, Filter::bp12, Filter::hp12, Filter::hp24})
    {
        const float cutoff = type == Filter::bp12 ? 200.0f : (type >= Filter::hp12 ? 20.0f : 20000.0f);
        const double cleanSecond = harmonic(makeFilter(type, cutoff, 0.0f, 0.0f), 2);
        const double drivenSecond = harmonic(makeFilter(type, cutoff, 0.0f, 1.0f), 2);
        EXPECT_LT(cleanSecond, 1e-5) << type;
        EXPECT_GT(drivenSecond, 1e-3) << type;
    }
    // The ladder always saturates inside its loop (odd harmonics); drive pushes it much harder.
    const double cleanThird = harmonic(makeFilter(Filter::lp24, 20000.0f, 0.0f, 0.0f), 3);
    EXPECT_GT(cleanThird, 1e-4);
    EXPECT_GT(harmonic(makeFilter(Filter::lp24, 20000.0f, 0.0f, 1.0f), 3), 4.0 * cleanThird);
}

TEST(Filter, TypeChangeKeepsTheStateAndResetClearsIt)
{
    auto f = makeFilter(Filter::lp12, 500.0f);
    for (int i = 0; i < 1000; ++i)
        f.process(1.0f);
    // A settled low-pass holds the DC; switching to the high-pass reads the same state.
    f.setType(Filter::hp12);
    f.setCutoff(500.0f, sr);
    const float first = f.process(1.0f);
    EXPECT_NEAR(first, 0.0f, 1e-3);
    f.reset();
    EXPECT_NEAR(f.process(1.0f), 1.0f - f.getG() * 0.0f, 0.5f); // from silence the step passes
}

TEST(Filter, ExtremesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cutoffs[] = {-5.0f, 20.0f, 1000.0f, 20000.0f, 1e9f, nan};
    const float amounts[] = {0.0f, 0.5f, 1.0f, -3.0f, 7.0f, nan};
    const double rates[] = {8000.0, 44100.0, 192000.0};
    for (int type = -2; type <= 6; ++type)
        for (float cutoff : cutoffs)
            for (float reso : amounts)
                for (float drive : {0.0f, 1.0f, nan})
                    for (double rate : rates)
                    {
                        auto f = makeFilter(type, cutoff, reso, drive, rate);
                        uint32_t noise = 12345;
                        for (int i = 0; i < 4000; ++i)
                        {
                            noise = noise * 1664525u + 1013904223u;
                            // Loud noise, then full-scale square and silence.
                            float x = i < 2000 ? 8.0f * ((float)(noise >> 8) / 8388608.0f - 1.0f)
                                               : (i < 3000 ? ((i / 50) % 2 ? 1.0f : -1.0f) : 0.0f);
                            const float y = f.process(x);
                            ASSERT_TRUE(std::isfinite(y) && std::abs(y) < 1e4f)
                                << type << " " << cutoff << " " << reso << " " << drive << " " << rate << " "
                                << i;
                        }
                    }
}

TEST(Filter, LinesSideBySideGiveWhatEachLineGivesAlone)
{
    // Every pairing of types, driven and resonant, three lines at once (so one is left over), and
    // a line whose two channels differ in type: each line's samples and state match processPair's
    // bit for bit, chunk after chunk.
    for (int typeA = Filter::lp24; typeA <= Filter::hp24; ++typeA)
        for (int typeB = Filter::lp24; typeB <= Filter::hp24; ++typeB)
        {
            const int types[3][2] = {{typeA, typeA}, {typeB, typeB}, {typeA, (typeA + 1) % 5}};
            Filter alone[3][2], together[3][2];
            for (int l = 0; l < 3; ++l)
                for (int side = 0; side < 2; ++side)
                {
                    alone[l][side] = makeFilter(types[l][side], 400.0f + 900.0f * (float)l, 0.3f * (float)l,
                                                l == 1 ? 0.6f : 0.0f);
                    together[l][side] = alone[l][side];
                }
            std::vector<float> a(6 * 32), b(6 * 32);
            for (int chunk = 0; chunk < 20; ++chunk)
            {
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = b[i] =
                        (float)std::sin(0.37 * (double)(i + 192 * chunk)) * (chunk % 3 == 0 ? 2.0f : 0.4f);
                Filter::PairJob jobs[3];
                for (int l = 0; l < 3; ++l)
                {
                    Filter::processPair(alone[l][0], alone[l][1], &a[(size_t)(64 * l)],
                                        &a[(size_t)(64 * l + 32)], 29);
                    jobs[l] = {&together[l][0], &together[l][1], &b[(size_t)(64 * l)],
                               &b[(size_t)(64 * l + 32)]};
                }
                Filter::processPairs(jobs, 3, 29);
                ASSERT_EQ(a, b) << "types " << typeA << ", " << typeB << ", chunk " << chunk;
            }
        }
}
