#pragma once

#include <juce_core/juce_core.h>

/** Opens the plug-in's window from each bundle given (an empty file skips that format); 0 when every
    check passed, 1 otherwise. Needs a display. */
int checkEditors(const juce::File& vst3, const juce::File& lv2);
