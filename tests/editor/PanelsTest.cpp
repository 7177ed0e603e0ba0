/*
 * Checks the editor's side panels: the random and reset docks, built from one RandomDock class,
 * and the history panel. It checks them as pure layout arithmetic, as stand-alone components and
 * inside an open editor. The anonymous helpers build named undo steps and compare value sets, and
 * the history tests rely on the names they stamp. Fixture tests drive a live processor and window,
 * and they must call pump or flush before reading results, because clicks, closes and timers run
 * from the message queue.
 */
#include "EditorFixture.h"

#include "editor/look/TextStyles.h"
#include "editor/panels/DockSetups.h"
#include "editor/panels/HistoryPanel.h"
#include "editor/panels/RandomDock.h"
#include "sound/Randomizer.h"
#include "sound/ResetParts.h"

#include <set>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
// The separator that HistoryPanel::name puts between a step's label and its time stamp; the cases
// below join label and time with it by hand.
const juce::String unit = juce::String::charToString((juce::juce_wchar)0x1f);

// The random dock's four quick-button labels, so the pure layOut call measures the same texts the
// real dock shows.
const juce::StringArray randomQuicks{"TONE", "TIME", "ROOM", "ALL"};

// Calls copyState first, as the state's timer would, so the undo manager's latest description
// belongs to the last change; labelOf then drops the time stamp.
juce::String labelNow(OrvoKestilProcessor& p)
{
    p.state.copyState();
    return HistoryPanel::labelOf(p.undoManager.getUndoDescription());
}

/** Two value sets alike up to what a trip through the host parameters' normalised range leaves. */
::testing::AssertionResult sameValues(const ValueSet& a, const ValueSet& b)
{
    // The tolerance is relative but never below 1e-4: a value of 0 allows 1e-4 and a value of 1000
    // allows about 0.1. The first parameter outside it is named with both values.
    for (int i = 0; i < kNumParams; ++i)
        if (std::abs(a[(size_t)i] - b[(size_t)i]) > 1e-4f * (1.0f + std::abs(a[(size_t)i])))
            return ::testing::AssertionFailure()
                   << getParamSpec(i).id << ": " << a[(size_t)i] << " vs " << b[(size_t)i];
    return ::testing::AssertionSuccess();
}

/** Makes `count` named steps, each one undo step, as knob turns would. */
void makeSteps(OrvoKestilProcessor& p, int count, int first = 1)
{
    // Step n sets spread to 0.01 × n, so STEP 3 leaves spread at 0.03; the history tests read
    // which step is current back from that value.
    for (int i = 0; i < count; ++i)
    {
        // Starts from the current values so spread is the only parameter each step changes.
        auto values = p.getCurrentValues();
        values[pid::spread] = 0.01f * (float)(first + i);
        // The stamped name gives each row a time and gives the label "STEP n".
        p.setValues(values, HistoryPanel::name("STEP " + juce::String(first + i)));
        p.state.copyState(); // as the parameter state's timer would before the next step
    }
}
} // namespace

