/*
 * Tests of the editor window's frame: header key placement at two scales, the stored scale and its
 * limits, a settings folder that cannot be made, the size, skin, preset and MIDI-links menus, the
 * escape and command keys, and the status line. Settings are written with storeSetting before
 * openEditor, so each window starts from what a previous session left. Many tests loop over cases,
 * opening and closing a fresh window per case. Menus are checked by building them and by calling
 * their run...Result methods with item IDs directly, so no menu needs to be shown.
 */
#include "EditorFixture.h"

#include "editor/controls/Properties.h"
#include "sound/FactoryBank.h"

using namespace orvo::kestil;

namespace
{
// Searches the direct children only and returns the first whose tooltip begins with the given
// text, or nullptr.
juce::Component* findByTooltip(juce::Component& parent, const juce::String& start)
{
    for (auto* child : parent.getChildren())
        if (auto* tip = dynamic_cast<juce::TooltipClient*>(child))
            if (tip->getTooltip().startsWith(start))
                return child;
    return nullptr;
}

struct HeaderRow
{
    const char* tooltipStart;
    int dx; // x = base + dx, where base is 0 for the title, W for keys placed from the title
    int y, w, h;
    // The value of the key's style property; an empty string means no style.
    const char* style;
    int midiTarget; // -1: none
};
} // namespace

// Every header key sits where the layout puts it, in surface coordinates, at any window size; the
// window itself shows the surface scaled.
TEST_F(EditorTest, HeaderKeysAndTabsKeepTheirPlaceAtEveryScale)
{
    // Both scales go through storeSetting before the window opens, so the scale is read as a
    // stored setting.
    for (const double scale : {1.0, 0.7})
    {
        SCOPED_TRACE(scale);
        storeSetting("scale", scale);
        auto& ed = openEditor();
        // The surface is 1000 by 640; at 0.7 the window is 700 by 448.
        EXPECT_EQ(ed.getWidth(), juce::roundToInt(1000 * scale));
        EXPECT_EQ(ed.getHeight(), juce::roundToInt(640 * scale));

        // W is the width of the title text in the 24-point heading font, so every position below
        // moves with it.
        const int W = (int)heading(24.0f).getStringWidthFloat("ORVO KESTIL");
        // The preset field starts at W + 38: 3, "<" 24, 2, the name 118, 2, ">" 24, 3; then 8 and SAVE.
        const int B = W + 268; // right edge of SAVE
        const HeaderRow rows[] = {
            {"THANK YOU", 20 - W, 12, W + 8, 32, "", -1},
            {"The previous preset", 41, 16, 24, 26, "icon", 100002},
            {"PRESETS: click", 67, 14, 118, 30, "preset", -1},
            {"The next preset", 187, 16, 24, 26, "icon", 100001},
            {"SAVE this sound", 222, 17, 46, 24, "pill", -1},
            {"RANDOM:", B - W + 4, 16, 26, 26, "", 100000},
            {"UNDO (cmd-Z)", B - W + 30, 16, 26, 26, "", -1},
            {"REDO (cmd-shift-Z)", B - W + 56, 16, 26, 26, "", -1},
            {"HISTORY:", B - W + 82, 16, 26, 26, "", -1},
            {"RESET:", B - W + 108, 16, 26, 26, "", -1},
            {"MIDI:", B - W + 134, 16, 26, 26, "", -1},
            {"SKIN (SPACE / ORVO)", B - W + 161, 16, 26, 26, "", -1},
            {"HUSH:", B - W + 188, 16, 26, 26, "", 279},
        };
        auto& content = ed.getContent();
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.tooltipStart);
            auto* key = findByTooltip(content, row.tooltipStart);
            ASSERT_NE(key, nullptr);
            // Bounds are checked in surface coordinates, which stay the same at every scale.
            EXPECT_EQ(key->getBounds(), juce::Rectangle<int>(W + row.dx, row.y, row.w, row.h));
            EXPECT_EQ(key->getProperties()[ui::propkey::style].toString(), juce::String(row.style));
            EXPECT_EQ(ui::midiTargetOf(*key), row.midiTarget);
            // On screen the key is the surface's rectangle times the scale.
            const auto shown = ed.getLocalArea(key, key->getLocalBounds().toFloat());
            EXPECT_NEAR(shown.getX(), (W + row.dx) * scale, 0.01);
            EXPECT_NEAR(shown.getWidth(), row.w * scale, 0.01);
        }

        const char* names[] = {"POOL", "LINE", "FIELD", "MOVE", "SPACE"};
        for (int i = 0; i < 5; ++i)
        {
            auto& tab = ed.getTab(i);
            EXPECT_EQ(tab.getButtonText(), names[i]);
            // Side by side from HUSH to the right edge, the same at every scale.
            EXPECT_EQ(tab.getY(), 12);
            EXPECT_EQ(tab.getHeight(), 36);
            EXPECT_EQ(tab.getX(), i == 0 ? ed.getHushKey().getRight() + 4 : ed.getTab(i - 1).getRight());
            EXPECT_EQ(tab.getRight(), i == 4 ? 990 : ed.getTab(i + 1).getX());
            EXPECT_EQ(ui::styleOf(tab), ui::Style::tab);
            // Every page fills 24, 64 to 976, 616, below the header and inside the margins.
            EXPECT_EQ(ed.getPage(i).getBounds(), juce::Rectangle<int>(24, 64, 952, 552));
        }
        // Closed so the next scale opens a new window that reads its own stored setting.
        closeEditor();
    }
}

