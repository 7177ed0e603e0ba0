/*
 * Turns the first CHARACTER into one of the fixed modulator ratios, and holds a display text for
 * each ratio index.
 */
#include "engine/sources/ModRatios.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

// Adjacent string literals join into a single entry, so the array holds exactly kNumModRatios
// texts, one per ratio index.
const char* const modRatioNames[kNumModRatios] = {"x1/4",
                                                  "x1/2",
                                                  "x1",
                                                  "x\xe2\x88\x9a"
                                                  "2",
                                                  "x3/2",
                                                  "x\xcf\x86",
                                                  "x\xe2\x88\x9a"
                                                  "3",
                                                  "x2",
                                                  "x5/2",
                                                  "xe",
                                                  "x3",
                                                  "x\xcf\x80",
                                                  "x7/2",
                                                  "x4",
                                                  "x5",
                                                  "x6",
                                                  "x7"};

double modRatioFor(float c1) noexcept
{
    // Clamps to 0..1, scales to 0..16 and rounds to the nearest step; for example 0.5 gives 8
    // (ratio 2.5) and 0.53 gives 8.48, which rounds to 8.
    const long index = std::lrint(16.0f * std::clamp(c1, 0.0f, 1.0f));
    // A second clamp keeps the index inside the table.
    return modRatios[std::clamp(index, 0L, (long)kNumModRatios - 1)];
}

} // namespace orvo::kestil
