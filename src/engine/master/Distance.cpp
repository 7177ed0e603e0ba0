#include "engine/master/Distance.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
// Each pole of a moved distance's glide: short, so a mover's sweep is followed closely.
constexpr double glideTimeConstant = 0.002;
// Each pole of the darkening's fade in and out as the distance leaves 0 and comes back.
constexpr double presenceTimeConstant = 0.003;
// Below this the dry bus is left as it is.
constexpr float openBelow = 0.001f;
} // namespace

void Distance::prepare(const StageSpec& setup) noexcept
{
    sampleRate = setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0;
    amount.prepare(sampleRate, glideTimeConstant);
    presence.prepare(sampleRate, presenceTimeConstant);
    reset();
}

void Distance::reset() noexcept
{
    low[0] = 0.0f;
    low[1] = 0.0f;
    primed = false;
}

double Distance::cornerHz(double distance, double rate) noexcept
{
    return std::min(0.45 * rate, 20000.0 * std::pow(0.12, distance));
}

void Distance::process(juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& spaceSend, int numSamples,
                       float distance, float setting) noexcept
{
    const float d = juce::jlimit(0.0f, 1.0f, distance);
    if (numSamples <= 0 || dry.getNumChannels() < 2)
        return;
    const int n = std::min(numSamples, dry.getNumSamples());
    const bool knobMoved = !(setting == lastSetting);
    lastSetting = setting;
    const bool wasSettled = amount.isSettled() && presence.isSettled();
    amount.setTarget(d);
    presence.setTarget(d > openBelow ? 1.0f : 0.0f);
    if (!primed || (!knobMoved && wasSettled))
    {
        amount.reset(d);
        presence.reset(presence.getTarget());
        primed = true;
    }
    if ((!amount.isSettled() || !presence.isSettled()) && spaceSend.getNumChannels() >= 2 &&
        spaceSend.getNumSamples() >= n)
    {
        glide(dry.getWritePointer(0), dry.getWritePointer(1), spaceSend.getWritePointer(0),
              spaceSend.getWritePointer(1), n);
        return;
    }

    // The room hears the dry mix before it darkens.
    if (d > 0.0f && spaceSend.getNumChannels() >= 2)
    {
        const int sendLength = std::min(n, spaceSend.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::addWithMultiply(spaceSend.getWritePointer(ch),
                                                         dry.getReadPointer(ch), d * 0.8f, sendLength);
    }

    if (d <= openBelow)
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

void Distance::glide(float* left, float* right, float* sendLeft, float* sendRight, int n) noexcept
{
    float stateL = low[0], stateR = low[1];
    for (int i = 0; i < n; ++i)
    {
        const float d = amount.next();
        sendLeft[i] += left[i] * (d * 0.8f);
        sendRight[i] += right[i] * (d * 0.8f);
        const float c = orvo::onePoleCoefficient(cornerHz(d, sampleRate), sampleRate);
        const float gain = 1.0f - 0.65f * d;
        stateL += (left[i] - stateL) * c;
        stateR += (right[i] - stateR) * c;
        const float share = presence.next();
        left[i] += share * (stateL * gain - left[i]);
        right[i] += share * (stateR * gain - right[i]);
    }
    low[0] = stateL;
    low[1] = stateR;
    amount.land();
    presence.land();
}

} // namespace orvo::kestil
