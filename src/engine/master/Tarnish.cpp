#include "engine/master/Tarnish.h"
#include "engine/Draw.h"

#include "engine/SoftCurve.h"

#include <algorithm>

namespace orvo::kestil
{

void Tarnish::prepare(const StageSpec& setup) noexcept
{
    juce::ignoreUnused(setup);
}

void Tarnish::process(juce::AudioBuffer<float>& dry, int numSamples, float tarnish, float airFollower,
                      juce::Random* rng) noexcept
{
    const float t = std::min(tarnish, 1.0f);
    if (!(t > threshold) || numSamples <= 0 || dry.getNumChannels() < 2)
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

} // namespace orvo::kestil
