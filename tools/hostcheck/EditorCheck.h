#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Finds the one plug-in a bundle holds, as the host's other checks do; null with an error. */
using DescribePlugin = std::function<std::unique_ptr<juce::PluginDescription>(
    juce::AudioPluginFormat&, const juce::File&, juce::String&)>;

/** Opens the plug-in's window from each bundle given (an empty file skips that format); 0 when every
    check passed, 1 otherwise. Needs a display. */
int checkEditors(const juce::File& vst3, const juce::File& lv2, const DescribePlugin& describe);
