#pragma once

namespace orvo::kestil
{

/** The modulator ratios of FM and RING, chosen by the first CHARACTER, and their texts. */
constexpr int kNumModRatios = 17;

constexpr double modRatios[kNumModRatios] = {0.25,       1.0 / 2.0, 1.0, 1.41421356, 1.5, 1.61803399,
                                             1.73205081, 2.0,       2.5, 2.71828183, 3.0, 3.14159265,
                                             3.5,        4.0,       5.0, 6.0,        7.0};

extern const char* const modRatioNames[kNumModRatios];

/** The ratio for a first CHARACTER of 0 .. 1 (rounded to the nearest of the 17 steps). */
double modRatioFor(float c1) noexcept;

} // namespace orvo::kestil
