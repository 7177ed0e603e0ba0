#include "engine/sources/SineSource.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

void SineSource::strike(SourceState& state, float click) noexcept
{
    if (!(click > 0.01f))
        return;
    state.main.carrierPhase = 0.0;
    state.twin.carrierPhase = 0.0;
    state.clickAmount = click;
}

namespace
{
/** A phase as the sine wants it: in -0.5 .. 0.5, single precision. The phase is not negative, so
    truncation is floor. */
inline float sinePhase(double p) noexcept
{
    p -= (double)(int)p;
    return (float)(p >= 0.5 ? p - 1.0 : p);
}

/** The phases of one or two voices over a run of samples (the twin `offsetHz` above the main
    voice), from phases in [0, 1); the voices' phases after the run go back into `main` and
    `twin`. Each phase is summed unwrapped and wrapped afterwards, so the only chain from sample to
    sample is one addition per voice, and a steady pitch (the usual case) needs no chain at all:
    each phase is then the start plus a multiple of the step. */
void runPhases(double& main, double* twin, const double* frequency, double offsetHz, double invRate, int n,
               float* __restrict mainOut, float* __restrict twinOut) noexcept
{
    double low = frequency[0], high = frequency[0];
    for (int i = 1; i < n; ++i)
    {
        low = std::min(low, frequency[i]);
        high = std::max(high, frequency[i]);
    }
    // Phases that stay small and never step backwards: anything else takes the careful path.
    const double lowest = twin != nullptr ? std::min(low, low + offsetHz) : low;
    const double highest = twin != nullptr ? std::max(high, high + offsetHz) : high;
    if (!(lowest >= 0.0 && highest * invRate * n < 1.0e6))
    {
        double t = twin != nullptr ? *twin : 0.0;
        for (int i = 0; i < n; ++i)
        {
            mainOut[i] = (float)(main >= 0.5 ? main - 1.0 : main);
            main = advancePhase(main, frequency[i] * invRate);
            if (twin != nullptr)
            {
                twinOut[i] = (float)(t >= 0.5 ? t - 1.0 : t);
                t = advancePhase(t, (frequency[i] + offsetHz) * invRate);
            }
        }
        if (twin != nullptr)
            *twin = t;
        return;
    }

    double mainSum[64], twinSum[64];
    const auto wrapRun = [n](double start, double step, const double* sums, float* out)
    {
        if (sums == nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = sinePhase(start + step * (double)i);
        else
            for (int i = 0; i < n; ++i)
                out[i] = sinePhase(sums[i]);
        const double end = sums == nullptr ? start + step * (double)n : start;
        return end - (double)(int)end;
    };
    if (low == high)
    {
        main = wrapRun(main, low * invRate, nullptr, mainOut);
        if (twin != nullptr)
            *twin = wrapRun(*twin, (low + offsetHz) * invRate, nullptr, twinOut);
        return;
    }
    double m = main, t = twin != nullptr ? *twin : 0.0;
    for (int i = 0; i < n; ++i)
    {
        mainSum[i] = m;
        m += frequency[i] * invRate;
        twinSum[i] = t;
        t += (frequency[i] + offsetHz) * invRate;
    }
    main = wrapRun(m, 0.0, mainSum, mainOut);
    if (twin != nullptr)
        *twin = wrapRun(t, 0.0, twinSum, twinOut);
}

/** The sines of a run of phases, in place. The partials come from Chebyshev polynomials of the
    sine itself, so WARMTH adds the octave and the twelfth without a second oscillator; the divisor
    keeps the peak level. */
void sines(float* __restrict x, int n, float warmth, float norm) noexcept
{
    if (warmth <= 0.0f)
    {
        for (int i = 0; i < n; ++i)
            x[i] = sinHalfCyclesFloat(x[i]);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float s = sinHalfCyclesFloat(x[i]);
        x[i] = (s + warmth * (0.25f * (2.0f * s * s - 1.0f) + 0.12f * (4.0f * s * s * s - 3.0f * s))) * norm;
    }
}

/** Writes the voices out: main left and twin right when split, else both in the middle; a lone
    voice is mono. */
void writeLayout(float* __restrict left, float* __restrict right, const float* __restrict main,
                 const float* __restrict twin, int n, bool twinOn, bool split) noexcept
{
    if (!twinOn)
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = main[i];
    else if (split)
        for (int i = 0; i < n; ++i)
        {
            left[i] = 0.8f * main[i];
            right[i] = 0.8f * twin[i];
        }
    else
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.5f * (main[i] + twin[i]);
}
} // namespace

void SineSource::render(SourceState& state, const SourceBlock& b) noexcept
{
    const float warmth = b.c2;
    const float norm = warmth > 0.0f ? 1.0f / (1.0f + 0.37f * warmth) : 1.0f;
    const double invRate = 1.0 / b.sampleRate;

    constexpr int maxCount = 64;
    float main[maxCount];
    float twin[maxCount];
    for (int start = 0; start < b.count; start += maxCount)
    {
        const int n = std::min(maxCount, b.count - start);
        runPhases(state.main.carrierPhase, b.twin ? &state.twin.carrierPhase : nullptr, b.frequency + start,
                  b.twinOffset, invRate, n, main, twin);
        sines(main, n, warmth, norm);
        if (b.twin)
            sines(twin, n, warmth, norm);
        writeLayout(b.left + start, b.right + start, main, twin, n, b.twin, b.split);
    }

    // The click rides on top of the tone; it dies away in well under a millisecond.
    float& click = state.clickAmount;
    for (int i = 0; i < b.count && click > 0.0001f; ++i)
    {
        b.left[i] += 0.7f * click;
        b.right[i] += 0.7f * click;
        click *= 0.92f;
    }
}

} // namespace orvo::kestil
