#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::kestil::snapshot
{

/** What the command line asks for. */
struct SnapshotOptions
{
    bool help = false;
    juce::String outPath;
    int page = 0;  // POOL, LINE, FIELD, MOVE, SPACE
    int line = -1; // A .. F as 0 .. 5; -1 = as the page opens
    int skin = 1;  // 1 SPACE, 0 ORVO
    double scale = 1.0;
    int presetIndex = -1;
    juce::String statePath;
    std::vector<std::pair<int, float>> sets;    // parameter index, real value
    std::vector<std::pair<int, float>> changes; // each one named undo step, made with the window open
    int undos = 0;                              // steps undone after the changes
    juce::StringArray open;                     // random, reset, history, thanks, browser
    juce::String browse;                        // typed into the browser's search (opens it)
    double playSeconds = 0.0;
    int settleMs = 500;
    juce::String boundsPath;
    int tabs = 0; // Tab presses into the window before the picture (the keyboard focus ring)
};

/** Reads the arguments after the program name; false with a one-line `error` on anything wrong. */
bool parseSnapshotOptions(const juce::StringArray& args, SnapshotOptions& options, juce::String& error);

juce::String getSnapshotUsage();

} // namespace orvo::kestil::snapshot
