#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"

namespace orvo::kestil
{

/** TILT: one tilt around 800 Hz that trades lows against highs (t = -1 .. +1). */
class Tilt
{
public:
    void prepare(const StageSpec& setup);
    void reset() noexcept;

    /** Tilts both channels in place. Resting near 0 the stage is skipped and its state stands still. */
    void process(float* left, float* right, int numSamples, float tilt) noexcept;

private:
    float coefficient = 0.0f;
    float low[2] = {0.0f, 0.0f};
    SmoothedGain amount; // the tilt glides per sample; the first block after a reset takes it as it is
    bool primed = false;
};

} // namespace orvo::kestil
