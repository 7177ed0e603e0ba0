// UNDO and REDO, and how the parameters' values reach the undo history.
#include "processor/OrvoKestilProcessor.h"

#include <vector>

bool OrvoKestilProcessor::holdsValue(const juce::RangedAudioParameter& param, float stored, float inForce)
{
    // Setting a parameter from the tree goes through its range once, reading it back once more:
    // a skewed range does not always bring a value back to the same float.
    const auto trip = [&param](float v) { return param.convertFrom0to1(param.convertTo0to1(v)); };
    return inForce == stored || inForce == trip(stored) || inForce == trip(trip(stored));
}

namespace
{
bool moveThroughHistory(OrvoKestilProcessor& processor, bool (juce::UndoManager::*move)())
{
    jassert(juce::MessageManager::existsAndIsCurrentThread());
    // A knob let go a moment ago is still on its way into its step; it is what UNDO takes back.
    processor.flushParameterState();
    if (!(processor.undoManager.*move)())
        return false;
    // Settled now rather than on the next tick, so that no flush from anywhere finds them pending.
    processor.flushParameterState();
    return true;
}
} // namespace

bool OrvoKestilProcessor::undo()
{
    return moveThroughHistory(*this, &juce::UndoManager::undo);
}

bool OrvoKestilProcessor::redo()
{
    return moveThroughHistory(*this, &juce::UndoManager::redo);
}

void OrvoKestilProcessor::flushParameterState()
{
    jassert(juce::MessageManager::existsAndIsCurrentThread());
    const auto now = getCurrentValues();
    if (now == flushedValues)
        return;
    flushedValues = now;

    // An undo or a redo puts its values into the tree, and each reaches its parameter through the
    // range: a skewed one brings some back a hair off. That is no change of the player's, yet the
    // parameter state would write it as one, a step of its own after the undo, and a new step
    // empties the redo list. For the flush such a value's tree holds what the parameter holds,
    // unrecorded, so there is nothing to write; then its own exact value again, which a save keeps
    // and which sets the parameter to what it already holds.
    std::vector<std::pair<juce::ValueTree, juce::var>> exact;
    for (int i = 0; i < orvo::kestil::kNumParams; ++i)
    {
        const float stored = treeValues[(size_t)i].load();
        if (now[(size_t)i] == stored || !holdsValue(*params[(size_t)i], stored, now[(size_t)i]))
            continue;
        auto child = state.state.getChildWithProperty("id", params[(size_t)i]->paramID);
        if (!child.isValid())
            continue;
        exact.emplace_back(child, child["value"]);
        child.setProperty("value", now[(size_t)i], nullptr);
    }
    state.copyState();
    for (auto& [child, value] : exact)
        child.setProperty("value", value, nullptr);
}
