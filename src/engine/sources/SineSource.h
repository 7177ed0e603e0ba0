#pragma once

#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

namespace orvo::kestil
{

/** SINE: a sine with WARMTH (2nd and 3rd partials) and CLICK (a struck transient); its DRIFT
    moves the line's frequency before the source sees it. */
struct SineSource
{
    /** A strike with CLICK above 0.01 restarts both phases and arms the click. */
    static void strike(SourceState& state, float click) noexcept;

    static void render(SourceState& state, const SourceBlock& block) noexcept;
};

} // namespace orvo::kestil
