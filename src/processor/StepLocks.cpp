// Per-step place and level locks of the EUCLID rings, kept in the state tree's "LOCKS" child, where
// the undo history records them, and in a copy that saves and the engine read from any thread.
#include "processor/OrvoKestilProcessor.h"
#include "processor/SafeXml.h"

#include <cmath>

namespace
{
constexpr int kRingSteps = orvo::kestil::KestilEngine::stepsPerRing;
bool validStep(int line, int step)
{
    return line >= 0 && line < orvo::kestil::kNumLines && step >= 0 && step < kRingSteps;
}
} // namespace

juce::String OrvoKestilProcessor::lockId(int line, int step, char kind)
{
    return juce::String::charToString((juce::juce_wchar)('a' + line)) + juce::String(step) +
           juce::String::charToString((juce::juce_wchar)kind);
}

// Message thread only: the tree and its undo history are that thread's.
juce::ValueTree OrvoKestilProcessor::getLocks() const
{
    return state.state.getChildWithName("LOCKS");
}

void OrvoKestilProcessor::setStepLock(int line, int step, int offset, float level)
{
    if (!validStep(line, step))
        return;
    const juce::ScopedLock lock(soundLock);
    auto locks = getLocks();
    if (!locks.isValid())
    {
        locks = juce::ValueTree("LOCKS");
        state.state.appendChild(locks, nullptr);
    }

    const auto ratioId = lockId(line, step, 'r');
    if (offset == 0)
        locks.removeProperty(ratioId, &undoManager);
    else
        locks.setProperty(ratioId, juce::jlimit(-12, 12, offset), &undoManager);

    const auto levelId = lockId(line, step, 'v');
    const float limited = juce::jlimit(0.0f, 1.0f, level);
    if (limited >= 0.999f)
        locks.removeProperty(levelId, &undoManager);
    else
        locks.setProperty(levelId, limited, &undoManager);
}

void OrvoKestilProcessor::clearStepLocks(int line)
{
    const juce::ScopedLock lock(soundLock);
    auto locks = getLocks();
    if (!locks.isValid() || line >= orvo::kestil::kNumLines)
        return;
    const int first = line < 0 ? 0 : line;
    const int last = line < 0 ? orvo::kestil::kNumLines - 1 : line;
    for (int l = first; l <= last; ++l)
        for (int s = 0; s < kRingSteps; ++s)
        {
            locks.removeProperty(lockId(l, s, 'r'), &undoManager);
            locks.removeProperty(lockId(l, s, 'v'), &undoManager);
        }
}

void OrvoKestilProcessor::clearStepLocksUnrecorded()
{
    // A host's thread: the copy changes now, the tree with the host step.
    const juce::ScopedLock lock(soundLock);
    if (savedLocks.isValid())
        savedLocks.removeAllProperties(nullptr);
    pushStepLocks();
}

void OrvoKestilProcessor::syncTreeLocks()
{
    jassert(juce::MessageManager::existsAndIsCurrentThread());
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock(soundLock);
        copy = savedLocks.createCopy();
    }
    const juce::ScopedValueSetter<bool> syncing(syncingTreeLocks, true);
    auto locks = getLocks();
    if (locks.isValid())
        locks.copyPropertiesFrom(copy, nullptr);
    else if (copy.isValid())
        state.state.appendChild(copy, nullptr);
}

void OrvoKestilProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType("PARAM"))
    {
        if (const auto id = tree["id"].toString(); property.toString() == "value" && indexOfId.contains(id))
            treeValues[(size_t)indexOfId[id]].store((float)tree["value"]);
        return;
    }
    if (!syncingTreeLocks && tree.hasType("SCALE") && tree.getParent() == state.state)
    {
        // Read into the scale in force by pushScale (after a load, at once; after an undo, on the
        // timer), once both its name and its text are in.
        const juce::ScopedLock lock(soundLock);
        if (!savedScale.isValid())
            savedScale = juce::ValueTree(tree.getType());
        savedScale.copyPropertiesFrom(tree, nullptr);
        return;
    }
    if (syncingTreeLocks || !tree.hasType("LOCKS") || tree.getParent() != state.state)
        return;
    const juce::ScopedLock lock(soundLock);
    if (!savedLocks.isValid())
        savedLocks = juce::ValueTree(tree.getType());
    if (tree.hasProperty(property))
        savedLocks.setProperty(property, tree.getProperty(property), nullptr);
    else
        savedLocks.removeProperty(property, nullptr);
    // The engine hears the edit at once: inside a whole-sound change (a preset, its undo or redo)
    // that is while the output fades around it, before its first notes.
    const auto name = property.toString();
    const int line = (int)name[0] - 'a';
    const auto digits = name.substring(1, name.length() - 1);
    if (name.length() >= 3 && digits.containsOnly("0123456789"))
        pushStepLock(line, digits.getIntValue());
}

