#pragma once

#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::kestil
{

/** One part of the sound that RESET can send back to its defaults. */
struct ResetPart
{
    juce::String name;
    juce::String help;
    std::vector<int> params; // ascending
};

/** A quick choice of the reset panel: a name and the parts it ticks. */
struct ResetGroup
{
    juce::String name;
    juce::StringArray parts;
};

/** The 17 parts in panel order; built once. `hush` belongs to none of them. */
const std::vector<ResetPart>& getResetParts();

/** SOUND ONLY, ALL BUT OUT and EVERYTHING. */
const std::vector<ResetGroup>& getResetGroups();

/** The part with this name, or nullptr. */
const ResetPart* findResetPart(const juce::String& name);

/** `values` with the named parts back at their defaults. `reset` receives the names of the parts
    that matched, in list order (empty: nothing matched and the values come back as they were).
    Pure; any thread. */
ValueSet applyReset(ValueSet values, const juce::StringArray& partNames, juce::StringArray& reset);

/** The visible name of a reset's undo step: "RESET  " followed by `title`, or by the names of the
    parts reset when `title` is empty. */
juce::String resetStepName(const juce::StringArray& reset, const juce::String& title = {});

/** The lines whose parts are among `reset`, A .. F as 0 .. 5 in order. */
std::vector<int> linesIn(const juce::StringArray& reset);

} // namespace orvo::kestil
