#pragma once

#include "engine/WideLoops.h"

#include <cmath>

namespace orvo::kestil
{

constexpr double kTwoPi = 6.283185307179586476925286766559;

/** Phases are in cycles and live in [0, 1). */
KESTIL_LOOP_BODY double wrapPhase(double phase) noexcept
{
    return phase - std::floor(phase);
}

/** wrapPhase for a phase that has just stepped forward by less than a cycle from [0, 1): the same
    value, by one comparison and a subtraction instead of floor (a long sequence on plain SSE2). */
KESTIL_LOOP_BODY double wrapStep(double phase) noexcept
{
    if (phase >= 0.0 && phase < 1.0)
        return phase;
    if (phase >= 1.0 && phase < 2.0)
        return phase - 1.0;
    return wrapPhase(phase);
}

/** The odd Taylor series of the sine to the 15th power, for t in -pi/2 .. pi/2, in place: a double,
    or a vector of them (each lane the same arithmetic). */
template <typename T> KESTIL_LOOP_BODY void sinSeries(T& value) noexcept
{
    const T t = value;
    const T t2 = t * t;
    constexpr double c3 = -1.0 / 6.0;
    constexpr double c5 = 1.0 / 120.0;
    constexpr double c7 = -1.0 / 5040.0;
    constexpr double c9 = 1.0 / 362880.0;
    constexpr double c11 = -1.0 / 39916800.0;
    constexpr double c13 = 1.0 / 6227020800.0;
    constexpr double c15 = -1.0 / 1307674368000.0;
    const T p = c13 + t2 * c15;
    value = t + t * t2 * (c3 + t2 * (c5 + t2 * (c7 + t2 * (c9 + t2 * (c11 + t2 * p)))));
}

/** sin(2 pi x) for x in -0.5 .. 0.5: the argument is folded into a quarter cycle and the odd Taylor
    series to the 15th power is within 1e-11 of std::sin there, far below what a float sample
    holds. Inline and branch-free, so the oscillators' sample loops vectorise. */
KESTIL_LOOP_BODY double sinHalfCycles(double x) noexcept
{
    x = x > 0.25 ? 0.5 - x : (x < -0.25 ? -0.5 - x : x);
    double t = kTwoPi * x; // -pi/2 .. pi/2
    sinSeries(t);
    return t;
}

/** sin(2 pi phase) for a phase in [0, 1). */
KESTIL_LOOP_BODY double sinWrapped(double phase) noexcept
{
    return sinHalfCycles(phase >= 0.5 ? phase - 1.0 : phase);
}

/** sin(2 pi phase) for any phase. */
KESTIL_LOOP_BODY double sinCycles(double phase) noexcept
{
    return sinHalfCycles(phase - std::floor(phase + 0.5));
}

/** sinCycles of four phases side by side: lane by lane the very arithmetic of sinCycles, so each
    value is the one sinCycles gives. */
KESTIL_LOOP_BODY void sinCycles4(const double (&phase)[4], double (&out)[4]) noexcept
{
    typedef double Doubles4 __attribute__((vector_size(32)));
    Doubles4 x;
    for (int k = 0; k < 4; ++k)
        x[k] = phase[k] - std::floor(phase[k] + 0.5);
    const Doubles4 quarter = Doubles4{} + 0.25;
    x = x > quarter ? 0.5 - x : (x < -quarter ? -0.5 - x : x);
    Doubles4 y = kTwoPi * x;
    sinSeries(y);
    for (int k = 0; k < 4; ++k)
        out[k] = y[k];
}

} // namespace orvo::kestil
