/*
 * Renders an audio processor offline the way a host would, with a fixed transport, host-style
 * parameter changes and a block loop that feeds MIDI, strikes and timer ticks at sample positions.
 * RenderPlayHead supplies the transport and runHost moves it to each block's first sample before
 * calling processBlock. applySound sets the starting sound in a fixed order: state, factory
 * program, user preset, tuning hook, then each --set value. runHost resets the result, calls
 * applySound, prepares the processor, then scans every rendered block for peak and non-finite
 * samples before handing it to the sink.
 */
#include "HostRun.h"

#include "params/KestilParams.h"

#include <cmath>
#include <limits>

namespace orvo::kestil::render
{

// The position starts at sample 0 until runHost moves it with setSamplePosition.
RenderPlayHead::RenderPlayHead(double sampleRate, double bpm, bool playing)
    : rate(sampleRate), tempo(bpm), isPlaying(playing)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    // A stopped host still reports its tempo and the position it stopped at.
    const juce::int64 sample = isPlaying ? position : 0;
    // For example, 96000 samples at 48000 Hz is 2 s, and at 120 BPM that is 4 quarter notes.
    const double seconds = (double)sample / rate;
    const double ppq = seconds * tempo / 60.0;

    PositionInfo info;
    info.setBpm(tempo);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setTimeInSamples(sample);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(ppq);
    // Bars are four quarter notes long, so a ppq of 9.5 gives a bar start of 8 and a bar count of
    // 2.
    info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
    info.setBarCount((juce::int64)std::floor(ppq / 4.0));
    info.setIsPlaying(isPlaying);
    return info;
}

bool setParameterAsHost(juce::AudioProcessor& processor, const juce::String& id, float realValue)
{
    // The first ranged parameter whose id matches wins; parameters that are not
    // RangedAudioParameter are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() == id)
            {
                ranged->beginChangeGesture();
                // The real value is mapped through the parameter's own range to 0 .. 1 before it
                // is set.
                ranged->setValueNotifyingHost(ranged->convertTo0to1(realValue));
                ranged->endChangeGesture();
                return true;
            }
    return false;
}

namespace
{
juce::int64 toSample(double seconds, double rate)
{
    // Rounds to the nearest sample, so 0.1 s at 44100 Hz is sample 4410.
    return (juce::int64)std::llround(seconds * rate);
}

/** Counts the samples that are not finite numbers and raises the peak of the finite ones. Eight
    running counts and peaks side by side and no branch, so the scan vectorises: at hundreds of
    times real time, a per-sample branch here was a noticeable part of the measured render. */
void scanBlock(const float* data, int n, RenderResult& result)
{
    constexpr int lanes = 8;
    float peak[lanes] = {};
    int bad[lanes] = {};
    int i = 0;
    // Whole groups of eight samples; each lane k only ever sees samples i + k.
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
        {
            const float a = std::abs(data[i + k]);
            const bool finite = a <= std::numeric_limits<float>::max(); // false for NaN too
            bad[k] += finite ? 0 : 1;
            peak[k] = finite && a > peak[k] ? a : peak[k];
        }
    // The tail has at most seven samples, so k stays below lanes.
    for (int k = 0; i < n; ++i, ++k)
    {
        const float a = std::abs(data[i]);
        const bool finite = a <= std::numeric_limits<float>::max();
        bad[k] += finite ? 0 : 1;
        peak[k] = finite && a > peak[k] ? a : peak[k];
    }
    // Adds to what the result already holds, so the caller must reset it before the first block.
    for (int k = 0; k < lanes; ++k)
    {
        result.nonFiniteSamples += bad[k];
        result.peak = std::max(result.peak, peak[k]);
    }
}
} // namespace

bool applySound(juce::AudioProcessor& processor, const RenderOptions& options, const RenderInputs& inputs,
                const HostHooks& hooks, juce::String& error)
{
    // An empty block means no state was loaded, and the processor's current state is kept.
    if (inputs.state.getSize() > 0)
        processor.setStateInformation(inputs.state.getData(), (int)inputs.state.getSize());

    if (options.presetIndex >= 0)
        processor.setCurrentProgram(options.presetIndex);
    // A default File means no user preset was asked for; a missing hook counts as a refusal.
    if (inputs.userPreset != juce::File())
    {
        if (!hooks.userPreset || !hooks.userPreset(inputs.userPreset))
        {
            error = "--user-preset: " + inputs.userPreset.getFullPathName() + " could not be applied";
            return false;
        }
    }
    if (hooks.tuning)
        hooks.tuning();

    // Settings apply in command-line order, so a later --set of the same id overrides an earlier
    // one.
    for (const auto& setting : options.settings)
    {
        const auto& id = getParamSpec(setting.index).id;
        if (!setParameterAsHost(processor, id, setting.value))
        {
            error = "--set: the processor has no parameter \"" + id + "\"";
            return false;
        }
    }
    return true;
}

