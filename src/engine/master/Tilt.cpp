/*
 * Tilt splits each channel at a one-pole low-pass near 800 Hz and trades the two parts. The
 * low-passed part is scaled by 1 - 0.45 t and the remainder by 1 + 0.45 t. A settled tilt uses
 * fixed gains and a moving one glides them per sample. The filter state is carried from block to
 * block.
 */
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
    amount.prepare(setup.sampleRate, 0.003);
    reset();
}

void Tilt::reset() noexcept
{
    low[0] = low[1] = 0.0f;
    primed = false;
}

void Tilt::process(float* left, float* right, int numSamples, float tilt) noexcept
{
    // A tilt within a thousandth of flat is flat: the stage rests there and leaves the sound alone.
    if (std::abs(tilt) <= 0.001f)
        tilt = 0.0f;
    amount.setTarget(tilt);
    if (!primed)
    {
        amount.reset(tilt);
        primed = true;
    }
    // When flat and settled, the stage returns without running the filter, so its state stays
    // where it was.
    if (amount.isSettled() && std::abs(tilt) <= 0.001f)
        return;

    const float c = coefficient;
    float stateL = low[0], stateR = low[1];
    if (amount.isSettled())
    {
        // At t = +1 the lows drop to 0.55 and the highs rise to 1.45; at 0 both gains are 1 and
        // the output equals the input.
        const float lowGain = 1.0f - 0.45f * tilt;
        const float highGain = 1.0f + 0.45f * tilt;
        for (int i = 0; i < numSamples; ++i)
        {
            stateL += (left[i] - stateL) * c;
            stateR += (right[i] - stateR) * c;
            left[i] = stateL * lowGain + (left[i] - stateL) * highGain;
            right[i] = stateR * lowGain + (right[i] - stateR) * highGain;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float t = 0.45f * amount.next();
            stateL += (left[i] - stateL) * c;
            stateR += (right[i] - stateR) * c;
            left[i] = stateL * (1.0f - t) + (left[i] - stateL) * (1.0f + t);
            right[i] = stateR * (1.0f - t) + (right[i] - stateR) * (1.0f + t);
        }
        amount.land();
    }
    low[0] = stateL;
    low[1] = stateR;
}

} // namespace orvo::kestil
