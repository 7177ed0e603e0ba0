#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo::kestil::ui
{

/** The window's side of a change made from the keyboard: it opens an undo step before the change and
    names it afterwards, as it does for a mouse gesture. */
class GestureHost
{
public:
    virtual ~GestureHost() = default;
    virtual void beginGesture() = 0;
    virtual void endGesture() = 0;
    /** Counts the gestures begun: a later gesture's number tells a held key that it was interrupted. */
    virtual int gestureSerial() const = 0;
    /** A held key's repeat: reopens the step of gesture `serial` for the next change, so that the
        whole hold is one named step. False (and nothing reopened) when another step came since. */
    virtual bool continueGesture(int serial) = 0;
};

/** Runs `change` as one gesture of the window that holds `control`; outside a window it just runs. */
void runAsGesture(juce::Component& control, const std::function<void()>& change);

/** An arrow key as a step: +1 for up and right, -1 for down and left, 0 for any other key or when a
    modifier other than shift is held (those belong to the window's shortcuts). `fine` is shift. */
int arrowStep(const juce::KeyPress& key, bool& fine);

/** A press of RETURN without modifiers. */
bool isReturn(const juce::KeyPress& key);

/** What assistive tools read and set on a control bound to a parameter. */
struct ParamAccess
{
    int index = 0;
    /** The text the control shows for its value. */
    std::function<juce::String()> text;
    /** The value as a number, and how it is set (both optional: without `set` the value is read-only). */
    std::function<double()> get;
    std::function<void(double)> set;
    /** Reads a typed text into a number for `set`. */
    std::function<double(const juce::String&)> fromText;
    double minimum = 0.0, maximum = 1.0, interval = 0.0;
};

/** The handler every bound control uses: its parameter's name as title, its tooltip as help (the
    parameter's help text, or the text that replaces it where the control refines it), and `access`
    for its value. */
std::unique_ptr<juce::AccessibilityHandler> makeParamHandler(juce::Component& control,
                                                             juce::AccessibilityRole role, ParamAccess access,
                                                             juce::AccessibilityActions actions = {});

} // namespace orvo::kestil::ui
