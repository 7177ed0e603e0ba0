/*
 * Checks the ratio sets through getRatio, getRatioText and bendRatio: sample values in each set,
 * places clamped to the nearest end, the direction each set moves, the printed forms, and how a
 * spread value bends a ratio. Set numbers outside the known sets, such as 12, -1, 99 and 42, read
 * as ratio 1 and text "1".
 */
#include "engine/RatioSets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
// One expected numeric ratio for a set and a place, with places counted from 1.
struct RatioCase
{
    int set;
    int place;
    double ratio;
};

// One expected printed form for a set and a place, compared as a juce::String.
struct TextCase
{
    int set;
    int place;
    const char* text;
};
} // namespace

TEST(RatioSets, RatiosOfEverySet)
{
    // Used only to build the bar's sixth expected ratio: 6.5π divided by 4.7300408, squared.
    const double pi = 3.14159265358979323846;
    const RatioCase cases[] = {
        {ratioset::harmonic, 1, 1.0},
        {ratioset::harmonic, 7, 7.0},
        {ratioset::undertone, 4, 0.25},
        {ratioset::just, 1, 1.0},
        {ratioset::just, 3, 1.25},
        {ratioset::just, 7, 1.875},
        {ratioset::just, 8, 2.0},
        {ratioset::just, 9, 2.25},
        {ratioset::septimal, 9, 1.75},
        {ratioset::septimal, 10, 2.0},
        {ratioset::septimal, 11, 16.0 / 7.0},
        {ratioset::tritave, 1, 1.0},
        {ratioset::tritave, 14, 3.0},
        {ratioset::bell, 1, 0.5},
        {ratioset::bell, 16, 24.0},
        {ratioset::bell, 17, 2.0},
        {ratioset::bell, 33, 8.0},
        {ratioset::bowl, 5, 11.65},
        {ratioset::bowl, 6, 11.65 * std::pow(1.2, 1.6)},
        {ratioset::bar, 1, 1.0},
        {ratioset::bar, 2, std::pow(7.8532046 / 4.7300408, 2.0)},
        {ratioset::bar, 6, std::pow(6.5 * pi / 4.7300408, 2.0)},
        {ratioset::membrane, 16, 4.903},
        {ratioset::membrane, 17, 5.203},
        {ratioset::prime, 1, 1.0},
        {ratioset::prime, 2, 1.5},
        {ratioset::prime, 6, 6.5},
        {ratioset::prime, 64, 155.5}, // 311 is the 64th prime
        {ratioset::golden, 1, 1.0},
        {ratioset::golden, 3, 1.6180339887},
        {12, 5, 1.0},
        {-1, 5, 1.0},
        {99, 64, 1.0},
    };
    // The tolerance scales with the expected value, so prime place 64 at 155.5 allows about
    // 1.6e-7, while undertone place 4 at 0.25 allows 2.5e-10.
    for (const auto& c : cases)
        EXPECT_NEAR(getRatio(c.set, c.place), c.ratio, 1e-9 * c.ratio)
            << "set " << c.set << " place " << c.place;
}

TEST(RatioSets, PlacesOutsideTheRangeReadAsTheNearestEnd)
{
    for (int set = 0; set < ratioset::count; ++set)
    {
        EXPECT_EQ(getRatio(set, 0), getRatio(set, 1)) << set;
        EXPECT_EQ(getRatio(set, -5), getRatio(set, 1)) << set;
        // Place 200 must read as place 64, the top end of every set.
        EXPECT_EQ(getRatio(set, 200), getRatio(set, 64)) << set;
        EXPECT_EQ(getRatioText(set, -5), getRatioText(set, 1)) << set;
        EXPECT_EQ(getRatioText(set, 200), getRatioText(set, 64)) << set;
    }
}

TEST(RatioSets, EverySetButUndertoneClimbsAndStaysFinite)
{
    for (int set = 0; set < ratioset::count; ++set)
        for (int place = 2; place <= kMaxPlace; ++place)
        {
            const double r = getRatio(set, place);
            // ASSERT stops at the first bad place, so one broken set reports once instead of once
            // per place.
            ASSERT_TRUE(std::isfinite(r) && r > 0.0) << set << " " << place;
            if (set == ratioset::undertone)
            {
                // Undertone falls as the place grows: place 4 is 1/4.
                ASSERT_LT(r, getRatio(set, place - 1));
            }
            else if (set != ratioset::bell) // each pass of the bell table starts low again
            {
                ASSERT_GT(r, getRatio(set, place - 1)) << set << " " << place;
            }
        }
}

TEST(RatioSets, Texts)
{
    // Fraction-based sets print exact fractions or whole numbers, while the other sets print
    // rounded decimals; bell place 16 keeps "24.0", yet tritave place 14 prints "3".
    const TextCase cases[] = {
        {ratioset::harmonic, 12, "12"},  {ratioset::undertone, 1, "1"},  {ratioset::undertone, 4, "1/4"},
        {ratioset::just, 1, "1"},        {ratioset::just, 2, "9/8"},     {ratioset::just, 8, "2"},
        {ratioset::just, 9, "9/4"},      {ratioset::just, 14, "15/4"},   {ratioset::just, 64, "512"},
        {ratioset::septimal, 2, "8/7"},  {ratioset::septimal, 10, "2"},  {ratioset::septimal, 17, "16/5"},
        {ratioset::prime, 1, "1"},       {ratioset::prime, 2, "3/2"},    {ratioset::prime, 3, "5/2"},
        {ratioset::bowl, 2, "2.71"},     {ratioset::bowl, 6, "15.6"},    {ratioset::bell, 2, "1"},
        {ratioset::bell, 4, "1.5"},      {ratioset::bell, 12, "10.1"},   {ratioset::bell, 16, "24.0"},
        {ratioset::tritave, 2, "1.088"}, {ratioset::tritave, 14, "3"},   {ratioset::membrane, 17, "5.203"},
        {ratioset::bar, 1, "1"},         {ratioset::golden, 2, "1.272"}, {42, 3, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getRatioText(c.set, c.place), juce::String(c.text))
            << "set " << c.set << " place " << c.place;
}

TEST(RatioSets, SpreadBendsTowardUnisonOrStretches)
{
    const double r = 3.0;
    // At these points the exponent is 1 + spread/2: spread 0 gives r, -1 gives r^0.5 and +1 gives
    // r^1.5.
    EXPECT_DOUBLE_EQ(bendRatio(r, 0.0f), r);
    EXPECT_NEAR(bendRatio(r, -1.0f), std::sqrt(r), 1e-12);
    EXPECT_NEAR(bendRatio(r, 1.0f), std::pow(r, 1.5), 1e-12);
    // Clamped again here, whatever the caller passes.
    EXPECT_NEAR(bendRatio(r, -7.0f), std::sqrt(r), 1e-12);
    EXPECT_NEAR(bendRatio(r, 7.0f), std::pow(r, 1.5), 1e-12);
    // Harmonic place 4 is 4.0, and bending it by -1 gives sqrt(4) = 2, so getBentRatio applies
    // bendRatio to getRatio here.
    EXPECT_NEAR(getBentRatio(ratioset::harmonic, 4, -1.0f), 2.0, 1e-12);
}
