// Saving and restoring the whole state as the host's binary blob.
//
// Hosts save and restore from their own threads. The parameter state's tree writes through the undo
// history, which belongs to the message thread, so neither call reads or writes that tree: a save is
// made from the values in force and the copies of the step locks and the scale, a restore sets the
// values and the copies directly, and the tree is rebuilt and the history cleared on the message
// thread.
#include "processor/OrvoKestilProcessor.h"

#include "processor/SafeXml.h"

#include <cmath>
#include <map>

juce::ValueTree OrvoKestilProcessor::stateFromValues() const
{
    juce::ValueTree tree(stateType);
    const juce::ScopedLock lock(soundLock);
    for (const auto& property : savedProperties)
        tree.setProperty(property.name, property.value, nullptr);
    for (const int i : paramOrder)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", orvo::kestil::getParamSpec(i).id, nullptr);
        // The tree's value where the parameter holds its round trip (after an undo), as the
        // parameter state would save it; else the value in force, written into the tree or not.
        const float inForce = rawValues[(size_t)i]->load();
        const float stored = treeValues[(size_t)i].load();
        child.setProperty("value", holdsValue(*params[(size_t)i], stored, inForce) ? stored : inForce,
                          nullptr);
        tree.appendChild(child, nullptr);
    }
    if (savedLocks.isValid())
        tree.appendChild(savedLocks.createCopy(), nullptr);
    if (savedScale.isValid())
        tree.appendChild(savedScale.createCopy(), nullptr);
    return tree;
}

juce::ValueTree OrvoKestilProcessor::makeStateTree()
{
    auto tree = stateFromValues();
    tree.setProperty("presetName", getMaterial().name, nullptr);
    tree.setProperty("version", "1.0.0", nullptr);
    return tree;
}

void OrvoKestilProcessor::swapStateTree()
{
    jassert(juce::MessageManager::existsAndIsCurrentThread());
    // The values are already in force: the flush writes them into the tree. Replacing the tree
    // instead would set every parameter back from it, undoing what a host set on its own thread
    // since the restore.
    flushParameterState();
    juce::NamedValueSet properties;
    juce::ValueTree scaleCopy;
    {
        const juce::ScopedLock lock(soundLock);
        properties = savedProperties;
        scaleCopy = savedScale.createCopy();
    }
    {
        const juce::ScopedValueSetter<bool> syncing(syncingTreeLocks, true);
        auto& tree = state.state;
        for (int i = tree.getNumProperties(); --i >= 0;)
            if (const auto name = tree.getPropertyName(i); !properties.contains(name))
                tree.removeProperty(name, nullptr);
        for (const auto& property : properties)
            tree.setProperty(property.name, property.value, nullptr);
        auto scaleTree = tree.getChildWithName("SCALE");
        if (scaleCopy.isValid() && scaleTree.isValid())
            scaleTree.copyPropertiesFrom(scaleCopy, nullptr);
        else if (scaleCopy.isValid())
            tree.appendChild(scaleCopy, nullptr);
        else if (scaleTree.isValid())
            tree.removeChild(scaleTree, nullptr);
    }
    syncTreeLocks();
    undoManager.clearUndoHistory();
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

    if (tree.hasType(stateType))
    {
        // A stored state may come from a damaged or hand-edited project: exactly one value per
        // parameter goes on, a finite number within its range. A parameter that the state lacks,
        // or holds no number for, stays where it is. Only the step locks and the scale go along.
        // One pass over the stored children, the first with an id counting: a state padded with a
        // hundred thousand strays must not cost a search through all of them per parameter.
        std::map<juce::String, juce::var> stored;
        for (const auto& child : tree)
            if (child.hasProperty("id"))
                stored.emplace(child["id"].toString(), child["value"]);
        const auto current = getCurrentValues();
        for (int i = 0; i < orvo::kestil::kNumParams; ++i)
        {
            const auto& row = orvo::kestil::getParamSpec(i);
            const auto found = stored.find(row.id);
            const auto value = found != stored.end() ? orvo::readFiniteNumber(found->second) : std::nullopt;
            const float restored =
                value.has_value() ? (float)juce::jlimit((double)row.minValue, (double)row.maxValue, *value)
                                  : current[(size_t)i];
            // As the parameter state passes a restored tree on: only values that differ move.
            if (restored != rawValues[(size_t)i]->load())
                params[(size_t)i]->setValueNotifyingHost(params[(size_t)i]->convertTo0to1(restored));
        }
        // The comparison above is in real units: a switch a host had set to 0.68 counts as on, keeps
        // its 0.68 through the restore of an "on", and the host goes on reading 0.68. Every stepped
        // parameter is set to exactly its restored step, and every value is announced, so that each
        // host holds what was restored. (A continuous value already reads back as restored; setting
        // it again would round it.)
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i]->isDiscrete())
                params[i]->setValue(params[i]->convertTo0to1(rawValues[i]->load()));
        announceValues();

        const Material old = getMaterial();
        {
            const juce::ScopedLock lock(soundLock);
            savedProperties.clear();
            for (int i = 0; i < tree.getNumProperties(); ++i)
                savedProperties.set(tree.getPropertyName(i), tree.getProperty(tree.getPropertyName(i)));
            const auto locks = tree.getChildWithName("LOCKS");
            savedLocks = locks.isValid() ? locks.createCopy() : juce::ValueTree();
            const auto scaleTree = tree.getChildWithName("SCALE");
            savedScale = scaleTree.isValid() ? scaleTree.createCopy() : juce::ValueTree();
            presetName = tree.getProperty("presetName", "INIT").toString();
        }
        pushStepLocks();
        pushScale();
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            swapStateTree();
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
