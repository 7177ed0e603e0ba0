// Saving and restoring the whole state as the host's binary blob.
#include "processor/OrvoKestilProcessor.h"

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
    // getXmlFromBinary checks the size, the magic number and the length, cuts a length past the
    // end to the bytes present, and returns nothing for text that does not parse.
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    auto mapTree = tree.getChildWithName("MIDI_MAP");
    if (mapTree.isValid())
        tree.removeChild(mapTree, nullptr);

    if (tree.hasType(state.state.getType()))
    {
        // A stored state that lacks a parameter leaves that parameter where it is: give it a
        // child holding its current value, since the host-parameter state would fall back to
        // the default for a missing child.
        const auto current = getCurrentValues();
        for (int i = 0; i < orvo::kestil::kNumParams; ++i)
        {
            const auto& id = orvo::kestil::getParamSpec(i).id;
            if (!tree.getChildWithProperty("id", id).isValid())
            {
                juce::ValueTree child("PARAM");
                child.setProperty("id", id, nullptr);
                child.setProperty("value", current[(size_t)i], nullptr);
                tree.appendChild(child, nullptr);
            }
        }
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