// The dock's arithmetic, at the width the window gives it and at a narrower one.
TEST(RandomDockLayout, ColumnsRowsQuickRowSliderAndBottomRowFollowTheWidth)
{
    // One expected geometry for a given dock width and chip count.
    struct Case
    {
        int width, chips;
        int columns, rows, chipWidth;
        int quickWidth, sliderX, sliderWidth;
        bool wide;
        int actionX, closeX, originalX, backX; // the compare key as ORIGINAL and as BACK TO RANDOM
    };
    // Inside is width − 32. At 600 that is 568, and seven 76-wide chips with six gaps of 6 fill it
    // exactly (532 + 36). The bottom row runs right to left from 16 inside the right edge with
    // gaps of 6: action 600 − 16 − 88 = 496, close 496 − 6 − 76 = 414, ORIGINAL 414 − 6 − 92 =
    // 316. At 20 px these offsets go negative.
    const Case cases[] = {
        // 600 - 32 = 568 inside: seven columns of 76; quick buttons at least 66, AMOUNT 70 after them.
        {600, 13, 7, 2, 76, 66, 16 + 4 * 66 + 3 * 6 + 6 + 70, 130, true, 496, 414, 316, 280},
        {600, 17, 7, 3, 76, 66, 374, 130, true, 496, 414, 316, 280},
        // 500, the pool's column: still seven columns, of 61; quick buttons at least 56 and the slider
        // only 4 after them.
        {500, 13, 7, 2, 61, 56, 16 + 4 * 56 + 3 * 6 + 6 + 4, 136, false, 396, 314, 216, 180},
        {500, 17, 7, 3, 61, 56, 268, 136, false, 396, 314, 216, 180},
        // Too narrow for even one chip's width: still one column, never a negative size.
        {20, 3, 1, 3, 0, 56, 268, 0, false, -84, -166, -264, -300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " px, " + juce::String(c.chips) + " chips");
        // The height is derived from the chip count, and the bottom-row keys sit 36 above its
        // foot.
        const int h = dockHeight(c.chips);
        // The last argument picks the compare key's text: true gives ORIGINAL (92 wide), false
        // gives BACK TO RANDOM (128 wide), which is checked a few lines below.
        const auto l = RandomDock::layOut(c.width, h, c.chips, randomQuicks, true);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.chipWidth, c.chipWidth);
        ASSERT_EQ((int)l.chips.size(), c.chips);
        // Chips fill rows left to right; the last one closes the last row.
        EXPECT_EQ(l.chips[0], juce::Rectangle<int>(16, 38, c.chipWidth, 24));
        const int last = c.chips - 1;
        // For 13 chips in 7 columns of 76, the last chip (index 12) lands in column 5 of row 1: x
        // = 16 + 5 × 82 = 426 and y = 38 + 30 = 68.
        EXPECT_EQ(l.chips[(size_t)last].getPosition(),
                  juce::Point<int>(16 + (last % c.columns) * (c.chipWidth + 6), 38 + 30 * (c.rows - 1)));
        ASSERT_EQ(l.quicks.size(), 4u);
        for (size_t q = 0; q < 4; ++q)
            EXPECT_EQ(l.quicks[q], juce::Rectangle<int>(16 + (int)q * (c.quickWidth + 6), 42 + 30 * c.rows,
                                                        c.quickWidth, 24));
        EXPECT_EQ(l.slider, juce::Rectangle<int>(c.sliderX, 42 + 30 * c.rows, c.sliderWidth, 24));
        // The caption's row: across the whole inside, two lines high, between the quick and bottom rows
        // (none left when a too narrow dock needs more rows than its height gives).
        EXPECT_EQ(l.caption, juce::Rectangle<int>(16, 72 + 30 * c.rows, juce::jmax(0, c.width - 32),
                                                  c.width >= 500 ? 32 : 0));
        EXPECT_EQ(l.wide, c.wide);
        EXPECT_EQ(l.action, juce::Rectangle<int>(c.actionX, h - 36, 88, 24));
        EXPECT_EQ(l.close, juce::Rectangle<int>(c.closeX, h - 36, 76, 24));
        EXPECT_EQ(l.original, juce::Rectangle<int>(c.originalX, h - 36, 92, 24));
        EXPECT_EQ(RandomDock::layOut(c.width, h, c.chips, randomQuicks, false).original,
                  juce::Rectangle<int>(c.backX, h - 36, 128, 24));
    }

    // A quick button wider than its minimum takes its text's width plus 22.
    const juce::String longLabel = "ALL BUT OUT AND THEN SOME";
    // The text is measured with the control font from type::control(), so a change to that font
    // moves this expectation too.
    const auto l = RandomDock::layOut(600, 206, 17, {longLabel}, true);
    EXPECT_EQ(l.quicks[0].getWidth(), (int)std::ceil(type::control().getStringWidthFloat(longLabel)) + 22);
    EXPECT_GT(l.quicks[0].getWidth(), 66);
}

TEST(RandomDockLayout, TheComponentsSitWhereTheLayoutSays)
{
    // The random setup carries 13 chips.
    auto dock = makeRandomDock();
    ASSERT_EQ(dock->getNumChips(), 13);
    // Setting the bounds lays out the children. Each one is then compared with the pure layOut at
    // the same size, so component and arithmetic cannot drift apart.
    dock->setBounds(0, 0, 500, dockHeight(13));
    const auto l = RandomDock::layOut(500, dockHeight(13), 13, randomQuicks, true);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(dock->getChip(i).getBounds(), l.chips[(size_t)i]);
    EXPECT_EQ(dock->getQuick(3).getBounds(), l.quicks[3]);
    EXPECT_EQ(dock->getAmountSlider().getBounds(), l.slider);
    // As in the layout cases, 500 px is not wide and 600 px is; setSize lays the dock out again.
    EXPECT_FALSE(dock->isWide());
    dock->setSize(600, dockHeight(13));
    EXPECT_TRUE(dock->isWide());
    // With dockHeight(13) at 206, as the editor's dock bounds also show, the keys sit at 206 − 36
    // = 170.
    EXPECT_EQ(dock->getActionButton().getBounds(), juce::Rectangle<int>(496, 170, 88, 24));
}

