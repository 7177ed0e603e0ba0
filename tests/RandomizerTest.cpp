/*
 * Tests the sound randomizer: the table of thirteen named parts and the parameter rows each owns,
 * the random targets drawn for a starting sound, and randomizeParts. That function moves each
 * ticked part's rows toward those targets by an amount, then runs repairs that keep the result
 * playable. Most tests start from scrambled, a seeded sound with every row anywhere in its range,
 * and call roll with a fresh generator built from the seed, so a seed always reproduces the same
 * roll. The repair checks near the end are plain functions run line by line over many seeds and
 * amounts.
 */
#include "sound/Randomizer.h"

#include "engine/RatioSets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>

using namespace orvo::kestil;

namespace
{
// These are values of a line's play row and of its source row, as the tests compare them after
// rounding.
constexpr int kDrone = 0, kKeys = 1, kEuclid = 2, kFollow = 3;
constexpr int kPulse = 1, kParticle = 6;

// Part names are listed in table order; they must match exactly, as the description and tick tests
// rely on.
const juce::StringArray kAllParts{"FIELD", "LINES", "SHAPE", "FILTER", "TIME",  "SURFACE", "SUB",
                                  "ECHO",  "SPACE", "AIR",   "MOTION", "BREAK", "BOWL"};

// Gives a writable reference to one slot of one line, found through lineParam's row index.
float& at(ValueSet& v, int line, int s)
{
    return v[(size_t)lineParam(line, s)];
}
float at(const ValueSet& v, int line, int s)
{
    return v[(size_t)lineParam(line, s)];
}
// Rounds a stored value to the nearest whole number with lrint, so choice rows can be compared as
// ints.
int whole(const ValueSet& v, int index)
{
    return (int)std::lrint(v[(size_t)index]);
}
int whole(const ValueSet& v, int line, int s)
{
    return whole(v, lineParam(line, s));
}

// Each call builds its own generator from the seed, so two rolls with the same seed and inputs
// draw the same numbers. The description is copied out only when a pointer is given.
ValueSet roll(const ValueSet& values, const juce::StringArray& ticks, float amount, int64_t seed,
              juce::String* description = nullptr)
{
    juce::Random random(seed);
    juce::String text;
    auto result = randomizeParts(values, ticks, amount, random, text);
    if (description != nullptr)
        *description = text;
    return result;
}

// Seeded exactly as roll seeds its generator, so these are the targets that a roll of the same
// start and seed moves toward; the amount-one tests rely on that.
ValueSet targetsFor(const ValueSet& values, int64_t seed)
{
    juce::Random random(seed);
    return drawRandomTargets(values, random);
}

/** Rows that no roll may ever change. */
std::vector<int> fixedRows()
{
    std::vector<int> rows{pid::root,      pid::fine,     pid::glide,    pid::keysMode, pid::keysLatch,
                          pid::bendRange, pid::subOn,    pid::subLevel, pid::echoOn,   pid::spaceOn,
                          pid::still,     pid::airOn,    pid::airLevel, pid::stirX,    pid::stirY,
                          pid::outTilt,   pid::outWidth, pid::outLevel, pid::hush,     pid::breakOn,
                          pid::bowlOn,    pid::bowlLevel};
    // The whole EQ block, from its on switch to its high cut, is fixed.
    for (int i = pid::eqOn; i <= pid::eqHighCut; ++i)
        rows.push_back(i);
    // Per line, the on switch, lock, locked Hz and level never roll.
    for (int line = 0; line < kNumLines; ++line)
        for (int s : {slot::on, slot::lock, slot::hz, slot::level})
            rows.push_back(lineParam(line, s));
    return rows;
}

// Draws a value evenly over the row's linear range. Any row that is not a float is rounded with
// std::round, so a 0..5 row drawn at 3.5 becomes 4 and stays a valid choice.
float uniformIn(juce::Random& r, int index)
{
    const auto& s = getParamSpec(index);
    const float v = s.minValue + (s.maxValue - s.minValue) * r.nextFloat();
    return s.kind == ParamKind::Float ? v : std::round(v);
}

/** A hostile but valid starting sound: every row anywhere in its range, some lines on the KEYS, some
    locked, matrix rows aimed anywhere (pitch and root included), HUSH on. */
ValueSet scrambled(int64_t seed)
{
    // The seed is mixed so that the scrambled start and a roll given the same seed draw from
    // different streams.
    juce::Random r(seed * 7919 + 17);
    ValueSet v = getDefaultValues();
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t)i] = uniformIn(r, i);
    // Root and each line's Hz are drawn evenly along their skewed knob position rather than along
    // their value.
    v[pid::root] = (float)getValueAtSkewedPosition(pid::root, r.nextFloat());
    for (int line = 0; line < kNumLines; ++line)
    {
        // About one line in five starts locked.
        at(v, line, slot::lock) = r.nextFloat() < 0.2f ? 1.0f : 0.0f;
        at(v, line, slot::hz) = (float)getValueAtSkewedPosition(lineParam(line, slot::hz), r.nextFloat());
    }
    // HUSH starts on, so the tests can check that no roll turns it off.
    v[pid::hush] = 1.0f;
    return v;
}

// Each part is ticked with even odds, so any subset can come up, including none.
juce::StringArray someTicks(juce::Random& r)
{
    juce::StringArray ticks;
    for (const auto& name : kAllParts)
        if (r.nextBool())
            ticks.add(name);
    return ticks;
}

// Line pitch as the repairs see it is root times the line's ratio in the current set times two to
// the power of the octave. Root 220, a ratio of 1 and octave 0 give 220 Hz.
double partsPitch(const ValueSet& v, int line)
{
    return v[pid::root] * getRatio(whole(v, pid::ratioSet), whole(v, line, slot::ratio)) *
           std::exp2(at(v, line, slot::octave));
}

// Sums the absolute amounts of the six matrix rows aimed at any of the given destinations,
// skipping rows whose source is 0. Rows are stored as source, destination and amount, three apart.
// Destination 8 + 4 × line + 2 is a line's character, + 3 is its pitch, and 1 is ROOT.
double rowDepth(const ValueSet& v, std::initializer_list<int> targets)
{
    double depth = 0.0;
    for (int row = 0; row < 6; ++row)
    {
        if (whole(v, pid::mat1Src + 3 * row) == 0)
            continue;
        const int dst = whole(v, pid::mat1Dst + 3 * row);
        for (int t : targets)
            if (dst == t)
                depth += std::abs(v[(size_t)(pid::mat1Amt + 3 * row)]);
    }
    return depth;
}

