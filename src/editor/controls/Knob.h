#pragma once

#include "editor/controls/KeySlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** A rotary control bound to one parameter, with its label below that turns into the value while the
    mouse is on it. */
class Knob : public juce::Component, public juce::SettableTooltipClient, private juce::Slider::Listener
{
public:
    Knob(OrvoKestilProcessor& processor, int index, const juce::String& label, bool big = false);
    ~Knob() override;

    std::function<juce::String()> labelFunction;
    std::function<juce::String()> valueFunction;
    std::function<juce::String()> tooltipFunction;

    int getIndex() const noexcept { return index; }
    const juce::String& getShownLabel() const noexcept { return shownLabel; }
    /** Takes the label from the label function (or the construction label); repaints on a change. */
    void refresh();
    /** The text the knob shows now. */
    juce::String currentText() const;
    /** The text it shows for its value: the value function's, or the parameter's value text (with the
        unit for whole-number parameters). Assistive tools read the same. */
    juce::String valueText() const;

    KeySlider slider;

    void resized() override;
    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    // The slider inside is what assistive tools see; the knob around it only holds the label.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler(*this);
    }

private:
    void sliderValueChanged(juce::Slider*) override { repaint(); }

    OrvoKestilProcessor& processor;
    const int index;
    const juce::String label;
    juce::String shownLabel;
    const bool big;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** The first controller linked to a MIDI target, or -1. */
int learnedController(const OrvoKestilProcessor& processor, int target);

} // namespace orvo::kestil::ui
