/*
 * Checks the resonant bowl by driving it directly and, in two tests, through the whole engine.
 * BowlRig holds one Bowl with its value set and output buses and renders it in 32-sample chunks.
 * Each test sets values, strikes, bows or feeds a tone, renders, and then either reads the partial
 * frequencies back from the bowl or measures the recorded output with the signal helpers: spectra,
 * RMS, decay times and the largest sample steps. The expected partial ratios are kept in a table
 * of their own, so a bad entry in the bowl's table fails the check instead of being copied into
 * it.
 */
#include "SignalTools.h"
#include "engine/KestilEngine.h"
#include "engine/RatioSets.h"
#include "engine/master/Bowl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace orvo::kestil;
using namespace signaltools;

namespace
{
// Every duration in these tests becomes a sample count through this rate, for example 0.7 s is
// 33600 samples.
constexpr double sr = 48000.0;

/** A bowl on its own, with the values it reads and the buses it adds into. */
struct BowlRig
{
    Bowl bowl;
    ValueSet values = getDefaultValues();
    // A fixed seed makes every rig's random draws, and so its output, the same on each run.
    juce::Random rng{24301};
    // Starts with no bow drive and no sing input; single tests set bowDrive or point sing at a
    // tone.
    Bowl::ChunkInput input;
    // These grow with each render and are never cleared, so a measurement picks its stretch by
    // sample offset.
    std::vector<float> left, right, spaceLeft, spaceRight;

    BowlRig()
    {
        bowl.prepare(sr);
        values[pid::bowlOn] = 1.0f;
        values[pid::bowlTuned] = 0.0f;
        values[pid::bowlHz] = 220.0f;
        values[pid::bowlBow] = 0.0f;
        values[pid::bowlSing] = 0.0f;
        values[pid::bowlLevel] = 1.0f;
        values[(size_t)lineParam(0, slot::on)] = 1.0f;
        values[(size_t)lineParam(0, slot::level)] = 1.0f;
        values[pid::aBowlSend] = 0.5f;
    }

    /** Renders `seconds` in chunks of 32; appends to the recorded output. */
    void render(double seconds)
    {
        // Rounds to whole samples: render(0.001) gives 48 samples, sent as chunks of 32 and then
        // 16.
        const auto n = (size_t)std::lround(seconds * sr);
        const size_t from = left.size();
        // The new stretch starts at zero because process adds into these buffers rather than
        // overwriting them.
        for (auto* v : {&left, &right, &spaceLeft, &spaceRight})
            v->resize(from + n, 0.0f);
        for (size_t i = 0; i < n; i += 32)
        {
            const int count = (int)std::min<size_t>(32, n - i);
            bowl.process(values, input, rng, left.data() + from + i, right.data() + from + i,
                         spaceLeft.data() + from + i, spaceRight.data() + from + i, count);
        }
    }

    // Sums both channels so that panning does not change what the spectral and level checks see.
    std::vector<float> mid(size_t from = 0) const
    {
        std::vector<float> m(left.size() - from);
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = left[from + i] + right[from + i];
        return m;
    }
};
} // namespace

namespace
{
// The partial ratios of the nine bodies, written out here rather than taken from the table under
// test.
const double expectedRatios[9][16] = {
    {0.5, 1.0, 1.183, 1.506, 2.0, 2.514, 2.662, 3.011, 4.166, 5.433, 6.796, 8.215, 9.65, 11.1, 12.6, 14.2},
    {1.0, 2.71, 5.15, 8.18, 11.9, 16.2, 21.1, 26.6, 32.6, 39.2, 46.4, 54.1, 62.4, 71.2, 80.6, 90.5},
    {1.0, 2.32, 4.25, 6.63, 9.38, 12.5, 16.0, 19.8, 24.0, 28.5, 33.3, 38.4, 43.9, 49.6, 55.7, 62.1},
    {1.0, 2.756, 5.404, 8.933, 13.344, 18.64, 24.81, 31.87, 39.81, 48.62, 58.32, 68.9, 80.36, 92.69, 105.9,
     120.0},
    {0.36, 1.0, 1.66, 2.48, 3.46, 4.61, 5.92, 7.4, 9.04, 10.84, 12.8, 14.93, 17.21, 19.66, 22.27, 25.04},
    {1.0, 2.5, 4.0, 5.0, 6.5, 8.5, 9.0, 10.0, 12.5, 13.0, 16.0, 17.0, 18.5, 20.0, 22.5, 25.0},
    {1.0, 1.52, 2.0, 2.31, 2.89, 3.2, 3.71, 4.13, 4.58, 5.09, 5.47, 6.02, 6.51, 7.12, 7.67, 8.33},
    {1.0, 1.593, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501, 3.6, 3.652, 4.06, 4.154, 4.229, 4.601, 4.832,
     4.903},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
};
} // namespace

