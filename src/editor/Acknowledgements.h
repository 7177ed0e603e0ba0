#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::kestil::ui
{

/** Thanks to the people behind the instrument, over the whole window; a click or ESC closes it. */
class Acknowledgements : public juce::Component
{
public:
    Acknowledgements();
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    /** Shows it over the whole parent and takes the keyboard focus. */
    void open();
};

/** The title "ORVO KESTIL": a key that opens the thanks. */
class TitleKey : public juce::Component, public juce::SettableTooltipClient
{
public:
    TitleKey();
    std::function<void()> onClick;
    void mouseUp(const juce::MouseEvent&) override;
    /** RETURN opens the page, as a click does. */
    bool keyPressed(const juce::KeyPress&) override;
};

} // namespace orvo::kestil::ui
