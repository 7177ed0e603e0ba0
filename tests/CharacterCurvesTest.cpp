/*
 * Checks that each continuous character curve and its inverse agree. The inverse must turn a
 * meaning into a knob strictly inside (0, 1), and the forward curve must read that knob back
 * within a relative 1e-5. Stepped knobs must round-trip every step, and a few range ends and
 * fallbacks are pinned to exact values.
 */
#include "params/CharacterCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

// The bank and the randomizer write knobs through the inverses; each must land where its curve
// reads back the meaning it was given.
TEST(CharacterCurves, EachInverseLandsOnItsCurve)
{
    struct Case
    {
        const char* name;
        double (*forward)(float);
        double (*inverse)(double);
        double meaning;
    };
    // The grain length row wraps grainSeconds in a captureless lambda that scales to milliseconds.
    // It still converts to the same function pointer, and its meaning of 25 is in ms.
    const Case cases[] = {
        {"pulse rate", character::pulseRate, character::pulseRateKnob, 2.5},
        {"pulse duty", character::pulseDuty, character::pulseDutyKnob, 0.07},
        {"band q", character::bandQ, character::bandQKnob, 12.0},
        {"noise corner", character::noiseCorner, character::noiseCornerKnob, 3000.0},
        {"noise events", character::noiseEvents, character::noiseEventsKnob, 40.0},
        {"grain rate", character::grainRate, character::grainRateKnob, 30.0},
        {"grain length ms", [](float c) { return 1000.0 * character::grainSeconds(c); },
         character::grainLengthKnob, 25.0},
    };
    for (const auto& c : cases)
    {
        // Cast to float because every forward curve takes a float knob; that rounding is why the
        // check below allows a relative error, not an exact one.
        const float knob = (float)c.inverse(c.meaning);
        EXPECT_GT(knob, 0.0f) << c.name;
        EXPECT_LT(knob, 1.0f) << c.name;
        // Comparing the ratio lets one tolerance serve meanings from 0.07 up to 3000.
        EXPECT_NEAR(c.forward(knob) / c.meaning, 1.0, 1.0e-5) << c.name;
    }
    // The ends of each range.
    EXPECT_NEAR(character::pulseRate(1.0f), 4000.0, 1e-9);
    EXPECT_NEAR(character::bandQ(1.0f), 400.0, 1e-3);
    EXPECT_NEAR(character::grainSeconds(1.0f), 0.2, 1e-12);
}

TEST(CharacterCurves, SteppedKnobsRoundTripEveryStep)
{
    // Each stepped knob is checked at every step index, so a step that maps onto its neighbour
    // fails here.
    for (int k = 0; k < character::noisekind::count; ++k)
        EXPECT_EQ(character::noiseKind(character::noiseKindKnob(k)), k);
    for (int bits = character::kMinRegisterBits; bits <= character::kMaxRegisterBits; ++bits)
        EXPECT_EQ(character::registerBits(character::registerBitsKnob(bits)), bits);
    for (int places = 0; places <= character::kMaxScatterPlaces; ++places)
        EXPECT_EQ(character::scatterPlaces(character::scatterKnob(places)), places);
    for (int i = 0; i < character::kNumModRatios; ++i)
        EXPECT_EQ(character::modRatioIndex(character::modRatioKnob(i)), i);
    // The top of the mod ratio knob must give exactly 7.
    EXPECT_EQ(character::modRatio(1.0f), 7.0);
    // A NaN knob must fall back to white, and the top of the knob must give velvet.
    EXPECT_EQ(character::noiseKind(std::nanf("")), character::noisekind::white);
    EXPECT_EQ(character::noiseKind(1.0f), character::noisekind::velvet);
}
