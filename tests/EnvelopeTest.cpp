/*
 * Exercises the single-curve envelope and the line envelope that switches between its PUNCH and
 * SMOOTH curves. Helpers build an envelope at 48 kHz, then strike, step sample by sample, and let
 * go. Stages are read back through getStage. The tests pin attack length, curve shape, decay and
 * release depth, one-sample shortest times, the release cut-off, sustain clamping, retrigger
 * without a jump, and finite output in [0, 1] for any input.
 */
#include "engine/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvo::kestil;

namespace
{
// Every expected sample count and coefficient below is derived from this rate.
constexpr double sr = 48000.0;

// update must come after setSampleRate, because the coefficients depend on the rate.
Envelope makeEnvelope(Envelope::Curve curve, float a, float d, float s, float r)
{
    Envelope e(curve);
    e.setSampleRate(sr);
    e.update(a, d, s, r);
    return e;
}

// Steps until the stage leaves `stage`; returns the number of steps taken.
int stepsInStage(Envelope& e, int stage, int limit = 10000000)
{
    int n = 0;
    while (e.getStage() == stage && n < limit)
    {
        e.step();
        ++n;
    }
    return n;
}

const char* name(Envelope::Curve c)
{
    return c == Envelope::Curve::punch ? "PUNCH" : "SMOOTH";
}
} // namespace

TEST(Envelope, AttackFromSilenceTakesTheAttackTime)
{
    for (auto curve : {Envelope::Curve::punch, Envelope::Curve::smooth})
        for (float attack : {0.001f, 0.01f, 0.25f, 2.0f})
        {
            auto e = makeEnvelope(curve, attack, 1.0f, 0.5f, 1.0f);
            e.strike();
            // Steps until the attack hands over to decay, so n is the attack length in samples.
            const int n = stepsInStage(e, envstage::attack);
            // One sample of slack, plus what single-precision coefficients cost on long times.
            EXPECT_NEAR(n, attack * sr, 1.0 + 0.005 * attack * sr) << name(curve) << " " << attack;
            // The attack must end exactly at full level, not just near it.
            EXPECT_EQ(e.getLevel(), 1.0f);
            EXPECT_EQ(e.getStage(), envstage::decay);
        }
}

TEST(Envelope, PunchRisesAlmostLinearlySmoothExponentially)
{
    auto punch = makeEnvelope(Envelope::Curve::punch, 0.1f, 1.0f, 1.0f, 1.0f);
    auto smooth = makeEnvelope(Envelope::Curve::smooth, 0.1f, 1.0f, 1.0f, 1.0f);
    punch.strike();
    smooth.strike();
    // 2400 samples is half of the 4800-sample attack of 0.1 s.
    for (int i = 0; i < 2400; ++i) // half the attack
    {
        punch.step();
        smooth.step();
    }
    // 1.5 (1 - 3^-0.5) and 1.25 (1 - 5^-0.5).
    EXPECT_NEAR(punch.getLevel(), 1.5 * (1.0 - 1.0 / std::sqrt(3.0)), 1e-3);
    EXPECT_NEAR(smooth.getLevel(), 1.25 * (1.0 - 1.0 / std::sqrt(5.0)), 1e-3);
    EXPECT_LT(punch.getLevel(), smooth.getLevel());
}

TEST(Envelope, DecayAndReleaseFallByTheirCurveOverTheirTime)
{
    struct Case
    {
        Envelope::Curve curve;
        double drop;
    };
    for (const auto& c :
         {Case{Envelope::Curve::punch, std::exp(-4.4)}, Case{Envelope::Curve::smooth, std::exp(-6.9)}})
    {
        // Sustain 0 makes the decay fall from 1 toward silence. After its 24000 samples of 0.5 s
        // the level is the drop itself.
        auto e = makeEnvelope(c.curve, 0.0f, 0.5f, 0.0f, 0.25f);
        e.strike();
        e.step(); // attack 0: at the top in one sample
        ASSERT_EQ(e.getStage(), envstage::decay);
        for (int i = 0; i < 24000; ++i)
            e.step();
        EXPECT_NEAR(e.getLevel(), c.drop, c.drop * 1e-2) << name(c.curve);

        // Sustain 1 holds full level, so the 12000 samples of a 0.25 s release start from 1 and
        // end at the drop.
        auto r = makeEnvelope(c.curve, 0.0f, 1.0f, 1.0f, 0.25f);
        r.strike();
        for (int i = 0; i < 10; ++i)
            r.step();
        ASSERT_EQ(r.getStage(), envstage::sustain);
        r.letGo();
        for (int i = 0; i < 12000; ++i)
            r.step();
        EXPECT_NEAR(r.getLevel(), c.drop, c.drop * 1e-2) << name(c.curve);
    }
}

