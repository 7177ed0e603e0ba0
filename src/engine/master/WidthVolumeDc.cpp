#include "engine/master/WidthVolumeDc.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{

void WidthVolumeDc::prepare(const StageSpec& setup)
{
    pole = (float)(1.0 - 2.0 * juce::MathConstants<double>::pi * 8.0 / setup.sampleRate);
    reset();
}

void WidthVolumeDc::reset() noexcept
{
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
}

float WidthVolumeDc::process(float* left, float* right, int numSamples, float width, float volume) noexcept
{
    const float r = pole;
    float inL = dcIn[0], inR = dcIn[1], outL = dcOut[0], outR = dcOut[1];
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * width;
        const float l = (mid + side) * volume;
        const float rr = (mid - side) * volume;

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
    dcIn[0] = inL;
    dcIn[1] = inR;
    dcOut[0] = outL;
    dcOut[1] = outR;
    return peak;
}

} // namespace orvo::kestil
