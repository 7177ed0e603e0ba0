/*
 * Tests the parameter table that getParamSpec, lineParam and getSyncBeats read from, and the host
 * parameters OrvoKestilProcessor builds from that table. The first group checks the table alone:
 * index clamping, chosen rows, the format and uniqueness of identifiers, the defaults of each line
 * and the sync lengths. The HostParameters fixture then gives each test a freshly built processor,
 * whose parameters are compared with the table for kind, step count, default and skew. The last
 * test checks table and host against rows from readWrittenTable, which are kept apart from the
 * code that builds them.
 */
#include "ProcessorFixture.h"
#include "WrittenTables.h"
#include "params/KestilParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace orvo::kestil;

TEST(ParamTable, IndexIsClampedToTheTable)
{
    // An index below zero reads row 0, and any index from 318 up reads the same row as 318.
    EXPECT_EQ(getParamSpec(-1).id, "root");
    EXPECT_EQ(getParamSpec(318).id, "f_bowl_send");
    EXPECT_EQ(getParamSpec(1000).id, "f_bowl_send");
}

TEST(ParamTable, RowsSitAtTheirIndices)
{
    struct Row
    {
        int index;
        const char* id;
        const char* name;
    };
    // The rows are not in index order; each one is looked up on its own, so their order here does
    // not matter.
    const Row rows[] = {
        {0, "root", "Root"},           {11, "surf_distance", "Distance"},    {12, "a_on", "A On"},
        {138, "d_cutoff", "D Cutoff"}, {221, "f_space_send", "F Space Send"}, {222, "sub_on", "Sub On"},
        {279, "hush", "Hush"},         {311, "bowl_level", "Bowl Level"},     {314, "c_bowl_send", "C Bowl Send"},
        {44, "a_follow", "A Follows"}, {257, "mat1_dst", "Motion 1 Target"},  {241, "space_pre", "Space Pre-delay"},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(getParamSpec(r.index).id, r.id) << r.index;
        EXPECT_EQ(getParamSpec(r.index).name, r.name) << r.index;
    }
}

TEST(ParamTable, IdentifiersAndNamesAreUniqueAndWellFormed)
{
    std::set<juce::String> ids, names;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& s = getParamSpec(i);
        // Identifiers may use only lowercase letters, digits and underscores.
        EXPECT_TRUE(s.id.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789_")) << s.id;
        EXPECT_TRUE(ids.insert(s.id).second) << s.id;
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_LE(s.minValue, s.defaultValue) << s.id;
        EXPECT_GE(s.maxValue, s.defaultValue) << s.id;
        // A choice row's maximum is the last index into its choices (six choices give a maximum of
        // 5), and any other kind carries no choices.
        if (s.kind == ParamKind::Choice)
            EXPECT_EQ((int)s.maxValue, s.choices.size() - 1) << s.id;
        else
            EXPECT_TRUE(s.choices.isEmpty()) << s.id;
    }
    // Together with the inserts above, this shows that every index gives a distinct row.
    EXPECT_EQ((int)ids.size(), kNumParams);
}

