// The preset browser's visits: many sounds heard, one step kept.
#include "processor/OrvoKestilProcessor.h"

#include "sound/FactoryBank.h"

void OrvoKestilProcessor::beginAudition()
{
    audition = {};
    audition.open = true;
    audition.preRandom = preRandom;
    audition.lastRandom = lastRandom;
    audition.showingPreRandom = showingPreRandom;
}

void OrvoKestilProcessor::withdrawAudition()
{
    if (audition.step.isEmpty())
        return;
    // The parameter state hands its values to the undo history on its own timer; they must be in
    // the step before it is undone, or the undo would leave them standing.
    flushParameterState();
    // Only our own step: after an UNDO, or a change made while listening, the newest step is not
    // ours to take back.
    if (undoManager.getUndoDescription() == audition.step && undo())
    {
        pushScale(); // the scale in force follows at once, not at the next timer tick
        preRandom = audition.preRandom;
        lastRandom = audition.lastRandom;
        showingPreRandom = audition.showingPreRandom;
    }
    audition.step.clear();
}

bool OrvoKestilProcessor::auditionFactoryPreset(int index)
{
    if (index < 0 || index >= (int)orvo::kestil::getFactoryPresets().size())
        return false;
    if (!audition.open)
        beginAudition();
    withdrawAudition();
    loadFactoryPreset(index);
    state.copyState(); // the whole sound in its step now: a click next must not fold into it
    audition.step = undoManager.getUndoDescription();
    return true;
}

bool OrvoKestilProcessor::auditionUserPreset(const juce::File& file)
{
    // Read first: a refused file leaves the sound being heard as it is.
    const auto tree = readPresetFile(file);
    if (!tree.isValid())
        return false;
    if (!audition.open)
        beginAudition();
    withdrawAudition();
    applyPresetTree(tree, file.getFileNameWithoutExtension());
    state.copyState();
    audition.step = undoManager.getUndoDescription();
    return true;
}

void OrvoKestilProcessor::keepAudition()
{
    audition = {};
}

void OrvoKestilProcessor::cancelAudition()
{
    if (audition.open)
        withdrawAudition();
    audition = {};
}