TEST(Envelope, ShortestTimesTakeOneSample)
{
    for (auto curve : {Envelope::Curve::punch, Envelope::Curve::smooth})
    {
        // 0.0005 s is 24 samples, the longest time still treated as instant.
        auto e = makeEnvelope(curve, 0.0f, 0.0005f, 0.3f, 0.0005f);
        e.strike();
        EXPECT_EQ(e.step(), 1.0f) << name(curve);
        EXPECT_EQ(e.getStage(), envstage::decay);
        EXPECT_EQ(e.step(), 0.3f);
        EXPECT_EQ(e.getStage(), envstage::sustain);
        e.letGo();
        EXPECT_EQ(e.step(), 0.0f);
        EXPECT_EQ(e.getStage(), envstage::idle);
        // At 0.0005 s the coefficient is 0, so the stage jumps in one sample; just above that, it
        // is positive and the curve runs.
        EXPECT_EQ(Envelope::coefficient(4.4, 0.0005f, sr), 0.0f);
        EXPECT_GT(Envelope::coefficient(4.4, 0.00051f, sr), 0.0f);
    }
}

TEST(Envelope, ReleaseEndsAtItsThreshold)
{
    struct Case
    {
        Envelope::Curve curve;
        float threshold;
    };
    for (const auto& c : {Case{Envelope::Curve::punch, 0.0001f}, Case{Envelope::Curve::smooth, 0.00001f}})
    {
        auto e = makeEnvelope(c.curve, 0.0f, 0.0f, 1.0f, 0.01f);
        e.strike();
        e.step();
        e.step();
        e.letGo();
        float last = 1.0f;
        while (e.getStage() == envstage::release)
        {
            last = e.getLevel();
            e.step();
        }
        EXPECT_EQ(e.getLevel(), 0.0f);
        EXPECT_GE(last, c.threshold) << name(c.curve);
        // The last level in release was at or above the threshold, and one more multiply would
        // fall below it. So release stops at the first step that crosses, and that step outputs 0.
        EXPECT_LT(last * e.getReleaseCoefficient(), c.threshold) << name(c.curve);
    }
}

TEST(Envelope, SustainZeroTurnsAHeldLineIntoAHit)
{
    for (auto curve : {Envelope::Curve::punch, Envelope::Curve::smooth})
    {
        // With sustain 0 the envelope peaks once and then rests at 0 in sustain; it never moves on
        // to release or idle by itself.
        auto e = makeEnvelope(curve, 0.002f, 0.05f, 0.0f, 1.0f);
        e.strike();
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
            peak = std::max(peak, e.step());
        EXPECT_EQ(peak, 1.0f);
        EXPECT_EQ(e.getStage(), envstage::sustain) << name(curve);
        EXPECT_EQ(e.getLevel(), 0.0f);
    }
}

TEST(Envelope, StrikeDuringReleaseRisesFromTheCurrentLevel)
{
    for (auto curve : {Envelope::Curve::punch, Envelope::Curve::smooth})
    {
        auto e = makeEnvelope(curve, 0.05f, 0.1f, 0.8f, 0.5f);
        e.strike();
        // 20000 samples pass the 2400-sample attack and 4800-sample decay, so the level sits at
        // sustain 0.8.
        for (int i = 0; i < 20000; ++i)
            e.step();
        e.letGo();
        // 4800 samples is a fifth of the 0.5 s release, which leaves the level between 0.1 and
        // 0.8.
        for (int i = 0; i < 4800; ++i)
            e.step();
        const float before = e.getLevel();
        ASSERT_GT(before, 0.1f);
        ASSERT_LT(before, 0.8f);
        e.strike();
        const float after = e.step();
        EXPECT_GT(after, before) << name(curve);
        EXPECT_LT(after - before, 0.01f) << name(curve); // no jump
        // And it gets to the top sooner than from silence.
        EXPECT_LT(stepsInStage(e, envstage::attack), (int)(0.05 * sr)) << name(curve);
    }
}

