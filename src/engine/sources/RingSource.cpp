#include "engine/sources/RingSource.h"

#include "engine/WideLoops.h"
#include "params/CharacterCurves.h"

#include <algorithm>

namespace orvo::kestil
{
namespace
{
/** One voice's phases over a run, one sample after another (each wraps with floor). */
KESTIL_LOOP_BODY void ringPhases(VoiceState& v, const double* frequency, double offsetHz, double ratio,
                                 double invRate, int n, double* __restrict carrier,
                                 double* __restrict modulator) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double f = frequency[i] + offsetHz;
        carrier[i] = v.carrierPhase;
        modulator[i] = v.modulatorPhase;
        v.carrierPhase = wrapPhase(v.carrierPhase + f * invRate);
        v.modulatorPhase = wrapPhase(v.modulatorPhase + f * ratio * invRate);
    }
}

/** The ring-modulated voice at those phases, in place of the carrier phases: no sample hangs on
    another, so they run side by side. */
KESTIL_LOOP_BODY void ringSines(double* __restrict carrier, const double* __restrict modulator, int n,
                                double ownShare, double aboveTerm, double depth) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double mod = sinCycles(modulator[i]) * ownShare + aboveTerm;
        carrier[i] = sinCycles(carrier[i]) * ((1.0 - depth) + depth * mod);
    }
}

KESTIL_LOOP_BODY void renderBody(SourceState& state, const SourceBlock& b, float above) noexcept
{
    const double ratio = character::modRatio(b.c1);
    const double depth = b.c2;
    const double fromAbove = b.c3;
    const double ownShare = 1.0 - fromAbove;
    const double aboveTerm = std::clamp(1.5 * (double)above, -1.0, 1.0) * fromAbove;
    const double invRate = 1.0 / b.sampleRate;

    constexpr int most = 64;
    double main[most], mainMod[most], twin[most], twinMod[most];
    for (int start = 0; start < b.count; start += most)
    {
        const int n = std::min(most, b.count - start);
        // The twin's frequency: the running frequency plus the offset, as one voice at a time has it.
        ringPhases(state.main, b.frequency + start, 0.0, ratio, invRate, n, main, mainMod);
        ringSines(main, mainMod, n, ownShare, aboveTerm, depth);
        if (b.twin)
        {
            ringPhases(state.twin, b.frequency + start, b.twinOffset, ratio, invRate, n, twin, twinMod);
            ringSines(twin, twinMod, n, ownShare, aboveTerm, depth);
        }
        for (int i = 0; i < n; ++i)
            writeVoices(b, start + i, main[i], b.twin ? twin[i] : 0.0);
    }
}

KESTIL_AVX2 void renderAvx2(SourceState& state, const SourceBlock& b, float above) noexcept
{
    renderBody(state, b, above);
}

void renderPlain(SourceState& state, const SourceBlock& b, float above) noexcept
{
    renderBody(state, b, above);
}
} // namespace

void RingSource::render(SourceState& state, const SourceBlock& b, float above) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        renderAvx2(state, b, above);
    else
        renderPlain(state, b, above);
}

} // namespace orvo::kestil
