#include "engine/sources/FmSource.h"

#include "engine/WideLoops.h"
#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
// Phases and their offsets in cycles, for the inline sine.
constexpr double cyclesPerRadian = 1.0 / kTwoPi;

/** One voice's modulator over a run, with its carrier phases. The modulator hears its own last
    output (feedback), so it runs one sample after another; the carrier does not feed back. */
KESTIL_LOOP_BODY void fmModulator(VoiceState& v, const double* frequency, double offsetHz, double ratio,
                                  double feedback, double invRate, int n, double* __restrict carrier,
                                  double* __restrict modulator) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double f = frequency[i] + offsetHz;
        const double m = sinCycles(v.modulatorPhase + feedback * v.lastModulator * cyclesPerRadian);
        v.lastModulator = (float)m;
        modulator[i] = m;
        carrier[i] = v.carrierPhase;
        v.carrierPhase = advancePhase(v.carrierPhase, f * invRate);
        v.modulatorPhase = advancePhase(v.modulatorPhase, f * ratio * invRate);
    }
}

/** The carriers at their phases moved by the modulator, in place of the phases; side by side. */
KESTIL_LOOP_BODY void fmCarrier(double* __restrict carrier, const double* __restrict modulator,
                                const float* envelope, double fullIndex, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double index = fullIndex * (0.25 + 0.75 * envelope[i]);
        carrier[i] = sinCycles(carrier[i] + index * modulator[i] * cyclesPerRadian);
    }
}

KESTIL_LOOP_BODY void renderBody(SourceState& state, const SourceBlock& b) noexcept
{
    const double ratio = character::modRatio(b.c1);
    const double fullIndex = b.c2 < 0.0f ? 0.0 : std::min(8.0, 8.0 * b.c2);
    const double feedback = 2.5 * b.c3;
    const double invRate = 1.0 / b.sampleRate;

    constexpr int most = 64;
    double main[most], mainMod[most], twin[most], twinMod[most];
    for (int start = 0; start < b.count; start += most)
    {
        const int n = std::min(most, b.count - start);
        fmModulator(state.main, b.frequency + start, 0.0, ratio, feedback, invRate, n, main, mainMod);
        fmCarrier(main, mainMod, b.envelope + start, fullIndex, n);
        if (b.twin)
        {
            fmModulator(state.twin, b.frequency + start, b.twinOffset, ratio, feedback, invRate, n, twin,
                        twinMod);
            fmCarrier(twin, twinMod, b.envelope + start, fullIndex, n);
        }
        for (int i = 0; i < n; ++i)
            writeVoices(b, start + i, main[i], b.twin ? twin[i] : 0.0);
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

void FmSource::render(SourceState& state, const SourceBlock& b) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        renderAvx2(state, b);
    else
        renderPlain(state, b);
}

} // namespace orvo::kestil
