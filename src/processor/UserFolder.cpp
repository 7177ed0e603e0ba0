/*
 * Keeps an optional override for the user's music folder in function-local statics guarded by a
 * spin lock. Look-ups return the override when one is set, and the system's music folder
 * otherwise.
 */
#include "processor/UserFolder.h"

namespace orvo
{
namespace
{
juce::SpinLock& overrideLock()
{
    static juce::SpinLock lock;
    return lock;
}

juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File getUserMusicFolder()
{
    {
        const juce::SpinLock::ScopedLockType lock(overrideLock());
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory);
}

void setUserMusicFolder(const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType lock(overrideLock());
    overrideFolder() = folder;
}

} // namespace orvo