void OrvoKestilProcessor::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    if (!syncingTreeLocks && parent == state.state && child.hasType("SCALE"))
    {
        const juce::ScopedLock lock(soundLock);
        savedScale = child.createCopy();
        return;
    }
    if (syncingTreeLocks || parent != state.state || !child.hasType("LOCKS"))
        return;
    const juce::ScopedLock lock(soundLock);
    savedLocks = child.createCopy();
    pushStepLocks();
}

void OrvoKestilProcessor::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (!syncingTreeLocks && parent == state.state && child.hasType("SCALE"))
    {
        const juce::ScopedLock lock(soundLock);
        savedScale = {};
        return;
    }
    if (syncingTreeLocks || parent != state.state || !child.hasType("LOCKS"))
        return;
    const juce::ScopedLock lock(soundLock);
    savedLocks = {};
    pushStepLocks();
}

int OrvoKestilProcessor::getStepRatio(int line, int step) const
{
    const juce::ScopedLock lock(soundLock);
    const auto& locks = savedLocks;
    if (!locks.isValid() || !validStep(line, step))
        return 0;
    // Stored locks may come from a file someone edited: read them within the ranges an edit allows.
    const double offset = orvo::readFiniteNumber(locks.getProperty(lockId(line, step, 'r'), 0)).value_or(0.0);
    return (int)juce::jlimit(-12.0, 12.0, offset);
}

float OrvoKestilProcessor::getStepLevel(int line, int step) const
{
    const juce::ScopedLock lock(soundLock);
    const auto& locks = savedLocks;
    if (!locks.isValid() || !validStep(line, step))
        return 1.0f;
    const double level =
        orvo::readFiniteNumber(locks.getProperty(lockId(line, step, 'v'), 1.0)).value_or(1.0);
    return (float)juce::jlimit(0.0, 1.0, level);
}

void OrvoKestilProcessor::pushStepLock(int line, int step)
{
    if (!validStep(line, step))
        return;
    const juce::ScopedLock lock(soundLock);
    engine.stepLockRatio[(size_t)line][(size_t)step].store(getStepRatio(line, step),
                                                           std::memory_order_relaxed);
    engine.stepLockLevel[(size_t)line][(size_t)step].store(getStepLevel(line, step),
                                                           std::memory_order_relaxed);
}

void OrvoKestilProcessor::pushStepLocks()
{
    const juce::ScopedLock lock(soundLock);
    // A sound without locks skips the per-step lookups by name.
    const auto& locks = savedLocks;
    if (!locks.isValid() || locks.getNumProperties() == 0)
    {
        for (int l = 0; l < orvo::kestil::kNumLines; ++l)
            for (int s = 0; s < kRingSteps; ++s)
            {
                engine.stepLockRatio[(size_t)l][(size_t)s].store(0, std::memory_order_relaxed);
                engine.stepLockLevel[(size_t)l][(size_t)s].store(1.0f, std::memory_order_relaxed);
            }
        return;
    }
    for (int l = 0; l < orvo::kestil::kNumLines; ++l)
        for (int s = 0; s < kRingSteps; ++s)
        {
            engine.stepLockRatio[(size_t)l][(size_t)s].store(getStepRatio(l, s), std::memory_order_relaxed);
            engine.stepLockLevel[(size_t)l][(size_t)s].store(getStepLevel(l, s), std::memory_order_relaxed);
        }
}
