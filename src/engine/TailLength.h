#pragma once

#include "params/KestilParams.h"

namespace orvo::kestil
{

/** The shortest tail a host is ever told: hosts stop an export or a render once it has passed. */
constexpr double kShortestTailSeconds = 12.0;

/** How long the sound can keep ringing after the last note ends, in seconds, with these settings at
    this tempo: the longest release or bowl ring, followed by the longer of the echo's repeats (down to
    -60 dB) and the room's decay with its pre-delay. Infinite while STILL holds the room or the echo
    feeds back without loss; never below kShortestTailSeconds. */
double getTailSeconds(const ValueSet& values, double bpm) noexcept;

} // namespace orvo::kestil
