/*
 * Picks one line's source renderer by index and passes it only the state and extras that source
 * uses; also applies a strike to the sources' state. Each successful branch fills both channels of
 * the block itself, and any index or case without a renderer leaves silence.
 */
#include "engine/sources/LineSources.h"

#include "engine/Field.h"
#include "engine/sources/BandSource.h"
#include "engine/sources/FmSource.h"
#include "engine/sources/NoiseSource.h"
#include "engine/sources/PulseSource.h"
#include "engine/sources/RingSource.h"
#include "engine/sources/SineSource.h"

#include <algorithm>

namespace orvo::kestil
{

int renderSource(int sourceIndex, SourceState& state, const SourceBlock& b, const SourceExtras& extras,
                 RandomStream& random) noexcept
{
    // Only PARTICLE reports a nonzero count; every other branch returns 0.
    switch (sourceIndex)
    {
    case sourcetype::sine:
        SineSource::render(state, b);
        return 0;
    case sourcetype::pulse:
        PulseSource::render(state.pulse, b, random);
        return 0;
    case sourcetype::fm:
        FmSource::render(state, b);
        return 0;
    case sourcetype::ring:
        RingSource::render(state, b, extras.above);
        return 0;
    case sourcetype::band:
        BandSource::render(state, b, random);
        return 0;
    case sourcetype::noise:
        // Without a register there is nothing to render from, so NOISE falls through to the silent
        // fill below.
        if (extras.reg != nullptr)
        {
            NoiseSource::render(state.noise, *extras.reg, b, random);
            return 0;
        }
        break;
    case sourcetype::particle:
        return ParticleSource::render(state.grains, b, extras.particle, random);
    default:
        break;
    }
    // Reached by an unknown index or by NOISE without a register; both channels are zeroed over
    // the block.
    std::fill(b.left, b.left + b.count, 0.0f);
    std::fill(b.right, b.right + b.count, 0.0f);
    return 0;
}

void strikeSources(SourceState& state, int sourceIndex, float click) noexcept
{
    // A strike always resets the pulse state, whatever the line's source is.
    PulseSource::strike(state.pulse);
    if (sourceIndex == sourcetype::sine)
        SineSource::strike(state, click);
}

} // namespace orvo::kestil
