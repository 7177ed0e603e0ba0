#pragma once

#include "engine/Scale.h"
#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvo::kestil
{

/** Every MIDI key's frequency in LATTICE keys mode: note 60 at ROOT x 2^(FINE / 1200), each key up
    the next place of the set, each key down the mirror image (neither SPREAD nor the wheel). */
std::array<double, 128> latticeKeyFrequencies(const ValueSet& values, const ScalePlaces& scalePlaces);

/** The field written for other instruments: a Scala scale and a keyboard map. */
struct TuningFiles
{
    juce::String scl, kbm;
    int degrees = 0; // the scale's number of notes
};

/**
    The pair by which a Scala-aware instrument plays each of the 128 keys at latticeKeyFrequencies.
    The scale is one period of every ratio the keys reach (the set's own period, or the octave when
    that is smaller), exact fractions where the set has them and cents to a millionth elsewhere; the
    map gives every key its degree, since no set's keys repeat whole: the mirror image below note 60
    is not the set read downwards, and the keys above the 64th place stay on it. `name` heads both
    files; the set, the root and `when` go in their comments.
*/
TuningFiles makeTuningFiles(const ValueSet& values, const Scale& scale, const juce::String& name,
                            juce::Time when);

/** Writes BASE.scl and BASE.kbm (a ".scl" or ".kbm" ending of `base` is dropped first). Returns the
    reason when either cannot be written; empty when both are. */
juce::String writeTuningFiles(const juce::File& base, const ValueSet& values, const Scale& scale);

} // namespace orvo::kestil
