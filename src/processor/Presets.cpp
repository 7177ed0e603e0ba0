// Random rolls with their compare memory, and the user's own preset files.
#include "processor/OrvoKestilProcessor.h"

#include "processor/SafeXml.h"
#include "processor/UserFolder.h"

#include <cmath>

using namespace orvo::kestil;

// The values go in through setValues as one step; lastRandom keeps the roll itself so that
// compareRandom can come back to it after the original has been heard.
void OrvoKestilProcessor::applyRandom(const ValueSet& newValues, const juce::String& label)
{
    // A series keeps the sound from before its first roll; rolling while the original is being
    // compared starts the series over from that original.
    if (!preRandom.has_value() || showingPreRandom)
        preRandom = getCurrentValues();
    setValues(newValues, historyLabel("RANDOM  " + label));
    lastRandom = newValues;
    showingPreRandom = false;
}

void OrvoKestilProcessor::compareRandom()
{
    if (!preRandom.has_value())
        return;
    // Each press toggles and makes its own undo step. Example: roll A, press once and the
    // pre-series sound plays as "ORIGINAL"; press again and A returns as "BACK TO RANDOM".
    if (!showingPreRandom)
    {
        // Read from the parameters rather than taken from lastRandom, so edits made after the roll
        // are what "BACK TO RANDOM" brings back.
        lastRandom = getCurrentValues();
        setValues(*preRandom, historyLabel("ORIGINAL"));
    }
    else
    {
        setValues(lastRandom, historyLabel("BACK TO RANDOM"));
    }
    showingPreRandom = !showingPreRandom;
}

juce::File OrvoKestilProcessor::getUserPresetFolder()
{
    return orvo::getUserMusicFolder()
        .getChildFile("Quendrel")
        .getChildFile("ORVO KESTIL")
        .getChildFile("Presets");
}

bool OrvoKestilProcessor::saveUserPreset(const juce::File& chosen)
{
    const auto file = chosen.withFileExtension(".orvokestil");
    // The name is set before the tree is made, so the file carries its own file name; the current
    // program stays.
    setMaterial({file.getFileNameWithoutExtension(), currentProgram.load()});
    const auto xml = makeStateTree().createXml();
    // Nothing is written when the XML can't be made or the folder can't be created.
    if (xml == nullptr || !file.getParentDirectory().createDirectory())
        return false;
    return xml->writeTo(file);
}

juce::ValueTree OrvoKestilProcessor::readPresetFile(const juce::File& file) const
{
    const auto xml = orvo::parseXmlFile(file);
    if (xml == nullptr)
        return {};
    const auto tree = juce::ValueTree::fromXml(*xml);
    // Only a root of the parameter state's own type is accepted; anything else reads as invalid,
    // and loadUserPreset then refuses it.
    return tree.hasType(state.state.getType()) ? tree : juce::ValueTree();
}

bool OrvoKestilProcessor::loadUserPreset(const juce::File& file)
{
    const auto tree = readPresetFile(file);
    if (!tree.isValid())
        return false;
    applyPresetTree(tree, file.getFileNameWithoutExtension());
    return true;
}

void OrvoKestilProcessor::applyPresetTree(const juce::ValueTree& tree, const juce::String& name)
{
    // Starts from defaults, so any parameter the file leaves out takes its default rather than the
    // value now playing. Ids the file holds that match no parameter are skipped.
    auto v = getDefaultValues();
    for (const auto& child : tree)
    {
        if (!child.hasProperty("id") || !child.hasProperty("value"))
            continue;
        const auto id = child.getProperty("id").toString();
        for (int i = 0; i < kNumParams; ++i)
        {
            if (getParamSpec(i).id != id)
                continue;
            // A value that is no number at all would poison the sound; the parameter keeps its default.
            if (const auto value = orvo::readFiniteNumber(child.getProperty("value")))
                v[(size_t)i] = (float)juce::jlimit((double)getParamSpec(i).minValue,
                                                   (double)getParamSpec(i).maxValue, *value);
            // Clamped into the parameter's range: with a range of 0 to 1, a stored 1.5 loads as 1.
            break;
        }
    }

    // Read before setValues so that the material step records the swap from the sound before the
    // preset.
    const auto old = getMaterial();
    setValues(v, historyLabel("PRESET  " + name));

    clearStepLocks(-1);
    const auto fileLocks = tree.getChildWithName("LOCKS");
    if (fileLocks.isValid())
    {
        const juce::ScopedLock lock(soundLock);
        auto locks = getLocks();
        if (!locks.isValid())
        {
            locks = juce::ValueTree("LOCKS");
            state.state.appendChild(locks, nullptr);
        }
        for (int i = 0; i < fileLocks.getNumProperties(); ++i)
        {
            const auto property = fileLocks.getPropertyName(i);
            // Only these property writes go through undoManager; an appended LOCKS child is added
            // without being recorded.
            locks.setProperty(property, fileLocks.getProperty(property), &undoManager);
        }
    }

    // The scale travels with the preset: one saved without a scale leaves the sound without one.
    {
        const juce::ScopedLock lock(soundLock);
        const auto fileScale = tree.getChildWithName("SCALE");
        auto scaleTree = state.state.getChildWithName("SCALE");
        if (fileScale.isValid() || scaleTree.isValid())
        {
            if (!scaleTree.isValid())
            {
                scaleTree = juce::ValueTree("SCALE");
                state.state.appendChild(scaleTree, nullptr);
            }
            // With no SCALE in the file, the properties of the invalid tree read as empty, so
            // empty strings are written.
            for (const auto* property : {"file", "text"})
                scaleTree.setProperty(property, fileScale.getProperty(property).toString(), &undoManager);
        }
    }
    pushScale();

    setMaterial({name, old.program});
    addMaterialStep(old);
    // A preset ends any random series, so compare can no longer go back to a sound from before the
    // preset.
    preRandom.reset();
    showingPreRandom = false;
}
