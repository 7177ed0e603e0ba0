#pragma once

#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

namespace orvo::kestil
{

/** FM: one sine modulating another. RATIO picks the modulator from the ratio table, INDEX the
    depth (falling with the envelope, so every strike starts bright), FEEDBACK lets the
    modulator modulate itself. */
struct FmSource
{
    static void render(SourceState& state, const SourceBlock& block) noexcept;
};

} // namespace orvo::kestil