// A leader must be on and play DRONE or EUCLID; a line on the KEYS, a line following another, or a
// line switched off gives a follower nothing.
bool firesForFollowers(const ValueSet& v, int line)
{
    const int play = whole(v, line, slot::play);
    return at(v, line, slot::on) >= 0.5f && (play == kDrone || play == kEuclid);
}
} // namespace

// Each index is inserted into one set, so a row owned by two parts fails. None of the fixed rows
// may belong to any part.
TEST(RandomizerParts, ThirteenPartsInOrderNeverHoldingAFixedRow)
{
    const auto& parts = getRandomParts();
    ASSERT_EQ((int)parts.size(), kAllParts.size());

    const int sizes[] = {2, 66, 30, 36, 42, 4, 3, 13, 12, 3, 26, 8, 20};
    std::set<int> seen;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_EQ(parts[i].name, kAllParts[(int)i]);
        EXPECT_TRUE(parts[i].help.startsWith(parts[i].name + ": ")) << parts[i].help;
        EXPECT_EQ((int)parts[i].indices.size(), sizes[i]) << parts[i].name;
        for (int index : parts[i].indices)
            EXPECT_TRUE(seen.insert(index).second) << "index " << index << " in two parts";
    }
    for (int index : fixedRows())
        EXPECT_EQ(seen.count(index), 0u) << getParamSpec(index).id;

    // Line rows run line by line, in the order of the slots asked for.
    EXPECT_EQ(parts[1].indices[0], lineParam(0, slot::source));
    EXPECT_EQ(parts[1].indices[11], lineParam(1, slot::source));
    EXPECT_EQ(parts[7].indices.back(), lineParam(5, slot::echoSend));
    // BOWL is last in the table, and its last row is the last parameter.
    EXPECT_EQ(parts[12].indices.back(), kNumParams - 1);
}

TEST(RandomTargets, AreShapedToBePlayable)
{
    const auto start = getDefaultValues();
    int drones = 0, sines = 0, lines = 0;
    for (int seed = 1; seed <= 400; ++seed)
    {
        // Matrix rows and fixed rows must come back exactly as in the start; only the other rows
        // get targets.
        const auto t = targetsFor(start, seed);
        for (int i = pid::mat1Src; i <= pid::mat6Amt; ++i)
            ASSERT_EQ(t[(size_t)i], start[(size_t)i]) << "matrix rows have no target";
        for (int i : fixedRows())
            ASSERT_EQ(t[(size_t)i], start[(size_t)i]) << getParamSpec(i).id;

        for (int line = 0; line < kNumLines; ++line)
        {
            ++lines;
            const int source = whole(t, line, slot::source);
            const int octave = whole(t, line, slot::octave);
            const int play = whole(t, line, slot::play);
            const int steps = whole(t, line, slot::steps);
            const int filter = whole(t, line, slot::filter);
            drones += play == kDrone;
            sines += source == 0;

            // A target never puts a line on the KEYS or makes it follow itself. Pulses and rotate
            // stay below steps, so every pattern keeps at least one rest.
            EXPECT_NE(play, kKeys);
            EXPECT_NE(whole(t, line, slot::follow), line);
            EXPECT_GE(steps, 3);
            EXPECT_LE(steps, 16);
            EXPECT_GE(whole(t, line, slot::pulses), 1);
            EXPECT_LT(whole(t, line, slot::pulses), steps);
            EXPECT_LT(whole(t, line, slot::rotate), steps);
            EXPECT_GE(whole(t, line, slot::rate), 2);
            EXPECT_LE(whole(t, line, slot::rate), 13);
            EXPECT_LE(whole(t, line, slot::ratio), 12);
            // Pulse and particle sources are drawn one to three octaves up; other sources stay
            // within one octave of the root.
            if (source == kPulse || source == kParticle)
            {
                EXPECT_TRUE(octave >= 1 && octave <= 3) << octave;
            }
            else
            {
                EXPECT_TRUE(octave >= -1 && octave <= 1) << octave;
            }

            // Cutoff is checked as a knob position from 0 to 1. High-pass types sit at most
            // halfway, band-pass between 0.3 and 0.85, and low-pass types at least at 0.45; the
            // 1e-5 covers the float round trip.
            const double p = getSkewedPosition(lineParam(line, slot::cutoff), at(t, line, slot::cutoff));
            if (filter >= 4)
            {
                EXPECT_LE(p, 0.5 + 1e-5);
            }
            else if (filter == 3)
            {
                EXPECT_TRUE(p >= 0.3 - 1e-5 && p <= 0.85 + 1e-5) << p;
            }
            else
            {
                EXPECT_GE(p, 0.45 - 1e-5);
            }
            // Attack stays in the lower 70 % of its knob.
            EXPECT_LE(getSkewedPosition(lineParam(line, slot::attack), at(t, line, slot::attack)),
                      0.7 + 1e-5);
        }
        // Spread and bit depth are either at 0 and 24 exactly or drawn inside a narrow window.
        const float spread = t[pid::spread];
        EXPECT_TRUE(spread == 0.0f || (spread >= -0.5f && spread <= 0.6f)) << spread;
        const float bits = t[pid::breakBits];
        EXPECT_TRUE(bits == 24.0f || (bits >= 3.0f && bits <= 12.0f)) << bits;
        EXPECT_GE(whole(t, pid::move1Div), 8);
    }
    // DRONE 2 in 5; SINE 0.35 + 0.65 / 7.
    EXPECT_NEAR((double)drones / lines, 0.4, 0.05);
    // Over 400 seeds of every line, both shares must land within 0.05 of the stated odds.
    EXPECT_NEAR((double)sines / lines, 0.35 + 0.65 / 7.0, 0.05);
}

