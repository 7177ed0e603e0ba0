#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace orvo::kestil
{

/**
    What the CHARACTER knobs (0 .. 1) mean, each curve beside its inverse: the sources render with
    the forward curves, the value texts show them, and the factory bank and the randomizer write
    knob positions from what they mean through the inverses (the `...Knob` functions). Changing a curve here
   changes the sound of every saved preset, so the constants are the ones the sources were voiced with.
*/
namespace character
{

// PULSE ---------------------------------------------------------------------------------------
/** RATE: drops per second before the surface's DENSITY, 0.1 .. 4000. */
inline double pulseRate(float c1) noexcept
{
    return 0.1 * std::pow(40000.0, (double)c1);
}
inline double pulseRateKnob(double dropsPerSecond) noexcept
{
    return std::log(dropsPerSecond / 0.1) / std::log(40000.0);
}

/** DUTY: how long a drop sounds, as a share of the time between drops, 0.002 .. 1. */
inline double pulseDuty(float c2) noexcept
{
    return 0.002 * std::pow(500.0, (double)std::clamp(c2, 0.0f, 1.0f));
}
inline double pulseDutyKnob(double share) noexcept
{
    return std::log(share / 0.002) / std::log(500.0);
}

// BAND ----------------------------------------------------------------------------------------
/** NARROW's span: 400 / 0.7, to the digits the band was voiced with. */
constexpr double kBandQSpan = 571.4286;

/** NARROW: the band's Q, 0.7 .. 400. */
inline double bandQ(float c1) noexcept
{
    return 0.7 * std::pow(kBandQSpan, (double)c1);
}
inline double bandQKnob(double q) noexcept
{
    return std::log(q / 0.7) / std::log(kBandQSpan);
}

// NOISE ---------------------------------------------------------------------------------------
/** KIND: six equal stretches of the first knob. */
namespace noisekind
{
enum : int
{
    white = 0,
    pink,
    brown,
    crackle,
    binary,
    velvet,
    count
};
inline constexpr std::array<const char*, count> names{"WHITE",   "PINK",   "BROWN",
                                                      "CRACKLE", "BINARY", "VELVET"};
} // namespace noisekind

inline int noiseKind(float c1) noexcept
{
    const float scaled = (float)noisekind::count * c1;
    if (!(scaled > 0.0f))
        return noisekind::white;
    return std::min((int)scaled, noisekind::count - 1);
}
/** The middle of a kind's stretch, safe from rounding at either edge. */
inline float noiseKindKnob(int kind) noexcept
{
    return ((float)kind + 0.5f) / (float)noisekind::count;
}

/** DETAIL for WHITE, PINK and BROWN: the brightness corner, 200 Hz .. 20 kHz. */
inline double noiseCorner(float detail) noexcept
{
    return 200.0 * std::pow(100.0, std::clamp((double)detail, 0.0, 1.0));
}
inline double noiseCornerKnob(double hz) noexcept
{
    return std::log(hz / 200.0) / std::log(100.0);
}

/** DETAIL for CRACKLE and VELVET: events per second, 1 .. 5000. */
inline double noiseEvents(float detail) noexcept
{
    return std::pow(5000.0, std::clamp((double)detail, 0.0, 1.0));
}
inline double noiseEventsKnob(double perSecond) noexcept
{
    return std::log(perSecond) / std::log(5000.0);
}

/** DETAIL for BINARY: the shift register's length, 3 .. 23 bits. */
constexpr int kMinRegisterBits = 3;
constexpr int kMaxRegisterBits = 23;
inline int registerBits(float detail) noexcept
{
    return kMinRegisterBits +
           (int)std::lrint((float)(kMaxRegisterBits - kMinRegisterBits) * std::clamp(detail, 0.0f, 1.0f));
}
inline float registerBitsKnob(int bits) noexcept
{
    return (float)(bits - kMinRegisterBits) / (float)(kMaxRegisterBits - kMinRegisterBits);
}

// PARTICLE ------------------------------------------------------------------------------------
/** DENSITY: grains per second before the surface's DENSITY, 0.2 .. 2000. */
inline double grainRate(float c1) noexcept
{
    return 0.2 * std::pow(10000.0, (double)c1);
}
inline double grainRateKnob(double perSecond) noexcept
{
    return std::log(perSecond / 0.2) / std::log(10000.0);
}

/** LENGTH: a grain's length in seconds, 0.5 .. 200 ms. */
inline double grainSeconds(float c2) noexcept
{
    return 0.0005 * std::pow(400.0, (double)std::clamp(c2, 0.0f, 1.0f));
}
inline double grainLengthKnob(double ms) noexcept
{
    return std::log(ms / 0.5) / std::log(400.0);
}

/** SCATTER: how many places a grain may wander, 0 .. 8. */
constexpr int kMaxScatterPlaces = 8;
inline int scatterPlaces(float c3) noexcept
{
    return (int)std::lrint((float)kMaxScatterPlaces * std::clamp(c3, 0.0f, 1.0f));
}
inline float scatterKnob(int places) noexcept
{
    return (float)places / (float)kMaxScatterPlaces;
}

// FM and RING ---------------------------------------------------------------------------------
/** RATIO: the modulator's ratio, one of 17 steps. */
constexpr int kNumModRatios = 17;
inline constexpr std::array<double, kNumModRatios> modRatios{
    0.25,       1.0 / 2.0, 1.0,        1.41421356, 1.5, 1.61803399, 1.73205081, 2.0, 2.5,
    2.71828183, 3.0,       3.14159265, 3.5,        4.0, 5.0,        6.0,        7.0};
inline constexpr std::array<const char*, kNumModRatios> modRatioNames{"x1/4",
                                                                      "x1/2",
                                                                      "x1",
                                                                      "x\xe2\x88\x9a"
                                                                      "2",
                                                                      "x3/2",
                                                                      "x\xcf\x86",
                                                                      "x\xe2\x88\x9a"
                                                                      "3",
                                                                      "x2",
                                                                      "x5/2",
                                                                      "xe",
                                                                      "x3",
                                                                      "x\xcf\x80",
                                                                      "x7/2",
                                                                      "x4",
                                                                      "x5",
                                                                      "x6",
                                                                      "x7"};

inline int modRatioIndex(float c1) noexcept
{
    const long index = std::lrint((float)(kNumModRatios - 1) * std::clamp(c1, 0.0f, 1.0f));
    return (int)std::clamp(index, 0L, (long)kNumModRatios - 1);
}
inline double modRatio(float c1) noexcept
{
    return modRatios[(size_t)modRatioIndex(c1)];
}
inline float modRatioKnob(int index) noexcept
{
    return (float)index / (float)(kNumModRatios - 1);
}

} // namespace character
} // namespace orvo::kestil
