#include "engine/Envelope.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
struct CurveConstants
{
    double attackLogDrop; // ln of the factor the distance to the target shrinks by over the attack
    float overshoot;      // attack target; (1 - 1/drop) * overshoot = 1
    double fallLogDrop;   // decay and release fall by e^-fallLogDrop over their time
    float decayDone;      // decay snaps to the sustain within this distance
    float releaseDone;    // release snaps to silence below this level
};

constexpr CurveConstants punchConstants{1.0986122886681098 /* ln 3 */, 1.5f, 4.4, 0.0001f, 0.0001f};
constexpr CurveConstants smoothConstants{1.6094379124341003 /* ln 5 */, 1.25f, 6.9, 0.00001f, 0.00001f};
} // namespace

float Envelope::coefficient(double logDrop, float seconds, double rate) noexcept
{
    // Compared in single precision: the shortest setting of a time knob is 0.0005f.
    if (!(seconds > 0.0005f) || !(rate > 0.0))
        return 0.0f;
    return (float)std::exp(-logDrop / ((double)seconds * rate));
}

void Envelope::setSampleRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // The glide of a moved sustain: as quick as a moved line level.
    sustainGlide.prepare(sampleRate, 0.003);
    dirty = true;
}

void Envelope::update(float attack, float decay, float sustain, float release) noexcept
{
    const float s = std::isnan(sustain) ? 0.0f : std::clamp(sustain, 0.0f, 1.0f);
    if (!dirty && attack == cachedAttack && decay == cachedDecay && s == cachedSustain &&
        release == cachedRelease)
        return;
    // A level resting on the sustain follows a new one by a glide; a step there would click.
    if (s != cachedSustain && cachedSustain >= 0.0f &&
        (stage == envstage::sustain || stage == envstage::settle))
    {
        if (stage == envstage::sustain)
            sustainGlide.reset(level);
        sustainGlide.setTarget(s);
        stage = sustainGlide.isSettled() ? envstage::sustain : envstage::settle;
    }
    cachedAttack = attack;
    cachedDecay = decay;
    cachedSustain = s;
    cachedRelease = release;
    dirty = false;

    const auto& c = curve == Curve::punch ? punchConstants : smoothConstants;
    attackCoef = coefficient(c.attackLogDrop, attack, sampleRate);
    decayCoef = coefficient(c.fallLogDrop, decay, sampleRate);
    releaseCoef = coefficient(c.fallLogDrop, release, sampleRate);
    sustainLevel = s;
}

float Envelope::stepMoving() noexcept
{
    const auto& c = curve == Curve::punch ? punchConstants : smoothConstants;
    float v = level;
    switch (stage)
    {
    case envstage::attack:
        v = c.overshoot + (v - c.overshoot) * attackCoef;
        if (v >= 1.0f)
        {
            v = 1.0f;
            stage = envstage::decay;
        }
        break;
    case envstage::decay:
    {
        v = sustainLevel + (v - sustainLevel) * decayCoef;
        // PUNCH snaps once it is within reach from above; SMOOTH from either side.
        const float distance = curve == Curve::punch ? v - sustainLevel : std::abs(v - sustainLevel);
        if (distance < c.decayDone)
        {
            v = sustainLevel;
            stage = envstage::sustain;
        }
        break;
    }
    case envstage::sustain:
        v = sustainLevel;
        break;
    case envstage::settle:
        v = sustainGlide.next();
        sustainGlide.land();
        if (sustainGlide.isSettled())
        {
            v = sustainLevel;
            stage = envstage::sustain;
        }
        break;
    case envstage::release:
        v *= releaseCoef;
        if (v < c.releaseDone)
        {
            v = 0.0f;
            stage = envstage::idle;
        }
        break;
    default:
        break;
    }
    level = v;
    return v;
}

} // namespace orvo::kestil
