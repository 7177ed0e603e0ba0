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
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = dry.getWritePointer(ch);
        float state = low[ch];
        for (int i = 0; i < n; ++i)
        {
            state += (x[i] - state) * c;
            x[i] = state * gain;
        }
        low[ch] = state;
    }
}

} // namespace orvo::kestil
