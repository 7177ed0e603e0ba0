#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace orvo::kestil
{

/** A uniform draw in 0 .. 1, capped just below 1 so that it can index a table of n entries. */
inline float uniformDraw(juce::Random& rng) noexcept
{
    return std::min(rng.nextFloat(), 0.9999999f);
}

/** A uniform draw in -1 .. +1. */
inline float signedDraw(juce::Random& rng) noexcept
{
    return 2.0f * uniformDraw(rng) - 1.0f;
}

} // namespace orvo::kestil
