#pragma once

#include "engine/RatioSets.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvo::kestil
{

/** One degree of a scale: its ratio, and the fraction it was written as (0/0 when written in cents). */
struct ScaleDegree
{
    double ratio = 1.0;
    int64_t numerator = 0;
    int64_t denominator = 0;

    bool isFraction() const noexcept { return denominator > 0; }
};

/**
    A player's scale, as read from a Scala file: the SCALE set's places. Place 1 is 1/1, place k + 1
    degree k; after the last degree (the period) the scale repeats one period up. Without a loaded
    scale SCALE is twelve-tone equal temperament. Message thread; the engine gets places().
*/
class Scale
{
public:
    /** The file's name as loaded ("partch43.scl"); empty when no scale is loaded. */
    juce::String fileName;
    /** The file's description line. */
    juce::String description;
    /** The file's text as read: what a sound stores, so that it travels without the file. */
    juce::String text;
    /** Degrees 1 .. N in file order; the last is the period. */
    std::vector<ScaleDegree> degrees;

    bool isLoaded() const noexcept { return fileName.isNotEmpty() || text.isNotEmpty(); }
    /** The name shown and named in the undo history: the file name without ".scl". */
    juce::String getName() const;

    /** The ratio at a place (clamped to 1 .. 64), within 1e-15 .. 1e15. */
    double placeRatio(int place) const noexcept;
    /** Every place's ratio, for the engine. */
    ScalePlaces places() const noexcept;
    /** The place as a reduced fraction, when its degree and the period are fractions and it fits
        in 62 bits; false otherwise (a degree in cents, no scale loaded). */
    bool placeFraction(int place, int64_t& numerator, int64_t& denominator) const noexcept;
    /** A place as the scale writes it: the reduced fraction when there is one, else as the decimal
        sets show theirs. */
    juce::String placeText(int place) const;
};

} // namespace orvo::kestil
