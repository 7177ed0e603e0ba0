#pragma once

#include "engine/SoftCurve.h"

#include <array>
#include <utility>

namespace orvo
{

/**
    One channel of a line filter: a zero-delay-feedback four-pole ladder (LP 24) or a trapezoidal
    state-variable filter (LP 12, BP 12, HP 12; HP 24 is two sections in series), with an
    asymmetric pre-drive, makeup gain and a soft clip inside the loop.

    Set-up once per chunk, in this order: setType(), setResonanceAndDrive(), setCutoff(). Each
    recomputes only when its inputs changed (the tangent only when the cutoff or the rate moved).
    process() is then pure multiply-adds plus at most two soft clips per sample.
    The state survives type changes; reset() clears it.
*/
class Filter
{
public:
    /** Filter types; the line's `filter` choice minus one (OFF is handled by the line). */
    enum Type : int
    {
        lp24 = 0,
        lp12 = 1,
        bp12 = 2,
        hp12 = 3,
        hp24 = 4
    };

    /** Type 0 .. 4 (clamped). A change only marks the coefficients for recomputation. */
    void setType(int newType) noexcept;

    /** Resonance and drive, each clamped to 0 .. 1. */
    void setResonanceAndDrive(float resonance, float drive) noexcept;

    /** Cutoff in Hz (clamped to 20 .. 20000, then to 0.45 x the sample rate). */
    void setCutoff(float cutoffHz, double sampleRate) noexcept;

    /** As setCutoff(toHz), but the next chunk run through processPairGliding() moves the tangent
        from fromHz's to toHz's sample by sample: motion moves a cutoff once per chunk, and on a
        resonant filter over an exposed tone those steps tick at the chunk rate. */
    void glideCutoff(float fromHz, float toHz, double sampleRate) noexcept;

    /** setCutoff, and whatever glide was pending is dropped. */
    void holdCutoff(float cutoffHz, double sampleRate) noexcept;

    /** True when the next chunk has a glide of the tangent to run. */
    bool isGliding() const noexcept { return glideFrom > 0.0f; }

    /** How much of the drive's shaping is heard, 0 .. 1: a drive leaving 0 fades its shaping in
        through this rather than switching it on. Heard by process() only; the chunk loops take the
        drive whole, so set it back to 1 before them. */
    void setDriveShare(float share) noexcept { driveShare = share; }

    /** Copies the coefficients (not the state) of another filter, for the second channel. */
    void copyCoefficientsFrom(const Filter& other) noexcept;

    float process(float x) noexcept;
    /** process() over a chunk of both channels in place, a sample of each in turn (their two
        recurrences overlap), state and coefficients held in locals meanwhile. */
    static void processPair(Filter& left, Filter& right, float* leftData, float* rightData,
                            int count) noexcept;

    /** One line's two filters and its two channels, for processPairs. */
    struct PairJob
    {
        Filter* left;
        Filter* right;
        float* leftData;
        float* rightData;
    };

    /** processPair for several lines, two lines side by side: each filter waits on its own last
        sample, and the other line's work fills that wait. Every line gets exactly the samples
        processPair gives it. */
    static void processPairs(const PairJob* jobs, int numJobs, int count) noexcept;

    /** processPair while the tangent glides (see glideCutoff); afterwards nothing glides. */
    static void processPairGliding(const PairJob& job, int count) noexcept;

    /** Clears the state, keeps the coefficients. */
    void reset() noexcept;

    /** The soft clip x (x^2 + 27) / (9 x^2 + 27) of x clamped to -3 .. +3; reaches +-1 at +-3. */
    static float softClip(float x) noexcept { return kestil::softCurve(x); }

    /** The line's cutoff: `cutoff` x (f / 261.63)^track x motion factor x 2^(6 env e), in 20 .. 20000 Hz. */
    static float lineCutoff(float cutoff, float track, double lineHz, float motionFactor, float envAmount,
                            float envLevel) noexcept;

