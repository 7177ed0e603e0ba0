/*
 * Draws a ring overlay on the surface around the descendant that holds keyboard focus, but only
 * when the keyboard moved the focus there. The window calls keyboardUsed and mouseUsed to set
 * byKeyboard, and the Desktop's focus callback then picks the target. setTarget moves the
 * showsKeyFocus mark and repaints both controls. place positions the ring in surface coordinates,
 * and the timer repeats it every followMs while there is a target.
 */
#include "editor/look/FocusRing.h"

#include "editor/controls/Properties.h"
#include "editor/look/LookAndFeel.h"

namespace orvo::kestil::ui
{

FocusRing::FocusRing(juce::Component& s) : surface(s)
{
    // The ring passes clicks through, takes no focus and stays out of accessibility, so it never
    // becomes a focus or click target itself.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setAlwaysOnTop(true);
    setAccessible(false);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // Clearing the target removes the showsKeyFocus mark from the last control.
    setTarget(nullptr);
}

void FocusRing::keyboardUsed()
{
    byKeyboard = true;
}

void FocusRing::mouseUsed()
{
    byKeyboard = false;
    setTarget(nullptr);
}

void FocusRing::globalFocusChanged(juce::Component* focused)
{
    // Focus outside the surface, such as another window or a popup, hides the ring.
    const bool ours = focused != nullptr && surface.isParentOf(focused);
    setTarget(byKeyboard && ours ? focused : nullptr);
}

void FocusRing::setTarget(juce::Component* next)
{
    // Returning early on an unchanged target keeps repeated focus notifications from restarting
    // the timer.
    if (target.getComponent() == next)
        return;
    auto repaintAround = [](juce::Component* c)
    {
        c->repaint();
        if (auto* parent = c->getParentComponent())
            parent->repaint(c->getBounds());
    };
    if (auto* old = target.getComponent())
    {
        setShowsKeyFocus(*old, false);
        repaintAround(old);
    }
    target = next;
    if (next != nullptr)
    {
        setShowsKeyFocus(*next, true);
        repaintAround(next);
        auto* slider = dynamic_cast<juce::Slider*>(next);
        // A rotary slider gets a round ring with the wider knob margin.
        round = slider != nullptr && slider->isRotary();
        startTimer(followMs);
    }
    else
        stopTimer();
    place();
}

void FocusRing::place()
{
    auto* t = target.getComponent();
    // The ring hides when its target is gone or not showing, for example on a hidden page.
    if (t == nullptr || !t->isShowing())
    {
        setVisible(false);
        return;
    }
    // Two pixels beyond the ring's line leave room for its halo.
    const auto area =
        surface.getLocalArea(t, t->getLocalBounds()).expanded((round ? knobMargin : keyMargin) + 2);
    if (getBounds() != area)
        setBounds(area);
    if (!isVisible())
    {
        setVisible(true);
        // toFront(false) keeps the ring above children added later, without taking focus.
        toFront(false);
    }
}

void FocusRing::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const auto ring = getLocalBounds().reduced(2).toFloat().reduced(0.5f);
    // Round targets, and every target in the palette without glow, get a radius of half the
    // height, which makes a capsule or circle. Glow keys get 4.
    const float radius = round ? ring.getHeight() / 2.0f : (p.glow ? 4.0f : ring.getHeight() / 2.0f);
    // SPACE: a thin lit line with a soft halo; ORVO: one solid accent line, as its capsules are drawn.
    if (p.glow)
    {
        g.setColour(p.accent.withAlpha((juce::uint8)0x40));
        g.drawRoundedRectangle(ring.expanded(1.0f), radius + 1.0f, 3.0f);
        g.setColour(p.accent);
        g.drawRoundedRectangle(ring, radius, 1.5f);
    }
    else
    {
        g.setColour(p.accent);
        g.drawRoundedRectangle(ring, juce::jmin(radius, ring.getHeight() / 2.0f), 2.0f);
    }
}

} // namespace orvo::kestil::ui
