/*
 * Tests reset parts: named, ordered groups of parameter indices that together cover every
 * parameter except `hush`, plus groups of those parts. The `Moved` fixture pushes every parameter
 * to the far end of its range in one "setup" undo step. The tests then check that `resetParts`
 * returns the chosen parts to their defaults as a single undo step titled "RESET  " plus the part
 * names in panel order. Unknown names are ignored, and line step locks are cleared only on
 * request. `applyReset` does the same on a bare `ValueSet`.
 */
#include "ProcessorFixture.h"

#include "sound/ResetParts.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvo::kestil;

namespace
{
// Called after every change, before values or the undo description are read.
void flush(OrvoKestilProcessor& p)
{
    p.state.copyState();
}

juce::String visibleName(const juce::String& historyName)
{
    // Undo descriptions are compared by the label parsed out of the stored history name, not by
    // the raw string.
    return OrvoKestilProcessor::parseHistoryLabel(historyName).label;
}

// Allows one millionth of the parameter's range plus 1e-5. For a 0..1 parameter that is 1.1e-5.
float tolerance(int index)
{
    const auto& s = getParamSpec(index);
    return 1e-6f * (s.maxValue - s.minValue) + 1e-5f;
}

/** Every parameter but `hush` moved away from its default, hush switched on, as one step. */
struct Moved
{
    // A normalised default below 0.5 is pushed to 1 and any other to 0, so every parameter ends
    // away from its default. All of it happens in one transaction named "setup".
    Moved()
    {
        p.undoManager.beginNewTransaction("setup");
        for (int i = 0; i < kNumParams; ++i)
        {
            auto* param = p.params[(size_t)i];
            const float d = param->getDefaultValue();
            param->setValueNotifyingHost(d < 0.5f ? 1.0f : 0.0f);
        }
        flush(p);
        before = p.getCurrentValues();
    }

    bool isDefault(int i) const
    {
        return std::abs(p.getCurrentValues()[(size_t)i] - getParamSpec(i).defaultValue) <= tolerance(i);
    }

    OrvoKestilProcessor p;
    ValueSet before{};
};
} // namespace

// The 17 parts, in panel order, must each be the contiguous index range in the table and must have
// help text starting with their name. No index may appear twice, and only `hush` is left
// uncovered. `getResetParts` returns the same object on every call, and `findResetPart` matches
// names case-sensitively.
TEST(ResetParts, TheSeventeenPartsCoverEveryParameterButHushOnce)
{
    struct Row
    {
        const char* name;
        int first, last;
    };
    const Row rows[] = {{"FIELD", 0, 7},      {"SURFACE", 8, 11},   {"LINE A", 12, 46},
                        {"LINE B", 47, 81},   {"LINE C", 82, 116},  {"LINE D", 117, 151},
                        {"LINE E", 152, 186}, {"LINE F", 187, 221}, {"SUB", 222, 226},
                        {"ECHO", 227, 234},   {"SPACE", 235, 242},  {"AIR", 243, 247},
                        {"MOTION", 248, 275}, {"OUT", 276, 278},    {"BREAK", 280, 288},
                        {"EQ", 289, 295},     {"BOWL", 296, 317}};
    const auto& parts = getResetParts();
    ASSERT_EQ(parts.size(), std::size(rows));
    std::set<int> covered;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        const auto& part = parts[k];
        EXPECT_EQ(part.name, rows[k].name);
        ASSERT_FALSE(part.params.empty()) << rows[k].name;
        EXPECT_EQ(part.params.front(), rows[k].first) << rows[k].name;
        EXPECT_EQ(part.params.back(), rows[k].last) << rows[k].name;
        EXPECT_EQ((int)part.params.size(), rows[k].last - rows[k].first + 1) << rows[k].name;
        EXPECT_TRUE(part.help.startsWith(part.name + ": ")) << part.help;
        for (int i : part.params)
            EXPECT_TRUE(covered.insert(i).second) << i << " twice";
    }
    EXPECT_EQ(covered.size(), (size_t)kNumParams - 1);
    EXPECT_EQ(covered.count(pid::hush), 0u);
    EXPECT_EQ(&getResetParts(), &parts);

    EXPECT_EQ(findResetPart("LINE A")->help,
              "LINE A: its source, place, character, envelope, filter, time and sends, as it starts (on)");
    EXPECT_EQ(findResetPart("LINE D")->help,
              "LINE D: its source, place, character, envelope, filter, time and sends, as it starts (off)");
    EXPECT_EQ(findResetPart("SPACE")->help,
              "SPACE: on, HALL, mix, size, decay, damp, pre-delay; STILL lets go");
    EXPECT_EQ(findResetPart("line a"), nullptr);
}

TEST(ResetParts, Groups)
{
    const auto& groups = getResetGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "SOUND ONLY");
    // SOUND ONLY omits FIELD, MOTION, OUT and EQ. ALL BUT OUT is every part but OUT.
    EXPECT_EQ(groups[0].parts.joinIntoString(","),
              "SURFACE,LINE A,LINE B,LINE C,LINE D,LINE E,LINE F,SUB,ECHO,SPACE,AIR,BREAK,BOWL");
    EXPECT_EQ(groups[1].name, "ALL BUT OUT");
    EXPECT_EQ(groups[1].parts.size(), 16);
    EXPECT_FALSE(groups[1].parts.contains("OUT"));
    EXPECT_EQ(groups[2].name, "EVERYTHING");
    EXPECT_EQ(groups[2].parts.size(), 17);
}

