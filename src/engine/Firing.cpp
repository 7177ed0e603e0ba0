/*
 * Decides, chunk by chunk, when each line is struck. Small pure helpers give the EUCLID pattern
 * (hit count, hit test, ring position), a strike's gate length and a uniform chance from a random
 * word, and runFiring applies them line by line. runFiring reads the parameter values and
 * beatPosition before renderChunk advances it. It keeps per-line state (lastStep, lastPlay,
 * lastOn, held, pendingFollow) between chunks and acts through strikeLine or the envelope's letGo.
 * A EUCLID hit also starts countdowns on the lines that follow it, and these strike at the head of
 * later chunks.
 */
#include "engine/Firing.h"
#include "engine/KestilEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvo::kestil
{
namespace
{

int64_t floorMod(int64_t a, int64_t m) noexcept
{
    // Gives 0 .. m-1 for a negative a too, given m > 0: a = -3, m = 8 gives (-3 + 8) % 8 = 5,
    // where a % m alone gives -3.
    return ((a % m) + m) % m;
}
} // namespace

int euclidPulseCount(int steps, int pulses, float density) noexcept
{
    steps = std::max(1, steps);
    // lrint follows the current rounding mode: to nearest, halves to even.
    const long extra = std::lrint((double)steps * (double)density * 0.5);
    // Example: steps 16, density 0.3, pulses 3 gives 16 x 0.3 x 0.5 = 2.4, which rounds to 2, so 5
    // hits; a negative sum clamps to no hits.
    return (int)std::clamp<long>(extra + pulses, 0, steps);
}

bool isEuclidHit(int64_t step, int steps, int hits, int rotate) noexcept
{
    // A zero or negative ring counts as one step, so the modulo below never divides by zero.
    steps = std::max(1, steps);
    if (hits <= 0)
        return false;
    const int64_t i = floorMod(step - rotate, steps);
    // Hits fall where the running product wraps: steps 8, hits 3, rotate 0 hit at i = 0, 3, 6 (0,
    // 9 % 8 = 1, 18 % 8 = 2 are below 3). With hits at or above steps, every step is a hit.
    return (i * hits) % steps < hits;
}

int ringPosition(int64_t step, int steps) noexcept
{
    return (int)floorMod(step, std::max(1, steps));
}

int stepGateSamples(double sampleRate, double stepBeats, double beatsPerSample) noexcept
{
    // The 4 ms floor is 192 samples at 48 kHz.
    const int shortest = (int)(sampleRate * 0.004);
    // Also catches NaN, and keeps the division below from giving an infinite or negative length.
    if (!(beatsPerSample > 0.0))
        return shortest;
    // Half a step in samples: at 48 kHz and 120 BPM a sample is 1/24000 beat, so a 0.25-beat step
    // gives 3000; the min below keeps the cast to int in range.
    const double half = stepBeats * 0.5 / beatsPerSample;
    return std::max(shortest, (int)std::min(half, (double)std::numeric_limits<int>::max()));
}

float chanceFromBits(uint32_t bits) noexcept
{
    // Dividing by 2^32 gives [0, 1), but the float cast of the largest draws rounds to 1.0f; the
    // min keeps the result below 1, so a PROB of 1 passes every draw.
    return std::min((float)((double)bits / 4294967296.0), 0.9999999f);
}

void KestilEngine::runFiring(int count, double beatsPerSample) noexcept
{
    // The chunk spans beats [pos0, pos1); beatPosition still holds the chunk's start because
    // renderChunk advances it only after this pass.
    const double pos0 = beatPosition;
    const double pos1 = pos0 + count * beatsPerSample;
    const bool hushActive = isHushActive();

    for (int l = 0; l < kNumLines; ++l)
    {
        auto& line = lines[(size_t)l];
        const auto param = [&](int s) { return values[(size_t)lineParam(l, s)]; };
        // Looked up only when a strike needs it: most chunks of a line that is off need nothing.
        const auto stepBeatsNow = [&] { return getSyncBeats(std::clamp(asIndex(param(slot::rate)), 0, 15)); };

        // Scheduled FOLLOW strikes land at the start of the chunk in which they run out. (Most
        // chunks have none: one look at all eight first.)
        int anyPending = 0;
        for (const auto pending : line.pendingFollow)
            anyPending |= pending > 0 ? 1 : 0;
        for (auto& pending : line.pendingFollow)
        {
            if (anyPending == 0)
                break;
            if (pending <= 0)
                continue;
            // A countdown in samples, reduced by the chunk's length; it strikes at the head of the
            // chunk in which it reaches zero, so at most a chunk early.
            pending -= count;
            if (pending <= 0)
            {
                pending = 0;
                // Full velocity, with a gate of half of this line's own step.
                strikeLine(l, 1.0f, stepGateSamples(sampleRate, stepBeatsNow(), beatsPerSample));
            }
        }

        const bool on = isOn(param(slot::on));
        const int play = std::clamp(asIndex(param(slot::play)), 0, 3);
        // Only a change of ON or PLAY acts here; the state that holds between changes is kept
        // below.
        if (play != line.lastPlay || on != line.lastOn)
        {
            if (on && play == playmode::drone && !hushActive)
            {
                // Gate -1 holds the envelope until letGo.
                strikeLine(l, 1.0f, -1);
            }
            else
            {
                if (!on)
                    line.pendingFollow.fill(0);
                // Leaving DRONE, or switching into it while hushed, releases a held drone.
                if (line.held && line.lastPlay == playmode::drone)
                {
                    line.envelope.letGo();
                    line.held = false;
                }
            }
            line.lastPlay = play;
            line.lastOn = on;
        }

        if (!on)
            continue;

        if (play == playmode::drone)
        {
            // held equal to hushActive means the state is wrong: a hushed drone still held is let
            // go, and an unhushed one not held is struck, so HUSH and the transport start and stop
            // drones here.
            if (line.held == hushActive)
            {
                if (hushActive)
                {
                    line.envelope.letGo();
                    line.held = false;
                }
                else
                {
                    strikeLine(l, 1.0f, -1);
                }
            }
            line.stepOffset = 0;
            continue;
        }
        if (play != playmode::euclid)
        {
            line.stepOffset = 0; // KEYS and FOLLOW lines are struck elsewhere
            continue;
        }

        const double stepBeats = stepBeatsNow();
        // Step indices of the chunk's ends: with 0.25-beat steps, pos0 0.99 and pos1 1.001 give s0
        // 3 and s1 4.
        const auto s0 = (int64_t)std::floor(pos0 / stepBeats);
        const auto s1 = (int64_t)std::floor(pos1 / stepBeats);
        // Acts only when a step boundary falls in the chunk, or on the first chunk after lastStep
        // was reset to -1, and never twice for the same step.
        if (!((line.lastStep < 0 || s0 != s1) && line.lastStep != s1))
            continue;
        // Recorded before the hit and chance tests, so a miss still uses up the step.
        line.lastStep = s1;

        const int steps = std::clamp(asIndex(param(slot::steps)), 1, stepsPerRing);
        const int hits = euclidPulseCount(steps, asIndex(param(slot::pulses)), effectiveDensity());
        if (!isEuclidHit(s1, steps, hits, asIndex(param(slot::rotate))))
            continue;
        // The random draw is taken only on hits.
        if (!(param(slot::prob) + 0.000001f > chanceFromBits((uint32_t)rng.nextInt())))
            continue;

        const auto p = (size_t)ringPosition(s1, steps);
        // Step locks are indexed by the unrotated ring position: each lock stays with its ring
        // slot while ROTATE moves the hits.
        line.stepOffset = stepLockRatio[(size_t)l][p].load(std::memory_order_relaxed);
        const float level = stepLockLevel[(size_t)l][p].load(std::memory_order_relaxed);
        strikeLine(l, level, stepGateSamples(sampleRate, stepBeats, beatsPerSample));

        // Followers of this line wait their own ROTATE steps.
        for (int n = 0; n < kNumLines; ++n)
        {
            const auto followerParam = [&](int s) { return values[(size_t)lineParam(n, s)]; };
            // A follower is another line that is on, in FOLLOW, with FOLLOW pointing at this line.
            if (n == l || !isOn(followerParam(slot::on)) ||
                asIndex(followerParam(slot::play)) != playmode::follow ||
                asIndex(followerParam(slot::follow)) != l)
                continue;
            const double followerStep = getSyncBeats(std::clamp(asIndex(followerParam(slot::rate)), 0, 15));
            // The follower's ROTATE steps at its own rate, in samples: ROTATE 2 with 0.25-beat
            // steps at 1/24000 beat per sample gives 12000.
            const double delaySamples =
                (double)asIndex(followerParam(slot::rotate)) * followerStep / beatsPerSample;
            const int delay =
                std::max(1, (int)std::min(delaySamples, (double)std::numeric_limits<int32_t>::max()));
            auto& slots = lines[(size_t)n].pendingFollow;
            // Zero marks a free slot; when every slot is busy this strike is dropped.
            const auto free = std::find(slots.begin(), slots.end(), 0);
            if (free != slots.end())
                *free = delay;
        }
    }
}

} // namespace orvo::kestil
