/*
 * This code builds and runs the MIDI learn pop-up for one target. buildMidiMenu lists fixed ids: 1
 * to learn, 2 to forget (only when linked) and 3 to cancel (while a learn is armed). showMidiMenu
 * shows the menu asynchronously and hands the picked id to runMidiMenuResult, which acts through
 * WindowSurface or the MIDI map and reports through `say`. collectParams gathers the parameter
 * indices bound inside a component tree.
 */
#include "editor/controls/MidiMenu.h"

#include "editor/controls/Properties.h"
#include "processor/OrvoKestilProcessor.h"
#include "processor/WindowSurface.h"

namespace orvo::kestil::ui
{

// The walk is depth-first and starts with the component itself. A component without a bound
// parameter gives -1 and is skipped, and repeated indices are added once.
void collectParams(const juce::Component& component, juce::Array<int>& list)
{
    const int index = paramIndexOf(component);
    if (index >= 0)
        list.addIfNotAlreadyThere(index);
    for (auto* child : component.getChildren())
        collectParams(*child, list);
}

namespace
{
// The first slot, in map order, linked to the target: -1 without one.
int firstSlotOf(const OrvoKestilProcessor& processor, int target)
{
    // Links hold target + 1, so 0 is never a target.
    for (int s = 0; s < orvo::MidiMap::numSlots; ++s)
        if (processor.midiMap->links[(size_t)s].load(std::memory_order_relaxed) == target + 1)
            return s;
    return -1;
}
} // namespace

juce::PopupMenu buildMidiMenu(OrvoKestilProcessor& processor, int target)
{
    juce::PopupMenu menu;
    menu.addSectionHeader(processor.describeMidiTarget(target) + "  |  MIDI");
    menu.addItem(1, "MIDI LEARN  -  then move a knob or fader on your controller");
    const int slot = firstSlotOf(processor, target);
    // Slot 257 reads as CC 1 on channel 3: 257 % 128 = 1, and 257 / 128 + 1 = 3.
    if (slot >= 0)
        menu.addItem(2, "FORGET MIDI  (CC " + juce::String(slot % 128) + ", channel " +
                            juce::String(slot / 128 + 1) + ")");
    // The cancel item appears while any learn is armed, not only this target's.
    if (processor.midiMap->learnTarget.load() >= 0)
        menu.addItem(3, "CANCEL MIDI LEARN");
    return menu;
}

void runMidiMenuResult(OrvoKestilProcessor& processor, int target, const juce::String& description,
                       int result, const Say& say)
{
    WindowSurface surface(processor);
    juce::String message;
    if (result == 1)
    {
        surface.armLearn(target);
        message = "MIDI LEARN  |  " + description + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER";
    }
    else if (result == 2)
    {
        processor.midiMap->clearLinks(target);
        message = "MIDI  |  " + description + "  |  FORGOTTEN";
    }
    else if (result == 3)
    {
        surface.cancelLearn();
        message = "MIDI LEARN  |  CANCELLED";
    }
    // A dismissed menu (0) or any other id leaves the message empty, so nothing is said.
    if (message.isNotEmpty() && say)
        say(message);
}

void showMidiMenu(OrvoKestilProcessor& processor, int target, juce::Component* component, Say say)
{
    // The description is taken when the menu opens and copied into the callback.
    const auto description = processor.describeMidiTarget(target);
    auto menu = buildMidiMenu(processor, target);
    juce::Component::SafePointer<juce::Component> safe(component);
    auto* proc = &processor;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(component),
                       [safe, proc, target, description, say](int result)
                       {
                           // The window (and with it the processor's editor) may have gone meanwhile.
                           if (safe != nullptr)
                               runMidiMenuResult(*proc, target, description, result, say);
                       });
}

} // namespace orvo::kestil::ui
