#pragma once

#include <cstdint>

namespace orvo::kestil
{

/** Number of hits of a EUCLID ring: round(steps x density / 2) + pulses, within 0 .. steps.
    Rounds halves to even, so 2.5 gives 2. `steps` is at least 1. */
int euclidPulseCount(int steps, int pulses, float density) noexcept;

/** True when `step` (any whole step count, negative too) is a hit of a ring of `steps` steps with
    `hits` hits rotated by `rotate`: the hits spread as evenly as whole steps allow, the first at
    ring position `rotate`. */
bool isEuclidHit(int64_t step, int steps, int hits, int rotate) noexcept;

/** Ring position 0 .. steps-1 of a step, without rotation (where its step lock sits). */
int ringPosition(int64_t step, int steps) noexcept;

/** Gate of a EUCLID or FOLLOW strike: half a step, never shorter than 4 ms. */
int stepGateSamples(double sampleRate, double stepBeats, double beatsPerSample) noexcept;

/** The uniform 0 .. 0.9999999 a EUCLID chance is compared with, from a 32-bit draw. */
float chanceFromBits(uint32_t bits) noexcept;

} // namespace orvo::kestil
