#pragma once

#include "engine/master/SpaceReverb.h"
#include "params/KestilParams.h"

namespace orvo::kestil
{

/** True when STILL holds the room: the switch and SPACE are both on. */
bool isStillActive(const ValueSet& values) noexcept;

/** The room's settings for one block: the parameters combined with the effective DISTANCE,
    and the wet gain from the smoothed space level (a held tail is never quieter than 0.3). */
SpaceReverb::Params makeSpaceParams(const ValueSet& values, float distance, float spaceMix) noexcept;

} // namespace orvo::kestil
