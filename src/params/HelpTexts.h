#pragma once

#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

namespace orvo::kestil::ui
{

/** The one-line help of a parameter, the tooltip of every control bound to it. Empty outside
    0 .. 317. */
juce::String getHelp(int index);

/** What the engine publishes about one line that the warnings need. */
struct LineWhyView
{
    bool aboveHearing = false;
    float activity = 0.0f; // envelope output x on/off fade
    int heldCount = 0;     // keys held (or sustained) on the whole instrument
};

/** The first reason why a line that is on makes no sound, or the first setting that silences
    part of it, as a short warning in capitals; empty when there is nothing to report, when the
    line is off and for a line outside 0 .. 5. */
juce::String lineWhy(const ValueSet& values, int line, const LineWhyView& view);

/** A frequency for display: "55.0 Hz", "110 Hz", "130.813 Hz", "1.50 kHz". */
juce::String hzText(float hz);

} // namespace orvo::kestil::ui
