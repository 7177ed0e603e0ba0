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

    /** A strip `h` tall with a reason to show puts its names in a row of this height and the reason
        under them; 0 when the strip is too low for two rows (the reason then follows the meter). */
    static int namesRowHeight(int h) noexcept { return h >= 28 ? h - 14 : 0; }
    /** Where the reason goes in a strip of w x h with two rows: under the names, from the first name on. */
    static juce::Rectangle<int> reasonBox(int w, int h);
    /** The reason's face. */
    static juce::Font reasonFont();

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
