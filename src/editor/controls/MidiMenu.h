#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

using Say = std::function<void(const juce::String&)>;

/** Appends the parameter index of the component and of all its descendants to list, each index once. */
void collectParams(const juce::Component& component, juce::Array<int>& list);

/** The MIDI learn menu of one target, attached to the component: learn, forget, cancel. */
void showMidiMenu(OrvoKestilProcessor& processor, int target, juce::Component* component, Say say);

/** The menu items, so that they can be read without showing it. */
juce::PopupMenu buildMidiMenu(OrvoKestilProcessor& processor, int target);

/** Carries out a choice of the MIDI learn menu. */
void runMidiMenuResult(OrvoKestilProcessor& processor, int target, const juce::String& description,
                       int result, const Say& say);

} // namespace orvo::kestil::ui
