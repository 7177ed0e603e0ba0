#pragma once

#include "engine/master/Limiter.h"
#include "params/KestilParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::kestil
{

/** Sample rate and largest block a stage is prepared for, as juce::dsp::ProcessSpec. */
struct StageSpec
{
    double sampleRate = 44100.0;
    int maxBlock = 512;
};

/** Everything the master chain reads for one block. */
struct MasterBlock
{
    const ValueSet* values = nullptr;
    int numSamples = 0;
    double tempo = 120.0;
    double beatPosition = 0.0;
    juce::AudioBuffer<float>* dry = nullptr;
    juce::AudioBuffer<float>* echoSend = nullptr;
    juce::AudioBuffer<float>* spaceSend = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

/** What the chain reports after a block. */
struct MasterResult
{
    float peakBeforeLimiter = 0.0f;
    float outputPeak = 0.0f;
};

/** Everything after the lines: the stages run in a fixed order over a whole block. */
class MasterChain
{
public:
    void prepare(const StageSpec& spec);
    void reset();
    MasterResult process(const MasterBlock& block) noexcept;

    int getLatencySamples() const noexcept { return limiter.getLookahead(); }

private:
    StageSpec spec;
    Limiter limiter;
};

} // namespace orvo::kestil