TEST_F(EditorTest, StoredScaleOpensTheWindowClampedToItsLimits)
{
    struct Case
    {
        double stored;
        int width, height;
    };
    // The stored scale is clamped to 0.7 to 1.75: 3.0 gives 1750 by 1120 and 0.1 gives 700 by 448,
    // while 1.15 is kept as it is, 1150 by 736.
    for (const auto& c :
         {Case{3.0, 1750, 1120}, Case{0.1, 700, 448}, Case{1.15, 1150, 736}, Case{1.0, 1000, 640}})
    {
        SCOPED_TRACE(c.stored);
        storeSetting("scale", c.stored);
        auto& ed = openEditor();
        EXPECT_EQ(ed.getWidth(), c.width);
        EXPECT_EQ(ed.getHeight(), c.height);
        closeEditor();
    }
}

TEST_F(EditorTest, NoSettingsFileMeansDefaultsAndNothingStored)
{
    // A file where the settings folder should be: the folder cannot be made.
    const auto folder = ui::EditorSettings::defaultFile().getParentDirectory();
    folder.getParentDirectory().createDirectory();
    // A file in place of the settings folder, so the folder cannot be created.
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    auto& ed = openEditor();
    EXPECT_EQ(ed.getSettings(), nullptr);
    EXPECT_EQ(ed.getWidth(), 1000);
    // Result 16 is expected to give a width of 1750; the window still resizes with no settings to
    // store into.
    ed.runViewMenuResult(16);
    EXPECT_EQ(ed.getWidth(), 1750);
    // Still a file: nothing was written over it.
    EXPECT_TRUE(folder.existsAsFile());
}

TEST_F(EditorTest, SizeMenuResizesAndStoresTheScale)
{
    auto& ed = openEditor();
    // Result 11 is the 85 % size: 1000 by 640 becomes 850 by 544.
    ed.runViewMenuResult(11); // 85 %
    EXPECT_EQ(ed.getWidth(), 850);
    EXPECT_EQ(ed.getHeight(), 544);
    closeEditor();
    // The new window reads the stored scale back.
    auto& again = openEditor();
    EXPECT_EQ(again.getWidth(), 850);

    // The menu ticks the size that shows.
    int ticked = 0;
    // Only items ending in " %" are sizes; exactly one of them must be ticked.
    for (const auto& item : itemsOf(again.buildViewMenu()))
        if (item.isTicked && item.text.endsWith(" %"))
        {
            ++ticked;
            EXPECT_EQ(item.text, "85 %");
        }
    EXPECT_EQ(ticked, 1);
}

