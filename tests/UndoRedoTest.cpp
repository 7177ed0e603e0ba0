// The processor's UNDO and REDO: the history after them holds the player's steps and nothing else,
// whoever writes the parameters into it next.
#include "LossyValues.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvo::kestil;

namespace
{
juce::String labels(const juce::StringArray& names)
{
    juce::StringArray out;
    for (const auto& n : names)
        out.add(OrvoKestilProcessor::parseHistoryLabel(n).label);
    return out.joinIntoString(" | ");
}

struct TwoTurns
{
    TwoTurns()
    {
        p.setPlayConfigDetails(0, 2, 48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        const auto found = findLossy(p);
        EXPECT_TRUE(found.has_value()) << "no range here loses a value: nothing to show";
        if (found)
            lossy = *found;
        turn(lossy.a, "TURN  A");
        turn(lossy.b, "TURN  B");
        saved = p.makeStateTree();
    }

    void turn(float v, const char* name)
    {
        auto values = p.getCurrentValues();
        values[(size_t)lossy.index] = v;
        p.setValues(values, OrvoKestilProcessor::historyLabel(name));
        p.flushParameterState();
    }

    float value() const { return p.getCurrentValues()[(size_t)lossy.index]; }
    juce::String done() const { return labels(p.undoManager.getUndoDescriptions()); }
    juce::String toRedo() const { return labels(p.undoManager.getRedoDescriptions()); }

    OrvoKestilProcessor p;
    Lossy lossy{};
    juce::ValueTree saved;
};
} // namespace

// After the history brings values back, what writes the parameters into it next (the timer, a
// host's save, a key's flush) finds nothing to write: the redo list stays, no unnamed step appears.
// Through the processor's own UNDO and REDO, and through the bare history with the timer's flush
// after it (a way in that does not know about the round trip).
TEST(UndoRedo, NoFlushAfterwardsLeavesAStepOrTakesTheRedo)
{
    struct Way
    {
        const char* name;
        std::function<bool(OrvoKestilProcessor&)> undo, redo;
        std::function<void(OrvoKestilProcessor&)> flush;
    };
    const Way ways[] = {
        {"UNDO/REDO, then the parameter state's own flush", [](auto& p) { return p.undo(); },
         [](auto& p) { return p.redo(); }, [](auto& p) { p.state.copyState(); }},
        {"the history itself, then the timer's flush", [](auto& p) { return p.undoManager.undo(); },
         [](auto& p) { return p.undoManager.redo(); }, [](auto& p) { p.flushParameterState(); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.name);
        TwoTurns t;
        const float opened = getParamSpec(t.lossy.index).defaultValue;
        const float b = t.value();
        ASSERT_EQ(t.done(), "TURN  B | TURN  A");

        EXPECT_TRUE(way.undo(t.p));
        way.flush(t.p);
        EXPECT_EQ(t.toRedo(), "TURN  B");
        EXPECT_TRUE(way.undo(t.p));
        way.flush(t.p);
        EXPECT_NEAR(t.value(), opened, 1e-5f);
        EXPECT_EQ(t.done(), "");
        EXPECT_EQ(t.toRedo(), "TURN  A | TURN  B");

        EXPECT_TRUE(way.redo(t.p));
        way.flush(t.p);
        EXPECT_EQ(t.toRedo(), "TURN  B") << "the step still to come stays";
        EXPECT_TRUE(way.redo(t.p));
        way.flush(t.p);
        EXPECT_NEAR(t.value(), b, 1e-5f);
        EXPECT_EQ(t.done(), "TURN  B | TURN  A");
        EXPECT_EQ(t.toRedo(), "");
        EXPECT_TRUE(t.p.makeStateTree().isEquivalentTo(t.saved)) << "a save to the last digit";
        EXPECT_FALSE(t.p.redo());
    }
}

// A real change after an UNDO is a step, and it ends the redo list as any new step does.
TEST(UndoRedo, AChangeAfterUndoStillEndsTheRedoList)
{
    TwoTurns t;
    ASSERT_TRUE(t.p.undo());
    t.p.undoManager.beginNewTransaction(OrvoKestilProcessor::historyLabel("TURN  C"));
    setParam(t.p, t.lossy.index, t.lossy.b);
    t.p.flushParameterState();
    EXPECT_EQ(t.done(), "TURN  C | TURN  A");
    EXPECT_EQ(t.toRedo(), "");
}

// A knob let go a moment ago has not reached the history yet when UNDO comes: UNDO takes that
// turn back, not the step before it.
TEST(UndoRedo, UndoTakesBackATurnStillOnItsWayIntoTheHistory)
{
    TwoTurns t;
    const float b = t.value();
    t.p.undoManager.beginNewTransaction(OrvoKestilProcessor::historyLabel("TURN  C"));
    setParam(t.p, t.lossy.index, t.lossy.a);
    ASSERT_TRUE(t.p.undo());
    EXPECT_NEAR(t.value(), b, 1e-5f);
    EXPECT_EQ(t.done(), "TURN  B | TURN  A");
    EXPECT_EQ(t.toRedo(), "TURN  C");
}
