#include "engine/master/Tarnish.h"
#include "engine/Draw.h"

#include "engine/SoftCurve.h"

#include <algorithm>

namespace orvo::kestil
{

void Tarnish::prepare(const StageSpec& setup) noexcept
{
    // Each pole of a moved amount's glide: short, so a mover's sweep is followed closely.
    amount.prepare(setup.sampleRate, 0.002);
    // And the stage's fade in and out as the amount leaves 0 and comes back.
    presence.prepare(setup.sampleRate, 0.003);
    primed = false;
}

void Tarnish::process(juce::AudioBuffer<float>& dry, int numSamples, float tarnish, float airFollower,
                      juce::Random* rng, float setting) noexcept
{
    const float t = std::min(tarnish, 1.0f);
    if (numSamples <= 0 || dry.getNumChannels() < 2)
        return;
    const float target = t > 0.0f ? t : 0.0f; // NaN reads as 0
    const bool knobMoved = !(setting == lastSetting);
    lastSetting = setting;
    const bool wasSettled = amount.isSettled() && presence.isSettled();
    amount.setTarget(target);
    presence.setTarget(target > threshold ? 1.0f : 0.0f);
    if (!primed || (!knobMoved && wasSettled))
    {
        amount.reset(target);
        presence.reset(presence.getTarget());
        primed = true;
    }
    // Below the threshold and faded out, a moving amount is not heard and draws nothing.
    if (presence.isSettled() && presence.getTarget() == 0.0f)
        amount.reset(target);
    if (!amount.isSettled() || !presence.isSettled())
    {
        glide(dry.getWritePointer(0), dry.getWritePointer(1), std::min(numSamples, dry.getNumSamples()),
              airFollower, rng);
        return;
    }
    if (!(t > threshold))
        return;

    const int n = std::min(numSamples, dry.getNumSamples());
    const float drive = 1.0f + 2.5f * t;
    const float makeUp = (1.0f + 0.4f * t) / drive;
    const float grain = 0.004f * t * juce::jlimit(0.0f, 1.0f, airFollower);
    float* channels[2] = {dry.getWritePointer(0), dry.getWritePointer(1)};

    if (rng == nullptr)
    {
        for (float* x : channels)
            for (int i = 0; i < n; ++i)
                x[i] = softCurve(x[i] * drive) * makeUp;
        return;
    }

    // The grain draws left then right for every sample, even while the follower is 0, so the
    // generator's sequence does not depend on how loud the lines are.
    for (int i = 0; i < n; ++i)
    {
        for (float* x : channels)
        {
            const float u = uniformDraw(*rng);
            x[i] = softCurve(x[i] * drive) * makeUp + (2.0f * u - 1.0f) * grain;
        }
    }
}

void Tarnish::glide(float* left, float* right, int n, float airFollower, juce::Random* rng) noexcept
{
    const float follow = juce::jlimit(0.0f, 1.0f, airFollower);
    float* channels[2] = {left, right};
    for (int i = 0; i < n; ++i)
    {
        const float t = amount.next();
        const float drive = 1.0f + 2.5f * t;
        const float makeUp = (1.0f + 0.4f * t) / drive;
        const float grain = 0.004f * t * follow;
        const float share = presence.next();
        for (float* x : channels)
        {
            const float noise = rng != nullptr ? 2.0f * uniformDraw(*rng) - 1.0f : 0.0f;
            const float shaped = softCurve(x[i] * drive) * makeUp + noise * grain;
            x[i] += share * (shaped - x[i]);
        }
    }
    amount.land();
    presence.land();
}

} // namespace orvo::kestil