TEST_F(EditorTest, PreviousOnTheFirstPresetLoadsTheLastAndNextWrapsBack)
{
    auto& ed = openEditor();
    const int n = processor->getNumPrograms();
    ASSERT_GT(n, 1);
    // The test needs to start on program 0 so that previous has to wrap.
    ASSERT_EQ(processor->getCurrentProgram(), 0);
    auto* previous = findByTooltip(ed.getContent(), "The previous preset");
    auto* next = findByTooltip(ed.getContent(), "The next preset");
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);

    // Previous from the first program wraps to the last, whose name is the bank's last preset.
    clickCentre(*previous);
    EXPECT_EQ(processor->getCurrentProgram(), n - 1);
    EXPECT_EQ(processor->presetName, getFactoryPresets().back().name);
    clickCentre(*next);
    EXPECT_EQ(processor->getCurrentProgram(), 0);

    // The preset key follows the name on the next tick.
    ed.runTimerOnce();
    EXPECT_EQ(ed.getPresetKey().getButtonText(), processor->presetName);
}

TEST_F(EditorTest, PresetMenuListsCategoriesInBankOrderAndMyPresets)
{
    auto& ed = openEditor();
    const auto& bank = getFactoryPresets();
    juce::StringArray categories;
    // Categories in the order they first appear in the bank.
    for (const auto& p : bank)
        categories.addIfNotAlreadyThere(p.category);

    auto menu = ed.buildPresetMenu();
    juce::StringArray topLevel;
    bool myPresetsEnabled = true;
    for (const auto& item : itemsOf(menu))
    {
        if (item.isSeparator)
            continue;
        topLevel.add(item.text);
        if (item.text == "MY PRESETS")
            myPresetsEnabled = item.isEnabled;
        if (item.text == "INIT")
        {
            EXPECT_EQ(item.itemID, 1);
            EXPECT_EQ(item.subMenu, nullptr);
        }
    }
    categories.add("MY PRESETS");
    // The expected top level: BROWSE… first, then the bank's categories, then MY PRESETS;
    // separators are skipped above.
    categories.insert(0, juce::String::fromUTF8("BROWSE\xe2\x80\xa6"));
    EXPECT_EQ(topLevel, categories);
    // MY PRESETS is disabled because the test's fresh home holds no saved preset yet.
    EXPECT_FALSE(myPresetsEnabled);

    // A saved sound appears under MY PRESETS and loads back as one undo step.
    const auto folder = OrvoKestilProcessor::getUserPresetFolder();
    ASSERT_TRUE(folder.createDirectory());
    setValue(pid::root, 220.0f);
    ASSERT_TRUE(processor->saveUserPreset(folder.getChildFile("Evening.orvokestil")));
    // Changed after saving, so loading the preset has something to restore.
    setValue(pid::root, 55.0f);
    flush();
    const int before = undoSteps();
    // 1000 is the item ID the first user preset is expected to have; only one is saved here.
    ed.runPresetMenuResult(1000);
    EXPECT_NEAR(value(pid::root), 220.0f, 0.01f);
    EXPECT_EQ(processor->presetName, "Evening");
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "PRESET  Evening");
}

