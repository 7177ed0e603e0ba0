#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"
#include "engine/OnePole.h"

namespace orvo::kestil
{

/** WIDTH, VOLUME and the DC blocker near 8 Hz; reports the block peak the limiter will see. */
class WidthVolumeDc
{
public:
    void prepare(const StageSpec& setup);
    void reset() noexcept;

    /** width 0 .. 2 (0 mono, 1 as is), volume linear 0 .. 1.5. Returns max(|L|, |R|) of the result. */
    float process(float* left, float* right, int numSamples, float width, float volume) noexcept;

private:
    float pole = 0.0f;
    // WIDTH and VOLUME glide per sample; the first block after a reset takes them as they are.
    SmoothedGain widthGain, volumeGain;
    bool primed = false;
    orvo::DcBlocker dc[2];
};

} // namespace orvo::kestil
