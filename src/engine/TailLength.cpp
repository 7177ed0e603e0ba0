/*
 * Works out how long the sound may keep ringing after the last note, for a host that asks. It
 * takes the longest release among the lines that are on, or the bowl's ring time, and adds
 * whichever lasts longer: the echo's repeats or the room's decay plus pre-delay.
 */
#include "engine/TailLength.h"

#include "engine/master/SpaceParams.h"
#include "engine/master/SpaceReverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvo::kestil
{
namespace
{
double finiteOr(double value, double fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

double getTailSeconds(const ValueSet& v, double bpm) noexcept
{
    constexpr double infinite = std::numeric_limits<double>::infinity();

    if (isStillActive(v))
        return infinite;

    double source = 0.0;
    for (int line = 0; line < kNumLines; ++line)
        if (isOn(v[(size_t)lineParam(line, slot::on)]))
            source = std::max(source, finiteOr(v[(size_t)lineParam(line, slot::release)], 60.0));
    if (isOn(v[pid::bowlOn]))
        source = std::max(source, finiteOr(v[pid::bowlDamp], 60.0));

    double echo = 0.0;
    if (isOn(v[pid::echoOn]) && v[pid::echoMix] > 0.0f)
    {
        // Feedback is clamped to 0.0–1.05. At 1 or above the repeats never fall away, so the tail
        // is infinite.
        const double feedback = std::clamp(finiteOr(v[pid::echoFeedback], 1.0), 0.0, 1.05);
        if (feedback >= 1.0)
            return infinite;
        // The echo's line holds four seconds; a slower tempo cannot stretch a repeat past that.
        const double tempo = std::clamp(finiteOr(bpm, 120.0), 20.0, 1000.0);
        const double repeat = std::min(4.0, getSyncBeats(asIndex(v[pid::echoDiv])) * 60.0 / tempo);
        // This counts the repeats needed to fall 60 dB. For example, feedback 0.5 gives -3 /
        // -0.301 ≈ 9.97, so 10 repeats, and the echo lasts repeat × 11. Near-zero feedback counts
        // as one repeat.
        const double repeats = feedback > 0.001 ? std::ceil(-3.0 / std::log10(feedback)) : 1.0;
        echo = repeat * (1.0 + repeats);
    }

    double space = 0.0;
    if (isOn(v[pid::spaceOn]) && v[pid::spaceMix] > 0.0f)
    {
        const auto& shape = SpaceReverb::shapes[(size_t)SpaceReverb::clampKind(asIndex(v[pid::spaceType]))];
        const double decay = std::clamp(finiteOr(v[pid::spaceDecay], 0.2), 0.2, (double)shape.maxDecay);
        // The distance control can lengthen the pre-delay up to the line's 250 ms.
        space = decay + 0.25;
    }

    // The tail is the source plus the longer of the echo and the room, never below 12 s.
    return std::max(kShortestTailSeconds, source + std::max(echo, space));
}

} // namespace orvo::kestil
