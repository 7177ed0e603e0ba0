#include "EditorFixture.h"

#include "editor/EditorSettings.h"
#include "editor/panels/Panel.h"

using namespace orvo::kestil::ui;

namespace
{
/** The least a new panel writes: where it stands, what it keeps, a close key. */
class NotePanel : public Panel
{
public:
    NotePanel(juce::Rectangle<int> where, bool wantsFocus) : spot(where), focus(wantsFocus)
    {
        setWantsKeyboardFocus(true);
        closeKey.onClick = [this] { requestClose(); };
        addAndMakeVisible(closeKey);
    }
    juce::Rectangle<int> placeIn(juce::Rectangle<int> pages) const override
    {
        return spot + pages.getPosition();
    }
    bool takesFocus() const override { return focus; }
    juce::String getState() const override { return note; }
    void setState(const juce::String& text) override { note = text; }

    juce::String note;
    juce::TextButton closeKey;

private:
    juce::Rectangle<int> spot;
    bool focus;
};

/** A surface with three header keys and a table of three panels: the first two share a place. */
struct Fixture
{
    explicit Fixture(EditorSettings* settings)
    {
        host.setBounds(0, 0, 1000, 640);
        host.addToDesktop(0);
        host.setVisible(true);
        table.setSettings(settings);
        const juce::Rectangle<int> spots[] = {{0, 400, 600, 150}, {0, 350, 600, 200}, {632, 0, 320, 400}};
        for (int i = 0; i < 3; ++i)
        {
            host.addAndMakeVisible(keys[i]);
            const auto spot = spots[i];
            const bool focus = i < 2;
            table.add({[spot, focus] { return std::make_unique<NotePanel>(spot, focus); }, &keys[i],
                       i < 2 ? "note" + juce::String(i) : juce::String(), i < 2 ? 1 : 0});
        }
        table.place({24, 64, 952, 552});
    }
    NotePanel* panel(int i) { return table.get<NotePanel>(i); }

    juce::Component host;
    juce::TextButton keys[3];
    int escapes = 0;
    PanelTable table{host, [this] { ++escapes; }};
};
} // namespace

// What the window's table does for any panel: the docks and the history panel only add their entries.
TEST_F(EditorTest, APanelTableEntryOpensPlacesLightsFocusesKeepsAndClosesItsPanel)
{
    EditorSettings settings;
    ASSERT_TRUE(settings.exists());
    settings.set("note0", "kept before");
    auto f = std::make_unique<Fixture>(&settings);

    f->table.toggle(0);
    ASSERT_NE(f->panel(0), nullptr);
    EXPECT_EQ(f->panel(0)->getParentComponent(), &f->host);
    EXPECT_EQ(f->panel(0)->getBounds(), juce::Rectangle<int>(24, 464, 600, 150));
    EXPECT_TRUE(f->keys[0].getToggleState());
    EXPECT_TRUE(f->panel(0)->hasKeyboardFocus(true));
    EXPECT_EQ(f->panel(0)->note, "kept before");
    f->panel(0)->note = "kept now";

    // The second stands where the first does; the third beside them, leaving the focus alone.
    f->table.open(1);
    EXPECT_FALSE(f->table.isOpen(0));
    EXPECT_FALSE(f->keys[0].getToggleState());
    EXPECT_EQ(settings.getText("note0"), "kept now");
    f->table.open(2);
    ASSERT_TRUE(f->table.isOpen(1));
    ASSERT_TRUE(f->table.isOpen(2));
    EXPECT_TRUE(f->panel(1)->hasKeyboardFocus(true));
    EXPECT_EQ(f->panel(2)->getBounds(), juce::Rectangle<int>(656, 64, 320, 400));

    // A new place for the pages moves what is open.
    f->table.place({0, 0, 1000, 640});
    EXPECT_EQ(f->panel(2)->getBounds(), juce::Rectangle<int>(632, 0, 320, 400));

    // ESC inside a panel runs the owner's ESC order, after the key has returned.
    EXPECT_TRUE(f->panel(2)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(f->escapes, 0);
    pump(30);
    EXPECT_EQ(f->escapes, 1);
    EXPECT_FALSE(f->panel(2)->keyPressed(
        juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));

    // The owner's ESC takes the panels in table order.
    EXPECT_TRUE(f->table.closeFirstOpen());
    EXPECT_FALSE(f->table.isOpen(1));
    EXPECT_TRUE(f->table.isOpen(2));

    // A close key closes its panel only once the click has returned; one still queued when the table
    // goes does nothing.
    f->panel(2)->closeKey.onClick();
    EXPECT_TRUE(f->table.isOpen(2));
    pump(30);
    EXPECT_FALSE(f->table.isOpen(2));
    EXPECT_FALSE(f->keys[2].getToggleState());
    EXPECT_FALSE(f->table.closeFirstOpen());

    f->table.open(0);
    f->panel(0)->note = "left open";
    f->panel(0)->closeKey.onClick();
    f.reset();
    pump(30);
    EXPECT_EQ(settings.getText("note0"), "kept now") << "a table going away keeps nothing";
}
