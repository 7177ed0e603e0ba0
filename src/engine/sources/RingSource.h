#pragma once

#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

namespace orvo::kestil
{

/** RING: a sine whose amplitude another signal moves: its own modulator at RATIO, or, with
    FROM ABOVE, the line above (line A listens to line F). DEPTH sets how far. */
struct RingSource
{
    /** `above` is the last output of the line above, read once per chunk. */
    static void render(SourceState& state, const SourceBlock& block, float above) noexcept;
};

} // namespace orvo::kestil