TEST(Randomizer, NothingTickedChangesNothing)
{
    const auto start = scrambled(3);
    // Names must match exactly, so lower-case "field", an unknown name and " LINES" with a leading
    // space tick nothing.
    for (const juce::StringArray& ticks : {juce::StringArray{}, juce::StringArray{"field", "NOPE", " LINES"}})
    {
        // The description starts with text so the check shows it is overwritten with nothing, not
        // left as it was.
        juce::String description = "stale";
        const auto result = roll(start, ticks, 1.0f, 42, &description);
        EXPECT_EQ(result, start);
        EXPECT_TRUE(description.isEmpty());
    }
}

TEST(Randomizer, DescriptionListsTickedPartsInTableOrder)
{
    struct Case
    {
        juce::StringArray ticks;
        const char* expected;
    };
    // The description follows table order, not tick order. Duplicates appear once, and unknown or
    // wrongly cased names are dropped.
    const Case cases[] = {
        {{"LINES", "FIELD"}, "FIELD + LINES"},
        {{"BOWL", "MOTION", "SHAPE"}, "SHAPE + MOTION + BOWL"},
        {{"field", "ECHO", "UNKNOWN", "ECHO"}, "ECHO"},
        {{"MOTION"}, "MOTION"},
        {kAllParts, "FIELD + LINES + SHAPE + FILTER + TIME + SURFACE + SUB + ECHO + SPACE + AIR + MOTION + "
                    "BREAK + BOWL"},
    };
    for (const auto& c : cases)
    {
        juce::String description;
        roll(getDefaultValues(), c.ticks, 0.5f, 9, &description);
        EXPECT_EQ(description, c.expected);
    }
}

TEST(Randomizer, EveryRollStaysInRangeAndKeepsTheFixedRows)
{
    // One generator picks the ticks and amounts for all 300 seeds, so the mix of parts and amounts
    // changes from seed to seed.
    juce::Random chooser(77);
    for (int seed = 1; seed <= 300; ++seed)
    {
        const auto start = scrambled(seed);
        const auto ticks = someTicks(chooser);
        const float amount = chooser.nextFloat();
        const auto result = roll(start, ticks, amount, seed);
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& s = getParamSpec(i);
            const float v = result[(size_t)i];
            // Every row must land in its spec range and, unless it is a float row, on a whole
            // number.
            ASSERT_TRUE(v >= s.minValue && v <= s.maxValue) << s.id << " = " << v << " seed " << seed;
            if (s.kind != ParamKind::Float)
            {
                ASSERT_EQ(v, std::round(v)) << s.id;
            }
        }
        for (int i : fixedRows())
            ASSERT_EQ(result[(size_t)i], start[(size_t)i]) << getParamSpec(i).id;
        EXPECT_EQ(result[pid::hush], 1.0f);
        // A roll never moves a line onto the KEYS, and a line already on the KEYS keeps exactly
        // its play value.
        for (int line = 0; line < kNumLines; ++line)
            if (whole(start, line, slot::play) != kKeys)
            {
                EXPECT_NE(whole(result, line, slot::play), kKeys) << "seed " << seed;
            }
            else
            {
                EXPECT_EQ(at(result, line, slot::play), at(start, line, slot::play));
            }
    }
}

TEST(Randomizer, UntickedPartsStayUntouched)
{
    const auto& parts = getRandomParts();
    for (int seed = 1; seed <= 40; ++seed)
        for (const auto& part : parts)
        {
            const auto start = scrambled(seed);
            // Ticking one part at full amount may move only that part's rows, and must move at
            // least one of them on every seed.
            const auto result = roll(start, juce::StringArray(part.name), 1.0f, seed);
            const std::set<int> own(part.indices.begin(), part.indices.end());
            int moved = 0;
            for (int i = 0; i < kNumParams; ++i)
                if (own.count(i) == 0)
                {
                    ASSERT_EQ(result[(size_t)i], start[(size_t)i])
                        << part.name << " moved " << getParamSpec(i).id;
                }
                else
                    moved += result[(size_t)i] != start[(size_t)i];
            EXPECT_GT(moved, 0) << part.name;
        }
}

TEST(Randomizer, AmountZeroMovesNothingButTheRepairsStillRun)
{
    // Parts without repairs come back exactly as they went in.
    const juce::StringArray quiet{"FIELD", "SURFACE", "SUB",   "ECHO", "SPACE",
                                  "AIR",   "MOTION",  "BREAK", "BOWL"};
    for (int seed = 1; seed <= 30; ++seed)
    {
        const auto start = scrambled(seed);
        EXPECT_EQ(roll(start, quiet, 0.0f, seed), start);
    }

    // SHAPE at amount 0: every drone is lifted and sped up, nothing else in SHAPE moves.
    auto start = getDefaultValues();
    for (int line = 0; line < kNumLines; ++line)
    {
        at(start, line, slot::play) = line < 3 ? (float)kDrone : (float)kEuclid;
        at(start, line, slot::sustain) = 0.1f;
        at(start, line, slot::attack) = 15.0f;
        at(start, line, slot::decay) = 0.001f;
    }
    const auto result = roll(start, {"SHAPE"}, 0.0f, 5);
    for (int line = 0; line < kNumLines; ++line)
    {
        const bool drone = line < 3;
        // On drones, sustain 0.1 rises to 0.35 and attack 15 falls to 8, while decay is untouched.
        // On Euclid lines, decay 0.001 rises to 0.03, while sustain and attack are untouched.
        // Release never moves.
        EXPECT_FLOAT_EQ(at(result, line, slot::sustain), drone ? 0.35f : 0.1f);
        EXPECT_FLOAT_EQ(at(result, line, slot::attack), drone ? 8.0f : 15.0f);
        EXPECT_FLOAT_EQ(at(result, line, slot::decay), drone ? 0.001f : 0.03f);
        EXPECT_EQ(at(result, line, slot::release), at(start, line, slot::release));
    }
}

TEST(Randomizer, AmountIsClampedToZeroAndOne)
{
    const auto start = scrambled(11);
    for (int seed = 1; seed <= 10; ++seed)
    {
        // Amounts above 1 act as 1, and amounts below 0 or NaN act as 0, so the same seed gives
        // identical results.
        EXPECT_EQ(roll(start, kAllParts, 7.0f, seed), roll(start, kAllParts, 1.0f, seed));
        EXPECT_EQ(roll(start, kAllParts, -3.0f, seed), roll(start, kAllParts, 0.0f, seed));
        EXPECT_EQ(roll(start, kAllParts, std::nanf(""), seed), roll(start, kAllParts, 0.0f, seed));
    }
}

