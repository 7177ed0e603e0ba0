#include "engine/master/Distance.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

void Distance::prepare(const StageSpec& setup) noexcept
{
    sampleRate = setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0;
    reset();
}

void Distance::reset() noexcept
{
    low[0] = 0.0f;
    low[1] = 0.0f;
}

double Distance::cornerHz(double distance, double rate) noexcept
{
    return std::min(0.45 * rate, 20000.0 * std::pow(0.12, distance));
}

void Distance::process(juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& spaceSend, int numSamples,
                       float distance) noexcept
{
    const float d = juce::jlimit(0.0f, 1.0f, distance);
    if (numSamples <= 0 || dry.getNumChannels() < 2)
        return;
    const int n = std::min(numSamples, dry.getNumSamples());

    // The room hears the dry mix before it darkens.
    if (d > 0.0f && spaceSend.getNumChannels() >= 2)
    {
        const int sendLength = std::min(n, spaceSend.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::addWithMultiply(spaceSend.getWritePointer(ch),
                                                         dry.getReadPointer(ch), d * 0.8f, sendLength);
    }

    if (d <= 0.001f)
        return;

    const float c = orvo::onePoleCoefficient(cornerHz(d, sampleRate), sampleRate);
    const float gain = 1.0f - 0.65f * d;
    // Both channels in one loop: each filter is a chain from sample to sample, and two chains side
    // by side take the time of one.
    float* const xl = dry.getWritePointer(0);
    float* const xr = dry.getWritePointer(1);
    float stateL = low[0], stateR = low[1];
    for (int i = 0; i < n; ++i)
    {
        stateL += (xl[i] - stateL) * c;
        stateR += (xr[i] - stateR) * c;
        xl[i] = stateL * gain;
        xr[i] = stateR * gain;
    }
    low[0] = stateL;
    low[1] = stateR;
}

} // namespace orvo::kestil
