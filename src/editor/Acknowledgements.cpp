/*
 * Draws a thank-you page over the whole window, and the title key that opens it. TitleKey passes a
 * plain click or RETURN to its onClick, which the editor wires to Acknowledgements::open. open
 * stretches the page over its parent, raises it and takes the keyboard focus, so ESC reaches its
 * keyPressed. Any mouse press or ESC hides the page again.
 */
#include "editor/Acknowledgements.h"

#include "editor/controls/Accessibility.h"
#include "editor/controls/Learnable.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"

namespace orvo::kestil::ui
{

Acknowledgements::Acknowledgements()
{
    // Focus is needed so that ESC arrives here. Clicks land on the page itself rather than on any
    // children, so every press reaches mouseDown.
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, false);
}

void Acknowledgements::open()
{
    // Without a parent the page keeps whatever bounds it had.
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    setVisible(true);
    // Raises it above its siblings without taking focus; the explicit grab below does that.
    toFront(false);
    grabKeyboardFocus();
}

void Acknowledgements::paint(juce::Graphics& g)
{
    const auto& p = palette();
    // An alpha of 0xF4 leaves the window underneath faintly visible.
    g.fillAll(p.background.withAlpha((juce::uint8)0xF4));
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre(600.0f, 400.0f);
    LookAndFeel::drawPanel(g, area, 10.0f, "THANK YOU");
    // The version a player quotes in a report, on the title's row.
    g.setColour(p.dimText);
    g.setFont(type::body());
    // The version is joined to the name at compile time, so KESTIL_VERSION must be a string
    // literal.
    g.drawText("ORVO KESTIL " KESTIL_VERSION,
               juce::Rectangle<float>(area.getRight() - 232.0f, area.getY() + 10.0f, 200.0f, 22.0f),
               juce::Justification::centredRight, true);

    struct Line
    {
        const char* head;
        const char* text;
    };
    static const Line lines[] = {
        {"PLAYERS", "Everyone who listens long enough for a drone to change its mind."},
        {"TYPE", "Saira, by the Saira Project Authors (Omnibus-Type), and Syncopate, by Astigmatic."},
        {"FRAMEWORK", "JUCE, by Raw Material Software, and the people who keep it open."},
        {"TUNING", "Harry Partch, La Monte Young and every patient ear that heard ratios as colours."},
        {"QUIET", "Pauline Oliveros, for deep listening."},
    };
    // Rows start 60 px into the panel and are 56 px apart: a 20 px head, a 24 px line and a 12 px
    // gap. The fifth row ends at 328, above the close hint at 364.
    float y = area.getY() + 60.0f;
    for (const auto& line : lines)
    {
        g.setColour(p.accent);
        g.setFont(heading(13.0f));
        g.drawText(line.head, juce::Rectangle<float>(area.getX() + 32.0f, y, 536.0f, 20.0f),
                   juce::Justification::centredLeft, true);
        g.setColour(p.text);
        g.setFont(font(16.0f));
        // Allows one line, squeezed to 80 % width before it is cut.
        g.drawFittedText(line.text,
                         juce::Rectangle<float>(area.getX() + 32.0f, y + 20.0f, 536.0f, 24.0f).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);
        y += 56.0f;
    }
    g.setColour(p.dimText);
    g.setFont(type::body());
    g.drawText("CLICK OR ESC TO CLOSE",
               juce::Rectangle<float>(area.getX(), area.getBottom() - 36.0f, area.getWidth(), 20.0f),
               juce::Justification::centred, true);
}

// Any button closes the page, including a right click.
void Acknowledgements::mouseDown(const juce::MouseEvent&)
{
    setVisible(false);
}

bool Acknowledgements::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible(false);
        return true;
    }
    // Other keys go up to the parents, where the editor keeps Tab on this page.
    return false;
}

TitleKey::TitleKey()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("THANK YOU: the people behind this");
    setWantsKeyboardFocus(true);
    setTitle("THANK YOU");
    setHelpText("THANK YOU: the people behind this");
}

// Without an onClick the key is passed on, not swallowed.
bool TitleKey::keyPressed(const juce::KeyPress& key)
{
    if (!isReturn(key) || !onClick)
        return false;
    onClick();
    return true;
}

void TitleKey::mouseUp(const juce::MouseEvent& e)
{
    // Fires only when a non-popup press is released inside the key without a drag.
    if (!isPopupClick(e) && e.mouseWasClicked() && contains(e.getPosition()) && onClick)
        onClick();
}

} // namespace orvo::kestil::ui