TEST(Randomizer, AmountOneReachesTheTargets)
{
    // Rows that a repair may still move after the blend; they are checked by the repair tests.
    std::set<int> repairable;
    for (int line = 0; line < kNumLines; ++line)
        for (int s :
             {slot::charA, slot::charC, slot::octave, slot::attack, slot::decay, slot::sustain, slot::cutoff,
              slot::play, slot::pulses, slot::rate, slot::rotate, slot::prob, slot::follow})
            repairable.insert(lineParam(line, s));

    int keysLinesSeen = 0;
    for (int seed = 1; seed <= 100; ++seed)
    {
        const auto start = scrambled(seed);
        const auto targets = targetsFor(start, seed);
        const auto result = roll(start, kAllParts, 1.0f, seed);
        for (const auto& part : getRandomParts())
            for (int i : part.indices)
            {
                // Matrix rows are skipped as well, since MOTION rewrites them rather than blending
                // toward a target.
                if (repairable.count(i) != 0 || (i >= pid::mat1Src && i <= pid::mat6Amt))
                    continue;
                ASSERT_EQ(result[(size_t)i], targets[(size_t)i]) << getParamSpec(i).id << " seed " << seed;
            }
        for (int line = 0; line < kNumLines; ++line)
        {
            // A line on the KEYS keeps playing the KEYS even at full amount, and a line whose
            // target is DRONE is never moved off it by a repair.
            if (whole(start, line, slot::play) == kKeys)
            {
                ++keysLinesSeen;
                EXPECT_EQ(whole(result, line, slot::play), kKeys);
                // The rest of its timing still rolls.
                EXPECT_EQ(at(result, line, slot::steps), at(targets, line, slot::steps));
                EXPECT_EQ(at(result, line, slot::follow), at(targets, line, slot::follow));
            }
            else if (whole(targets, line, slot::play) == kDrone)
            {
                EXPECT_EQ(whole(result, line, slot::play), kDrone);
            }
        }
    }
    // Makes sure the scrambled starts put some lines on the KEYS, so that branch was really
    // checked.
    EXPECT_GT(keysLinesSeen, 0);
}

TEST(Randomizer, HalfAmountMovesHalfwayAlongTheKnob)
{
    int switchesTaken = 0, switchesTried = 0;
    for (int seed = 1; seed <= 200; ++seed)
    {
        const auto start = scrambled(seed);
        const auto targets = targetsFor(start, seed);
        const auto result = roll(start, {"ECHO", "SPACE", "BREAK", "BOWL"}, 0.5f, seed);
        for (int i :
             {pid::echoMix, pid::spaceDecay, pid::breakTime, pid::breakRate, pid::bowlHz, pid::aBowlSend})
        {
            // Continuous rows land halfway in knob position, not in value: a start at position 0.2
            // with a target at 0.8 ends at 0.5, even on skewed rows.
            const double from = getSkewedPosition(i, start[(size_t)i]);
            const double to = getSkewedPosition(i, targets[(size_t)i]);
            EXPECT_NEAR(getSkewedPosition(i, result[(size_t)i]), 0.5 * (from + to), 1e-4)
                << getParamSpec(i).id;
        }
        // Choice rows cannot move halfway, so each takes either its start or its target; across
        // 200 seeds the target should win about half the time.
        for (int i : {pid::echoType, pid::echoDiv, pid::spaceType, pid::bowlBody, pid::bowlModes})
        {
            if (start[(size_t)i] == targets[(size_t)i])
                continue;
            ++switchesTried;
            switchesTaken += result[(size_t)i] == targets[(size_t)i];
            EXPECT_TRUE(result[(size_t)i] == targets[(size_t)i] || result[(size_t)i] == start[(size_t)i]);
        }
    }
    EXPECT_NEAR((double)switchesTaken / switchesTried, 0.5, 0.06);
}

TEST(Randomizer, SameSeedSameRoll)
{
    const auto start = scrambled(21);
    for (int seed = 1; seed <= 20; ++seed)
    {
        juce::String d1, d2;
        const auto a = roll(start, kAllParts, 0.7f, seed, &d1);
        const auto b = roll(start, kAllParts, 0.7f, seed, &d2);
        EXPECT_EQ(a, b);
        EXPECT_EQ(d1, d2);
        // A different seed must change the roll, so the result depends on the generator and not
        // only on the start.
        EXPECT_NE(a, roll(start, kAllParts, 0.7f, seed + 1000));
    }
}

// randomizeParts draws from the caller's generator and leaves it advanced, so a second call on the
// same generator gives a different roll.
TEST(Randomizer, RollingAdvancesTheCallersGenerator)
{
    juce::Random random(5);
    juce::String description;
    const auto first = randomizeParts(getDefaultValues(), kAllParts, 1.0f, random, description);
    const auto second = randomizeParts(getDefaultValues(), kAllParts, 1.0f, random, description);
    EXPECT_NE(first, second);
}

// ---------------------------------------------------------------------------------------------------------
// Repairs, each checked over many seeds from hostile starting sounds.

