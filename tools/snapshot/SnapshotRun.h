#pragma once

#include "SnapshotOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OrvoKestilEditor;

namespace orvo::kestil::snapshot
{

/** Runs JUCE's message loop for about `milliseconds` (timers, async updates, repaints). */
void pumpMessages(int milliseconds);

/** The window as the screen would show it, at its scaled size. */
juce::Image capture(OrvoKestilEditor& editor);

/** One row per component, depth first: path, x, y, width, height in surface coordinates, visible,
    "style", "midiTarget", "orvoParam", tooltip (first 80 characters). */
juce::String describeBounds(OrvoKestilEditor& editor);

/** Does everything the command line asks; 0 on success, otherwise a one-line `error`. */
int runSnapshot(const SnapshotOptions& options, juce::String& error);

} // namespace orvo::kestil::snapshot
