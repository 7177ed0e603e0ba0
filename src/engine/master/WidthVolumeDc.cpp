#include "engine/master/WidthVolumeDc.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{

void WidthVolumeDc::prepare(const StageSpec& setup)
{
    pole = (float)(1.0 - 2.0 * juce::MathConstants<double>::pi * 8.0 / setup.sampleRate);
    widthGain.prepare(setup.sampleRate, 0.003);
    volumeGain.prepare(setup.sampleRate, 0.003);
    reset();
}

void WidthVolumeDc::reset() noexcept
{
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
    primed = false;
}

float WidthVolumeDc::process(float* left, float* right, int numSamples, float width, float volume) noexcept
{
    widthGain.setTarget(width);
    volumeGain.setTarget(volume);
    if (!primed)
    {
        widthGain.reset(width);
        volumeGain.reset(volume);
        primed = true;
    }
    const bool gliding = !widthGain.isSettled() || !volumeGain.isSettled();
    const float r = pole;
    float inL = dcIn[0], inR = dcIn[1], outL = dcOut[0], outR = dcOut[1];
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float w = gliding ? widthGain.next() : width;
        const float g = gliding ? volumeGain.next() : volume;
        const float side = (left[i] - right[i]) * 0.5f * w;
        const float l = (mid + side) * g;
        const float rr = (mid - side) * g;

        const float yl = l - inL + r * outL;
        const float yr = rr - inR + r * outR;
        inL = l;
        inR = rr;
        outL = yl;
        outR = yr;

        left[i] = yl;
        right[i] = yr;
        peak = std::max(peak, std::max(std::abs(yl), std::abs(yr)));
    }
    widthGain.land();
    volumeGain.land();
    dcIn[0] = inL;
    dcIn[1] = inR;
    dcOut[0] = outL;
    dcOut[1] = outR;
    return peak;
}

} // namespace orvo::kestil
