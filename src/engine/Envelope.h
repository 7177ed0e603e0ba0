#pragma once

#include "engine/SmoothedGain.h"
#include "params/ChoiceLists.h"

namespace orvo::kestil
{

/** Envelope stages. Strikes set `attack`, gates and let-gos set `release`. */
namespace envstage
{
constexpr int idle = 0;
constexpr int attack = 1;
constexpr int decay = 2;
constexpr int sustain = 3;
constexpr int release = 4;
// Sustaining while a moved SUSTAIN glides to its new level.
constexpr int settle = 5;
} // namespace envstage

/**
    One ADSR generator. PUNCH aims its attack at 1.5 and falls by e^-4.4 over a decay or release
    time; SMOOTH aims at 1.25 and falls by e^-6.9 (about -60 dB). Either overshoot target makes an
    attack from 0 reach 1 exactly after the attack time.

    update() once per chunk (recomputes the exp() coefficients only when a time, the sustain or the
    sample rate changed); step() once per sample. A strike restarts the attack from the current
    level, so a sounding line rises from where it is.
*/
class Envelope
{
public:
    enum class Curve
    {
        smooth = 0,
        punch = 1
    };

    explicit Envelope(Curve c = Curve::smooth) noexcept : curve(c) {}

    /** New rate: the coefficients are recomputed at the next update(). */
    void setSampleRate(double newSampleRate) noexcept;

    /** Times in seconds (0.0005 or less: the stage takes one sample), sustain 0 .. 1 (clamped).
        A sustain moved while the level rests on it glides there (SETTLE), it never steps. */
    void update(float attack, float decay, float sustain, float release) noexcept;

    /** One sample: advances the stage and returns the level. Held and idle levels, most of a
        drone's life, are answered inline; the moving stages are computed out of line. */
    float step() noexcept
    {
        if (stage == envstage::sustain)
            return level = sustainLevel;
        if (stage == envstage::idle)
            return level;
        return stepMoving();
    }

    void strike() noexcept { stage = envstage::attack; }
    void letGo() noexcept
    {
        if (stage != envstage::idle)
            stage = envstage::release;
    }

    int getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    void setLevel(float v) noexcept { level = v; }
    void setStage(int s) noexcept { stage = s; }
    Curve getCurve() const noexcept { return curve; }

    float getAttackCoefficient() const noexcept { return attackCoef; }
    float getDecayCoefficient() const noexcept { return decayCoef; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }
    float getSustain() const noexcept { return sustainLevel; }

    /** exp(-logDrop / (seconds * sampleRate)), or 0 when the time is 0.0005 s or less. */
    static float coefficient(double logDrop, float seconds, double sampleRate) noexcept;

private:
    float stepMoving() noexcept;

    Curve curve;
    float cachedAttack = -1.0f, cachedDecay = -1.0f, cachedSustain = -1.0f, cachedRelease = -1.0f;
    double sampleRate = 44100.0;
    bool dirty = true;
    int stage = envstage::idle;
    float level = 0.0f;
    float sustainLevel = 0.0f;
    float attackCoef = 0.0f, decayCoef = 0.0f, releaseCoef = 0.0f;
    SmoothedGain sustainGlide;
};

/**
    A line's envelope: a SMOOTH and a PUNCH generator of which only the selected one runs. Both
    receive every stage change; the one not selected stands still, and takes over the other's level
    and stage when it is selected. The SMOOTH level is
    also the line's envelope output, so a running PUNCH copies its level there.

    Per chunk: update(curve, A, D, S, R) with the line's `curve` item.
    Per sample: step() returns the envelope output (also output()).
*/
struct LineEnvelope
{
    Envelope punch{Envelope::Curve::punch};
    Envelope smooth{Envelope::Curve::smooth};
    int curveSelector = envcurve::smooth;

    void setSampleRate(double sampleRate) noexcept
    {
        punch.setSampleRate(sampleRate);
        smooth.setSampleRate(sampleRate);
    }

    /** Selects the curve (anything but PUNCH runs SMOOTH) and updates that generator's coefficients.
        A newly selected generator goes on from where the other one was, level and stage: its own
        were left behind when it stopped running, and a stale pair would bring back a released
        line, or leave one idle at a level that never falls. */
    void update(int curveChoice, float attack, float decay, float sustain, float release) noexcept
    {
        const int selector = curveChoice == envcurve::punch ? envcurve::punch : envcurve::smooth;
        if (selector != curveSelector)
        {
            const Envelope& from = running();
            curveSelector = selector;
            running().setLevel(from.getLevel());
            running().setStage(from.getStage());
        }
        running().update(attack, decay, sustain, release);
    }

    float step() noexcept
    {
        if (curveSelector == envcurve::punch)
        {
            const float v = punch.step();
            smooth.setLevel(v);
            return v;
        }
        return smooth.step();
    }

    void strike() noexcept
    {
        punch.strike();
        smooth.strike();
    }

    void letGo() noexcept
    {
        punch.letGo();
        smooth.letGo();
    }

    /** True when the running generator holds its level (sustaining, not settling, or idle): every step then
        gives the same level until a strike or a let-go. */
    bool holds() const noexcept
    {
        const int s = running().getStage();
        return s == envstage::sustain || s == envstage::idle;
    }

    float output() const noexcept { return smooth.getLevel(); }
    int stage() const noexcept { return running().getStage(); }
    bool isIdle() const noexcept { return running().getStage() == envstage::idle; }

    Envelope& running() noexcept { return curveSelector == envcurve::punch ? punch : smooth; }
    const Envelope& running() const noexcept { return curveSelector == envcurve::punch ? punch : smooth; }
};

} // namespace orvo::kestil