TEST(ResetParts, EverythingIsOneStepThatLeavesHushAndUndoesExactly)
{
    Moved m;
    auto& p = m.p;
    // Resets all 17 parts. `hush` must stay at 1, and a single undo must bring back every moved
    // value and leave "setup" as the next step.
    const auto names = p.resetParts(getResetGroups()[2].parts);
    flush(p);
    EXPECT_EQ(names.size(), 17);
    for (int i = 0; i < kNumParams; ++i)
    {
        if (i == pid::hush)
        {
            EXPECT_NEAR(p.getCurrentValues()[(size_t)i], 1.0f, 1e-6f);
        }
        else
        {
            EXPECT_TRUE(m.isDefault(i)) << getParamSpec(i).id;
        }
    }
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "RESET  " + names.joinIntoString(" "));

    ASSERT_TRUE(p.undoManager.undo());
    const auto undone = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(undone[(size_t)i], m.before[(size_t)i], tolerance(i)) << getParamSpec(i).id;
    EXPECT_EQ(p.undoManager.getUndoDescription(), "setup");
}

TEST(ResetParts, ChosenPartsResetInListOrderAndTheRestStays)
{
    Moved m;
    auto& p = m.p;
    // Given out of order, with a name that is no part: the step lists the parts in panel order.
    const auto names = p.resetParts({"ECHO", "NOPE", "LINE A", "LINE D", "SPACE"});
    flush(p);
    EXPECT_EQ(names.joinIntoString("|"), "LINE A|LINE D|ECHO|SPACE");
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "RESET  LINE A LINE D ECHO SPACE");

    const auto now = p.getCurrentValues();
    EXPECT_EQ(now[lineParam(0, slot::on)], 1.0f) << "line A starts on";
    EXPECT_EQ(now[lineParam(3, slot::on)], 0.0f) << "line D starts off";
    EXPECT_EQ(now[pid::still], 0.0f) << "SPACE lets a held tail go";
    for (int i : {(int)pid::root, lineParam(1, slot::cutoff), (int)pid::subLevel, (int)pid::aBowlSend,
                  (int)pid::outLevel})
        EXPECT_NEAR(now[(size_t)i], m.before[(size_t)i], tolerance(i)) << getParamSpec(i).id << " stays";
}

TEST(ResetParts, NothingMatchedIsNoStep)
{
    Moved m;
    auto& p = m.p;
    // An empty list, or only names that match no part (lower case, or HUSH), returns nothing and
    // adds no undo step.
    for (const auto& names : {juce::StringArray{}, juce::StringArray{"line a", "HUSH"}})
    {
        EXPECT_TRUE(p.resetParts(names).isEmpty());
        flush(p);
        EXPECT_EQ(p.undoManager.getUndoDescription(), "setup");
    }
}

TEST(ResetParts, ATitleNamesTheStepAndLineLocksGoOnlyWhenAsked)
{
    Moved m;
    auto& p = m.p;
    p.undoManager.beginNewTransaction("locks");
    // Line index 1 is LINE B and 2 is LINE C. Only B is reset below, so C's lock must stay.
    p.setStepLock(1, 2, 5, 1.0f);
    p.setStepLock(2, 2, -5, 1.0f);

    p.resetParts({"LINE B"}, "SOUND OF B");
    flush(p);
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "RESET  SOUND OF B");
    EXPECT_EQ(p.getStepRatio(1, 2), 5) << "a plain reset keeps the locks";

    // The third argument clears step locks on the reset lines. Undoing this step must bring the
    // locks back and return to the titled step before it.
    p.resetParts({"LINE B", "ECHO"}, {}, true);
    flush(p);
    EXPECT_EQ(p.getStepRatio(1, 2), 0);
    EXPECT_EQ(p.getStepRatio(2, 2), -5) << "line C was not reset";

    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_EQ(p.getStepRatio(1, 2), 5) << "the locks came back with the same step";
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "RESET  SOUND OF B");
}

TEST(ResetParts, TheValueSetIsResetWithoutAProcessor)
{
    auto values = getDefaultValues();
    values[pid::echoMix] = 0.9f;
    values[pid::subLevel] = 0.9f;
    values[lineParam(4, slot::cutoff)] = 99.0f;
    values[pid::hush] = 1.0f;

    // The output list is cleared before filling, so "stale" must be gone.
    juce::StringArray reset{"stale"};
    const auto out = applyReset(values, {"LINE E", "ECHO", "HUSH"}, reset);
    EXPECT_EQ(reset.joinIntoString("|"), "LINE E|ECHO");
    EXPECT_EQ(out[pid::echoMix], getParamSpec(pid::echoMix).defaultValue);
    EXPECT_EQ(out[lineParam(4, slot::cutoff)], getParamSpec(lineParam(4, slot::cutoff)).defaultValue);
    EXPECT_EQ(out[pid::subLevel], 0.9f) << "SUB was not named";
    EXPECT_EQ(out[pid::hush], 1.0f) << "HUSH is no part";
    EXPECT_EQ(resetStepName(reset), "RESET  LINE E ECHO");
    EXPECT_EQ(resetStepName(reset, "E"), "RESET  E");
    // Only LINE parts count. Their line indices come back sorted ascending, whatever order the
    // names were given in.
    EXPECT_EQ(linesIn({"ECHO", "LINE F", "LINE A"}), (std::vector<int>{0, 5}));

    // No part matches, so the values come back unchanged and the output list is empty.
    const auto same = applyReset(values, {"line e"}, reset);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(same, values);
}