namespace
{
// Each row of the repair table holds a name for the trace, the parts to tick, and the check run on
// every line of each result.
struct RepairCase
{
    const char* name;
    juce::StringArray ticks;
    // Checks one line of a result; answers whether the repair applied to it (so the table can tell
    // that every repair was really exercised).
    std::function<bool(const ValueSet&, int line)> check;
};

// After SHAPE, a drone line has sustain of at least 0.35 and attack of at most 8, and any other
// line has decay of at least 0.03. Every line counts as checked.
bool shapeHolds(const ValueSet& r, int line)
{
    if (whole(r, line, slot::play) == kDrone)
    {
        EXPECT_GE(at(r, line, slot::sustain), 0.35f);
        EXPECT_LE(at(r, line, slot::attack), 8.0f);
    }
    else
    {
        EXPECT_GE(at(r, line, slot::decay), 0.03f);
    }
    return true;
}

// On a Euclid line at least one pulse remains, and a follower's leader is another line that fires.
// Only Euclid and FOLLOW lines count as checked.
bool timeHolds(const ValueSet& r, int line)
{
    const int play = whole(r, line, slot::play);
    if (play == kEuclid)
    {
        EXPECT_GE(whole(r, line, slot::pulses), 1);
    }
    if (play != kFollow)
        return play == kEuclid;
    const int leader = whole(r, line, slot::follow);
    EXPECT_NE(leader, line);
    EXPECT_TRUE(firesForFollowers(r, leader)) << "line " << line << " follows " << leader;
    return true;
}

// Checks the LINES repairs against the worst case the matrix can reach. Only negative SURFACE
// density counts, and the character is taken as lowered by half the summed depth of rows on the
// line's character destination.
bool linesHold(const ValueSet& r, int line)
{
    const int source = whole(r, line, slot::source);
    const double density = std::min(0.0, (double)r[pid::surfDensity]);
    const double characterDepth = 0.5 * rowDepth(r, {8 + 4 * line + 2});
    bool applied = false;
    // Pulse lines keep charC at or below 0.6. Their event rate, 0.1 × 40000^c × 2^(2 × density),
    // must reach 4 per second: c of 0.5 at density 0 gives 0.1 × 200 = 20. A line already at
    // character 1 is left out.
    if (source == kPulse)
    {
        EXPECT_LE(at(r, line, slot::charC), 0.6f);
        const double c = std::max(0.0, at(r, line, slot::charA) - characterDepth);
        if (at(r, line, slot::charA) < 1.0f)
        {
            EXPECT_GE(0.1 * std::pow(40000.0, c) * std::exp2(2.0 * density), 4.0 * (1 - 1e-4));
        }
        applied = true;
    }
    else if (source == kParticle)
    {
        // Particle lines use 0.2 × 10000^c × 2^(3 × density) as their rate and need 8 per second.
        const double c = std::max(0.0, at(r, line, slot::charA) - characterDepth);
        if (at(r, line, slot::charA) < 1.0f)
        {
            EXPECT_GE(0.2 * std::pow(10000.0, c) * std::exp2(3.0 * density), 8.0 * (1 - 1e-4));
        }
        applied = true;
    }
    // Unlocked lines must stay at or below 10 kHz even with every row on their pitch or ROOT
    // pushing up at full depth, unless the octave is already at its floor of -4.
    if (at(r, line, slot::lock) < 0.5f)
    {
        const double pitchDepth = rowDepth(r, {8 + 4 * line + 3, 1});
        const float octave = at(r, line, slot::octave);
        EXPECT_TRUE(octave == -4.0f || partsPitch(r, line) * std::exp2(pitchDepth) <= 10000.0 * (1 + 1e-6))
            << "line " << line << " at " << partsPitch(r, line) << " Hz";
        applied = true;
    }
    return applied;
}

// Filter type 0 is left out and not counted. The reference is the line's locked Hz or its pitch.
// Key tracking scales the cutoff by (f / 261.63)^track, with f floored at 1 Hz, and the envelope
// reaches 6 × env octaves in its direction.
bool filterHolds(const ValueSet& r, int line)
{
    const int filter = whole(r, line, slot::filter);
    if (filter == 0)
        return false;
    const bool locked = at(r, line, slot::lock) >= 0.5f;
    const double f = locked ? (double)at(r, line, slot::hz) : partsPitch(r, line);
    const double kt = std::pow(std::max(f, 1.0) / 261.63, at(r, line, slot::track));
    const double env = at(r, line, slot::env);
    const double cutoff = at(r, line, slot::cutoff);
    const double slack = 1e-4;
    // Lowest and highest effective cutoff the filter envelope can reach.
    const double lowest = cutoff * kt * std::exp2(6.0 * std::min(env, 0.0));
    const double highest = cutoff * kt * std::exp2(6.0 * std::max(env, 0.0));
    // Types 1 and 2 must keep their lowest reach at 1.5 times the pitch unless the cutoff is
    // pinned at 20 kHz. Types 4 and up must keep their highest reach at half the pitch unless it
    // is pinned at 20 Hz.
    if (filter == 1 || filter == 2)
    {
        EXPECT_TRUE(cutoff >= 20000.0 * (1 - slack) || lowest >= 1.5 * f * (1 - slack))
            << lowest << " vs " << f;
    }
    else if (filter >= 4)
    {
        EXPECT_TRUE(cutoff <= 20.0 * (1 + slack) || highest <= 0.5 * f * (1 + slack))
            << highest << " vs " << f;
    }
    else
    {
        // Type 3 keeps its tracked centre within a factor of 2.5 of the pitch on either side, with
        // each bound waived where the cutoff sits at its range limit.
        const double centre = cutoff * kt;
        EXPECT_TRUE((cutoff <= 20.0 * (1 + slack) || centre <= 2.5 * f * (1 + slack)) &&
                    (cutoff >= 20000.0 * (1 - slack) || centre >= f / 2.5 * (1 - slack)))
            << centre << " vs " << f;
    }
    EXPECT_GE(cutoff, 20.0);
    EXPECT_LE(cutoff, 20000.0);
    return true;
}
} // namespace

TEST(RandomizerRepairs, HoldOnManySeeds)
{
    // Each repair is run alone and again with every part ticked, where the other parts' changes
    // must not undo it.
    const RepairCase cases[] = {
        {"drones rise, strikes decay", {"SHAPE"}, shapeHolds},
        {"rhythms hit and followers follow", {"TIME"}, timeHolds},
        {"drops and grains heard, pitch below 10 kHz", {"LINES", "MOTION"}, linesHold},
        {"filters let the pitch through", {"FILTER"}, filterHolds},
        {"everything together (shape)", kAllParts, shapeHolds},
        {"everything together (time)", kAllParts, timeHolds},
        {"everything together (lines)", kAllParts, linesHold},
        {"everything together (filter)", kAllParts, filterHolds},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int applied = 0;
        for (int seed = 1; seed <= 250; ++seed)
        {
            // Amounts cycle through 0, 0.25, 0.5, 0.75 and 1 across seeds.
            const float amount = (float)(seed % 5) / 4.0f;
            const auto result = roll(scrambled(seed), c.ticks, amount, seed);
            for (int line = 0; line < kNumLines; ++line)
                applied += c.check(result, line) ? 1 : 0;
            // Ends the test at the first failing seed and names it with its amount, instead of
            // piling up failures from later seeds.
            if (::testing::Test::HasFailure())
                FAIL() << "seed " << seed << " amount " << amount;
        }
        // More than 100 applied lines over 250 seeds shows that the repair's condition really came
        // up.
        EXPECT_GT(applied, 100);
    }
}