TEST_F(EditorTest, MidiLinksMenuShowsAtMostFortyEightRows)
{
    struct Case
    {
        int links;
        int rows;
        juce::String tail; // the last disabled row before the separator
    };
    // 0 links shows the empty line, 48 fills every row, and 49 shows 48 rows followed by a line
    // for the one left out.
    for (const auto& c : {Case{0, 0, "Nothing learned yet"}, Case{3, 3, ""}, Case{48, 48, ""},
                          Case{49, 48, "... and 1 more"}})
    {
        SCOPED_TRACE(c.links);
        // Every slot is cleared, then slots 1 to n are filled, so each case starts only with its
        // own links.
        for (auto& link : processor->midiMap->links)
            link.store(0);
        for (int i = 0; i < c.links; ++i)
            processor->midiMap->links[(size_t)(i + 1)].store(i + 1);
        // Opened after the links are set, so the menu is built from them.
        auto& ed = openEditor();
        int rows = 0;
        juce::String tail;
        bool forgetEnabled = false;
        for (const auto& item : itemsOf(ed.buildMidiLinksMenu()))
        {
            if (item.text.startsWith("CC "))
            {
                ++rows;
                // Link rows only show a link and cannot be chosen.
                EXPECT_FALSE(item.isEnabled);
            }
            if (item.text.startsWith("... and") || item.text == "Nothing learned yet")
                tail = item.text;
            // Item 1 is the forget-all entry, enabled only when there is a link to forget.
            if (item.itemID == 1)
                forgetEnabled = item.isEnabled;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(forgetEnabled, c.links > 0);
        closeEditor();
    }
}

TEST_F(EditorTest, ForgettingAllLinksClearsTheMapAndSaysSo)
{
    processor->midiMap->links[5].store(1);
    processor->midiMap->links[300].store(100001);
    auto& ed = openEditor();
    // Result 1 forgets every link, those from both slots set above.
    ed.runMidiLinksResult(1);
    EXPECT_TRUE(processor->midiMap->getLinks().empty());
    EXPECT_EQ(ed.getStatusText(), "MIDI LEARN  |  ALL LINKS FORGOTTEN");

    processor->midiMap->learnTarget.store(12);
    // Result 2 cancels learning, from target 12 back to -1.
    ed.runMidiLinksResult(2);
    EXPECT_EQ(processor->midiMap->learnTarget.load(), -1);
    EXPECT_EQ(ed.getStatusText(), "MIDI LEARN  |  CANCELLED");
}

// ESC undoes the most recent thing that is "open", one at a time, and is always consumed.
TEST_F(EditorTest, EscapeClosesOneThingAtATimeInItsOrder)
{
    auto& ed = openEditor();
    ed.showPage(3);
    setValue(pid::still, 1.0f);
    flush(); // as the parameter state's timer would, so that letting go is a change it records
    processor->midiMap->learnTarget.store(40);
    auto& title = *findByTooltip(ed.getContent(), "THANK YOU");
    clickCentre(title);
    ASSERT_TRUE(ed.isAcknowledgementsShowing());
    pump(50);

    const juce::KeyPress esc(juce::KeyPress::escapeKey);
    struct Step
    {
        bool learning, thanks, still;
        int page;
        const char* status;
    };
    // The order escape follows: cancel learning, close the thanks, let STILL go, go back to page
    // 0; a fifth press finds nothing but is still consumed.
    const Step after[] = {
        {false, true, true, 3, "MIDI LEARN CANCELLED"}, {false, false, true, 3, "MIDI LEARN CANCELLED"},
        {false, false, false, 3, "STILL  |  LET GO"},   {false, false, false, 0, "STILL  |  LET GO"},
        {false, false, false, 0, "STILL  |  LET GO"}, // nothing left: still consumed
    };
    for (const auto& step : after)
    {
        EXPECT_TRUE(ed.keyPressed(esc));
        EXPECT_EQ(processor->midiMap->learnTarget.load() >= 0, step.learning);
        EXPECT_EQ(ed.isAcknowledgementsShowing(), step.thanks);
        EXPECT_EQ(isOn(value(pid::still)), step.still);
        EXPECT_EQ(ed.getPageIndex(), step.page);
        EXPECT_EQ(ed.getStatusText(), step.status);
    }
    // The letting go shows as the newest undo step only once it is flushed.
    flush();
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "STILL  LET GO");
}

TEST_F(EditorTest, CommandKeysUndoAndRedoOtherKeysPassOn)
{
    auto& ed = openEditor();
    auto values = processor->getCurrentValues();
    // Set as step A, so the first undo takes spread back to 0.
    values[pid::spread] = 0.5f;
    processor->setValues(values, "A");
    flush();
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        float spreadAfter;
    };
    // The order matters: each case undoes or redoes step A from where the case before left it;
    // cmd-alt-z and plain z are passed on and change nothing.
    const Case cases[] = {
        {juce::KeyPress('z', cmd, 0), true, 0.0f},
        {juce::KeyPress('Z', juce::ModifierKeys(cmd | shift), 0), true, 0.5f},
        {juce::KeyPress('Z', cmd, 0), true, 0.0f},
        {juce::KeyPress('y', cmd, 0), true, 0.5f},
        {juce::KeyPress('z', juce::ModifierKeys(cmd | juce::ModifierKeys::altModifier), 0), false, 0.5f},
        {juce::KeyPress('z', 0, 0), false, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription());
        EXPECT_EQ(ed.keyPressed(c.key), c.consumed);
        flush();
        EXPECT_NEAR(value(pid::spread), c.spreadAfter, 1e-6f);
    }
}