TEST(Bowl, PartialTableHoldsEveryBodysRatios)
{
    // Compares exact doubles, so the table has to hold these literals exactly, not values rounded
    // from some other form.
    for (int body = 0; body < 9; ++body)
        for (int i = 0; i < 16; ++i)
            EXPECT_DOUBLE_EQ(Bowl::partials(body)[(size_t)i], expectedRatios[body][i])
                << "body " << body << " partial " << i;
    // An index past the table reads the harmonic row.
    EXPECT_DOUBLE_EQ(Bowl::partials(12)[15], 16.0);
}

TEST(Bowl, RingsAtItsPartialRatios)
{
    for (int body : {0, 1, 3, 6, 7})
    {
        SCOPED_TRACE("body " + std::to_string(body));
        BowlRig rig;
        // Six modes with no doublet and long damping leave six clean, separate peaks to find.
        // Rendering 0.1 s before the strike lets the bowl process these values first.
        rig.values[pid::bowlBody] = (float)body;
        rig.values[pid::bowlModes] = 6.0f;
        rig.values[pid::bowlHz] = 200.0f;
        rig.values[pid::bowlDoublet] = 0.0f;
        rig.values[pid::bowlDamp] = 6.0f;
        rig.values[pid::bowlBright] = 0.0f;
        rig.render(0.1);
        ASSERT_TRUE(rig.bowl.strike(rig.values, 0, 1.0f));
        rig.render(1.0);
        if (body == bowlbody::gong)
            rig.render(2.0); // let the gong rise to pitch first

        // Only the last 0.7 s is analysed, well after the strike's pulse.
        const auto out = rig.mid(rig.left.size() - (size_t)(0.7 * sr));
        size_t size = 0;
        const auto mag = magnitudeSpectrum(out, size);
        const auto& ratios = expectedRatios[body];
        double floorLevel = 0.0;
        for (int i = 0; i < 6; ++i)
        {
            // Halfway (geometrically) between this partial and the next holds no peak.
            const double next = i < 5 ? ratios[i + 1] : ratios[5] * 1.2;
            // The floor is the loudest thing found halfway between partials. For body 1 at 200 Hz,
            // the first midpoint is 200 x sqrt(1.0 x 2.71), about 329 Hz. The last partial has no
            // next one, so 1.2 times its ratio stands in.
            floorLevel =
                std::max(floorLevel, peakNear(mag, size, sr, 200.0 * std::sqrt(ratios[i] * next), 0.002));
        }
        for (int i = 0; i < 6; ++i)
        {
            const double hz = 200.0 * ratios[i];
            EXPECT_NEAR(rig.bowl.getPartialFrequency(i), hz, 1.0e-3 * hz);
            // Each partial must stand more than 20 dB above that floor.
            EXPECT_GT(toDb(peakNear(mag, size, sr, hz, 0.003)), toDb(floorLevel) + 20.0) << "partial " << i;
        }
        EXPECT_EQ(rig.bowl.getPartialFrequency(6), 0.0f); // beyond MODES
    }
}