TEST(RandomDock, TheTwoSetUpsCarryTheirChipsGroupsAndWords)
{
    auto random = makeRandomDock();
    auto reset = makeResetPanel();
    // The random dock opens with the TONE group ticked, and the reset panel with its first group.
    EXPECT_EQ(random->getTicked(), juce::StringArray({"FIELD", "LINES", "SHAPE", "FILTER"}));
    EXPECT_EQ(reset->getTicked(), getResetGroups()[0].parts);
    EXPECT_EQ(reset->getNumChips(), (int)getResetParts().size());
    EXPECT_EQ(reset->getChip(0).getTooltip(), getResetParts()[0].help);

    struct Quick
    {
        RandomDock* dock;
        int index;
        const char* label;
        const char* tip;
    };
    // Each entry names a dock, a quick-button index and the text and tooltip that button must
    // show.
    const Quick quicks[] = {
        {random.get(), 0, "TONE", "Tick FIELD, LINES, SHAPE, FILTER"},
        {random.get(), 2, "ROOM", "Tick SURFACE, SUB, ECHO, SPACE, AIR"},
        {random.get(), 3, "ALL", "Tick everything"},
        {reset.get(), 2, "EVERYTHING", "Tick everything"},
    };
    for (const auto& q : quicks)
    {
        auto& button = q.dock->getQuick(q.index);
        EXPECT_EQ(button.getButtonText(), q.label);
        EXPECT_EQ(button.getTooltip(), q.tip);
    }
    EXPECT_TRUE(random->getAmountSlider().isVisible());
    // The reset panel hides its amount slider and shows CANCEL on its close key.
    EXPECT_FALSE(reset->getAmountSlider().isVisible());
    EXPECT_EQ(reset->getCloseButton().getButtonText(), "CANCEL");

    // A quick button ticks exactly its group.
    random->getQuick(1).triggerClick();
    snapshot::pumpMessages(20);
    EXPECT_EQ(random->getTicked(), juce::StringArray({"TIME"}));
    // The reset panel's second quick ticks every chip except OUT.
    reset->getQuick(1).triggerClick();
    snapshot::pumpMessages(20);
    EXPECT_FALSE(reset->getTicked().contains("OUT"));
    EXPECT_EQ(reset->getTicked().size(), reset->getNumChips() - 1);

    // Every button and the slider name themselves for assistive tools by what they show.
    for (auto* dock : {random.get(), reset.get()})
    {
        // Only visible children need a title, so the reset panel's hidden slider is not checked.
        for (auto* child : dock->getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE(child->getTitle().isEmpty()) << child->getName();
            }
        }
    }
}

