#include "engine/sources/FmSource.h"

#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
inline double fmVoice(VoiceState& v, double f, double ratio, double index, double feedback,
                      double invRate) noexcept
{
    // Phases and their offsets in cycles, for the inline sine.
    constexpr double cyclesPerRadian = 1.0 / kTwoPi;
    const double m = sinCycles(v.modulatorPhase + feedback * v.lastModulator * cyclesPerRadian);
    v.lastModulator = (float)m;
    const double out = sinCycles(v.carrierPhase + index * m * cyclesPerRadian);
    v.carrierPhase = advancePhase(v.carrierPhase, f * invRate);
    v.modulatorPhase = advancePhase(v.modulatorPhase, f * ratio * invRate);
    return out;
}
} // namespace

void FmSource::render(SourceState& state, const SourceBlock& b) noexcept
{
    const double ratio = character::modRatio(b.c1);
    const double fullIndex = b.c2 < 0.0f ? 0.0 : std::min(8.0, 8.0 * b.c2);
    const double feedback = 2.5 * b.c3;
    const double invRate = 1.0 / b.sampleRate;

    for (int i = 0; i < b.count; ++i)
    {
        const double f = b.frequency[i];
        const double index = fullIndex * (0.25 + 0.75 * b.envelope[i]);
        const double main = fmVoice(state.main, f, ratio, index, feedback, invRate);
        const double twin =
            b.twin ? fmVoice(state.twin, f + b.twinOffset, ratio, index, feedback, invRate) : 0.0;
        writeVoices(b, i, main, twin);
    }
}

} // namespace orvo::kestil