bool runHost(juce::AudioProcessor& processor, const RenderOptions& options, const RenderInputs& inputs,
             const HostHooks& hooks, RenderResult& result, juce::String& error)
{
    // Cleared first because scanBlock only adds to the counts and peak.
    result = RenderResult{};
    const auto& strike = hooks.strike;
    const auto& sink = hooks.sink;
    if (!applySound(processor, options, inputs, hooks, error))
        return false;

    const double rate = options.sampleRate;
    const int block = options.blockSize;
    RenderPlayHead playHead(rate, options.bpm, options.playing);
    processor.setPlayHead(&playHead);
    // The rate and block size are set before prepareToPlay, so the processor prepares for the same
    // values it is later run with.
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);

    // Strikes in time order, so that each block looks only at the ones still ahead.
    std::vector<std::pair<juce::int64, float>> strikes;
    for (const auto& s : options.strikes)
        strikes.emplace_back(toSample(s.seconds, rate), s.velocity);
    // Sorting the pairs orders strikes by sample, and by velocity where two share a sample.
    std::sort(strikes.begin(), strikes.end());

    // Allocated once at the full block size; a shorter last block reuses its first n samples.
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    const juce::int64 total = options.getTotalSamples();
    // A live timer fires between audio blocks, never inside one, so a tick lands on the first block
    // boundary at or after its time: a program change is heard at most one period plus a block late.
    const juce::int64 timerPeriod = std::max<juce::int64>(1, toSample(hooks.timerPeriodSeconds, rate));
    // The first tick falls one period in: with 0.1 s at 48000 Hz, sample 4800.
    juce::int64 nextTick = timerPeriod;
    int nextEvent = 0;
    size_t nextStrike = 0;
    bool stopped = false;
    const double startTime = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 start = 0; start < total; start += block)
    {
        const int n = (int)std::min<juce::int64>(block, total - start);
        const juce::int64 end = start + n;

        if (hooks.timer && start >= nextTick)
        {
            hooks.timer();
            // Skips every tick already passed. With period 4800 and blocks of 512, the tick fires
            // at start 5120, and nextTick becomes 4800 + 4800 × (320 / 4800 + 1) = 9600.
            nextTick += timerPeriod * ((start - nextTick) / timerPeriod + 1);
        }

        midi.clear();
        // Relies on the sequence being in time order: it stops at the first event beyond this
        // block and resumes there next block.
        for (; nextEvent < inputs.midi.getNumEvents(); ++nextEvent)
        {
            const auto& message = inputs.midi.getEventPointer(nextEvent)->message;
            // Negative times are clamped to 0, so such events land at offset 0 of the first block.
            const juce::int64 at = std::max<juce::int64>(0, toSample(message.getTimeStamp(), rate));
            if (at >= end)
                break;
            midi.addEvent(message, (int)(at - start));
        }

        float velocity = -1.0f;
        // Several strikes in one block become one call with their loudest velocity; -1 means none,
        // while a velocity of 0 still calls the hook.
        for (; nextStrike < strikes.size() && strikes[nextStrike].first < end; ++nextStrike)
            velocity = std::max(velocity, strikes[nextStrike].second);
        if (velocity >= 0.0f && strike)
            strike(velocity);

        playHead.setSamplePosition(start);
        // Wraps the same channel memory with n samples, so the processor and the sink see only
        // this block's length.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        {
            // Holds the processor's callback lock around processBlock, as a host's audio thread
            // does.
            const juce::ScopedLock lock(processor.getCallbackLock());
            processor.processBlock(view, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            scanBlock(view.getReadPointer(ch), n, result);
        result.samples += n;

        // Stopping by the sink still falls through to releaseResources and clearing the play head.
        if (sink && !sink(view, n))
        {
            error = "the output could not be written";
            stopped = true;
            break;
        }
    }

    // Measured from just before the block loop, so it covers the timer, strike and sink work too.
    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    processor.releaseResources();
    processor.setPlayHead(nullptr);
    return !stopped;
}

} // namespace orvo::kestil::render
