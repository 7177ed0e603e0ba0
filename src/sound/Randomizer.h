#pragma once

#include "engine/RatioSets.h"
#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::kestil
{

/** One group of parameters that the random dock can tick. */
struct RandomPart
{
    juce::String name;
    juce::String help;
    std::vector<int> indices; // in rolling order
};

/** The 13 parts in rolling (and description) order; built once, any thread. */
const std::vector<RandomPart>& getRandomParts();

/** Where a value sits on its parameter's skewed range, 0 .. 1 (the host knob's position). */
double getSkewedPosition(int index, double value);

/** The value at a skewed position 0 .. 1 of a parameter's range. */
double getValueAtSkewedPosition(int index, double position);

/** A target for every parameter the randomizer knows how to roll, whatever is ticked; every other
    entry keeps its value. Each target is playable on its own. Advances `random`. SCALE is drawn
    only when a scale is loaded, given as `scale` (without one it is only equal temperament again). */
ValueSet drawRandomTargets(const ValueSet& values, juce::Random& random, const ScalePlaces* scale = nullptr);

/** Rolls the ticked parts of `values` toward fresh targets by `amount` (0 a nudge .. 1 anything goes),
    rewrites a few motion rows when MOTION is ticked, then repairs what would leave a line silent, stuck
    or inaudible. `description` receives the ticked names in part order joined with " + " (empty when
    none is ticked). Pure apart from advancing `random`; the root, levels, switches, the keys and `hush`
    never change. */
ValueSet randomizeParts(ValueSet values, const juce::StringArray& ticked, float amount, juce::Random& random,
                        juce::String& description, const ScalePlaces* scale = nullptr);

} // namespace orvo::kestil
