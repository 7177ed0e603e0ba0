#pragma once

#include "editor/controls/Learnable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** RETURN on a switch bound to a parameter: `flip` runs as one window gesture. Other keys are left alone. */
bool flipFromKey(juce::Button& button, const juce::KeyPress& key, const std::function<void()>& flip);

/** What assistive tools see of a switch bound to parameter `index`: a toggle whose value is the
    parameter's value text and whose press runs `flip` as one window gesture. */
std::unique_ptr<juce::AccessibilityHandler> makeSwitchHandler(juce::Button& button,
                                                              OrvoKestilProcessor& processor, int index,
                                                              std::function<void()> flip);

/** The on/off lamp of a section or a line: a small square that flips its switch. */
class Light : public Learnable<juce::Button>
{
public:
    Light(OrvoKestilProcessor& processor, int index);
    ~Light() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    bool keyPressed(const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    OrvoKestilProcessor& processor;
    const int index;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

/** A switch drawn as a text key that lights while on. */
class Pill : public Learnable<juce::TextButton>
{
public:
    Pill(OrvoKestilProcessor& processor, int index, const juce::String& buttonText);
    ~Pill() override;
    bool keyPressed(const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    OrvoKestilProcessor& processor;
    const int index;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

} // namespace orvo::kestil::ui
