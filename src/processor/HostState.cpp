// Saving and restoring the whole state as the host's binary blob.
#include "processor/OrvoKestilProcessor.h"

#include "processor/SafeXml.h"

#include <cmath>

juce::ValueTree OrvoKestilProcessor::makeStateTree()
{
    auto tree = state.copyState();
    tree.setProperty("presetName", presetName, nullptr);
    tree.setProperty("version", "1.0.0", nullptr);
    return tree;
}

void OrvoKestilProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto tree = makeStateTree();
    tree.appendChild(midiMap->toTree(), nullptr);
    if (const auto xml = tree.createXml())
        copyXmlToBinary(*xml, destData);
}

void OrvoKestilProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Some hosts restore from their own thread (an LV2 host does), while the parameter tree and the
    // undo history belong to the message thread, whose timers write them.
    const juce::MessageManagerLock messageThread;
    // Checks the size, the magic number and the length, cuts a length past the end to the bytes
    // present, and returns nothing for text that is not UTF-8 or does not parse.
    const auto xml = orvo::parseXmlBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;
    announceSoundChange();

    auto mapTree = tree.getChildWithName("MIDI_MAP");
    if (mapTree.isValid())
        tree.removeChild(mapTree, nullptr);

    if (tree.hasType(state.state.getType()))
    {
        // A stored state may come from a damaged or hand-edited project: exactly one child per
        // parameter goes on, holding a finite number within its range. A parameter that the state
        // lacks, or holds no number for, stays where it is (the host-parameter state would fall
        // back to its default for a missing child). Only the step locks go along with them.
        const auto current = getCurrentValues();
        juce::ValueTree clean(tree.getType());
        clean.copyPropertiesFrom(tree, nullptr);
        // The children keep the order the host-parameter state writes them in, so that a
        // restored state saves back the same bytes.
        auto indexOf = [](const juce::String& id)
        {
            for (int i = 0; i < orvo::kestil::kNumParams; ++i)
                if (orvo::kestil::getParamSpec(i).id == id)
                    return i;
            return -1;
        };
        for (const auto& existing : state.state)
        {
            const int i = existing.hasType("PARAM") ? indexOf(existing["id"].toString()) : -1;
            if (i < 0)
                continue;
            const auto& row = orvo::kestil::getParamSpec(i);
            const auto stored = tree.getChildWithProperty("id", row.id);
            const double value = stored.getProperty("value", current[(size_t)i]);
            juce::ValueTree child("PARAM");
            child.setProperty("id", row.id, nullptr);
            child.setProperty("value",
                              std::isfinite(value)
                                  ? (float)juce::jlimit((double)row.minValue, (double)row.maxValue, value)
                                  : current[(size_t)i],
                              nullptr);
            clean.appendChild(child, nullptr);
        }
        if (const auto locks = tree.getChildWithName("LOCKS"); locks.isValid())
            clean.appendChild(locks.createCopy(), nullptr);
        tree = clean;
        state.replaceState(tree);
        undoManager.clearUndoHistory();
        pushStepLocks();
        presetName = tree.getProperty("presetName", "INIT").toString();
        preRandom.reset();
        showingPreRandom = false;
    }

    // The map travels with the project but is machine-wide: a restored one becomes the default.
    if (mapTree.isValid())
        midiMap->fromTree(mapTree, true);
}
