#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::kestil::ui
{

/** The ring around the control the keyboard focus is on. It shows only when the keyboard moved the
    focus (Tab, shift-Tab), never after a click, so that the window looks to a mouse player exactly as
    it did; a mouse press takes it away. The control under it is marked (`showsKeyFocus`) while it
    shows (knobs then show their value, as while hovered). */
class FocusRing : public juce::Component, private juce::FocusChangeListener, private juce::Timer
{
public:
    /** Space between a control's edge and the ring: a knob's arc reaches its edge; keys, lamps and
        chips stand side by side with little room between them. */
    static constexpr int knobMargin = 3;
    static constexpr int keyMargin = 1;
    /** How often the ring follows a control that moves (a page laying itself out again). */
    static constexpr int followMs = 100;

    /** `surface` is the component the ring lives on (a child of it, kept on top). */
    explicit FocusRing(juce::Component& surface);
    ~FocusRing() override;

    /** The keyboard moves the focus: the next focus change shows the ring. */
    void keyboardUsed();
    /** A mouse press: the ring goes until the keyboard moves the focus again. */
    void mouseUsed();

    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    void paint(juce::Graphics&) override;

private:
    void globalFocusChanged(juce::Component* focused) override;
    void timerCallback() override { place(); }
    void setTarget(juce::Component* next);
    void place();

    juce::Component& surface;
    juce::Component::SafePointer<juce::Component> target;
    bool byKeyboard = false;
    bool round = false;
};

} // namespace orvo::kestil::ui