TEST(RandomDock, StateRoundTripsAndForgivesWhatAHandEditedFileHolds)
{
    auto dock = makeRandomDock();
    // The state reads "amount|words": the percent, then the ticked words separated by spaces in
    // chip order.
    EXPECT_EQ(dock->getState(), "60|FIELD LINES SHAPE FILTER");

    struct Case
    {
        const char* text;
        const char* state; // getState() afterwards
        bool actionEnabled;
    };
    // The cases run in order on one dock, so a text that changes nothing leaves the previous
    // case's "0|". The amount is clamped to 0..100 and unknown words are dropped. The action key
    // is enabled only while at least one chip is ticked.
    const Case cases[] = {
        {"150|FIELD  LINES", "100|FIELD LINES", true}, // clamped, the empty word dropped
        {"150|TIME", "100|TIME", true},
        {"-7|LINES TIME", "0|LINES TIME", true},
        {"25|TIME FIELD", "25|FIELD TIME", true}, // chip order, whatever order was stored
        {"abc|NOPE", "0|", false},                // a non-numeric amount reads 0; unknown words tick nothing
        {"40 FIELD", "0|", false},                // no "|": nothing changes
        {"", "0|", false},
        {"33|", "33|", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        dock->setState(c.text);
        EXPECT_EQ(dock->getState(), c.state);
        EXPECT_EQ(dock->getActionButton().isEnabled(), c.actionEnabled);
    }

    // The reset panel stores its (hidden) amount all the same.
    auto reset = makeResetPanel();
    reset->setState("70|ECHO");
    EXPECT_EQ(reset->getState(), "70|ECHO");
}

TEST(RandomDock, AmountReadoutNamesItsRange)
{
    // The bands are SUBTLE below 25, MILD to 49, BOLD to 79 and WILD from 80, and every boundary
    // is checked from both sides. Two spaces separate the word from the percent.
    const std::pair<int, const char*> cases[] = {{0, "SUBTLE  0%"}, {24, "SUBTLE  24%"}, {25, "MILD  25%"},
                                                 {49, "MILD  49%"}, {50, "BOLD  50%"},   {79, "BOLD  79%"},
                                                 {80, "WILD  80%"}, {100, "WILD  100%"}};
    for (const auto& [percent, text] : cases)
        EXPECT_EQ(RandomDock::amountText(percent), text);
}

TEST(RandomDock, KeysRollOrCloseAndNothingRollsWithNothingTicked)
{
    auto dock = makeRandomDock();
    int rolls = 0, closes = 0;
    juce::StringArray rolledWords;
    float rolledAmount = -1.0f;
    dock->onRoll = [&](const juce::StringArray& words, float amount)
    {
        ++rolls;
        rolledWords = words;
        rolledAmount = amount;
    };
    dock->onClose = [&] { ++closes; };
    // The amount reaches onRoll as a fraction, so 35 percent arrives as 0.35.
    dock->setAmount(35);

    const juce::KeyPress esc(juce::KeyPress::escapeKey), enter(juce::KeyPress::returnKey);
    EXPECT_TRUE(dock->keyPressed(enter));
    EXPECT_EQ(rolls, 1);
    EXPECT_EQ(rolledWords, juce::StringArray({"FIELD", "LINES", "SHAPE", "FILTER"}));
    EXPECT_FLOAT_EQ(rolledAmount, 0.35f);
    // Shift+Return and a plain letter are not consumed, so they can reach the dock's parents.
    EXPECT_FALSE(
        dock->keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(dock->keyPressed(juce::KeyPress('r')));
    EXPECT_TRUE(dock->keyPressed(esc));
    EXPECT_EQ(closes, 1);

    // Untick everything: RETURN is still consumed, but neither it nor a direct roll() reaches
    // onRoll.
    dock->pick({});
    EXPECT_FALSE(dock->getActionButton().isEnabled());
    EXPECT_TRUE(dock->keyPressed(enter)); // consumed, but nothing to roll
    dock->roll();
    EXPECT_EQ(rolls, 1);

    // A chip clicked on its own enables the action again.
    dock->getChip(4).triggerClick();
    snapshot::pumpMessages(20);
    EXPECT_TRUE(dock->getActionButton().isEnabled());
    EXPECT_EQ(dock->getTicked(), juce::StringArray({"TIME"}));
}

TEST(HistoryNames, LabelAndTimeComeBackFromAName)
{
    // Brackets the stamp between two clock readings, since its exact time cannot be known.
    const auto before = juce::Time::currentTimeMillis();
    const auto stamped = HistoryPanel::name("PRESET  X");
    EXPECT_EQ(stamped.upToFirstOccurrenceOf(unit, false, false), "PRESET  X");
    EXPECT_GE(HistoryPanel::timeOf(stamped), before);
    EXPECT_LE(HistoryPanel::timeOf(stamped), juce::Time::currentTimeMillis());

    struct Case
    {
        juce::String name;
        const char* label;
        juce::int64 time;
    };
    // The label is the text before the first separator, or CHANGE when that is empty. The time is
    // the number after the separator, and it reads 0 when there is none, when it is negative, or
    // when a second separator follows.
    const Case cases[] = {
        {"SPREAD  0.10 > 0.20" + unit + "1700000000123", "SPREAD  0.10 > 0.20", 1700000000123},
        {"NO STAMP", "NO STAMP", 0},
        {"", "CHANGE", 0},
        {unit + "42", "CHANGE", 42},
        {"A" + unit + "0", "A", 0},
        {"A" + unit + "-5", "A", 0},
        {"A" + unit + "12" + unit + "34", "A", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryPanel::labelOf(c.name), c.label);
        EXPECT_EQ(HistoryPanel::timeOf(c.name), c.time);
    }
}

TEST_F(EditorTest, HistoryRowsShowTheFutureAboveNowAndThePastBelow)
{
    struct Case
    {
        int done, undone;
        std::vector<const char*> rows;
    };
    // Redo steps come first, newest at the top, then the current row marked "NOW   ", then older
    // steps, with OPENED last. The current row's index equals the number of undone steps: 5 done
    // and 2 undone puts STEP 3 at row 2.
    const Case cases[] = {
        {0, 0, {"NOW   OPENED"}},
        {3, 0, {"NOW   STEP 3", "STEP 2", "STEP 1", "OPENED"}},
        {5, 2, {"STEP 5", "STEP 4", "NOW   STEP 3", "STEP 2", "STEP 1", "OPENED"}},
        {2, 2, {"STEP 2", "STEP 1", "NOW   OPENED"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.done) + " done, " + juce::String(c.undone) + " undone");
        // Each case starts from an empty history, so its rows come only from its own steps.
        processor->undoManager.clearUndoHistory();
        makeSteps(*processor, c.done);
        for (int i = 0; i < c.undone; ++i)
            processor->undoManager.undo();
        // A fresh panel reads the undo manager only when reload is called.
        HistoryPanel panel(*processor);
        panel.reload();
        ASSERT_EQ(panel.getNumRows(), (int)c.rows.size());
        EXPECT_EQ(panel.getCurrentRow(), c.undone);
        for (int row = 0; row < panel.getNumRows(); ++row)
        {
            EXPECT_EQ(panel.getRowText(row), c.rows[(size_t)row]) << row;
            // Every step has its time beside it; OPENED has none.
            EXPECT_EQ(panel.getRowTime(row) > 0, row < panel.getNumRows() - 1) << row;
        }
    }
}

TEST_F(EditorTest, ClickingAHistoryRowGoesExactlyThereAndSaysHowFar)
{
    // The spread from before any step, which the −1 case compares against.
    const float opened = value(pid::spread);
    // Five steps and two undos leave STEP 3 current with spread 0.03 and six rows.
    makeSteps(*processor, 5);
    processor->undoManager.undo();
    processor->undoManager.undo();
    HistoryPanel panel(*processor);
    juce::String said;
    panel.onSay = [&](const juce::String& text) { said = text; };
    panel.reload();

    struct Case
    {
        int row;
        const char* now; // the current row's text afterwards
        const char* said;
        float spread; // -1: as it was before the first step
    };
    // The clicks run in order, each from where the last one left. From STEP 3, the top row is 2
    // forward, and clicking it again says nothing. From STEP 5, row 4 is STEP 1, 4 back. A single
    // step is "1 STEP".
    const Case cases[] = {
        {0, "NOW   STEP 5", "REDO  |  FORWARD 2 STEPS", 0.05f}, // the top row: the farthest redo
        {0, "NOW   STEP 5", "", 0.05f},                         // the current row does nothing
        {4, "NOW   STEP 1", "UNDO  |  BACK 4 STEPS", 0.01f},
        {2, "NOW   STEP 3", "REDO  |  FORWARD 2 STEPS", 0.03f},
        {5, "NOW   OPENED", "UNDO  |  BACK 3 STEPS", -1.0f}, // OPENED: before the first step
        {0, "NOW   STEP 5", "REDO  |  FORWARD 5 STEPS", 0.05f},
        {3, "NOW   STEP 2", "UNDO  |  BACK 3 STEPS", 0.02f},
        {4, "NOW   STEP 1", "UNDO  |  BACK 1 STEP", 0.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        // Cleared first, so a click that says nothing shows up as an empty string.
        said.clear();
        panel.clickRow(c.row);
        EXPECT_EQ(panel.getRowText(panel.getCurrentRow()), c.now);
        EXPECT_EQ(said, c.said);
        EXPECT_NEAR(value(pid::spread), c.spread < 0.0f ? opened : c.spread, 1e-6f);
        // Moving between rows only undoes or redoes, so no step is lost and there are always six
        // rows.
        EXPECT_EQ(panel.getNumRows(), 6);
    }
}

// The window's side: one of the two docks at a time, placed on the pages' bottom edge over the pool's
// column; choices stored when a dock closes and read when it opens.
TEST_F(EditorTest, DocksOpenOneAtATimeAndKeepTheirChoices)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    ASSERT_NE(ed.getRandomDock(), nullptr);
    // Both docks sit at x 24, 500 wide, with their foot at 616: the random dock is 206 high and
    // the reset panel 236.
    EXPECT_EQ(ed.getRandomDock()->getBounds(), juce::Rectangle<int>(24, 616 - 206, 500, 206));
    EXPECT_TRUE(ed.getRandomDock()->hasKeyboardFocus(true));
    ed.getRandomDock()->setState("30|ECHO TIME");

    ed.toggleResetPanel();
    EXPECT_FALSE(ed.isRandomDockOpen());
    ASSERT_TRUE(ed.isResetPanelOpen());
    EXPECT_EQ(ed.getResetPanel()->getBounds(), juce::Rectangle<int>(24, 616 - 236, 500, 236));
    // Opening the reset panel closed the random dock and stored its state, with the words in chip
    // order rather than the order they were set in.
    EXPECT_EQ(ed.getSettings()->getText("random"), "30|TIME ECHO");
    ed.getResetPanel()->pick({"OUT"});

    ed.toggleRandomDock();
    EXPECT_FALSE(ed.isResetPanelOpen());
    // The reset state is stored with its default 60 percent even though its slider is hidden.
    EXPECT_EQ(ed.getSettings()->getText("reset"), "60|OUT");
    EXPECT_EQ(ed.getRandomDock()->getState(), "30|TIME ECHO");
    ed.toggleRandomDock();
    EXPECT_FALSE(ed.isRandomDockOpen());

    // The history panel stands apart from both.
    ed.toggleHistory();
    ed.toggleResetPanel();
    ASSERT_TRUE(ed.isHistoryOpen());
    EXPECT_TRUE(ed.isResetPanelOpen());
    // The history panel keeps its own place whichever dock is open.
    EXPECT_EQ(ed.getHistoryPanel()->getBounds(), juce::Rectangle<int>(656, 64, 320, 400));
    EXPECT_EQ(ed.getResetPanel()->getState(), "60|OUT");

    // A window closed with a dock open does not store what the dock held.
    ed.getResetPanel()->pick({"ECHO"});
    closeEditor();
    auto& again = openEditor();
    EXPECT_EQ(again.getSettings()->getText("reset"), "60|OUT");
}

TEST_F(EditorTest, HeaderKeysShowWhichPanelIsOpen)
{
    auto& ed = openEditor();
    auto* content = &ed.getContent();
    // The header keys are found by tooltip prefix, since the content exposes no other handle to
    // them.
    auto keyFor = [content](const char* tipStart) -> juce::Button*
    {
        for (auto* child : content->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child))
                if (b->getTooltip().startsWith(tipStart))
                    return b;
        return nullptr;
    };
    auto* random = keyFor("RANDOM:");
    auto* reset = keyFor("RESET:");
    auto* history = keyFor("HISTORY:");
    ASSERT_TRUE(random != nullptr && reset != nullptr && history != nullptr);

    // Clicks go through the mouse, so the toggle states follow the docks: opening reset turns the
    // random key off, because only one dock is open at a time.
    clickCentre(*random);
    EXPECT_TRUE(ed.isRandomDockOpen());
    EXPECT_TRUE(random->getToggleState());
    clickCentre(*reset);
    EXPECT_TRUE(reset->getToggleState());
    EXPECT_FALSE(random->getToggleState());
    clickCentre(*history);
    EXPECT_TRUE(history->getToggleState());
    clickCentre(*history);
    EXPECT_FALSE(ed.isHistoryOpen());
    EXPECT_FALSE(history->getToggleState());
    clickCentre(*reset);
    EXPECT_FALSE(ed.isResetPanelOpen());
    EXPECT_FALSE(reset->getToggleState());
}

TEST_F(EditorTest, EscapeInAFocusedDockCancelsLearnFirstThenClosesAndStores)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    ed.getRandomDock()->pick({"AIR"});
    ASSERT_TRUE(ed.getRandomDock()->hasKeyboardFocus(true));
    // Arms MIDI learn; after a cancel the target must read −1.
    processor->midiMap->learnTarget.store(40);

    // Through the window's peer, as the system delivers a key to the focused component.
    const juce::KeyPress esc(juce::KeyPress::escapeKey);
    // The first ESC only cancels learn and leaves the dock open; the second closes it and stores
    // its ticks.
    ASSERT_TRUE(ed.getPeer()->handleKeyPress(esc));
    pump(30);
    EXPECT_EQ(processor->midiMap->learnTarget.load(), -1);
    EXPECT_EQ(ed.getStatusText(), "MIDI LEARN CANCELLED");
    ASSERT_TRUE(ed.isRandomDockOpen());

    ASSERT_TRUE(ed.getPeer()->handleKeyPress(esc));
    pump(30);
    EXPECT_FALSE(ed.isRandomDockOpen());
    EXPECT_EQ(ed.getSettings()->getText("random"), "60|AIR");

    // The history panel closes on ESC through the window as well.
    ed.toggleHistory();
    // The history panel is closed by ESC given straight to the editor.
    EXPECT_TRUE(ed.keyPressed(esc));
    EXPECT_FALSE(ed.isHistoryOpen());
}

