#pragma once

#include "engine/sources/RandomStream.h"
#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

namespace orvo::kestil
{

/** PULSE: short windowed drops of the line's tone on a clock. RATE (with DENSITY) sets the
    drops per second, DUTY the share of the period a drop lasts, MASK the chance a drop is
    left out. Mono. */
struct PulseSource
{
    static double rate(float c1, float density) noexcept;
    static double duty(float c2) noexcept;

    /** A strike drops at once. */
    static void strike(PulseState& state) noexcept { state.clockPhase = 1.0; }

    static void render(PulseState& state, const SourceBlock& block, RandomStream& random) noexcept;
};

} // namespace orvo::kestil
