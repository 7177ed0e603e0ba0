#pragma once

#include "editor/controls/Learnable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** The on/off lamp of a section or a line: a small square that flips its switch. */
class Light : public Learnable<juce::Button>
{
public:
    Light(OrvoKestilProcessor& processor, int index);
    ~Light() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

/** A switch drawn as a text key that lights while on. */
class Pill : public Learnable<juce::TextButton>
{
public:
    Pill(OrvoKestilProcessor& processor, int index, const juce::String& buttonText);
    ~Pill() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

} // namespace orvo::kestil::ui
