#pragma once

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

/** The largest magnitude in both channels, samples that are not numbers ignored. Eight running
    maxima side by side: a single running maximum is a chain from sample to sample, and the
    compiler may not reorder it for us. */
inline float peakLevel(const float* left, const float* right, int count) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int k = 0; k < lanes; ++k)
            lane[k] = std::max(lane[k], std::max(std::abs(left[i + k]), std::abs(right[i + k])));
    for (int k = 0; i < count; ++i, ++k)
        lane[k] = std::max(lane[k], std::max(std::abs(left[i]), std::abs(right[i])));
    float peak = 0.0f;
    for (const float x : lane)
        peak = std::max(peak, x);
    return peak;
}

} // namespace orvo::kestil
