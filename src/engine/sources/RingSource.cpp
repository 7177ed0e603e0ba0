#include "engine/sources/RingSource.h"

#include "params/CharacterCurves.h"

#include <algorithm>

namespace orvo::kestil
{
namespace
{
inline double ringVoice(VoiceState& v, double f, double ratio, double ownShare, double aboveTerm,
                        double depth, double invRate) noexcept
{
    const double mod = sinCycles(v.modulatorPhase) * ownShare + aboveTerm;
    const double out = sinCycles(v.carrierPhase) * ((1.0 - depth) + depth * mod);
    v.carrierPhase = wrapPhase(v.carrierPhase + f * invRate);
    v.modulatorPhase = wrapPhase(v.modulatorPhase + f * ratio * invRate);
    return out;
}
} // namespace

void RingSource::render(SourceState& state, const SourceBlock& b, float above) noexcept
{
    const double ratio = character::modRatio(b.c1);
    const double depth = b.c2;
    const double fromAbove = b.c3;
    const double ownShare = 1.0 - fromAbove;
    const double aboveTerm = std::clamp(1.5 * (double)above, -1.0, 1.0) * fromAbove;
    const double invRate = 1.0 / b.sampleRate;

    for (int i = 0; i < b.count; ++i)
    {
        const double f = b.frequency[i];
        const double main = ringVoice(state.main, f, ratio, ownShare, aboveTerm, depth, invRate);
        const double twin =
            b.twin ? ringVoice(state.twin, f + b.twinOffset, ratio, ownShare, aboveTerm, depth, invRate)
                   : 0.0;
        writeVoices(b, i, main, twin);
    }
}

} // namespace orvo::kestil
