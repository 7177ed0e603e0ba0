#pragma once

#include "engine/RatioSets.h"
#include "engine/sources/RandomStream.h"
#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"

#include <array>

namespace orvo::kestil
{

/** Where a line's grains find their pitches, worked out once per chunk. */
struct ParticleField
{
    int ratioSet = 2;
    int place = 1;       // the line's own place, round(`ratio`)
    float spread = 0.0f; // effective SPREAD
    bool locked = false;
    double unlockedScale = 110.0;       // root x 2^(octave + detune/1200) x pitch factor
    double placeRatio = 1.0;            // bent ratio of the line's own place (locked lines)
    const ScalePlaces* scale = nullptr; // SCALE's places
};

/** PARTICLE: short sine grains on the places around the line's own. DENSITY (with the surface
    DENSITY) sets grains per second, LENGTH their length, SCATTER how many places and how much
    of the stereo field they wander over. */
struct ParticleSource
{
    static double grainsPerSecond(float c1, float density) noexcept;
    static int lengthSamples(float c2, double sampleRate) noexcept;

    /** Renders the chunk and returns how many grains were born. */
    static int render(std::array<Grain, kGrainSlots>& grains, const SourceBlock& block,
                      const ParticleField& field, RandomStream& random) noexcept;
};

} // namespace orvo::kestil
