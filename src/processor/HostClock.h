#pragma once

#include "engine/KestilEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace orvo::kestil
{

/**
    Turns what the host's play head says at the start of a block into the engine's transport.

    Not every host renews its position each block. Some send it only when it changes (a start, a
    stop, a locate, a new tempo), and an LV2 wrapper then reports no position at all in between; some
    give the sample position and the tempo but no beat. While the host has not renewed it, the clock
    carries the last position on by the samples played since, as the host's own transport moves; a
    sample position that does not follow on from the last one is a locate, and its beat is worked out
    at the tempo in force. A beat the host does give is taken exactly as given.

    Audio thread only; allocates nothing.
*/
class HostClock
{
public:
    using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    /** The transport for a block of `numSamples` at `sampleRate` that starts where `position` says. */
    KestilEngine::Transport next(const Position& position, int numSamples, double sampleRate) noexcept;

private:
    /** The transport the last block started with, moved on by that block's length. */
    KestilEngine::Transport carried(double sampleRate) const noexcept;

    bool heard = false;           // the host gave a position at least once
    KestilEngine::Transport last; // at the start of the last block
    int lastLength = 0;           // the last block's length in samples
    bool knowsFrame = false;      // the host gave a sample position at least once
    int64_t frame = 0;            // the host's sample position at the start of the last block
    int64_t lastGivenFrame = 0;   // the sample position the host last gave
};

} // namespace orvo::kestil
