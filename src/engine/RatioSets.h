#pragma once

#include "params/ChoiceLists.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvo::kestil
{

/** Places are numbered from 1; anything outside 1 .. 64 reads as the nearest end. */
constexpr int kMinPlace = 1;
constexpr int kMaxPlace = 64;

/** A numerator / denominator pair of a fraction table. */
struct Fraction
{
    int32_t numerator = 1;
    int32_t denominator = 1;
};

int clampPlace(int place) noexcept;

/** The SCALE set's ratio at each place (ratio[n - 1] is place n), worked out once from a loaded
    scale, so that the audio thread reads a table and never the scale itself. */
struct ScalePlaces
{
    std::array<double, kMaxPlace> ratio{};
};

/** SCALE while no scale is loaded: twelve-tone equal temperament. */
const ScalePlaces& equalTemperedPlaces() noexcept;

class Scale;

/** The ratio of `set` at `place` (clamped to 1 .. 64). SCALE reads `scale`, or twelve-tone equal
    temperament without one. An unknown set answers 1. Pure; any thread. */
double getRatio(int set, int place, const ScalePlaces* scale = nullptr) noexcept;

/** The text the editor shows for that ratio ("9/4", "2.71", "12.0"). Never bent by SPREAD. SCALE
    shows the degree as the scale writes it (see Scale::placeText). */
juce::String getRatioText(int set, int place, const Scale* scale = nullptr);

/** The decimal sets' text: three decimals without trailing zeros below 10, one decimal from 10. */
juce::String ratioDecimalText(double ratio);

/** Reduced fraction text of a table set at `place`: one octave per pass through the table. */
juce::String fractionText(const Fraction* table, int count, int place);

/** SPREAD bends a ratio: r^(1 + 0.5 s), with s clamped to -1 .. +1 (0 leaves r as it is). */
double bendRatio(double ratio, float spread) noexcept;

/** getRatio bent by SPREAD. */
inline double getBentRatio(int set, int place, float spread, const ScalePlaces* scale = nullptr) noexcept
{
    return bendRatio(getRatio(set, place, scale), spread);
}

/** The n-th prime counted from 2 (n clamped to 1 .. 64). */
int nthPrime(int n) noexcept;

} // namespace orvo::kestil
