#pragma once

#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

namespace orvo::kestil
{

/** The text a host shows for a continuous parameter's value (real units), chosen by the row's
    unit. The editor's knobs and history labels reuse it. */
juce::String valueToText(const ParamSpec& row, float value);

/** Reads a typed or shown text back into real units, clamped to the row's range. Accepts what
    valueToText writes ("1.23 kHz", "80 ms", "+50%") as well as a bare number in the shown unit. */
float textToValue(const ParamSpec& row, const juce::String& text);

/** The name and help text of a CHARACTER knob for a source. The source is rounded (halves to
    even) and limited to 0 .. 6; the knob (0 .. 2 for knobs 1 .. 3) is limited to 0 .. 2. */
juce::String getCharacterName(float source, int knob);
juce::String getCharacterHelp(float source, int knob);

/** The value text of CHARACTER knob `knob` (0 .. 2) of a line playing `source`. The value is
    limited to 0 .. 1; charA is the line's first CHARACTER, which decides what NOISE's second
    knob means. */
juce::String formatCharacter(int source, int knob, float value, float charA);

} // namespace orvo::kestil
