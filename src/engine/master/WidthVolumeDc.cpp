#include "engine/master/WidthVolumeDc.h"

#include "engine/PeakLevel.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{

void WidthVolumeDc::prepare(const StageSpec& setup)
{
    pole = orvo::DcBlocker::poleFor(8.0, setup.sampleRate);
    widthGain.prepare(setup.sampleRate, 0.003);
    volumeGain.prepare(setup.sampleRate, 0.003);
    reset();
}

void WidthVolumeDc::reset() noexcept
{
    dc[0].reset();
    dc[1].reset();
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
    // Local copies stay in registers; through `this` every store to the outputs could alias them.
    orvo::DcBlocker dcL = dc[0], dcR = dc[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float w = gliding ? widthGain.next() : width;
        const float g = gliding ? volumeGain.next() : volume;
        const float side = (left[i] - right[i]) * 0.5f * w;
        const float l = (mid + side) * g;
        const float rr = (mid - side) * g;

        const float yl = dcL.process(l, r);
        const float yr = dcR.process(rr, r);

        left[i] = yl;
        right[i] = yr;
    }
    // Taken after the loop, in running maxima side by side: inside it, one more chain per sample.
    const float peak = peakLevel(left, right, numSamples);
    widthGain.land();
    volumeGain.land();
    dc[0] = dcL;
    dc[1] = dcR;
    return peak;
}

} // namespace orvo::kestil
