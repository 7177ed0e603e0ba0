// UNDO and REDO as a player meets them in the window: every way in, with the processor's timer
// running between the presses as it does live.
#include "EditorFixture.h"

#include "LossyValues.h"
#include "editor/panels/HistoryPanel.h"

#include <functional>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
/** Step names as the history shows them, newest first, one line. */
juce::String labels(const juce::StringArray& names)
{
    juce::StringArray out;
    for (const auto& n : names)
        out.add(HistoryPanel::labelOf(n));
    return out.joinIntoString(" | ");
}
} // namespace

class UndoRedoTest : public EditorTest
{
protected:
    /** A key of the window's top row, found by its tooltip as a player finds it by its picture. */
    juce::Button& topKey(const juce::String& tip)
    {
        std::function<juce::Button*(juce::Component&)> find = [&](juce::Component& c) -> juce::Button*
        {
            if (auto* button = dynamic_cast<juce::Button*>(&c);
                button != nullptr && button->getTooltip() == tip)
                return button;
            for (auto* child : c.getChildren())
                if (auto* hit = find(*child))
                    return hit;
            return nullptr;
        };
        auto* found = find(*editor);
        EXPECT_NE(found, nullptr) << tip;
        return *found;
    }

    /** A row of the open HISTORY panel, opening it first. */
    void clickHistoryRow(int row)
    {
        if (!editor->isHistoryOpen())
            editor->toggleHistory();
        editor->getHistoryPanel()->reload();
        editor->getHistoryPanel()->clickRow(row);
    }

    /** Long enough for the processor's timer (every 100 ms) to write what the parameters hold. */
    void letTheTimerRun() { pump(250); }
};

// A knob turned twice, both turns taken back and both brought again: after each press the timer
// writes the parameters into the history as it does live. A value comes back from the history a
// hair off its range's trip; that is no change of the player's and must not become a step of its
// own, which would empty the redo list (REDO doing nothing) and leave an unnamed step behind.
TEST_F(UndoRedoTest, RedoSurvivesTheTimerAfterEveryWayOfUndoing)
{
    auto& ed = openEditor();
    const auto lossy = findLossy(*processor);
    ASSERT_TRUE(lossy.has_value()) << "no range here loses a value: nothing to show";
    const int i = lossy->index;
    SCOPED_TRACE(getParamSpec(i).id);

    struct Path
    {
        const char* name;
        std::function<void()> undo, redo;
    };
    const juce::KeyPress cmdZ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress cmdShiftZ(
        'z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress cmdY('y', juce::ModifierKeys::commandModifier, 0);
    // The history rows, newest at the top: the redo steps above the current one.
    const auto currentRow = [&] { return ed.getHistoryPanel()->getCurrentRow(); };
    const Path paths[] = {
        {"UNDO and REDO keys", [&] { clickCentre(topKey("UNDO (cmd-Z)")); },
         [&] { clickCentre(topKey("REDO (cmd-shift-Z)")); }},
        {"cmd-Z and cmd-shift-Z", [&] { EXPECT_TRUE(key(cmdZ)); }, [&] { EXPECT_TRUE(key(cmdShiftZ)); }},
        {"cmd-Z and cmd-Y", [&] { EXPECT_TRUE(key(cmdZ)); }, [&] { EXPECT_TRUE(key(cmdY)); }},
        {"HISTORY rows", [&] { clickHistoryRow(ed.isHistoryOpen() ? currentRow() + 1 : 1); },
         [&] { clickHistoryRow(currentRow() - 1); }},
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.name);
        processor->undoManager.clearUndoHistory();
        const float opened = value(i);
        auto values = processor->getCurrentValues();
        values[(size_t)i] = lossy->a;
        processor->setValues(values, HistoryPanel::name("TURN  A"));
        letTheTimerRun();
        values[(size_t)i] = lossy->b;
        processor->setValues(values, HistoryPanel::name("TURN  B"));
        letTheTimerRun();
        ASSERT_EQ(value(i), settled(*processor->params[(size_t)i], lossy->b));
        const auto done = processor->undoManager.getUndoDescriptions();
        ASSERT_EQ(labels(done), "TURN  B | TURN  A");
        const auto saved = processor->makeStateTree();

        path.undo();
        letTheTimerRun();
        EXPECT_NEAR(value(i), lossy->a, 1e-5f);
        EXPECT_EQ(labels(processor->undoManager.getRedoDescriptions()), "TURN  B");
        path.undo();
        letTheTimerRun();
        EXPECT_NEAR(value(i), opened, 1e-5f);
        EXPECT_EQ(labels(processor->undoManager.getUndoDescriptions()), "") << "no step of its own";
        EXPECT_EQ(labels(processor->undoManager.getRedoDescriptions()), "TURN  A | TURN  B");

        // The first REDO leaves one more to go: it must stay there through the timer.
        path.redo();
        letTheTimerRun();
        EXPECT_NEAR(value(i), lossy->a, 1e-5f);
        EXPECT_EQ(labels(processor->undoManager.getRedoDescriptions()), "TURN  B");
        path.redo();
        letTheTimerRun();
        EXPECT_NEAR(value(i), lossy->b, 1e-5f) << "REDO brought the turn back";
        EXPECT_EQ(processor->undoManager.getUndoDescriptions(), done)
            << labels(processor->undoManager.getUndoDescriptions());
        EXPECT_TRUE(processor->undoManager.getRedoDescriptions().isEmpty());
        // And what a host saves now is what it saved before the presses, to the last digit.
        EXPECT_TRUE(processor->makeStateTree().isEquivalentTo(saved));

        if (ed.isHistoryOpen())
            ed.toggleHistory();
    }
}
