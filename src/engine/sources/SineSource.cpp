#include "engine/sources/SineSource.h"

#include "engine/WideLoops.h"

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
// The partials come from Chebyshev polynomials of the sine itself, so WARMTH adds the octave
// and the twelfth without a second oscillator; the divisor keeps the peak level.
KESTIL_LOOP_BODY double warm(double s, double warmth, double norm) noexcept
{
    if (warmth <= 0.0)
        return s;
    return (s + warmth * (0.25 * (2.0 * s * s - 1.0) + 0.12 * (4.0 * s * s * s - 3.0 * s))) * norm;
}

/** writeVoices over a run of samples, with the voice layout chosen once and the outputs known to
    lie apart from the voices, so each layout's loop vectorises. */
KESTIL_LOOP_BODY void writeLayout(float* __restrict left, float* __restrict right,
                                  const double* __restrict main, const double* __restrict twin, int n,
                                  bool twinOn, bool split) noexcept
{
    if (!twinOn)
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = (float)main[i];
    else if (split)
        for (int i = 0; i < n; ++i)
        {
            left[i] = (float)(0.8 * main[i]);
            right[i] = (float)(0.8 * twin[i]);
        }
    else
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = (float)(0.5 * (main[i] + twin[i]));
}

KESTIL_LOOP_BODY void writeChunk(const SourceBlock& b, int start, int n, const double* main,
                                 const double* twin) noexcept
{
    writeLayout(b.left + start, b.right + start, main, twin, n, b.twin, b.split);
}

KESTIL_LOOP_BODY void renderBody(SourceState& state, const SourceBlock& b) noexcept
{
    const double warmth = b.c2;
    const double norm = warmth > 0.0 ? 1.0 / (1.0 + 0.37 * warmth) : 1.0;
    const double invRate = 1.0 / b.sampleRate;
    auto& mainVoice = state.main;
    auto& twinVoice = state.twin;

    // The phases run first (each sample hangs on the one before); the sines then have no carried
    // state and vectorise.
    constexpr int maxCount = 64;
    double mainPhase[maxCount];
    double twinPhase[maxCount];
    for (int start = 0; start < b.count; start += maxCount)
    {
        const int n = std::min(maxCount, b.count - start);
        // The phases in locals: as members they would be reloaded after every store into the
        // arrays (doubles both). Main and twin step in one loop, two chains side by side.
        double mainAt = mainVoice.carrierPhase;
        if (b.twin)
        {
            double twinAt = twinVoice.carrierPhase;
            for (int i = 0; i < n; ++i)
            {
                const double f = b.frequency[start + i];
                mainPhase[i] = mainAt;
                mainAt = advancePhase(mainAt, f * invRate);
                twinPhase[i] = twinAt;
                twinAt = advancePhase(twinAt, (f + b.twinOffset) * invRate);
            }
            twinVoice.carrierPhase = twinAt;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                mainPhase[i] = mainAt;
                mainAt = advancePhase(mainAt, b.frequency[start + i] * invRate);
            }
        }
        mainVoice.carrierPhase = mainAt;
        if (b.c2Run != nullptr)
        {
            // A moved WARMTH glides sample by sample, norm and all.
            for (int i = 0; i < n; ++i)
            {
                const double w = b.c2Run[start + i];
                const double wNorm = w > 0.0 ? 1.0 / (1.0 + 0.37 * w) : 1.0;
                if (b.twin)
                    twinPhase[i] = warm(sinWrapped(twinPhase[i]), w, wNorm);
                mainPhase[i] = warm(sinWrapped(mainPhase[i]), w, wNorm);
            }
        }
        else
        {
            if (b.twin)
            {
                for (int i = 0; i < n; ++i)
                    twinPhase[i] = warm(sinWrapped(twinPhase[i]), warmth, norm);
            }
            for (int i = 0; i < n; ++i)
                mainPhase[i] = warm(sinWrapped(mainPhase[i]), warmth, norm);
        }
        writeChunk(b, start, n, mainPhase, twinPhase);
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

KESTIL_AVX2 void renderAvx2(SourceState& state, const SourceBlock& b) noexcept
{
    renderBody(state, b);
}

void renderPlain(SourceState& state, const SourceBlock& b) noexcept
{
    renderBody(state, b);
}
} // namespace

void SineSource::render(SourceState& state, const SourceBlock& b) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        renderAvx2(state, b);
    else
        renderPlain(state, b);
}

} // namespace orvo::kestil
