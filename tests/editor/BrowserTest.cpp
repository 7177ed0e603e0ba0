// The preset browser in the window: how it opens, the keys, a visit kept or called off, the stars.
#include "EditorFixture.h"

#include "editor/pages/PoolPage.h"
#include "editor/panels/BrowserPanel.h"
#include "sound/FactoryBank.h"

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
/** The sound as a host would save it: values, step locks, scale and name (properties in any order). */
::testing::AssertionResult sameState(const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isEquivalentTo(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.toXmlString() << "\n differs from\n" << b.toXmlString();
}
} // namespace

class BrowserTest : public EditorTest
{
protected:
    using EditorTest::key;
    bool key(int code) { return key(juce::KeyPress(code)); }
    void type(const juce::String& text)
    {
        for (auto c : text)
            key(juce::KeyPress((int)c, {}, c));
        pump(30); // the field tells of its change through the message queue
    }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }
    BrowserPanel& browser() { return *editor->getBrowser(); }
};

TEST_F(BrowserTest, TheMenuAndCmdFOpenItBesideThePoolAndEscClosesIt)
{
    auto& ed = openEditor();
    const auto items = itemsOf(ed.buildPresetMenu());
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].text, juce::String::fromUTF8("BROWSE\xe2\x80\xa6"));
    EXPECT_TRUE(items[1].isSeparator);

    ed.runPresetMenuResult(items[0].itemID);
    ASSERT_TRUE(ed.isBrowserOpen());
    EXPECT_EQ(focused(), &browser().getSearchField()) << "typing can begin at once";
    // The header and the pool stay in view.
    const auto area = browser().getBounds();
    EXPECT_GE(area.getY(), 64);
    EXPECT_LE(area.getBottom(), 616);
    auto& pool = ed.getPage(0);
    EXPECT_GE(area.getX(), pool.getX() + PoolPage::layout(pool.getWidth(), pool.getHeight()).pool.getRight());
    EXPECT_EQ(browser().getNumResults(), (int)getFactoryPresets().size());

    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    pump(30);
    EXPECT_FALSE(ed.isBrowserOpen());

    // cmd-F from anywhere, and again while open only puts the keys back into the search.
    ed.toggleHistory();
    EXPECT_TRUE(key(juce::KeyPress('f', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE(ed.isBrowserOpen());
    EXPECT_FALSE(ed.isHistoryOpen()) << "it opens alone, where the history would stand";
    browser().getCloseButton().grabKeyboardFocus();
    EXPECT_TRUE(key(juce::KeyPress('f', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(focused(), &browser().getSearchField());
    clickCentre(browser().getCloseButton());
    pump(30);
    EXPECT_FALSE(ed.isBrowserOpen());
}

TEST_F(BrowserTest, KeysGoFromTheSearchIntoTheListAndBackAndReturnKeepsOneStep)
{
    auto& ed = openEditor();
    setValue(pid::root, 300.0f);
    flush();
    const int before = undoSteps();
    key(juce::KeyPress('f', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE(ed.isBrowserOpen());

    type("glass");
    const juce::StringArray glass{"Glass Rim", "Glass Harmonica", "Glass Beads"};
    for (const auto& name : glass)
        EXPECT_TRUE(browser().getResultNames().contains(name))
            << browser().getResultNames().joinIntoString(", ");
    EXPECT_EQ(browser().getSelectedRow(), -1);

    // Down leaves the field for the list and plays the first sound; down again the next.
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_EQ(focused(), &browser().getList());
    EXPECT_EQ(browser().getSelectedRow(), 0);
    EXPECT_EQ(processor->presetName, browser().getResultNames()[0]);
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_EQ(processor->presetName, browser().getResultNames()[1]);
    EXPECT_TRUE(key(juce::KeyPress::upKey));
    EXPECT_EQ(processor->presetName, browser().getResultNames()[0]);
    // Up from the first row: back in the field; typing in the list goes on in the field.
    EXPECT_TRUE(key(juce::KeyPress::upKey));
    EXPECT_EQ(focused(), &browser().getSearchField());
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    type(" bea");
    EXPECT_EQ(focused(), &browser().getSearchField());
    EXPECT_EQ(browser().getSearchField().getText(), "glass bea");
    EXPECT_EQ(browser().getResultNames(), juce::StringArray({"Glass Beads"}));

    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_EQ(processor->presetName, "Glass Beads");
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    pump(30);
    EXPECT_FALSE(ed.isBrowserOpen());
    // Four sounds heard, one step: the one kept.
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "PRESET  Glass Beads");
    EXPECT_TRUE(ed.getStatusText().startsWith("PRESET  |  GLASS BEADS")) << ed.getStatusText();
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_NEAR(value(pid::root), 300.0f, 0.01f);
}

TEST_F(BrowserTest, EscAfterListeningBringsBackTheSoundThereWas)
{
    auto& ed = openEditor();
    setValue(pid::root, 300.0f);
    setValue(pid::spread, 0.3f);
    processor->setStepLock(2, 4, 3, 0.5f);
    flush();
    const auto before = processor->makeStateTree();
    const auto steps = processor->undoManager.getUndoDescriptions();

    ed.openBrowser();
    browser().setFilter("NOISE");
    // A click on a row plays it, a click on another replaces it.
    clickCentre(*browser().getRowComponent(2));
    EXPECT_EQ(processor->presetName, browser().getResultNames()[2]);
    clickCentre(*browser().getRowComponent(4));
    EXPECT_EQ(processor->presetName, browser().getResultNames()[4]);
    EXPECT_EQ(processor->getStepRatio(2, 4), 0);

    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    pump(30);
    EXPECT_FALSE(ed.isBrowserOpen());
    flush();
    EXPECT_TRUE(sameState(processor->makeStateTree(), before));
    EXPECT_EQ(processor->undoManager.getUndoDescriptions(), steps);
    EXPECT_EQ(ed.getStatusText(), "PRESET  |  BACK TO INIT");
}

TEST_F(BrowserTest, StarsSurviveANewWindowAndAFileThatWentIsShownAsGone)
{
    const auto folder = OrvoKestilProcessor::getUserPresetFolder();
    const auto file = folder.getChildFile("evening/Late.orvokestil");
    setValue(pid::root, 220.0f);
    ASSERT_TRUE(processor->saveUserPreset(file));
    processor->setMaterial({"INIT", 0});

    auto& ed = openEditor();
    ed.openBrowser();
    browser().setSearchText("late evening");
    ASSERT_EQ(browser().getResultNames(), juce::StringArray({"Late"}));
    // The star is the right end of the row: a click there stars and plays nothing.
    auto& row = *browser().getRowComponent(0);
    click(row, {(float)row.getWidth() - 10.0f, 10.0f});
    EXPECT_TRUE(browser().isFavourite(0));
    EXPECT_EQ(processor->presetName, "INIT");
    browser().setSearchText("hour");
    browser().toggleFavourite(0);
    ed.togglePanel(OrvoKestilEditor::browserPanel);

    closeEditor();
    ASSERT_TRUE(file.deleteFile());
    auto& again = openEditor();
    again.openBrowser();
    browser().setFilter("FAVOURITES");
    ASSERT_EQ(browser().getResultNames(), juce::StringArray({"Hour", "Late"}));
    EXPECT_FALSE(browser().getResult(0).gone);
    EXPECT_TRUE(browser().getResult(1).gone);

    // Gone is no error: selecting it says so and changes nothing.
    const int steps = undoSteps();
    browser().selectRow(1);
    EXPECT_EQ(processor->presetName, "INIT");
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(again.getStatusText(),
              "PRESET GONE  |  evening/Late.orvokestil  |  THE FILE IS NO LONGER THERE");
    // Unstarring it lets it go; the list follows once the click is over.
    browser().toggleFavourite(1);
    pump(30);
    EXPECT_EQ(browser().getResultNames(), juce::StringArray({"Hour"}));

    // Nothing matches: a line says so instead of rows.
    browser().setSearchText("zzz");
    EXPECT_EQ(browser().getNumResults(), 0);
    EXPECT_EQ(browser().getEmptyText(), "NO RESULT FOR  ZZZ  IN FAVOURITES");
}
