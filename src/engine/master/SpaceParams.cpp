/*
 * Builds the room's per-block settings from the parameter values, the effective DISTANCE and the
 * smoothed SPACE level.
 */
#include "engine/master/SpaceParams.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

bool isStillActive(const ValueSet& values) noexcept
{
    return values[pid::still] >= 0.5f && values[pid::spaceOn] >= 0.5f;
}

SpaceReverb::Params makeSpaceParams(const ValueSet& values, float distance, float spaceMix) noexcept
{
    SpaceReverb::Params p;
    p.kind = SpaceReverb::clampKind((int)std::lrint(values[pid::spaceType]));
    p.still = isStillActive(values);
    // STILL keeps the wet gain at 0.3 or more, so a held tail is heard even at level 0.
    p.wetGain = std::max(p.still ? 0.3f : 0.0f, spaceMix);
    // DISTANCE enlarges the room: size 0.9 at distance 1 gives 1.1, clamped to 1; the pre-delay
    // grows by 40 ms per unit.
    p.size = std::clamp(values[pid::spaceSize] + 0.2f * distance, 0.0f, 1.0f);
    p.preDelayMs = std::clamp(values[pid::spacePre] + 40.0f * distance, 0.0f, 250.0f);
    p.sizeSetting = values[pid::spaceSize];
    p.preDelaySetting = values[pid::spacePre];
    p.decay = values[pid::spaceDecay];
    p.damp = values[pid::spaceDamp];
    return p;
}

} // namespace orvo::kestil
