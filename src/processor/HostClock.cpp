#include "processor/HostClock.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

namespace
{
double beatsPerSample(double bpm, double sampleRate) noexcept
{
    // The engine's own floor: a tempo it cannot play counts as its slowest.
    return std::max(bpm, 20.0) / 60.0 / (sampleRate > 0.0 ? sampleRate : 44100.0);
}
} // namespace

KestilEngine::Transport HostClock::carried(double sampleRate) const noexcept
{
    auto t = last;
    if (t.isPlaying)
        t.ppqPosition += lastLength * beatsPerSample(t.bpm, sampleRate);
    return t;
}

KestilEngine::Transport HostClock::next(const Position& position, int numSamples, double sampleRate) noexcept
{
    KestilEngine::Transport t;
    const auto onward = carried(sampleRate);
    const int64_t frameNow = knowsFrame && last.isPlaying ? frame + lastLength : frame;

    if (!position.hasValue())
    {
        // Nothing renewed: the host goes on as it last said (before it ever said anything, the
        // transport stands at the start, not playing).
        if (heard)
            t = onward;
        frame = frameNow;
    }
    else
    {
        t.bpm = position->getBpm().orFallback(heard ? last.bpm : t.bpm);
        t.isPlaying = position->getIsPlaying();
        const auto given = position->getTimeInSamples();
        if (const auto ppq = position->getPpqPosition())
        {
            t.ppqPosition = *ppq;
        }
        else if (given.hasValue())
        {
            // Where the host's samples follow on (or it repeats the position it gave last), it is
            // still playing on from there; anywhere else it has moved.
            const bool follows =
                heard && last.isPlaying && knowsFrame && (*given == frameNow || *given == lastGivenFrame);
            t.ppqPosition = follows ? onward.ppqPosition : (double)*given * beatsPerSample(t.bpm, sampleRate);
        }
        else
        {
            t.ppqPosition = heard ? onward.ppqPosition : 0.0;
        }

        if (given.hasValue())
        {
            frame = *given == lastGivenFrame && knowsFrame ? frameNow : *given;
            lastGivenFrame = *given;
            knowsFrame = true;
        }
        else
        {
            frame = frameNow;
        }
        heard = true;
    }

    last = t;
    lastLength = std::max(0, numSamples);
    return t;
}

} // namespace orvo::kestil