// When no line gives an audible drone (on, DRONE, and not a pulse or particle source) but some
// line plays EUCLID, the first such line is rescued. It gets a rate of at most 7, no rotation,
// probability 1 and enough pulses.
TEST(RandomizerRepairs, SomethingToHearHoldsOnManySeeds)
{
    int rescued = 0;
    for (int seed = 1; seed <= 400; ++seed)
    {
        const float amount = (float)(seed % 5) / 4.0f;
        const auto r = roll(scrambled(seed), {"TIME", "LINES"}, amount, seed);
        bool droneHeard = false;
        int firstEuclid = -1;
        for (int line = 0; line < kNumLines; ++line)
        {
            const int source = whole(r, line, slot::source);
            const bool on = at(r, line, slot::on) >= 0.5f;
            const int play = whole(r, line, slot::play);
            droneHeard |= on && play == kDrone && source != kPulse && source != kParticle;
            if (on && play == kEuclid && firstEuclid < 0)
                firstEuclid = line;
        }
        if (droneHeard || firstEuclid < 0)
            continue;
        ++rescued;
        const int steps = whole(r, firstEuclid, slot::steps);
        // Negative density thins hits, so the rescue adds back half of density times steps,
        // rounded with lrint as the repair rounds: 16 steps at -0.5 add 4, giving at least 4 + 4 =
        // 8.
        const int makeUp = std::max(0, -(int)std::lrint(0.5 * r[pid::surfDensity] * steps));
        EXPECT_LE(whole(r, firstEuclid, slot::rate), 7);
        EXPECT_EQ(at(r, firstEuclid, slot::rotate), 0.0f);
        EXPECT_EQ(at(r, firstEuclid, slot::prob), 1.0f);
        // (steps + 3) / 4 is a quarter of the steps rounded up, and the minimum never exceeds
        // steps.
        EXPECT_GE(whole(r, firstEuclid, slot::pulses), std::min(steps, (steps + 3) / 4 + makeUp)) << seed;
    }
    // Ensures the rescue case came up often enough over 400 seeds to be tested.
    EXPECT_GT(rescued, 20);
}