    int getType() const noexcept { return type; }
    float getFeedback() const noexcept { return k; }
    float getDamping() const noexcept { return r1; }
    float getDriveGain() const noexcept { return driveGain; }
    float getMakeup() const noexcept { return makeup; }
    float getInnerAmount() const noexcept { return inner; }
    float getG() const noexcept { return cachedG; }

private:
    struct Lane;
    template <int kind>
    static void runPair(Filter& left, Filter& right, float* leftData, float* rightData, int count) noexcept;
    template <int kind>
    static void runPairGliding(Filter& left, Filter& right, float* leftData, float* rightData,
                               int count) noexcept;
    template <int kindA, int kindB>
    static void runQuad(const PairJob& a, const PairJob& b, int count) noexcept;
    using QuadRunner = void (*)(const PairJob&, const PairJob&, int) noexcept;
    template <int kindA, int... kindsB>
    static constexpr std::array<QuadRunner, sizeof...(kindsB)>
    quadRow(std::integer_sequence<int, kindsB...>) noexcept
    {
        return {&Filter::runQuad<kindA, kindsB>...};
    }
    template <int... kindsA>
    static constexpr std::array<std::array<QuadRunner, sizeof...(kindsA)>, sizeof...(kindsA)>
    quadTable(std::integer_sequence<int, kindsA...>) noexcept
    {
        return {quadRow<kindsA>(std::integer_sequence<int, kindsA...>{})...};
    }
    void computeCoefficients() noexcept;
    // One trapezoidal one-pole stage of the ladder, with its gain g.
    static float onePoleStep(float in, float& s, float g) noexcept
    {
        const float v = (in - s) * g;
        const float y = v + s;
        s = y + v;
        return y;
    }
    float onePole(float in, float& s) const noexcept { return onePoleStep(in, s, bigG); }
    // One state-variable section: returns the band, leaves the low in `low`; the band saturates
    // when asked, scaled by `innerAmount`.
    static float svfStep(float x, float a1v, float a2v, float a3v, float& c1, float& c2, bool saturate,
                         float innerAmount, float& low, float share = 1.0f) noexcept
    {
        const float d = x - c2;
        float band = a1v * c1 + a2v * d;
        low = c2 + a2v * c1 + a3v * d;
        if (saturate)
        {
            const float shaped = softClip(band * innerAmount) / innerAmount;
            band = share < 1.0f ? band + share * (shaped - band) : shaped;
        }
        c1 = 2.0f * band - c1;
        c2 = 2.0f * low - c2;
        return band;
    }
    float svfSection(float x, float a1v, float a2v, float a3v, float& c1, float& c2, bool saturate,
                     float& low) const noexcept;

    int type = lp24;
    float cachedReso = -1.0f;
    float cachedDrive = -1.0f;
    float cachedG = -1.0f;
    bool dirty = true;

    float driveGain = 1.0f;
    float driveBias = 0.0f;
    float saturatedBias = 0.0f;
    float makeup = 1.0f;
    float inner = 0.0f;
    float k = 0.0f;
    float kPlusOne = 1.0f;
    float r1 = 1.414f;
    float hp24FirstDamping = 1.0f;
    float hp24SecondDamping = 1.0f;
    float bigG = 0.0f;
    float oneOverOnePlusG = 1.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float b1 = 0.0f, b2 = 0.0f, b3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    float jc1 = 0.0f, jc2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

    // Inputs of the last tangent, so an unchanged cutoff costs no tan().
    float cachedCutoff = -1.0f;
    double cachedRate = -1.0;
    float pendingG = 0.0f;
    // Where the tangent glides from over the next chunk; 0 when it holds still.
    float glideFrom = 0.0f;
    // Ladder helpers derived with the coefficients.
    float gPow2 = 0.0f, gPow3 = 0.0f, ladderDenominator = 1.0f, outputGain = 1.0f;
    float driveShare = 1.0f;
};

} // namespace orvo
