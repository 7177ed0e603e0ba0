// What the audio thread leaves in the MIDI map, carried out on the message thread.
#include "processor/OrvoKestilProcessor.h"

#include "sound/FactoryBank.h"

#include <algorithm>

juce::String OrvoKestilProcessor::describeMidiTarget(int target) const
{
    // Targets from actionTarget up name an action by their offset, 0 .. kNumParams - 1 name a
    // parameter, and anything else, such as -1 for an empty slot, gives an empty string.
    if (target >= orvo::MidiMap::actionTarget)
        return orvo::MidiMap::getMidiActionName(target - orvo::MidiMap::actionTarget);
    if (target >= 0 && target < orvo::kestil::kNumParams)
        return orvo::kestil::getParamSpec(target).name.toUpperCase();
    return {};
}

void OrvoKestilProcessor::addStatusListener(StatusListener* listener)
{
    // A null or an already added listener is refused, so each one hears a report once.
    if (listener != nullptr &&
        std::find(statusListeners.begin(), statusListeners.end(), listener) == statusListeners.end())
        statusListeners.push_back(listener);
}

void OrvoKestilProcessor::removeStatusListener(StatusListener* listener)
{
    statusListeners.erase(std::remove(statusListeners.begin(), statusListeners.end(), listener),
                          statusListeners.end());
}

void OrvoKestilProcessor::report(const juce::String& text)
{
    // A listener may remove itself (or another) while it hears the text.
    const auto hearing = statusListeners;
    // A listener from the copy is called only while still registered, so one removed earlier in
    // this pass is skipped.
    for (auto* listener : hearing)
        if (std::find(statusListeners.begin(), statusListeners.end(), listener) != statusListeners.end())
            listener->statusReported(text);
}

void OrvoKestilProcessor::runMidi()
{
    // Each exchange reads and clears its field at once, so an event the audio thread leaves
    // meanwhile waits for the next run.
    const int learned = midiMap->learnedSlot.exchange(0);
    if (learned >= 1)
        midiMap->saveDefault();
    const int action = midiMap->pendingAction.exchange(-1);
    const int program = midiMap->pendingProgram.exchange(-1);

    if (learned >= 1)
    {
        const int slot = learned - 1;
        // Slots hold target + 1 and count 128 per channel: learned 131 gives slot 130, reported as
        // CC 2, CHANNEL 2.
        const int target = midiMap->links[(size_t)slot].load() - 1;
        report("MIDI  |  " + describeMidiTarget(target) + "  <  CC " + juce::String(slot % 128) +
               ", CHANNEL " + juce::String(slot / 128 + 1));
    }

    const int numPresets = (int)orvo::kestil::getFactoryPresets().size();
    // A program past the bank is ignored.
    if (program >= 0 && program < numPresets)
    {
        loadFactoryPreset(program);
        report("MIDI  |  PROGRAM " + juce::String(program) + "  |  " + getMaterial().name.toUpperCase());
    }

    if ((action == 1 || action == 2) && numPresets > 0)
    {
        // With 5 presets and program 0, PREVIOUS PRESET gives (0 + 5 - 1) % 5 = 4, wrapping to the
        // last.
        const int c = juce::jlimit(0, numPresets - 1, currentProgram.load());
        loadFactoryPreset(action == 1 ? (c + 1) % numPresets : (c + numPresets - 1) % numPresets);
        report("MIDI  |  " + getMaterial().name.toUpperCase());
    }
    else if (action == 0)
    {
        // Only flagged here; randomRequested carries it on.
        randomRequested = true;
    }
}
