#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class OrvoKestilProcessor;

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

/** Sends the named parts back to their defaults as one undo step and returns the names of the parts
    that were reset, in list order (empty: nothing matched and nothing happened).

    The step is named "RESET  " followed by `title`, or by those names when `title` is empty. With
    `clearLineLocks` the step locks of every reset line go in the same step, as the reset panel wants. */
juce::StringArray applyReset(OrvoKestilProcessor& processor, const juce::StringArray& partNames,
                             const juce::String& title = {}, bool clearLineLocks = false);

} // namespace orvo::kestil