TEST_F(EditorTest, CloseAndCancelCloseTheirPanelAfterTheClickReturns)
{
    auto& ed = openEditor();
    ed.toggleResetPanel();
    ed.getResetPanel()->pick({"SUB"});
    // The close is queued rather than run inside the button's own callback, so the panel is still
    // open until the queue is pumped.
    clickCentre(ed.getResetPanel()->getCloseButton());
    EXPECT_TRUE(ed.isResetPanelOpen()) << "not inside its own callback";
    pump(30);
    EXPECT_FALSE(ed.isResetPanelOpen());
    EXPECT_EQ(ed.getSettings()->getText("reset"), "60|SUB");

    ed.toggleHistory();
    clickCentre(ed.getHistoryPanel()->getCloseButton());
    pump(30);
    EXPECT_FALSE(ed.isHistoryOpen());

    // A close still queued when the window goes does nothing.
    ed.toggleRandomDock();
    // The close is still queued when the editor is destroyed; pumping afterwards must not touch
    // the gone dock.
    ed.getRandomDock()->getCloseButton().triggerClick();
    closeEditor();
    pump(30);
}

TEST_F(EditorTest, ARollChangesOnlyTheTickedPartsAsOneNamedStep)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    auto& dock = *ed.getRandomDock();
    // The compare key stays hidden until a roll has happened.
    EXPECT_FALSE(dock.getOriginalButton().isVisible());
    dock.pick({"ECHO", "SPACE"});
    dock.setAmount(100);
    const auto before = processor->getCurrentValues();
    const int steps = undoSteps();

    // The click goes through the queue; copyState then closes the step so the values and label are
    // final.
    clickCentre(dock.getActionButton());
    pump(30);
    processor->state.copyState();
    const auto after = processor->getCurrentValues();

    // The union of parameter indices owned by ECHO and SPACE. Every other parameter must stay
    // exactly equal, and at 100 percent at least one ticked one must change.
    std::set<int> ticked;
    for (const auto& part : getRandomParts())
        if (part.name == "ECHO" || part.name == "SPACE")
            ticked.insert(part.indices.begin(), part.indices.end());
    int changed = 0;
    for (int i = 0; i < kNumParams; ++i)
    {
        if (ticked.count(i) == 0)
        {
            EXPECT_EQ(after[(size_t)i], before[(size_t)i]) << getParamSpec(i).id;
        }
        else if (after[(size_t)i] != before[(size_t)i])
            ++changed;
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(undoSteps(), steps + 1);
    // The step's label joins the ticked words with " + " after "RANDOM  ".
    EXPECT_EQ(labelNow(*processor), "RANDOM  ECHO + SPACE");
    EXPECT_EQ(dock.caption, "ECHO + SPACE   (ROOT, LEVELS, ON / OFF AND THE KEYS NEVER CHANGE)");
    EXPECT_TRUE(dock.getOriginalButton().isVisible());
    EXPECT_EQ(dock.getOriginalButton().getButtonText(), "ORIGINAL");

    // One undo takes the whole roll back.
    processor->undoManager.undo();
    // The values are compared with tolerance, because undo restores them through the parameters'
    // normalised range.
    EXPECT_TRUE(sameValues(processor->getCurrentValues(), before));
}