TEST(ParamTable, PerLineDefaultsFollowTheirLine)
{
    // Each array holds one default per line, in line order, for the slot named by the array.
    const int on[] = {1, 1, 1, 0, 0, 0};
    const int source[] = {0, 0, 1, 2, 4, 6};
    const int play[] = {0, 0, 2, 2, 0, 0};
    const float level[] = {0.55f, 0.4f, 0.32f, 0.3f, 0.3f, 0.3f};
    const int follow[] = {1, 0, 0, 0, 0, 0};
    for (int l = 0; l < kNumLines; ++l)
    {
        EXPECT_EQ(getParamSpec(lineParam(l, slot::on)).defaultValue, (float)on[l]);
        EXPECT_EQ(getParamSpec(lineParam(l, slot::source)).defaultValue, (float)source[l]);
        EXPECT_EQ(getParamSpec(lineParam(l, slot::play)).defaultValue, (float)play[l]);
        EXPECT_FLOAT_EQ(getParamSpec(lineParam(l, slot::level)).defaultValue, level[l]);
        EXPECT_EQ(getParamSpec(lineParam(l, slot::follow)).defaultValue, (float)follow[l]);
    }
    // A choice default is an index into its choices, so it is used here to look up the label it
    // selects.
    EXPECT_EQ(getParamSpec(pid::echoDiv).choices[(int)getParamSpec(pid::echoDiv).defaultValue], "1/4D");
    EXPECT_EQ(getParamSpec(pid::keysLatch).defaultValue, 1.0f);
    EXPECT_EQ(getParamSpec(pid::mat1Dst).choices.size(), 32);
    EXPECT_EQ(getParamSpec(pid::mat1Dst).choices[31], "F PITCH");
}

TEST(ParamTable, SyncLengthsAreInQuarterNotes)
{
    // Sync indices map to lengths in quarter notes: 0 is a sixteenth of a beat, 10 one beat, 11
    // one and a half, 15 sixteen beats. Indices outside 0 to 15 take the nearer end.
    EXPECT_DOUBLE_EQ(getSyncBeats(0), 1.0 / 16);
    EXPECT_DOUBLE_EQ(getSyncBeats(10), 1.0);
    EXPECT_DOUBLE_EQ(getSyncBeats(11), 1.5);
    EXPECT_DOUBLE_EQ(getSyncBeats(15), 16.0);
    EXPECT_DOUBLE_EQ(getSyncBeats(99), 16.0);
    EXPECT_DOUBLE_EQ(getSyncBeats(-3), 1.0 / 16);
}

// Google Test builds a new fixture for each test, so each test starts from the processor's default
// values.
class HostParameters : public ::testing::Test
{
protected:
    OrvoKestilProcessor processor;
};

TEST_F(HostParameters, KindsFollowTheTable)
{
    // The host list follows table order, so host parameter i must describe table row i.
    ASSERT_EQ(processor.getParameters().size(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& s = getParamSpec(i);
        auto* p = processor.getParameters()[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), s.id);
        EXPECT_EQ(ranged->getName(100), s.name);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        switch (s.kind)
        {
        case ParamKind::Float: EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr) << s.id; break;
        case ParamKind::Int: EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(p), nullptr) << s.id; break;
        case ParamKind::Bool: EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr) << s.id; break;
        case ParamKind::Choice: EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(p), nullptr) << s.id; break;
        }
        // Hosts give a step count only to parameters that say they are discrete.
        const bool stepped = s.kind != ParamKind::Float;
        EXPECT_EQ(p->isDiscrete(), stepped) << s.id;
        if (stepped)
        {
            // For example, a range of 0 to 31 gives 32 steps.
            EXPECT_EQ(p->getNumSteps(), (int)std::lround(s.maxValue - s.minValue) + 1) << s.id;
        }
        // The tolerance grows with the span, so wide ranges are not held to a tighter relative
        // error than narrow ones.
        EXPECT_NEAR(ranged->convertFrom0to1(ranged->getValue()), s.defaultValue, 1e-4f * (s.maxValue - s.minValue))
            << s.id;
    }
}

