#pragma once

#include "editor/controls/Toggles.h"

#include <functional>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** One row of the POOL page's LINES: the line at a glance; a click opens it on the LINE page. */
class LineStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    LineStrip(OrvoKestilProcessor& processor, int line, std::function<void(int)> openLine);

    int getLine() const noexcept { return line; }
    Light& getLamp() noexcept { return lamp; }

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    /** RETURN opens the line, as a click does: the keyboard's way to the other lines. */
    bool keyPressed(const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

private:
    std::function<void(int)> openLine;
    OrvoKestilProcessor& processor;
    const int line;
    Light lamp;
};

} // namespace orvo::kestil::ui
