#pragma once

#include "engine/WideLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo::kestil
{

/** The largest magnitude in both channels, samples that are not numbers ignored. Written as
    vectors of running maxima: a single running maximum is a chain from sample to sample, and the
    compiler does not turn std::max over floats into vector code by itself. Each lane compares as
    std::max does, so the result is the one a plain loop gives. */
KESTIL_LOOP_BODY float peakLevel(const float* left, const float* right, int count) noexcept
{
    typedef float Floats4 __attribute__((vector_size(16)));
    typedef unsigned int Bits4 __attribute__((vector_size(16)));
    const Bits4 magnitude = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
    const auto abs4 = [&magnitude](const float* p)
    {
        Bits4 bits;
        std::memcpy(&bits, p, sizeof(bits));
        bits &= magnitude;
        Floats4 x;
        std::memcpy(&x, &bits, sizeof(x));
        return x;
    };
    Floats4 lanes[2] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int h = 0; h < 2; ++h)
        {
            const Floats4 l = abs4(left + i + 4 * h), r = abs4(right + i + 4 * h);
            const Floats4 louder = l < r ? r : l; // std::max(l, r)
            lanes[h] = lanes[h] < louder ? louder : lanes[h];
        }
    float peak = 0.0f;
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 4; ++k)
            peak = std::max(peak, lanes[h][k]);
    for (; i < count; ++i)
        peak = std::max(peak, std::max(std::abs(left[i]), std::abs(right[i])));
    return peak;
}

} // namespace orvo::kestil