TEST_F(EditorTest, OriginalAndBackToRandomAlternateAsSingleSteps)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    auto& dock = *ed.getRandomDock();

    // Without a roll series the key changes nothing.
    const int none = undoSteps();
    // With no roll yet, the key adds no undo step and stays hidden.
    dock.onOriginal();
    EXPECT_EQ(undoSteps(), none);
    EXPECT_FALSE(dock.getOriginalButton().isVisible());
    EXPECT_EQ(dock.caption, "BACK TO THE ROLL");

    const auto original = processor->getCurrentValues();
    dock.pick({"FILTER"});
    dock.roll();
    const auto rolled = processor->getCurrentValues();
    ASSERT_FALSE(sameValues(rolled, original));
    auto& key = dock.getOriginalButton();
    EXPECT_EQ(key.getWidth(), 92);

    struct Step
    {
        const char* label;
        const char* keyText;
        int keyWidth;
        bool showsOriginal;
        const char* caption;
    };
    // Each click adds one undo step named for the state it goes to. The key then offers the other
    // state and takes that text's width, and its toggle is on while the original is showing.
    const Step steps[] = {
        {"ORIGINAL", "BACK TO RANDOM", 128, true, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED"},
        {"BACK TO RANDOM", "ORIGINAL", 92, false, "BACK TO THE ROLL"},
        {"ORIGINAL", "BACK TO RANDOM", 128, true, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED"},
    };
    int count = undoSteps();
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.label);
        clickCentre(key);
        pump(20);
        EXPECT_EQ(undoSteps(), ++count);
        EXPECT_EQ(labelNow(*processor), step.label);
        EXPECT_EQ(key.getButtonText(), step.keyText);
        EXPECT_EQ(key.getWidth(), step.keyWidth);
        EXPECT_EQ(key.getToggleState(), step.showsOriginal);
        EXPECT_EQ(dock.caption, step.caption);
        EXPECT_TRUE(sameValues(processor->getCurrentValues(), step.showsOriginal ? original : rolled));
    }

    // Reopened, the dock shows the key again from the processor's series.
    ed.toggleRandomDock();
    ed.toggleRandomDock();
    EXPECT_TRUE(ed.getRandomDock()->getOriginalButton().isVisible());
    EXPECT_EQ(ed.getRandomDock()->getOriginalButton().getButtonText(), "BACK TO RANDOM");
    EXPECT_TRUE(ed.getRandomDock()->caption.isEmpty());
}