TEST(Bowl, PartialsOutsideHearingOrTheBandAreDropped)
{
    struct Case
    {
        int body;
        float hz;
        std::vector<int> active, inactive;
    };
    const Case cases[] = {
        {4, 20.0f, {1, 2, 3}, {0}},       // TUBE at 20 Hz: 7.2 Hz is below hearing
        {0, 4000.0f, {0, 8}, {9, 15}},    // BELL at 4 kHz: 5.433 x 4 kHz is past 0.45 sr
        {1, 4000.0f, {0, 2}, {3, 4, 15}}, // BOWL at 4 kHz: three partials fit
    };
    for (const auto& c : cases)
    {
        BowlRig rig;
        rig.values[pid::bowlBody] = (float)c.body;
        rig.values[pid::bowlHz] = c.hz;
        // With sixteen modes, a partial can only be dropped because of its frequency, not because
        // of MODES. One short render is enough for the bowl to work out its frequencies.
        rig.values[pid::bowlModes] = 16.0f;
        rig.render(0.01);
        for (int i : c.active)
            EXPECT_GT(rig.bowl.getPartialFrequency(i), 0.0f) << "body " << c.body << " partial " << i;
        for (int i : c.inactive)
            EXPECT_EQ(rig.bowl.getPartialFrequency(i), 0.0f) << "body " << c.body << " partial " << i;
    }

    // BELL with four modes: 0.5, 1.0, 1.183, 1.506 x f0 and nothing else.
    BowlRig rig;
    rig.values[pid::bowlBody] = 0.0f;
    rig.values[pid::bowlModes] = 4.0f;
    rig.render(0.01);
    // These are the BELL ratios times the rig's 220 Hz: 0.5 x 220 = 110, 1.183 x 220 = 260.26,
    // 1.506 x 220 = 331.32.
    const double want[] = {110.0, 220.0, 260.26, 331.32};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rig.bowl.getPartialFrequency(i), want[i], 0.01);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(rig.bowl.getPartialFrequency(i), 0.0f);
}

TEST(Bowl, RingTimeFollowsRingAndBright)
{
    // A single partial falls 60 dB in RING seconds.
    for (float ring : {0.5f, 2.0f})
    {
        BowlRig rig;
        rig.values[pid::bowlModes] = 1.0f;
        rig.values[pid::bowlDamp] = ring;
        rig.values[pid::bowlDoublet] = 0.0f;
        ASSERT_TRUE(rig.bowl.strike(rig.values, 0, 1.0f));
        rig.render(ring * 1.2);
        // Measured from 10 ms after the strike, the decay time has to land within 10 percent of
        // RING.
        EXPECT_NEAR(decayTime(rig.mid(), sr, (size_t)(0.01 * sr), -5.0, 40.0), ring, 0.1 * ring);
    }

    // BRIGHT 1 makes the upper partials die much faster than BRIGHT 0.
    auto upperShare = [](float bright)
    {
        BowlRig rig;
        // Per the row test, a body index past the table reads the harmonic row. So partial 8 sits
        // at 8 x 220 = 1760 Hz.
        rig.values[pid::bowlBody] = 8.0f + 1.0f; // harmonic row
        rig.values[pid::bowlModes] = 8.0f;
        rig.values[pid::bowlBright] = bright;
        rig.values[pid::bowlDamp] = 3.0f;
        rig.bowl.strike(rig.values, 0, 1.0f);
        rig.render(1.0);
        const auto out = rig.mid((size_t)(0.5 * sr));
        size_t size = 0;
        const auto mag = magnitudeSpectrum(out, size);
        // The ratio of the eighth harmonic's peak to the fundamental's peak, taken from the second
        // half-second.
        return peakNear(mag, size, sr, 8 * 220.0, 0.01) / peakNear(mag, size, sr, 220.0, 0.01);
    };
    EXPECT_LT(upperShare(1.0f), 0.1 * upperShare(0.0f));
}

