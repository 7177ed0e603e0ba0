// The player's scale: a Scala file's text kept in the state tree's "SCALE" child, so that it is
// saved with the host state and in user presets, undone and redone with the rest of the sound,
// and restored on a machine that never saw the file.
#include "processor/OrvoKestilProcessor.h"

#include "processor/ScalaFile.h"
#include "sound/TuningExport.h"

namespace
{
const juce::Identifier scaleNode{"SCALE"};
const juce::Identifier fileProperty{"file"};
const juce::Identifier textProperty{"text"};
} // namespace

juce::String OrvoKestilProcessor::loadScale(const juce::File& file)
{
    const auto reading = orvo::readScalaFile(file);
    if (!reading.scale.has_value())
    {
        report("SCALE NOT LOADED  |  " + file.getFileName() + "  |  " + reading.error);
        return reading.error.isNotEmpty() ? reading.error : juce::String("not a scale");
    }
    loadScale(*reading.scale);
    return {};
}

void OrvoKestilProcessor::loadScale(const orvo::kestil::Scale& loaded)
{
    const auto name = loaded.isLoaded() ? loaded.getName() : juce::String("NONE");
    undoManager.beginNewTransaction(historyLabel("SCALE  " + name));
    {
        const juce::ScopedLock lock(soundLock);
        auto node = state.state.getChildWithName(scaleNode);
        if (!node.isValid())
        {
            node = juce::ValueTree(scaleNode);
            state.state.appendChild(node, nullptr);
        }
        node.setProperty(fileProperty, loaded.fileName, &undoManager);
        node.setProperty(textProperty, loaded.text, &undoManager);
    }
    undoManager.beginNewTransaction();
    pushScale();
    report("SCALE  |  " + name.toUpperCase());
}

OrvoKestilProcessor::ValueSet OrvoKestilProcessor::getValuesInForce() const
{
    ValueSet v{};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = rawValues[i]->load(std::memory_order_relaxed);
    return v;
}

orvo::kestil::Scale OrvoKestilProcessor::getScale() const
{
    const juce::ScopedLock lock(soundLock);
    return scale;
}

bool OrvoKestilProcessor::hasScale() const
{
    const juce::ScopedLock lock(soundLock);
    return scale.isLoaded();
}

void OrvoKestilProcessor::pushScale()
{
    // Read from the tree's copy: a host restores (and so pushes) from its own thread, and the tree
    // belongs to the message thread.
    juce::String file, text;
    {
        const juce::ScopedLock lock(soundLock);
        file = savedScale.getProperty(fileProperty).toString();
        text = savedScale.getProperty(textProperty).toString();
        if (file == pushedScaleFile && text == pushedScaleText)
            return;
    }
    // A stored text goes through the same reader as a file; one that is refused (a damaged or
    // hand-edited project) leaves the sound without a scale rather than with half of one.
    orvo::kestil::Scale read;
    if (file.isNotEmpty() || text.isNotEmpty())
    {
        const auto reading = orvo::readScala(text.toRawUTF8(), text.getNumBytesAsUTF8(), file);
        if (reading.scale.has_value())
            read = *reading.scale;
    }
    const auto places = read.places();
    const juce::ScopedLock lock(soundLock);
    // Another thread may have read a newer scale meanwhile; the last one read is the one that counts.
    if (savedScale.getProperty(fileProperty).toString() != file ||
        savedScale.getProperty(textProperty).toString() != text)
        return;
    scale = std::move(read);
    pushedScaleFile = file;
    pushedScaleText = text;
    engine.scaleShare.publish(places);
}

juce::String OrvoKestilProcessor::exportTuning(const juce::File& base)
{
    const auto why = orvo::kestil::writeTuningFiles(base, getValuesInForce(), getScale());
    const auto name = base.hasFileExtension(".scl") || base.hasFileExtension(".kbm")
                          ? base.getFileNameWithoutExtension()
                          : base.getFileName();
    report(why.isEmpty() ? "TUNING  |  " + name + ".scl + " + name + ".kbm"
                         : "TUNING NOT EXPORTED  |  " + why);
    return why;
}
