#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvo::kestil::render
{

/** The transport of an offline render: stopped at 0, or playing from 0 at a fixed tempo in 4/4. */
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead(double sampleRate, double bpm, bool playing);

    /** Moves the play head to the first sample of the next block. */
    void setSamplePosition(juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate;
    double tempo;
    bool isPlaying;
    juce::int64 position = 0;
};

/** Sets a parameter in real units the way a host automates it: a gesture around one
    set-and-notify with the normalised value. Returns false when the processor has no such id. */
bool setParameterAsHost(juce::AudioProcessor& processor, const juce::String& id, float realValue);

/** What a run produced. */
struct RenderResult
{
    juce::int64 samples = 0;
    float peak = 0.0f;
    juce::int64 nonFiniteSamples = 0;
    double wallSeconds = 0.0;
};

/** Receives every rendered block (two channels, numSamples long); returns false to stop the run. */
using BlockSink = std::function<bool(const juce::AudioBuffer<float>& block, int numSamples)>;

/** Asked before a block in which a strike falls; gets the loudest velocity of that block. */
using StrikeHook = std::function<void(float velocity)>;

/** Applies a checked user preset file; returns false when the processor refused it. */
using UserPresetHook = std::function<bool(const juce::File& file)>;

/** The work a live session does on the processor's message-thread timer (program changes, learned
    actions, step locks), asked for at the timer's cadence in rendered time. */
using TimerHook = std::function<void()>;

/** What the run hands back to the caller or asks of it besides the processor's own interface. */
struct HostHooks
{
    StrikeHook strike;
    BlockSink sink;
    UserPresetHook userPreset;
    /** Loads the checked --tuning scale, after the presets and before the --set values. */
    std::function<void()> tuning;
    TimerHook timer;
    double timerPeriodSeconds = 0.1;
};

/** Drives `processor` as a host does: restores `inputs.state`, applies the factory preset (as the
    host's current program) or the user preset, then the --set values, sets the play head, rate and
    block size, prepares, then calls processBlock block by block with each block's MIDI events and
    strikes, runs the timer hook before every block that starts at or after its next tick, and
    finally releases resources. Returns false (with `error`) when a --set names a parameter
    the processor does not have, the user preset is refused or the sink stops the run. */
/** The sound a run starts from: `inputs.state`, the factory or user preset, the tuning hook, the --set
    values. runHost starts with it; false (with `error`) as runHost. */
bool applySound(juce::AudioProcessor& processor, const RenderOptions& options, const RenderInputs& inputs,
                const HostHooks& hooks, juce::String& error);

bool runHost(juce::AudioProcessor& processor, const RenderOptions& options, const RenderInputs& inputs,
             const HostHooks& hooks, RenderResult& result, juce::String& error);

} // namespace orvo::kestil::render