TEST(Envelope, CoefficientsFollowTheSettingsAndTheRate)
{
    auto e = makeEnvelope(Envelope::Curve::smooth, 0.1f, 0.2f, 0.5f, 0.3f);
    // Smooth uses ln 5 for attack and 6.9 for decay and release, spread over the time in samples.
    EXPECT_NEAR(e.getAttackCoefficient(), std::exp(-std::log(5.0) / (0.1 * sr)), 1e-7);
    EXPECT_NEAR(e.getDecayCoefficient(), std::exp(-6.9 / (0.2 * sr)), 1e-7);
    EXPECT_NEAR(e.getReleaseCoefficient(), std::exp(-6.9 / (0.3 * sr)), 1e-7);
    // A sustain above 1 is clamped to 1.
    e.update(0.1f, 0.2f, 2.0f, 0.3f);
    EXPECT_EQ(e.getSustain(), 1.0f);
    // A new rate takes effect only through the update call that follows.
    e.setSampleRate(96000.0);
    e.update(0.1f, 0.2f, 2.0f, 0.3f);
    EXPECT_NEAR(e.getAttackCoefficient(), std::exp(-std::log(5.0) / (0.1 * 96000.0)), 1e-7);
    // Punch uses ln 3 for attack and 4.4 for decay, and a negative sustain is clamped to 0.
    auto p = makeEnvelope(Envelope::Curve::punch, 0.1f, 0.2f, -1.0f, 0.3f);
    EXPECT_NEAR(p.getAttackCoefficient(), std::exp(-std::log(3.0) / (0.1 * sr)), 1e-7);
    EXPECT_NEAR(p.getDecayCoefficient(), std::exp(-4.4 / (0.2 * sr)), 1e-7);
    EXPECT_EQ(p.getSustain(), 0.0f);
}

TEST(Envelope, LineEnvelopeRunsOnlyTheSelectedCurve)
{
    LineEnvelope env;
    env.setSampleRate(sr);
    // The first argument selects the curve; 1 is PUNCH here.
    env.update(1, 0.01f, 0.1f, 0.5f, 0.1f); // PUNCH
    env.strike();
    for (int i = 0; i < 100; ++i)
        env.step();
    // The running PUNCH writes the output; SMOOTH saw the strike but did not run.
    EXPECT_EQ(env.output(), env.punch.getLevel());
    // SMOOTH was struck too but not stepped, so it still sits in attack.
    EXPECT_EQ(env.smooth.getStage(), envstage::attack);
    const float punchLevel = env.punch.getLevel();

    // Switching to SMOOTH continues from the level PUNCH reached, while PUNCH stays frozen where
    // it stopped.
    env.update(0, 0.01f, 0.1f, 0.5f, 0.1f); // SMOOTH from the output PUNCH left
    env.step();
    EXPECT_EQ(env.punch.getLevel(), punchLevel); // frozen
    EXPECT_GT(env.output(), punchLevel);

    // Letting go sends both curves into release, so either can be selected afterwards.
    env.letGo();
    EXPECT_EQ(env.punch.getStage(), envstage::release);
    EXPECT_EQ(env.smooth.getStage(), envstage::release);
    EXPECT_FALSE(env.isIdle());
}

TEST(Envelope, ExtremeSettingsStayFiniteAndInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The times include negatives, zero, values around the one-sample limit, huge values, infinity
    // and NaN.
    const float times[] = {-1.0f, 0.0f, 1e-7f, 0.0005f, 0.0006f, 20.0f, 1e9f, inf, nan};
    const float sustains[] = {-1.0f, 0.0f, 1.0f, 5.0f, nan};
    for (auto curve : {Envelope::Curve::punch, Envelope::Curve::smooth})
        for (float t : times)
            for (float s : sustains)
            {
                // One value feeds all three times, so each case crosses every stage with the same
                // extreme value.
                auto e = makeEnvelope(curve, t, t, s, t);
                e.strike();
                for (int i = 0; i < 2000; ++i)
                {
                    const float v = e.step();
                    ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << t << " " << s;
                }
                e.letGo();
                for (int i = 0; i < 2000; ++i)
                {
                    const float v = e.step();
                    ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << t << " " << s;
                }
            }
}