TEST_F(HostParameters, SkewPutsTheCentreAtTheMiddle)
{
    struct Case
    {
        int index;
        float value;
        float normalised;
    };
    // Each case pairs a plain value with the normalised position it must map to; for example, 220
    // on root sits at 0.5 and 1.0 on outWidth sits at 0.5.
    const Case cases[] = {
        {pid::root, 220.0f, 0.5f},        {pid::glide, 0.6f, 0.5f},       {pid::spaceDecay, 3.0f, 0.5f},
        {pid::fine, 0.0f, 0.5f},          {pid::fine, 50.0f, 0.75f},      {pid::outWidth, 0.5f, 0.25f},
        {pid::outWidth, 1.0f, 0.5f},      {pid::eqLow, -6.0f, 0.25f},     {pid::breakBits, 10.0f, 0.5f},
        {lineParam(2, slot::pan), 0.5f, 0.75f}, {lineParam(0, slot::hz), 440.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(processor.params[(size_t)c.index]->convertTo0to1(c.value), c.normalised, 1e-5f)
            << getParamSpec(c.index).id << " at " << c.value;
}

TEST_F(HostParameters, IntegerRowsAreDiscreteAndBitsIsContinuous)
{
    for (int index : {(int)pid::bowlRatio, (int)pid::bowlModes, (int)pid::bendRange, lineParam(0, slot::ratio),
                      lineParam(3, slot::octave), lineParam(5, slot::steps), lineParam(1, slot::pulses),
                      lineParam(4, slot::rotate)})
    {
        const auto& s = getParamSpec(index);
        EXPECT_EQ(processor.params[(size_t)index]->getNumSteps(), (int)(s.maxValue - s.minValue) + 1) << s.id;
    }
    // breakBits reports the host's default step count rather than its span plus one.
    EXPECT_EQ(processor.params[pid::breakBits]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_EQ(processor.params[pid::hush]->getNumSteps(), 2);
    EXPECT_EQ(processor.params[pid::spaceType]->getNumSteps(), 6);
    // The ends of the normalised range map to the ends of the integer range: top of rotate is 31,
    // bottom of steps is 1.
    EXPECT_EQ(processor.params[(size_t)lineParam(0, slot::rotate)]->convertFrom0to1(1.0f), 31.0f);
    EXPECT_EQ(processor.params[(size_t)lineParam(0, slot::steps)]->convertFrom0to1(0.0f), 1.0f);
}

// Each row and its host parameter against a transcription made apart from the code that builds
// them: identifier, name, kind, range, default, skew centre and unit.
TEST_F(HostParameters, EveryRowMatchesTheWrittenTable)
{
    const auto rows = orvo::kestil::testing::readWrittenTable();
    ASSERT_EQ((int)rows.size(), kNumParams);
    // This array is indexed by ParamKind cast to int, so its order must follow the order of that
    // enum.
    const char* kinds[] = {"float", "int", "bool", "choice"};
    for (const auto& row : rows)
    {
        // Every failure in this iteration is labelled with the row's identifier.
        SCOPED_TRACE(row.id);
        const auto& s = getParamSpec(row.index);
        EXPECT_EQ(s.id, row.id);
        EXPECT_EQ(s.name, row.name);
        EXPECT_EQ(juce::String(kinds[(int)s.kind]), row.kind);
        EXPECT_EQ(s.unit, row.unit);
        EXPECT_FLOAT_EQ(s.minValue, row.minValue);
        EXPECT_FLOAT_EQ(s.maxValue, row.maxValue);
        EXPECT_FLOAT_EQ(s.defaultValue, row.defaultValue);
        EXPECT_FLOAT_EQ(s.centre, row.centre);

        const auto* host = processor.params[(size_t)row.index];
        // The host checks below use tolerances scaled by this span.
        const float span = row.maxValue - row.minValue;
        EXPECT_EQ(host->getParameterID(), row.id);
        EXPECT_EQ(host->getName(100), row.name);
        EXPECT_NEAR(host->convertFrom0to1(host->getDefaultValue()), row.defaultValue, 1e-5f * span);
        EXPECT_NEAR(host->convertFrom0to1(0.0f), row.minValue, 1e-5f * span);
        EXPECT_NEAR(host->convertFrom0to1(1.0f), row.maxValue, 1e-5f * span);
        // The midpoint check runs only when the centre lies strictly inside the range; a centre at
        // either end gives no skew point to test.
        if (row.centre > row.minValue && row.centre < row.maxValue)
        {
            EXPECT_NEAR(host->convertTo0to1(row.centre), 0.5f, 1e-5f);
        }
    }
}