TEST(Bowl, StrikesNeedTheBowlTheLineAndASendAndUseEightSlots)
{
    BowlRig rig;
    rig.values[pid::bowlOn] = 0.0f;
    EXPECT_FALSE(rig.bowl.strike(rig.values, 0, 1.0f));
    rig.values[pid::bowlOn] = 1.0f;
    rig.values[pid::aBowlSend] = 0.0f;
    EXPECT_FALSE(rig.bowl.strike(rig.values, 0, 1.0f));
    rig.values[pid::aBowlSend] = 0.5f;
    rig.values[(size_t)lineParam(0, slot::on)] = 0.0f;
    EXPECT_FALSE(rig.bowl.strike(rig.values, 0, 1.0f));
    rig.values[(size_t)lineParam(0, slot::on)] = 1.0f;
    EXPECT_FALSE(rig.bowl.strike(rig.values, 6, 1.0f));

    rig.values[(size_t)lineParam(0, slot::level)] = 0.8f;
    for (int i = 0; i < Bowl::numSlots; ++i)
        EXPECT_TRUE(rig.bowl.strike(rig.values, 0, 0.5f));
    // Velocity 0.5 x send 0.5 x line level 0.8 x 2 gives 0.4.
    EXPECT_FLOAT_EQ(rig.bowl.getSlot(0).amplitude, 0.5f * 0.5f * 0.8f * 2.0f);
    EXPECT_FALSE(rig.bowl.strike(rig.values, 0, 1.0f)); // all eight busy: dropped

    // Soft felt gives a 6 ms pulse; once it has run the slots are free again.
    rig.values[pid::bowlHammer] = 0.0f;
    rig.render(0.001);
    // Soft felt: 0.006 x 48000 = 288 samples.
    EXPECT_EQ(rig.bowl.getSlot(0).length, (int)(0.006 * sr));
    // After 10 ms more, the 6 ms pulses have ended and all eight slots are free again.
    rig.render(0.01);
    EXPECT_TRUE(rig.bowl.strike(rig.values, 0, 1.0f));
    rig.render(0.001);
    rig.values[pid::bowlHammer] = 1.0f;
    EXPECT_TRUE(rig.bowl.strike(rig.values, 0, 1.0f));
    rig.render(0.001);
    // Slot 0 is still in its pulse, so this strike lands in slot 1. Hard felt gives 288 x 0.025 =
    // 7.2, which truncates to 7 samples.
    EXPECT_EQ(rig.bowl.getSlot(1).length, (int)(0.006 * sr * 0.025));
}

TEST(Bowl, BowNeedsASoundingLineAndSingFeedsTheLinesIn)
{
    // BOW up with no drive: silence. With drive: sound.
    BowlRig bowed;
    bowed.values[pid::bowlBow] = 1.0f;
    bowed.render(0.5);
    // Exactly zero: with no drive, the bow adds nothing at all.
    EXPECT_EQ(rms(bowed.left, 0, bowed.left.size()), 0.0);
    bowed.input.bowDrive = 1.0f;
    bowed.render(0.5);
    // Only the second half-second is measured, the part rendered with drive.
    EXPECT_GT(rms(bowed.left, (size_t)(0.5 * sr), (size_t)(0.5 * sr)), 1.0e-4);

    // SING: a tone at the fundamental makes it ring; SING 0 keeps it silent.
    std::vector<float> tone((size_t)sr);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float)std::sin(2.0 * M_PI * 220.0 * (double)i / sr);
    for (float sing : {0.0f, 1.0f})
    {
        BowlRig rig;
        rig.values[pid::bowlSing] = sing;
        const size_t n = tone.size();
        for (auto* v : {&rig.left, &rig.right, &rig.spaceLeft, &rig.spaceRight})
            v->assign(n, 0.0f);
        for (size_t i = 0; i < n; i += 32)
        {
            // Moving the pointer by one chunk each time gives each call its own 32 samples of
            // tone. One second is 48000 samples, exactly 1500 chunks.
            rig.input.sing = tone.data() + i;
            rig.bowl.process(rig.values, rig.input, rig.rng, rig.left.data() + i, rig.right.data() + i,
                             rig.spaceLeft.data() + i, rig.spaceRight.data() + i, 32);
        }
        // The level is taken over the second half of the tone, once the bowl has had time to build
        // up.
        const double level = rms(rig.left, n / 2, n / 2);
        if (sing == 0.0f)
            EXPECT_EQ(level, 0.0);
        else
            EXPECT_GT(level, 1.0e-3);
    }
}

TEST(Bowl, DoubletBeatsAndSpreadPansAndSpaceSends)
{
    BowlRig rig;
    rig.values[pid::bowlModes] = 1.0f;
    rig.values[pid::bowlDoublet] = 1.0f;
    rig.values[pid::bowlDamp] = 20.0f;
    rig.values[pid::bowlSpread] = 1.0f;
    rig.values[pid::bowlSpace] = 0.25f;
    rig.bowl.strike(rig.values, 0, 1.0f);
    rig.render(1.5);

    // Partner at 0.4 % above 220 Hz: the envelope beats at about 0.88 Hz, so the level swings.
    std::vector<double> env;
    // Each window is 2400 samples (50 ms). The first two are skipped so the strike's onset does
    // not count as a swing.
    for (size_t i = 0; i + 2400 <= rig.left.size(); i += 2400)
        env.push_back(rms(rig.left, i, 2400));
    const double hi = *std::max_element(env.begin() + 2, env.end());
    const double lo = *std::min_element(env.begin() + 2, env.end());
    EXPECT_GT(hi, 5.0 * lo);

    // Partial 0 leans left (p = -0.3 at SPREAD 1 gives left 0.806, right 0.592).
    EXPECT_NEAR(rms(rig.right, 0, rig.right.size()) / rms(rig.left, 0, rig.left.size()), std::sqrt(0.7 / 1.3),
                1.0e-3);
    // Each 997th sample is checked. The space buses must carry exactly SPACE times the dry signal.
    for (size_t i = 0; i < rig.left.size(); i += 997)
        EXPECT_FLOAT_EQ(rig.spaceLeft[i], 0.25f * rig.left[i]);
}

