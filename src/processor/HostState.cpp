// Saving and restoring the whole state as the host's binary blob.
#include "processor/OrvoKestilProcessor.h"

#include "processor/SafeXml.h"

#include <cmath>
#include <map>

juce::ValueTree OrvoKestilProcessor::makeStateTree()
{
    juce::ValueTree tree;
    {
        const juce::ScopedLock lock(soundLock);
        tree = state.copyState();
    }
    tree.setProperty("presetName", getMaterial().name, nullptr);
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
    // Hosts restore from their own threads while holding their own locks: nothing here waits for
    // the message thread, which may itself be waiting on such a lock inside a host callback.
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
        // One pass over the stored children, the first with an id counting: a state padded with a
        // hundred thousand strays must not cost a search through all of them per parameter.
        std::map<juce::String, juce::var> stored;
        for (const auto& child : tree)
            if (child.hasProperty("id"))
                stored.emplace(child["id"].toString(), child["value"]);
        for (const auto& existing : state.state)
        {
            const int i = existing.hasType("PARAM") ? indexOf(existing["id"].toString()) : -1;
            if (i < 0)
                continue;
            const auto& row = orvo::kestil::getParamSpec(i);
            const auto found = stored.find(row.id);
            const auto value = found != stored.end() ? orvo::readFiniteNumber(found->second) : std::nullopt;
            juce::ValueTree child("PARAM");
            child.setProperty("id", row.id, nullptr);
            child.setProperty("value",
                              value.has_value()
                                  ? (float)juce::jlimit((double)row.minValue, (double)row.maxValue, *value)
                                  : current[(size_t)i],
                              nullptr);
            clean.appendChild(child, nullptr);
        }
        if (const auto locks = tree.getChildWithName("LOCKS"); locks.isValid())
            clean.appendChild(locks.createCopy(), nullptr);
        if (const auto scaleTree = tree.getChildWithName("SCALE"); scaleTree.isValid())
            clean.appendChild(scaleTree.createCopy(), nullptr);
        tree = clean;
        {
            const juce::ScopedLock lock(soundLock);
            state.replaceState(tree);
        }
        // The parameter state passes on only values that differ from the ones in force, compared in
        // real units: a switch a host had set to 0.68 counts as on, keeps its 0.68 through the restore
        // of an "on", and the host goes on reading 0.68. Every stepped parameter is set to exactly its
        // restored step, and every value is announced, so that each host holds what was restored. (A
        // continuous value already reads back as restored; setting it again would round it.)
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i]->isDiscrete())
                params[i]->setValue(params[i]->convertTo0to1(rawValues[i]->load()));
        announceValues();
        pushStepLocks();
        pushScale();
        const Material old = getMaterial();
        setMaterial({tree.getProperty("presetName", "INIT").toString(), old.program});
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            undoManager.clearUndoHistory();
            preRandom.reset();
            showingPreRandom = false;
        }
        else
        {
            postHostStep({{}, old, getMaterial(), true});
        }
    }

    // The map travels with the project but is machine-wide: a restored one with links becomes the default.
    if (mapTree.isValid())
        midiMap->restore(mapTree);
}
