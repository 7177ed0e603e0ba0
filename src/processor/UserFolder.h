#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The user's music folder, under which the instrument keeps its presets and its MIDI map. */
juce::File getUserMusicFolder();

/** Points later look-ups at another folder; an empty file goes back to the system's music folder.
    Lets tests and tools keep away from the user's own files. */
void setUserMusicFolder(const juce::File& folder);

} // namespace orvo