TEST(RandomizerRepairs, FollowersArePointedAtALineThatFires)
{
    struct Case
    {
        const char* name;
        int followA;             // what line A follows going in
        std::array<int, 6> play; // -1: the line is off (plays DRONE)
        int expectedPlay;
        int expectedFollow; // -1: not checked
    };
    const Case cases[] = {
        // B is off, C on the KEYS, D follows too: E is the first that fires.
        {"leader off", 1, {kFollow, -1, kKeys, kFollow, kEuclid, kDrone}, kFollow, 4},
        {"leader on keys", 2, {kFollow, -1, kKeys, kFollow, -1, kDrone}, kFollow, 5},
        {"leader follows", 3, {kFollow, kFollow, -1, kFollow, -1, kEuclid}, kFollow, 5},
        {"follows itself", 0, {kFollow, kDrone, kEuclid, -1, -1, -1}, kFollow, 1},
        {"good leader kept", 4, {kFollow, kDrone, kEuclid, -1, kDrone, -1}, kFollow, 4},
        {"nobody fires", 1, {kFollow, -1, kKeys, kFollow, -1, -1}, kEuclid, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto v = getDefaultValues();
        for (int line = 0; line < kNumLines; ++line)
        {
            at(v, line, slot::on) = c.play[(size_t)line] < 0 ? 0.0f : 1.0f;
            at(v, line, slot::play) = (float)std::max(0, c.play[(size_t)line]);
            at(v, line, slot::pulses) = 0.0f;
            at(v, line, slot::follow) = 0.0f;
        }
        at(v, 0, slot::follow) = (float)c.followA;
        // Amount 0: the plays stay where they are and only the repairs act.
        const auto r = roll(v, {"TIME"}, 0.0f, 1);
        EXPECT_EQ(whole(r, 0, slot::play), c.expectedPlay);
        if (c.expectedFollow >= 0)
        {
            EXPECT_EQ(whole(r, 0, slot::follow), c.expectedFollow);
        }
        else
        {
            EXPECT_GE(whole(r, 0, slot::pulses), 1);
        }
    }
}

TEST(RandomizerRepairs, PitchesAboveTenKilohertzComeDownByOctaves)
{
    struct Case
    {
        const char* name;
        float root;
        int octave;
        float pitchRowAmount; // 0: no row moves the pitch
        int rows;
        bool locked;
        int expectedOctave;
    };
    // Root 2000 at HARMONIC place 16 is 32 kHz, and two octaves down gives 8 kHz. A pitch row of
    // depth 0.5 counts as pushing up by 2^0.5, so 8 kHz × 1.41, about 11.3 kHz, is still too high,
    // and a third octave brings it to about 5.7 kHz. A negative amount counts the same, since
    // depth uses absolute values.
    const Case cases[] = {
        {"32 kHz comes down to 8 kHz", 2000.0f, 0, 0.0f, 0, false, -2},
        {"a pitch row counts", 2000.0f, 0, 0.5f, 1, false, -3},
        {"never below -4", 8000.0f, 4, 1.0f, 3, false, -4},
        {"audible stays", 500.0f, 0, 0.0f, 0, false, 0},
        {"locked stays", 2000.0f, 0, 0.0f, 0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto v = getDefaultValues();
        v[pid::root] = c.root;
        v[pid::ratioSet] = 0.0f; // HARMONIC
        // All six rows are cleared first, so only the rows this case adds can raise the worst-case
        // pitch.
        for (int row = 0; row < 6; ++row)
            v[(size_t)(pid::mat1Src + 3 * row)] = 0.0f;
        for (int row = 0; row < c.rows; ++row)
        {
            v[(size_t)(pid::mat1Src + 3 * row)] = 1.0f;
            v[(size_t)(pid::mat1Dst + 3 * row)] = row == 0 ? 11.0f : 1.0f; // A PITCH, then ROOT
            v[(size_t)(pid::mat1Amt + 3 * row)] = -c.pitchRowAmount;
        }
        at(v, 0, slot::source) = 0.0f;
        at(v, 0, slot::ratio) = 16.0f;
        at(v, 0, slot::octave) = (float)c.octave;
        at(v, 0, slot::lock) = c.locked ? 1.0f : 0.0f;
        // Amount 0 keeps the start's rows, so only the octave repair acts; a locked line is
        // skipped, and 500 Hz needs no change.
        const auto r = roll(v, {"LINES"}, 0.0f, 1);
        EXPECT_EQ(whole(r, 0, slot::octave), c.expectedOctave);
    }
}

TEST(RandomizerRepairs, PulseAndParticleLinesKeepEnoughEvents)
{
    struct Case
    {
        int source;
        float density;
        float characterRow; // amount of a MOVE 1 row on A CHARACTER
        double minimumPerSecond;
    };
    const Case cases[] = {
        {kPulse, 0.0f, 0.0f, 4.0},    {kPulse, -1.0f, 0.0f, 4.0},    {kPulse, 0.5f, 0.4f, 4.0},
        {kParticle, 0.0f, 0.0f, 8.0}, {kParticle, -0.6f, 0.2f, 8.0},
    };
    for (const auto& c : cases)
    {
        auto v = getDefaultValues();
        v[pid::surfDensity] = c.density;
        v[pid::mat1Src] = 1.0f;
        v[pid::mat1Dst] = 10.0f; // A CHARACTER
        v[pid::mat1Amt] = c.characterRow;
        at(v, 0, slot::source) = (float)c.source;
        at(v, 0, slot::charA) = 0.0f;
        at(v, 0, slot::charC) = 0.9f;
        // The repair raises charA just far enough for the worst-case rate to meet the minimum, so
        // the rate is checked for equality within 0.1 %. For a pulse at density 0 with no row, 0.1
        // × 40000^c = 4 gives c = ln 40 / ln 40000, about 0.348.
        const auto r = roll(v, {"LINES"}, 0.0f, 1);
        // Even with the matrix pulling the character down by half its row amount.
        const double c1 = at(r, 0, slot::charA) - 0.5 * c.characterRow;
        // Positive density does not help, so 0.5 is treated as 0 here.
        const double d = std::min(0.0f, c.density);
        const double rate = c.source == kPulse ? 0.1 * std::pow(40000.0, c1) * std::exp2(2.0 * d)
                                               : 0.2 * std::pow(10000.0, c1) * std::exp2(3.0 * d);
        EXPECT_NEAR(rate, c.minimumPerSecond, 1e-3 * c.minimumPerSecond) << c.source << " " << c.density;
        // Only pulse lines have charC capped at 0.6; particle lines keep 0.9.
        EXPECT_FLOAT_EQ(at(r, 0, slot::charC), c.source == kPulse ? 0.6f : 0.9f);
    }
}

TEST(RandomizerRepairs, OnlyEuclidLinesStillGiveSomethingToHear)
{
    struct Case
    {
        int steps;
        int pulses;
        float density;
        int expectedPulses;
    };
    const Case cases[] = {
        {16, 0, 0.0f, 4},  {16, 0, 0.8f, 4}, {16, 10, 0.0f, 10},
        {16, 0, -0.5f, 8}, {5, 0, 0.0f, 2},  {6, 0, -0.5f, 4}, // round(-1.5) is -2: two hits made up
        {10, 0, -0.5f, 5},                                     // round(-2.5) is -2
        {3, 2, -1.0f, 3},  {1, 0, -1.0f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.steps << " steps, " << c.pulses << " pulses, D " << c.density);
        auto v = getDefaultValues();
        v[pid::surfDensity] = c.density;
        for (int line = 0; line < kNumLines; ++line)
        {
            at(v, line, slot::on) = line == 0 ? 0.0f : 1.0f;
            at(v, line, slot::play) = line == 3 ? (float)kDrone : (float)kEuclid;
            at(v, line, slot::source) = (float)kPulse; // a drone of drops is no bed to hear
            at(v, line, slot::steps) = (float)c.steps;
            at(v, line, slot::pulses) = line == 1 ? (float)c.pulses : 3.0f;
            at(v, line, slot::rate) = 12.0f;
            at(v, line, slot::rotate) = 5.0f;
            at(v, line, slot::prob) = 0.5f;
        }
        const auto r = roll(v, {"TIME"}, 0.0f, 1);
        EXPECT_EQ(whole(r, 1, slot::pulses), c.expectedPulses);
        // Rate 12 comes down to 7, rotate 5 to 0, and probability 0.5 to 1, while the later Euclid
        // lines keep every value.
        EXPECT_EQ(whole(r, 1, slot::rate), 7);
        EXPECT_EQ(at(r, 1, slot::rotate), 0.0f);
        EXPECT_EQ(at(r, 1, slot::prob), 1.0f);
        for (int line = 2; line < kNumLines; ++line)
            for (int s : {slot::rate, slot::rotate, slot::prob, slot::pulses})
                EXPECT_EQ(at(r, line, s), at(v, line, s));
    }

    // A drone that can be heard makes the rhythm section free to be sparse.
    auto v = getDefaultValues();
    at(v, 0, slot::source) = 0.0f;
    at(v, 0, slot::play) = (float)kDrone;
    at(v, 1, slot::play) = (float)kEuclid;
    at(v, 1, slot::pulses) = 1.0f;
    at(v, 1, slot::rate) = 12.0f;
    const auto r = roll(v, {"TIME"}, 0.0f, 1);
    EXPECT_EQ(at(r, 1, slot::pulses), 1.0f);
    EXPECT_EQ(at(r, 1, slot::rate), 12.0f);
}

TEST(RandomizerRepairs, FiltersAroundTheLinePitch)
{
    struct Case
    {
        const char* name;
        int filter;
        float cutoff;
        float env;
        bool locked;
        float expected;
    };
    // Pitch 220 Hz (root 220, HARMONIC place 1, octave 0) with TRACK 0: kt = 1.
    const Case cases[] = {
        {"low-pass opened to 1.5 x pitch", 1, 100.0f, 0.0f, false, 330.0f},
        {"low-pass with the envelope down", 2, 100.0f, -0.5f, false, 330.0f * 8.0f},
        {"open low-pass kept", 1, 5000.0f, 0.0f, false, 5000.0f},
        {"high-pass lowered to half the pitch", 4, 5000.0f, 0.0f, false, 110.0f},
        {"high-pass with the envelope up, floored at 20", 5, 5000.0f, 1.0f, false, 20.0f},
        {"band-pass pulled to 2.5 x pitch", 3, 5000.0f, 0.0f, false, 550.0f},
        {"band-pass pulled up to pitch / 2.5", 3, 20.0f, 0.0f, false, 88.0f},
        {"locked line uses its Hz", 1, 100.0f, 0.0f, true, 1500.0f},
        {"low-pass ceiling at 20 kHz", 1, 100.0f, -1.0f, false, 20000.0f},
    };
    // A low-pass at 100 rises to 330 = 1.5 × 220, and with env -0.5 the lowest reach is cutoff /
    // 8, so 2640. A high-pass at 5000 falls to 110, and with env 1 it would need 110 / 64, so it
    // stops at the floor of 20. A band-pass at 5000 falls to 550, and one at 20 rises to 88. A
    // locked line at 1000 Hz needs 1500. Env -1 would need 330 × 64, so it stops at 20 kHz.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto v = getDefaultValues();
        v[pid::root] = 220.0f;
        v[pid::ratioSet] = 0.0f;
        at(v, 0, slot::ratio) = 1.0f;
        at(v, 0, slot::octave) = 0.0f;
        at(v, 0, slot::track) = 0.0f;
        at(v, 0, slot::filter) = (float)c.filter;
        at(v, 0, slot::cutoff) = c.cutoff;
        at(v, 0, slot::env) = c.env;
        at(v, 0, slot::lock) = c.locked ? 1.0f : 0.0f;
        at(v, 0, slot::hz) = 1000.0f;
        const auto r = roll(v, {"FILTER"}, 0.0f, 1);
        EXPECT_NEAR(at(r, 0, slot::cutoff), c.expected, 1e-3f * c.expected);
    }

    // TRACK moves the cutoff with the pitch: the repair divides that out.
    auto v = getDefaultValues();
    v[pid::root] = 880.0f;
    v[pid::ratioSet] = 0.0f;
    at(v, 0, slot::ratio) = 1.0f;
    at(v, 0, slot::octave) = 0.0f;
    at(v, 0, slot::track) = 1.0f;
    at(v, 0, slot::filter) = 1.0f;
    at(v, 0, slot::cutoff) = 100.0f;
    at(v, 0, slot::env) = 0.0f;
    const auto r = roll(v, {"FILTER"}, 0.0f, 1);
    // Track 1 at 880 Hz gives kt = 880 / 261.63, so the cutoff that reaches 1.5 × 880 is 1.5 ×
    // 261.63, about 392.4.
    EXPECT_NEAR(at(r, 0, slot::cutoff), 1.5 * 261.63, 0.05);
}

TEST(RandomizerMotion, RewritesUpToThreeRowsToSafeTargets)
{
    auto start = getDefaultValues();
    // Sentinel rows: anything rewritten shows.
    for (int row = 0; row < 6; ++row)
    {
        start[(size_t)(pid::mat1Src + 3 * row)] = 3.0f; // VELOCITY
        start[(size_t)(pid::mat1Dst + 3 * row)] = 1.0f; // ROOT
        start[(size_t)(pid::mat1Amt + 3 * row)] = 0.77f;
    }
    std::set<int> targetsSeen;
    for (float amount : {1.0f, 0.3f})
        for (int seed = 1; seed <= 300; ++seed)
        {
            const auto r = roll(start, {"MOTION"}, amount, seed);
            int rewritten = 0;
            for (int row = 0; row < 6; ++row)
            {
                const int src = whole(r, pid::mat1Src + 3 * row);
                const int dst = whole(r, pid::mat1Dst + 3 * row);
                const float amt = r[(size_t)(pid::mat1Amt + 3 * row)];
                if (src == 3 && dst == 1 && amt == 0.77f)
                    continue;
                ++rewritten;
                targetsSeen.insert(dst);
                // A rewritten row takes source 1 or 2 and either a global target of 2, 3, 4, 6 or
                // 7 or a line target other than the pitch at offset 3. Its amount runs in size
                // from 0.05 up to 0.05 + 0.35 × amount, which is 0.155 at amount 0.3.
                EXPECT_TRUE(src == 1 || src == 2) << src;
                const bool lineTarget = dst >= 8 && (dst - 8) % 4 != 3;
                EXPECT_TRUE(dst == 2 || dst == 3 || dst == 4 || dst == 6 || dst == 7 || lineTarget) << dst;
                EXPECT_GE(std::abs(amt), 0.05f - 1e-6f);
                EXPECT_LE(std::abs(amt), 0.05f + 0.35f * amount + 1e-6f);
            }
            // No more than three rows change per roll, and at full amount at least one does.
            EXPECT_LE(rewritten, 3);
            if (amount == 1.0f)
            {
                EXPECT_GE(rewritten, 1);
            }
        }
    // Over many rolls every allowed target turns up, and ROOT, TARNISH and the pitches never do.
    std::set<int> allowed{2, 3, 4, 6, 7};
    // Each line adds three targets, 8 + 4 × line plus 0, 1 or 2, to the five global ones.
    for (int line = 0; line < kNumLines; ++line)
        for (int k : {0, 1, 2})
            allowed.insert(8 + 4 * line + k);
    EXPECT_EQ(targetsSeen, allowed);

    // At amount 0 no row is rewritten (the movers keep their values too).
    for (int seed = 1; seed <= 50; ++seed)
        EXPECT_EQ(roll(start, {"MOTION"}, 0.0f, seed), start);
}