TEST(Bowl, GongStartsFlatAndRisesToPitch)
{
    BowlRig rig;
    rig.values[pid::bowlBody] = (float)bowlbody::gong;
    rig.render(0.01);
    // Before any strike, the gong sits at its nominal pitch.
    EXPECT_NEAR(rig.bowl.getPartialFrequency(0), 220.0f, 1.0e-3f);
    rig.bowl.strike(rig.values, 0, 1.0f);
    rig.render(32.0 / sr);
    // One chunk after the strike, it has dropped 3 percent flat.
    EXPECT_NEAR(rig.bowl.getPartialFrequency(0), 220.0f * 0.97f, 0.01f);
    rig.render(0.4);
    // After 0.4 s more, it is about 220 x (1 - 0.03 x 0.368), roughly 217.57 Hz. Several seconds
    // later it is back at 220.
    EXPECT_NEAR(rig.bowl.getPartialFrequency(0), 220.0f * (1.0f - 0.03f * std::exp(-1.0f)), 0.05f);
    rig.render(3.0);
    EXPECT_NEAR(rig.bowl.getPartialFrequency(0), 220.0f, 0.01f);
}

TEST(Bowl, SwitchingOffFadesWithoutAClickAndKeepsTheRing)
{
    BowlRig rig;
    rig.values[pid::bowlModes] = 4.0f;
    rig.values[pid::bowlDamp] = 30.0f;
    rig.bowl.strike(rig.values, 0, 1.0f);
    rig.render(0.5);
    // The largest sample-to-sample step during a steady ring is the baseline for judging clicks.
    const double ringingStep = largestStep(rig.left, (size_t)(0.3 * sr), (size_t)(0.5 * sr));

    const size_t offAt = rig.left.size();
    rig.values[pid::bowlOn] = 0.0f;
    rig.render(0.3);
    // Switching off may not jump by more than 1 percent above that baseline, and it has to end at
    // exactly zero with the ringing flag cleared.
    EXPECT_LE(largestStep(rig.left, offAt - 1, rig.left.size()), ringingStep * 1.01);
    EXPECT_EQ(rig.left.back(), 0.0f);
    EXPECT_FALSE(rig.bowl.ringing.load());

    // Back on, the partials ring on from where they stopped: no new strike needed.
    const size_t onAt = rig.left.size();
    rig.values[pid::bowlOn] = 1.0f;
    rig.render(0.3);
    EXPECT_LE(largestStep(rig.left, onAt - 1, rig.left.size()), ringingStep * 1.01);
    // Measured from 0.1 s after switching back on, the level must reach at least 30 percent of the
    // level before switching off. That shows the ring was kept rather than restarted.
    EXPECT_GT(rms(rig.left, onAt + (size_t)(0.1 * sr), (size_t)(0.1 * sr)),
              0.3 * rms(rig.left, (size_t)(0.3 * sr), (size_t)(0.1 * sr)));
    EXPECT_TRUE(rig.bowl.ringing.load());
}

