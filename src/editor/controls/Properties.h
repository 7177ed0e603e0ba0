#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::kestil::ui
{

/** The properties the window hangs on its components, one key each. They are read and written only
    through the helpers below, so a key or a style cannot be misspelled at one end and silently missed
    at the other; the snapshot tool's bounds list prints them under these names. */
namespace propkey
{
inline const juce::Identifier style{"style"};           // how the look draws a button (a Style's name)
inline const juce::Identifier midiTarget{"midiTarget"}; // what MIDI learn links it to: parameter or action
inline const juce::Identifier orvoParam{"orvoParam"};   // the host parameter the control edits
inline const juce::Identifier keyFocus{"keyFocus"};     // the focus ring is on it (Tab brought it there)
inline const juce::Identifier bipolar{"bipolar"};       // a knob whose arc grows from the middle
} // namespace propkey

/** How the look draws a button: a pill (the default), a bare header icon, the preset name, a page tab,
    or a pill lit in the second accent. */
enum class Style
{
    pill,
    icon,
    preset,
    tab,
    acid
};

/** The stored name of a style ("pill", "icon", ...). */
juce::String styleName(Style style);
void setStyle(juce::Component& component, Style style);
/** The component's style; a pill when it has none. */
Style styleOf(const juce::Component& component);

/** The MIDI learn target (a parameter index or an action target); -1 without one. */
void setMidiTarget(juce::Component& component, int target);
int midiTargetOf(const juce::Component& component);

/** The host parameter a control edits; -1 without one. */
int paramIndexOf(const juce::Component& component);

/** Marks a component as editing parameter `index`: the MIDI learn target and the reset lookup. */
void bindParam(juce::Component& component, int index);

/** Whether the window's focus ring is on `control`, that is, the keyboard brought the focus there. */
bool showsKeyFocus(const juce::Component& control);
void setShowsKeyFocus(juce::Component& control, bool shows);

/** A knob whose value arc starts at the middle (its range runs below zero). */
void setBipolar(juce::Component& control);
bool isBipolar(const juce::Component& control);

} // namespace orvo::kestil::ui