// A learned RANDOM that arrives while the window is closed waits for the next window's first tick.
TEST_F(EditorTest, PendingMidiRandomIsRolledByTheNextWindowsFirstTick)
{
    processor->midiMap->pendingAction.store(0);
    // With no window open, running the MIDI actions only marks the random roll as requested.
    processor->runMidi();
    ASSERT_TRUE(processor->randomRequested);
    const auto before = processor->getCurrentValues();

    auto& ed = openEditor();
    // The first timer tick of the new window rolls it.
    ed.runTimerOnce();
    flush();
    EXPECT_FALSE(processor->randomRequested);
    EXPECT_EQ(ed.getStatusText(), "RANDOM (MIDI)  |  FIELD + LINES + SHAPE + FILTER");
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()),
              "RANDOM  FIELD + LINES + SHAPE + FILTER");
    EXPECT_NE(processor->getCurrentValues(), before);
    // The values before the roll are kept in preRandom.
    EXPECT_TRUE(processor->preRandom.has_value());

    // With words stored by the dock, the roll takes those.
    processor->randomRequested = true;
    // A stored random setting is used by the next roll; the status line names only its part after
    // the bar.
    ed.getSettings()->set("random", "40|SPACE");
    ed.runTimerOnce();
    EXPECT_EQ(ed.getStatusText(), "RANDOM (MIDI)  |  SPACE");
}

TEST_F(EditorTest, StatusLineExpiresButNotWhileLearning)
{
    auto& ed = openEditor();
    ed.say("HELLO  |  THERE");
    processor->midiMap->learnTarget.store(3);
    // 4.2 seconds pass with learning armed and the line is still shown.
    pump(4200);
    EXPECT_EQ(ed.getStatusText(), "HELLO  |  THERE");
    processor->midiMap->learnTarget.store(-1);
    // Once learning ends the line clears within 200 ms.
    pump(200);
    EXPECT_TRUE(ed.getStatusText().isEmpty());
}

TEST_F(EditorTest, ProcessorReportsReachTheStatusLineWhileTheWindowIsOpen)
{
    auto& ed = openEditor();
    processor->midiMap->pendingProgram.store(3);
    // A program change run while the window is open reaches its status line.
    processor->runMidi();
    EXPECT_EQ(ed.getStatusText(), "MIDI  |  PROGRAM 3  |  " + processor->presetName.toUpperCase());

    // Once the window has gone, a report finds no listener left behind.
    closeEditor();
    processor->midiMap->pendingProgram.store(4);
    // With the window gone the program change still happens, and the next window opens with an
    // empty status line.
    processor->runMidi();
    EXPECT_EQ(processor->getCurrentProgram(), 4);
    EXPECT_TRUE(openEditor().getStatusText().isEmpty());
}

TEST_F(EditorTest, SkinChoiceIsStoredAndReopensThatWay)
{
    auto& ed = openEditor();
    // Result 2 picks the ORVO skin and stores it.
    ed.runViewMenuResult(2);
    EXPECT_EQ(currentSkin(), Skin::orvo);
    closeEditor();
    // The global skin is set back, so only the stored choice can bring ORVO back when the window
    // reopens.
    setCurrentSkin(Skin::space);
    openEditor();
    EXPECT_EQ(currentSkin(), Skin::orvo);
}

TEST_F(EditorTest, OpeningAndClosingLeavesNoLookAndFeelOrMenusBehind)
{
    // Three rounds, so anything left by one open and close would show in the next.
    for (int i = 0; i < 3; ++i)
    {
        auto& ed = openEditor();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &ed.getLookAndFeel());
        // Leaves the MIDI links menu showing, which closing the window must dismiss.
        ed.showMidiLinks();
        pump(30);
        closeEditor();
        pump(50);
        EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
        // After closing, the default look and feel is no longer the editor's own class.
        EXPECT_EQ(dynamic_cast<orvo::kestil::LookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()),
                  nullptr);
    }
}