TEST_F(EditorTest, ResetOfALineTakesItsStepLocksInTheSameStep)
{
    auto& ed = openEditor();
    // The three step locks read back later through getStepRatio as 7, 5 and −5.
    processor->undoManager.beginNewTransaction("locks");
    processor->setStepLock(0, 3, 7, 1.0f);
    processor->setStepLock(1, 2, 5, 1.0f);
    processor->setStepLock(2, 2, -5, 1.0f);
    auto values = processor->getCurrentValues();
    values[lineParam(0, slot::cutoff)] = 321.0f;
    values[pid::echoMix] = 0.77f;
    processor->setValues(values, HistoryPanel::name("SETUP"));
    flush();
    const int steps = undoSteps();

    ed.toggleResetPanel();
    auto& panel = *ed.getResetPanel();
    struct Case
    {
        juce::StringArray ticks;
        const char* label;
        int lockA, lockB, lockC;
    };
    const Case cases[] = {
        {{"LINE A"}, "RESET  LINE A", 0, 5, -5},
        {{"ECHO", "LINE B"}, "RESET  LINE B ECHO", 0, 0, -5},
    };
    int count = steps;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        panel.pick(c.ticks);
        EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        flush();
        EXPECT_EQ(undoSteps(), ++count);
        EXPECT_EQ(labelNow(*processor), c.label);
        EXPECT_EQ(panel.caption, juce::String(c.label) + "  (UNDO takes it back)");
        EXPECT_EQ(processor->getStepRatio(0, 3), c.lockA);
        EXPECT_EQ(processor->getStepRatio(1, 2), c.lockB);
        EXPECT_EQ(processor->getStepRatio(2, 2), c.lockC);
        EXPECT_TRUE(ed.isResetPanelOpen()) << "the panel stays open";
    }
    // Line A's cutoff is back to its default, within half a unit.
    EXPECT_NEAR(value(lineParam(0, slot::cutoff)), getDefaultValues()[(size_t)lineParam(0, slot::cutoff)],
                0.5f);

    // One undo brings line B's locks and ECHO back together; another line A's.
    processor->undoManager.undo();
    EXPECT_EQ(processor->getStepRatio(1, 2), 5);
    EXPECT_NEAR(value(pid::echoMix), 0.77f, 1e-6f);
    EXPECT_EQ(processor->getStepRatio(0, 3), 0);
    processor->undoManager.undo();
    EXPECT_EQ(processor->getStepRatio(0, 3), 7);
    EXPECT_NEAR(value(lineParam(0, slot::cutoff)), 321.0f, 0.5f);

    // Words that name no part change nothing and say so.
    const int before = undoSteps();
    // Calling onRoll directly with a word that names no part.
    panel.onRoll({"NOPE"}, 0.6f);
    EXPECT_EQ(panel.caption, "NOTHING TICKED");
    EXPECT_EQ(undoSteps(), before);
}

