#pragma once

#include "engine/sources/RandomStream.h"
#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

namespace orvo::kestil
{

/** BAND: noise through a resonant band-pass at the line's pitch. NARROW sets Q (0.7 .. 400),
    COLOUR blends white into pink, AIR adds some of the unfiltered noise back. The level at the
    centre is made up so that narrow bands stay audible. */
struct BandSource
{
    static double q(float c1) noexcept;
    static double makeup(double q, double frequency, double sampleRate) noexcept;

    /** Draws from the noise's pink states: left for the main voice, right for the twin. */
    static void render(SourceState& state, const SourceBlock& block, RandomStream& random) noexcept;
};

} // namespace orvo::kestil
