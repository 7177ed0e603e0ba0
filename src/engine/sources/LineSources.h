#pragma once

#include "engine/sources/ParticleSource.h"
#include "engine/sources/RandomStream.h"
#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

#include <cstdint>

namespace orvo::kestil
{

/** What one source needs beyond the chunk's common inputs. */
struct SourceExtras
{
    float above = 0.0f;      // RING: last output of the line above
    uint32_t* reg = nullptr; // NOISE: the line's binary register
    ParticleField particle;  // PARTICLE: where grains find their pitches
};

/** Renders `block.count` samples of source `sourceIndex` (0 .. 6; anything else is silence) into
    block.left / block.right. Returns the number of grains born. */
int renderSource(int sourceIndex, SourceState& state, const SourceBlock& block, const SourceExtras& extras,
                 RandomStream& random) noexcept;

/** What a strike does to the sources: a PULSE line drops at once, a SINE line with CLICK above
    0.01 restarts its phases and clicks. */
void strikeSources(SourceState& state, int sourceIndex, float click) noexcept;

} // namespace orvo::kestil