// A learned RANDOM with the dock open rolls what the dock has ticked, as its ROLL would.
TEST_F(EditorTest, MidiRandomRollsThroughTheOpenDock)
{
    auto& ed = openEditor();
    // The stored settings say SPACE, but the open dock's ticks (ECHO) are what get rolled.
    ed.getSettings()->set("random", "40|SPACE");
    ed.toggleRandomDock();
    ed.getRandomDock()->pick({"ECHO"});
    // Sets the flag that a learned RANDOM raises. A single editor timer tick must clear it and
    // roll through the dock.
    processor->randomRequested = true;
    ed.runTimerOnce();
    EXPECT_FALSE(processor->randomRequested);
    EXPECT_EQ(labelNow(*processor), "RANDOM  ECHO");
    EXPECT_TRUE(ed.getRandomDock()->caption.startsWith("ECHO   ("));
    EXPECT_TRUE(ed.getRandomDock()->getOriginalButton().isVisible());
}

TEST_F(EditorTest, TheOpenHistoryFollowsTheUndoManagerOnItsTimer)
{
    auto& ed = openEditor();
    makeSteps(*processor, 2);
    ed.toggleHistory();
    auto& panel = *ed.getHistoryPanel();
    EXPECT_EQ(panel.getNumRows(), 3);
    // Opening the history does not take the keyboard focus.
    EXPECT_FALSE(panel.hasKeyboardFocus(true));

    makeSteps(*processor, 1, 3);
    // Long enough for the panel's timer to reload, so the new STEP 3 appears as the current top
    // row.
    pump(260);
    EXPECT_EQ(panel.getNumRows(), 4);
    EXPECT_EQ(panel.getRowText(0), "NOW   STEP 3");

    // A click on a row through the mouse: the window says how far it went.
    auto& list = panel.getList();
    // Rows are counted from the top: STEP 3, STEP 2, STEP 1, OPENED. Row 2 is therefore 2 steps
    // back.
    const auto rowArea = list.getRowPosition(2, true);
    click(list, rowArea.toFloat().getCentre());
    pump(20);
    EXPECT_EQ(panel.getRowText(panel.getCurrentRow()), "NOW   STEP 1");
    EXPECT_EQ(ed.getStatusText(), "UNDO  |  BACK 2 STEPS");
    EXPECT_NEAR(value(pid::spread), 0.01f, 1e-6f);
}

// From the keyboard: the dock opens with the focus, Tab walks into its chips in reading order, and
// RETURN on a focused chip ticks it rather than rolling; back on the dock RETURN rolls again.
TEST_F(EditorTest, TabWalksIntoTheOpenDockAndReturnOnAChipTicksIt)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    auto& dock = *ed.getRandomDock();
    // The dock itself holds the focus, so the first Tab moves it onto the first chip.
    ASSERT_TRUE(dock.hasKeyboardFocus(false));
    auto* peer = ed.getPeer();
    const juce::KeyPress tab(juce::KeyPress::tabKey), enter(juce::KeyPress::returnKey);

    const char* walk[] = {"FIELD", "LINES", "SHAPE"};
    for (const auto* name : walk)
    {
        peer->handleKeyPress(tab);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->getName(), name);
    }

    const int steps = undoSteps();
    // RETURN on the focused SHAPE chip unticks it, which leaves FIELD, LINES and FILTER, and adds
    // no undo step.
    peer->handleKeyPress(enter);
    pump(30);
    EXPECT_EQ(dock.getTicked(), juce::StringArray({"FIELD", "LINES", "FILTER"}));
    EXPECT_EQ(undoSteps(), steps);

    // With the focus back on the dock, RETURN rolls the current ticks as one step.
    dock.grabKeyboardFocus();
    peer->handleKeyPress(enter);
    flush();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(labelNow(*processor), "RANDOM  FIELD + LINES + FILTER");
}