TEST(Bowl, FieldBodyAndTuningFollowTheRatioSetInTheEngine)
{
    KestilEngine engine;
    engine.prepare(sr, 512);
    engine.values[pid::bowlOn] = 1.0f;
    engine.values[pid::bowlModes] = 16.0f;
    engine.values[pid::bowlBody] = (float)bowlbody::field;
    engine.values[pid::bowlTuned] = 1.0f;
    engine.values[pid::bowlRatio] = 3.0f;
    engine.rootHz = 100.0;

    engine.values[pid::ratioSet] = (float)ratioset::harmonic;
    // Renders one 32-sample chunk so the bowl picks up the ratio set and root.
    engine.renderSubAirBowl(0, 32);
    const double f0 = 100.0 * getRatio(ratioset::harmonic, 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(engine.bowl.getPartialFrequency(i), f0 * (i + 1), 1.0e-3 * f0 * (i + 1));

    engine.values[pid::ratioSet] = (float)ratioset::undertone;
    engine.renderSubAirBowl(0, 32);
    const double g0 = 100.0 * getRatio(ratioset::undertone, 3);
    for (int i = 0; i < 16; ++i)
    {
        const double want = g0 / (i + 1);
        // Undertone partials fall as g0 / (i + 1). Only those above 15 Hz are expected; the rest
        // must read zero.
        if (want > 15.0)
            EXPECT_NEAR(engine.bowl.getPartialFrequency(i), want, 1.0e-3 * want);
        else
            EXPECT_EQ(engine.bowl.getPartialFrequency(i), 0.0f);
    }
}

TEST(Bowl, APoolStrikeRingsTheBowlThroughTheEngine)
{
    KestilEngine engine;
    engine.prepare(sr, 512);
    for (int l = 0; l < kNumLines; ++l)
        engine.values[(size_t)lineParam(l, slot::on)] = l == 0 ? 1.0f : 0.0f;
    engine.values[(size_t)lineParam(0, slot::level)] = 0.8f;
    engine.values[(size_t)lineParam(0, slot::play)] = 1.0f; // KEYS: the line waits to be struck
    engine.values[pid::bowlOn] = 1.0f;
    engine.values[pid::aBowlSend] = 1.0f;

    juce::AudioBuffer<float> buffer(2, 512);
    const juce::MidiBuffer midi;
    const KestilEngine::Transport transport;
    engine.process(buffer, midi, transport);
    EXPECT_FALSE(engine.bowl.ringing.load());

    // A pending strike is handed to the engine, and the next block sends it to the bowl.
    engine.pendingStrike.store(1.0f);
    engine.process(buffer, midi, transport);
    EXPECT_TRUE(engine.bowl.ringing.load());
    EXPECT_GT(engine.bowl.getSlot(0).length, 0); // the strike took a slot and started its pulse
}

TEST(Bowl, APartialCrossingTheEdgeOfHearingFadesOutAndComesBackFromRest)
{
    // BELL's lowest partial is half the fundamental, so HZ 40 -> 20 takes it below hearing and
    // back. Switched at once, it stopped in a single step and came back with the ringing it held.
    BowlRig rig;
    rig.values[pid::bowlBody] = (float)bowlbody::bell;
    rig.values[pid::bowlBow] = 1.0f;
    rig.input.bowDrive = 1.0f;
    rig.values[pid::bowlHz] = 40.0f;
    rig.render(1.0);
    rig.values[pid::bowlHz] = 20.0f;
    rig.render(0.5);
    rig.values[pid::bowlHz] = 40.0f;
    rig.render(0.5);
    // HZ back at 40 puts BELL's lowest partial at 0.5 x 40 = 20 Hz again.
    EXPECT_EQ(rig.bowl.getPartialFrequency(0), 20.0f);

    // The loudest 5 ms above 8 kHz near each change against the loudest of a steady stretch.
    const auto loudest = [&rig](double from, double to)
    {
        const auto at = [](double s) { return (size_t)(s * sr); };
        // Keeps the band above 8 kHz, with 50 ms of margin on each side that is then cut off, and
        // takes the loudest 5 ms window.
        const auto high = highBand(rig.left, at(from - 0.05), at(to - from + 0.1), sr, 8000.0, at(0.05));
        const auto windows = windowPowerDb(
            std::vector<double>(high.begin() + (long)at(0.05), high.end() - (long)at(0.05)), at(0.005));
        return *std::max_element(windows.begin(), windows.end());
    };
    const double steady = loudest(0.5, 0.95);
    for (double change : {1.0, 1.5})
    {
        // Each HZ change must stay within 12 dB of the steady stretch from 0.5 s to 0.95 s.
        const double near = loudest(change - 0.01, change + 0.05);
        EXPECT_LE(near, steady + 12.0) << "the change at " << change << " s";
    }
}
