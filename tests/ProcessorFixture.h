#pragma once

#include "processor/OrvoKestilProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A play head whose position the test sets. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0 || reportTempo)
            info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }

    bool hasPosition = true;
    bool reportTempo = true;
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};

/** Sets a parameter in real units as a host would. */
inline void setParam(OrvoKestilProcessor& p, int index, float value)
{
    auto* param = p.params[(size_t)index];
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

/** Renders one block and returns the buffer. */
inline juce::AudioBuffer<float> renderBlock(OrvoKestilProcessor& p, int numSamples, juce::MidiBuffer midi = {},
                                            int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, numSamples);
    buffer.clear();
    p.processBlock(buffer, midi);
    return buffer;
}
