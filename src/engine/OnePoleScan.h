#pragma once

#include "engine/WideLoops.h"

#include <cstring>

namespace orvo::kestil
{

/** A one-pole low-pass y = a y[n-1] + c x (a = 1 - c) over a stretch of samples, four at a time.

    Sample by sample, each output waits for the one before: a chain of three operations per sample
    that no processor can shorten. Here four inputs are first folded into each other (two shifted
    adds), and the state before them joins all four at once, so the chain is one multiply-add per
    four samples. The outputs round differently from the sample-by-sample form, within a unit or
    two in the last place. Inside a long, dark room those units add up over the tail's life (the
    low notes' rounding is alike from sample to sample), to about -70 dB of a deep drone; only stages
    whose sound does not hang on the last bit use it. */
class OnePoleScan
{
public:
    explicit OnePoleScan(float coefficient) noexcept : c(coefficient), a(1.0f - coefficient)
    {
        const float a2 = a * a;
        step1 = Floats4{} + a;
        step2 = Floats4{} + a2;
        powers = Floats4{a, a2, a2 * a, a2 * a2};
    }

    /** Filters x[0, n) into y (which may be x), from the state `last`; returns the new state. With
        `gain`, each output leaves multiplied by its gain (the state does not). */
    KESTIL_LOOP_BODY float run(float last, const float* x, float* y, int n,
                               const float* gain = nullptr) const noexcept
    {
        if (gain == nullptr)
            scan<1, false>(&last, x, y, 0, n, gain);
        else
            scan<1, true>(&last, x, y, 0, n, gain);
        return last;
    }

    /** The same for `rows` signals at once, row r at `r * stride` in x, y and gain, each from its own
        state in last[r]. Side by side, one row's work fills the time another waits on its chain. */
    template <int rows>
    KESTIL_LOOP_BODY void runRows(float* last, const float* x, float* y, int stride, int n,
                                  const float* gain = nullptr) const noexcept
    {
        if (gain == nullptr)
            scan<rows, false>(last, x, y, stride, n, gain);
        else
            scan<rows, true>(last, x, y, stride, n, gain);
    }

private:
    typedef float Floats4 __attribute__((vector_size(16)));

    template <int rows, bool scaled>
    KESTIL_LOOP_BODY void scan(float* last, const float* x, float* y, int stride, int n,
                               const float* gain) const noexcept
    {
        float state[rows];
        for (int r = 0; r < rows; ++r)
            state[r] = last[r];
        int k = 0;
        for (; k + 4 <= n; k += 4)
            for (int r = 0; r < rows; ++r)
            {
                Floats4 v;
                std::memcpy(&v, x + r * stride + k, sizeof(v));
                v *= c;
                v += step1 * __builtin_shufflevector(v, Floats4{}, 4, 0, 1, 2);
                v += step2 * __builtin_shufflevector(v, Floats4{}, 4, 4, 0, 1);
                v += powers * state[r];
                state[r] = v[3];
                if constexpr (scaled)
                {
                    Floats4 g;
                    std::memcpy(&g, gain + r * stride + k, sizeof(g));
                    v *= g;
                }
                std::memcpy(y + r * stride + k, &v, sizeof(v));
            }
        for (int r = 0; r < rows; ++r)
            for (int j = k; j < n; ++j)
            {
                state[r] = a * state[r] + c * x[r * stride + j];
                y[r * stride + j] = scaled ? state[r] * gain[r * stride + j] : state[r];
            }
        for (int r = 0; r < rows; ++r)
            last[r] = state[r];
    }

    float c, a;
    Floats4 step1, step2, powers;
};

} // namespace orvo::kestil
