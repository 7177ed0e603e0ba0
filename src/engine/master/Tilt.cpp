#include "engine/master/Tilt.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{

void Tilt::prepare(const StageSpec& setup)
{
    const double fc = std::min(0.45 * setup.sampleRate, 800.0);
    coefficient = orvo::onePoleCoefficient(fc, setup.sampleRate);
    reset();
}

void Tilt::reset() noexcept
{
    low[0] = low[1] = 0.0f;
}

void Tilt::process(float* left, float* right, int numSamples, float tilt) noexcept
{
    if (std::abs(tilt) <= 0.001f)
        return;

    const float c = coefficient;
    const float lowGain = 1.0f - 0.45f * tilt;
    const float highGain = 1.0f + 0.45f * tilt;
    float* channels[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float state = low[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            state += (x[i] - state) * c;
            x[i] = state * lowGain + (x[i] - state) * highGain;
        }
        low[ch] = state;
    }
}

} // namespace orvo::kestil
