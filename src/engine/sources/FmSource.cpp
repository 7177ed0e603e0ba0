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

/** One sample of a voice's modulator (it hears its own last output) and its phases. */
KESTIL_LOOP_BODY void fmStep(VoiceState& v, double f, double ratio, double feedback, double invRate,
                             double& carrier, double& modulator) noexcept
{
    const double m = sinCycles(v.modulatorPhase + feedback * v.lastModulator * cyclesPerRadian);
    v.lastModulator = (float)m;
    modulator = m;
    carrier = v.carrierPhase;
    v.carrierPhase = advancePhase(v.carrierPhase, f * invRate);
    v.modulatorPhase = advancePhase(v.modulatorPhase, f * ratio * invRate);
}

/** The voices' modulators over a run, with their carrier phases. With feedback each modulator is
    a chain from sample to sample through a sine, so the twin's chain runs in the same loop, beside
    the main voice's, rather than after it. */
KESTIL_LOOP_BODY void fmModulators(SourceState& state, const SourceBlock& b, int start, int n, double ratio,
                                   double feedback, double invRate, double* __restrict main,
                                   double* __restrict mainMod, double* __restrict twin,
                                   double* __restrict twinMod) noexcept
{
    // Locals: as members, every store into the runs could change them as far as the compiler knows.
    VoiceState m = state.main, t = state.twin;
    for (int i = 0; i < n; ++i)
    {
        const double f = b.frequency[start + i];
        fmStep(m, f, ratio, feedback, invRate, main[i], mainMod[i]);
        if (b.twin)
            fmStep(t, f + b.twinOffset, ratio, feedback, invRate, twin[i], twinMod[i]);
    }
    state.main = m;
    state.twin = t;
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
        fmModulators(state, b, start, n, ratio, feedback, invRate, main, mainMod, twin, twinMod);
        fmCarrier(main, mainMod, b.envelope + start, fullIndex, n);
        if (b.twin)
            fmCarrier(twin, twinMod, b.envelope + start, fullIndex, n);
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
