/*
 * Mixes the bowl, the sub and the air into one chunk of the dry and space buses, in that order,
 * using what the lines left in the MasterFeed. The bowl's tuned ratio and field ratios are cached
 * in engine members and recomputed only when the ratio set or place changes. Each stage reports
 * whether it rested, and busesWritten collects whether anything reached the buses this chunk.
 */
#include "engine/KestilEngine.h"
#include "engine/RatioSets.h"

#include <cmath>

namespace orvo::kestil
{

void KestilEngine::renderSubAirBowl(int start, int count, const MasterFeed& feed) noexcept
{
    if (count <= 0)
        return;

    float* dryL = dryBus.getWritePointer(0) + start;
    float* dryR = dryBus.getWritePointer(1) + start;
    float* spaceL = spaceBus.getWritePointer(0) + start;
    float* spaceR = spaceBus.getWritePointer(1) + start;

    // The bowl: struck, bowed and sung into by the lines.
    const int set = (int)std::lrint(values[pid::ratioSet]);
    Bowl::ChunkInput bowlIn;
    bowlIn.rootHz = rootHz;
    const int place = (int)std::lrint(values[pid::bowlRatio]);
    // Looking up the ratio is skipped while the set and place stay as they were last chunk.
    if (set != bowlTunedSet || place != bowlTunedPlace)
    {
        bowlTunedSet = set;
        bowlTunedPlace = place;
        bowlTunedRatio = getRatio(set, place, &scalePlaces);
    }
    bowlIn.tunedRatio = bowlTunedRatio;
    if ((int)std::lrint(values[pid::bowlBody]) == bowlbody::field)
    {
        if (set != bowlFieldSet)
        {
            bowlFieldSet = set;
            const double first = getRatio(set, 1, &scalePlaces);
            for (int i = 0; i < Bowl::maxPartials; ++i)
                bowlFieldRatios[(size_t)i] = first > 0.0 ? getRatio(set, i + 1, &scalePlaces) / first : 1.0;
        }
        bowlIn.fieldRatios = &bowlFieldRatios;
    }
    bowlIn.sing = feed.bowlInput;
    bowlIn.bowDrive = feed.bowDrive;
    bowl.process(values, bowlIn, rng, dryL, dryR, spaceL, spaceR, count);
    // Counts as written if any line played or the bowl still sounded.
    bool written = linesWritten || !bowl.restedLastChunk();

    // The sub, under the lowest sounding line or the root.
    Sub::ChunkInput subIn;
    subIn.rootHz = rootHz;
    subIn.hasLine = feed.lowestLine >= 0;
    subIn.lineHz = feed.lowestHz;
    subIn.lineEnvelope = feed.lowestEnvelope;
    sub.process(values, subIn, dryL, dryR, count);
    written = written || !sub.restedLastChunk();

    // The air last, so that it follows everything already in the dry bus.
    air.process(values, motion.tarnish(), rng, dryL, dryR, spaceL, spaceR, count, !written);
    busesWritten = busesWritten || written || !air.restedLastChunk();
}

} // namespace orvo::kestil
