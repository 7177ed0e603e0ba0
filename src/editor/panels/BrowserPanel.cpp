/*
 * A preset browser: entries come from the user folder plus starred presets whose files are gone,
 * and searchEntries filters them by the typed query and the chosen chip. results holds indices
 * into entries, and selected is an index into results, or -1. Each result is a Row inside a Rows
 * list inside a viewport. Selecting a row auditions it through onAudition. keep marks kept and
 * asks to close, and the destructor reports kept through onFinish. Arrow keys and typing pass
 * between SearchField and Rows, so either one can be used without the mouse.
 */
#include "editor/panels/BrowserPanel.h"

#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PoolPage.h"
#include "sound/FactoryBank.h"

#include <cmath>

namespace orvo::kestil::ui
{

namespace
{
// Chip height and the gap between chips, used both across and down when layoutChips wraps.
constexpr int chipHeight = 20, chipGap = 4;
constexpr int starWidth = 34; // the star's column at a row's right end, where a click stars
// The category column sits between the name and the star column.
constexpr int categoryWidth = 118;

// Factory categories appear in the order first met, each once, followed by the two special
// filters.
juce::StringArray filterNames()
{
    juce::StringArray names;
    for (const auto& preset : getFactoryPresets())
        names.addIfNotAlreadyThere(preset.category);
    names.add(myPresetsFilter);
    names.add(favouritesFilter);
    return names;
}

juce::String filterTip(const juce::String& name)
{
    if (name == myPresetsFilter)
        return "MY PRESETS: the sounds you saved, and the folders you keep them in (click again: every "
               "sound)";
    if (name == favouritesFilter)
        return "FAVOURITES: the sounds you starred (click again: every sound)";
    return name + ": the factory sounds of this kind (click again: every sound)";
}

juce::Path starPath(juce::Point<float> centre, float radius)
{
    juce::Path star;
    // The inner points are at 45% of the outer radius, with no rotation.
    star.addStar(centre, 5, radius * 0.45f, radius, 0.0f);
    return star;
}
} // namespace

// The search field hands the keys that leave it to the panel: down into the list, RETURN to keep,
// ESC to the window's order. cmd-F and the like go on to the window.
class BrowserPanel::SearchField : public juce::TextEditor
{
public:
    explicit SearchField(BrowserPanel& owner) : panel(owner) {}

    bool keyPressed(const juce::KeyPress& key) override
    {
        const auto code = key.getKeyCode();
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::pageDownKey)
        {
            // With no selection, a step of 1 from -1 lands on row 0. With a selection, a step of 0
            // keeps it, and focus moves into the list.
            panel.moveSelection(panel.selected < 0 ? 1 : 0);
            panel.focusList();
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            panel.keep();
            return true;
        }
        // UP is swallowed, since nothing lies above the field. ESC is returned unhandled, so a
        // parent component receives it.
        if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::upKey)
            return code == juce::KeyPress::upKey; // ESC: the panel's
        // Upper-cased so cmd-f and cmd-F are both handed up to the window.
        const auto letter = juce::CharacterFunctions::toUpperCase((juce::juce_wchar)code);
        if (key.getModifiers().isCommandDown() && letter == 'F')
            return false;
        return juce::TextEditor::keyPressed(key);
    }

private:
    BrowserPanel& panel;
};

// One result: name, category or folder, the star; the selected one has its description under it.
class BrowserPanel::Row : public juce::Component, public juce::SettableTooltipClient
{
public:
    // A row keeps its result index for life; a changed result list builds new rows through
    // rebuild.
    Row(BrowserPanel& owner, int rowIndex) : panel(owner), row(rowIndex)
    {
        const auto& entry = panel.getResult(row);
        setName(entry.name);
        setTitle(entry.name);
        setTooltip(entry.name);
        setHelpText(entry.isFactory() ? entry.category : juce::String(myPresetsFilter));
    }

    void paint(juce::Graphics& g) override
    {
        const auto& p = palette();
        const auto& entry = panel.getResult(row);
        const bool selected = panel.selected == row;
        const int w = getWidth();
        if (selected)
        {
            // The selection tint is lighter when the palette glows.
            g.setColour(p.accent.withAlpha((juce::uint8)(p.glow ? 0x29 : 0x38)));
            g.fillRoundedRectangle(2.0f, 1.0f, (float)juce::jmax(0, w - 4),
                                   (float)juce::jmax(0, getHeight() - 2), 3.0f);
            g.setColour(p.accent);
            // An accent bar on the selected row's left edge, 12 px shorter than the row.
            g.fillRect(2, 6, 2, rowHeight - 12);
        }
        else if (isMouseOver())
        {
            g.setColour(p.text.withAlpha((juce::uint8)0x0D));
            // Hover tints only unselected rows, which are exactly rowHeight tall.
            g.fillRoundedRectangle(2.0f, 1.0f, (float)juce::jmax(0, w - 4), (float)rowHeight - 2.0f, 3.0f);
        }

        g.setFont(type::item());
        g.setColour(entry.gone ? p.dimText : p.text.withAlpha((juce::uint8)(selected ? 0xFF : 0xE0)));
        // The name's width leaves room for the category and star columns, and a name that is too
        // long is cut with an ellipsis.
        g.drawText(entry.name, 12, 0, juce::jmax(0, w - 12 - categoryWidth - starWidth), rowHeight,
                   juce::Justification::centredLeft, true);

        g.setFont(type::label());
        g.setColour(entry.gone ? p.secondAccent : p.dimText);
        // In order of priority: GONE, then the factory category, then MY PRESETS for the user
        // folder's root, then the folder in capitals.
        const auto kind = entry.gone               ? juce::String("GONE")
                          : entry.isFactory()      ? entry.category
                          : entry.folder.isEmpty() ? juce::String(myPresetsFilter)
                                                   : entry.folder.toUpperCase();
        g.drawText(kind, w - starWidth - categoryWidth, 0, categoryWidth - 6, rowHeight,
                   juce::Justification::centredRight, true);

        // The star is centred in its column, 2 px left of the column's middle.
        const auto star = starPath({(float)(w - starWidth / 2 - 2), rowHeight / 2.0f}, 7.0f);
        if (panel.isFavourite(row))
        {
            g.setColour(p.accent);
            g.fillPath(star);
        }
        else
        {
            g.setColour(p.dimText.withAlpha((juce::uint8)(isMouseOver() ? 0xFF : 0x80)));
            g.strokePath(star, juce::PathStrokeType(1.1f));
        }

        if (selected)
        {
            g.setFont(type::description());
            g.setColour(p.text.withAlpha((juce::uint8)0xB2));
            // The description starts 3 px above the row's base height, in up to two lines and
            // shrunk to 90% at most.
            g.drawFittedText(describe(entry), 12, rowHeight - 3, juce::jmax(0, w - 24 - starWidth),
                             descriptionHeight - 2, juce::Justification::topLeft, 2, 0.9f);
        }
    }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    void mouseDown(const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
            return;
        // The star only answers in the top rowHeight pixels, so a click on the description selects
        // rather than stars. A click on the row already selected does nothing, so it is not
        // auditioned again.
        if (e.x >= getWidth() - starWidth && e.y < rowHeight)
            panel.toggleFavourite(row);
        else if (panel.selected != row)
            panel.selectRow(row);
    }

    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        // The star column is left out, so double-clicking the star only toggles it.
        if (e.x < getWidth() - starWidth)
            panel.keep();
    }

    /** Room under the selected row for its description: one line, or two when it runs longer. */
    static int descriptionRoom(const BrowserEntry& entry, int width)
    {
        const float room = (float)juce::jmax(0, width - 24 - starWidth);
        // A description that fits one line gets 14 px less room than one that wraps.
        return type::description().getStringWidthFloat(describe(entry)) <= room ? descriptionHeight - 14
                                                                                : descriptionHeight;
    }

    static juce::String describe(const BrowserEntry& entry)
    {
        if (entry.gone)
            return "THE FILE IS GONE (" + entry.file.getFileName() + "). CLICK THE STAR TO FORGET IT";
        if (!entry.isFactory())
            return entry.folder.isEmpty() ? juce::String("ONE OF MY PRESETS")
                                          : "ONE OF MY PRESETS, IN " + entry.folder;
        // A factory entry without a description falls back to its category.
        return entry.description.isNotEmpty() ? entry.description : entry.category;
    }

private:
    BrowserPanel& panel;
    const int row;
};

// The rows one under the other, the selected one taller; it takes the keys while the list is
// focused and sends typing back to the search field.
class BrowserPanel::Rows : public juce::Component
{
public:
    explicit Rows(BrowserPanel& owner) : panel(owner)
    {
        setWantsKeyboardFocus(true);
        setTitle("RESULTS");
    }

    void rebuild()
    {
        // Old rows are destroyed before new ones are made, one per result.
        items.clear();
        for (int i = 0; i < panel.getNumResults(); ++i)
            addAndMakeVisible(*items.emplace_back(std::make_unique<Row>(panel, i)));
        layout();
    }

    void layout()
    {
        // Rows are stacked from the top, and only the selected one grows by its description room.
        // The Rows height becomes the total so the viewport can scroll over all of it.
        int y = 0;
        for (int i = 0; i < (int)items.size(); ++i)
        {
            const int h =
                rowHeight + (i == panel.selected ? Row::descriptionRoom(panel.getResult(i), getWidth()) : 0);
            items[(size_t)i]->setBounds(0, y, getWidth(), h);
            y += h;
        }
        setSize(getWidth(), y);
        repaint();
    }

    // Out-of-range indices, including -1, give nullptr, which callers test before use.
    Row* rowAt(int i) { return i >= 0 && i < (int)items.size() ? items[(size_t)i].get() : nullptr; }

    void resized() override
    {
        // Only a width change needs a relayout. layout's own setSize keeps the width, so calling
        // it here does not repeat.
        if (!items.empty() && items.front()->getWidth() != getWidth())
            layout();
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        const auto code = key.getKeyCode();
        const auto mods = key.getModifiers();
        // UP on the first row, or with nothing selected, goes back to the search field.
        if (code == juce::KeyPress::upKey && panel.selected <= 0)
        {
            panel.focusSearch();
            return true;
        }
        const int n = panel.getNumResults();
        // HOME and END step by the whole count, which moveSelection clamps to the first or last
        // row; page keys move 8 rows.
        const int step = code == juce::KeyPress::upKey         ? -1
                         : code == juce::KeyPress::downKey     ? 1
                         : code == juce::KeyPress::pageUpKey   ? -8
                         : code == juce::KeyPress::pageDownKey ? 8
                         : code == juce::KeyPress::homeKey     ? -n
                         : code == juce::KeyPress::endKey      ? n
                                                               : 0;
        if (step != 0)
        {
            panel.moveSelection(step);
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            panel.keep();
            return true;
        }
        // Typing goes on in the search field, where it was left.
        const auto c = key.getTextCharacter();
        // Printable characters and backspace, without command or alt, go to the field. The caret
        // is moved to the end first, so typing extends the query.
        if (!mods.isCommandDown() && !mods.isAltDown() && (c >= ' ' || code == juce::KeyPress::backspaceKey))
        {
            auto& field = *panel.searchField;
            field.grabKeyboardFocus();
            field.moveCaretToEnd();
            if (code == juce::KeyPress::backspaceKey)
                field.keyPressed(key);
            else
                field.insertTextAtCaret(juce::String::charToString(c));
            return true;
        }
        return false;
    }

    void focusGained(FocusChangeType) override { repaint(); }

private:
    BrowserPanel& panel;
    std::vector<std::unique_ptr<Row>> items;
};

BrowserPanel::BrowserPanel(const juce::File& folder, const Favourites& starred, const juce::String& current)
    : userFolder(folder), favourites(starred), currentName(current)
{
    setTitle("BROWSE");
    setWantsKeyboardFocus(true);
    // Gone favourites are appended after the listed entries, and their rows show GONE.
    entries = listBrowserEntries(userFolder);
    const auto gone = favourites.goneFiles(entries, userFolder);
    entries.insert(entries.end(), gone.begin(), gone.end());

    searchField = std::make_unique<SearchField>(*this);
    searchField->setTitle("SEARCH");
    searchField->setFont(type::item());
    searchField->setIndents(10, 5);
    searchField->setTooltip("SEARCH: every word you type is looked for in the name, the category and the "
                            "description (capitals and accents do not matter). DOWN goes into the list");
    // Every edit reruns the search.
    searchField->onTextChange = [this]
    {
        query = searchField->getText();
        refresh();
    };
    addAndMakeVisible(*searchField);

    for (const auto& name : filterNames())
    {
        auto& chip = *chips.emplace_back(std::make_unique<juce::TextButton>(name));
        chip.setName(name);
        chip.getProperties().set("style", "pill");
        chip.setTooltip(filterTip(name));
        chip.setWantsKeyboardFocus(false);
        // Clicking the active chip clears the filter; any other chip replaces it.
        chip.onClick = [this, name] { setFilter(filter == name ? juce::String() : name); };
        addAndMakeVisible(chip);
    }

    rows = std::make_unique<Rows>(*this);
    // The viewport does not own the list; rows is kept by its own unique_ptr.
    viewport.setViewedComponent(rows.get(), false);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    viewport.setWantsKeyboardFocus(false);
    addAndMakeVisible(viewport);

    keepButton.setButtonText("KEEP");
    keepButton.setTooltip(
        "KEEP (RETURN, or a double-click on a sound): the sound you hear stays, as one undo step");
    closeButton.setButtonText("CLOSE");
    closeButton.setTooltip("CLOSE (ESC): back to the sound you had when the browser opened");
    for (auto* b : {&keepButton, &closeButton})
    {
        b->setTitle(b->getButtonText());
        b->getProperties().set("style", "pill");
        addAndMakeVisible(*b);
    }
    keepButton.onClick = [this] { keep(); };
    closeButton.onClick = [this] { requestClose(); };

    // Sets the hint and text colours once before the first paint, as a skin change would later.
    lookAndFeelChanged();
    // Results must exist before the search for the current sound below.
    refresh();
    // The sound playing is where the list starts; selecting it plays nothing new.
    for (int i = 0; i < getNumResults(); ++i)
        if (getResult(i).name == currentName)
        {
            selected = i;
            break;
        }
    // Laid out after choosing the selection, so the selected row gets its description room before
    // it is scrolled into view.
    rows->layout();
    showSelection();
}

BrowserPanel::~BrowserPanel()
{
    // The list is released from the viewport in the destructor body, before any member is
    // destroyed.
    viewport.setViewedComponent(nullptr, false);
    // Reports whether keep was used; a close without keep reports false.
    if (onFinish)
        onFinish(kept);
}

juce::TextEditor& BrowserPanel::getSearchField() noexcept
{
    return *searchField;
}

juce::Component& BrowserPanel::getList() noexcept
{
    return *rows;
}

juce::Component* BrowserPanel::getRowComponent(int row)
{
    return rows->rowAt(row);
}

juce::Button* BrowserPanel::getFilterChip(const juce::String& name)
{
    for (auto& chip : chips)
        if (chip->getName() == name)
            return chip.get();
    return nullptr;
}

juce::StringArray BrowserPanel::getResultNames() const
{
    juce::StringArray names;
    for (const int i : results)
        names.add(entries[(size_t)i].name);
    return names;
}

bool BrowserPanel::isFavourite(int row) const
{
    // Rows outside the results are never favourites.
    return row >= 0 && row < getNumResults() && favourites.contains(getResult(row), userFolder);
}

juce::String BrowserPanel::getEmptyText() const
{
    if (!results.empty())
        return {};
    // A search with no hits names the trimmed query in capitals, and the filter if one is set.
    if (query.trim().isNotEmpty())
        return "NO RESULT FOR  " + query.trim().toUpperCase() +
               (filter.isEmpty() ? juce::String() : "  IN " + filter);
    if (filter == favouritesFilter)
        return "NO FAVOURITES YET: CLICK THE STAR OF A SOUND";
    if (filter == myPresetsFilter)
        return "NO PRESETS OF YOUR OWN YET: SAVE ONE";
    return "NO RESULT";
}

void BrowserPanel::setSearchText(const juce::String& text)
{
    // No change message is sent, so query and refresh are updated here by hand.
    searchField->setText(text, false);
    query = text;
    refresh();
}

void BrowserPanel::setFilter(const juce::String& name)
{
    filter = name;
    // Chip toggle states mirror the filter; an empty filter leaves every chip off.
    for (auto& chip : chips)
        chip->setToggleState(chip->getName() == filter, juce::dontSendNotification);
    refresh();
}

void BrowserPanel::refresh()
{
    // The selected entry's index is remembered rather than its row, because rows renumber. For
    // example, row 3 holding entry 17 becomes row 0 if entry 17 now leads the results; an entry
    // that has dropped out leaves nothing selected.
    const int selectedEntry = selected >= 0 && selected < getNumResults() ? results[(size_t)selected] : -1;
    results = searchEntries(entries, filter, query, favourites, userFolder);
    selected = -1;
    for (int i = 0; i < getNumResults(); ++i)
        if (results[(size_t)i] == selectedEntry)
            selected = i;
    rebuildRows();
    repaint();
}

void BrowserPanel::rebuildRows()
{
    // The width is set before rebuilding, so each Row measures its description against the list's
    // real width, without the scrollbar.
    rows->setSize(juce::jmax(0, viewport.getWidth() - viewport.getScrollBarThickness()), rows->getHeight());
    rows->rebuild();
    showSelection();
}

void BrowserPanel::showSelection()
{
    // Scrolls only as far as needed: a row above the view is aligned to the top, and one below it
    // to the bottom.
    if (auto* row = rows->rowAt(selected))
    {
        const auto r = row->getBounds();
        const int top = viewport.getViewPositionY(), h = viewport.getMaximumVisibleHeight();
        if (r.getY() < top)
            viewport.setViewPosition(0, r.getY());
        else if (r.getBottom() > top + h)
            viewport.setViewPosition(0, r.getBottom() - h);
    }
}

void BrowserPanel::selectRow(int row)
{
    // Any out-of-range row clears the selection.
    selected = row >= 0 && row < getNumResults() ? row : -1;
    // Laid out first, since the newly selected row grows and the rows below it move.
    rows->layout();
    showSelection();
    if (selected < 0)
        return;
    const auto& entry = getResult(selected);
    // The path is shown relative to the user folder, with the folder name first when there is one.
    const auto path =
        entry.folder.isEmpty() ? entry.file.getFileName() : entry.folder + "/" + entry.file.getFileName();
    if (entry.gone)
    {
        if (onSay)
            onSay("PRESET GONE  |  " + path + "  |  THE FILE IS NO LONGER THERE");
        return;
    }
    // With no audition callback nothing happens. A refusal is reported as a file that is not a
    // preset of this plugin.
    if (onAudition && !onAudition(entry) && onSay)
        onSay("PRESET NOT LOADED  |  " + path + "  |  NOT A PRESET OF ORVO KESTIL");
}

void BrowserPanel::moveSelection(int delta)
{
    const int n = getNumResults();
    if (n == 0)
        return;
    // Without a selection, a forward move counts from -1 and a backward one from n. With 10
    // results, -1 lands on row 9 and +1 on row 0. The result is then clamped to the list.
    const int from = selected < 0 ? (delta > 0 ? -1 : n) : selected;
    const int to = juce::jlimit(0, n - 1, from + delta);
    if (to != selected)
        selectRow(to);
}

void BrowserPanel::toggleFavourite(int row)
{
    if (row < 0 || row >= getNumResults())
        return;
    // The star flips first, then the whole favourites text is published through onFavourites.
    favourites.toggle(getResult(row), userFolder);
    if (onFavourites)
        onFavourites(favourites.toText());
    // When the row stays in the list, repainting it is enough.
    if (filter != favouritesFilter && !getResult(row).gone)
    {
        if (auto* r = rows->rowAt(row))
            r->repaint();
        return;
    }
    // The row leaves the list; the click that did it is still on its way out of that row.
    juce::Component::SafePointer<BrowserPanel> safe(this);
    // Refreshing later keeps the Row from being deleted inside its own mouseDown. The SafePointer
    // becomes null if the panel is deleted first.
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe != nullptr)
                safe->refresh();
        });
}

void BrowserPanel::focusList()
{
    rows->grabKeyboardFocus();
}

void BrowserPanel::focusSearch()
{
    searchField->grabKeyboardFocus();
    searchField->selectAll();
}

void BrowserPanel::keep()
{
    // With nothing selected, keep auditions the first result and keeps that. With no results it
    // still closes, marked as kept.
    if (selected < 0 && !results.empty())
        selectRow(0);
    kept = true;
    requestClose();
}

int BrowserPanel::layoutChips(std::vector<juce::Rectangle<int>>& bounds, const juce::StringArray& names,
                              int width, int top)
{
    bounds.clear();
    const auto f = type::control();
    int x = 16, y = top;
    const int right = width - 16;
    for (const auto& name : names)
    {
        // A chip is its text width plus 18, and never wider than the line less 16.
        const int w = juce::jmin(right - 16, (int)std::ceil(f.getStringWidthFloat(name)) + 18);
        // A chip wraps only when it is not first on its line, so a very wide chip still gets a
        // line of its own.
        if (x > 16 && x + w > right)
        {
            x = 16;
            y += chipHeight + chipGap;
        }
        bounds.emplace_back(x, y, w, chipHeight);
        x += w + chipGap;
    }
    // Returns the bottom of the last chip line, or top when there are no chips.
    return names.isEmpty() ? top : y + chipHeight;
}

void BrowserPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    searchField->setBounds(16, 40, juce::jmax(0, w - 32), 28);
    juce::StringArray names;
    for (auto& chip : chips)
        names.add(chip->getName());
    std::vector<juce::Rectangle<int>> bounds;
    // Chips start at 76, below the search field, which spans 40 to 68.
    const int chipsBottom = layoutChips(bounds, names, w, 76);
    for (size_t i = 0; i < chips.size(); ++i)
        chips[i]->setBounds(bounds[i]);
    const int listTop = chipsBottom + 10;
    // The list runs from 10 px below the chips down to a 44 px footer.
    viewport.setBounds(10, listTop, juce::jmax(0, w - 20), juce::jmax(0, h - 44 - listTop));
    rows->setSize(juce::jmax(0, viewport.getWidth() - viewport.getScrollBarThickness()), rows->getHeight());
    rows->layout();
    keepButton.setBounds(w - 16 - 88, h - 36, 88, 24);
    // CLOSE sits 6 px left of KEEP, and both are aligned at the right.
    closeButton.setBounds(keepButton.getX() - 6 - 76, h - 36, 76, 24);
    showSelection();
}

void BrowserPanel::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const auto area = getLocalBounds().toFloat();
    g.setColour(p.background.withAlpha((juce::uint8)0xF5));
    g.fillRoundedRectangle(area, 3.0f);
    LookAndFeel::drawPanel(g, area, 3.0f, "BROWSE");

    g.setFont(type::caption());
    g.setColour(p.dimText);
    const int n = getNumResults();
    g.drawText(juce::String(n) + (n == 1 ? " SOUND" : " SOUNDS"), getWidth() - 176, 10, 160, 22,
               juce::Justification::centredRight, false);
    // The key hint stops short of the CLOSE button.
    g.drawText("UP / DOWN: LISTEN    RETURN: KEEP", 16, getHeight() - 36,
               juce::jmax(0, closeButton.getX() - 28), 24, juce::Justification::centredLeft, true);

    const auto empty = getEmptyText();
    if (empty.isNotEmpty())
    {
        g.setFont(type::panelText());
        g.setColour(p.dimText);
        // The empty message sits in the top 40 px of the list area.
        g.drawFittedText(empty, viewport.getBounds().reduced(12, 0).withHeight(40),
                         juce::Justification::centred, 2);
    }
}

void BrowserPanel::lookAndFeelChanged()
{
    // The hint is drawn in the skin's dim text; a skin change brings a new one.
    searchField->setTextToShowWhenEmpty("NAME, CATEGORY OR CHARACTER  (moire, bell, slow...)",
                                        palette().dimText);
    // Recolours the text already typed too, not only new text.
    searchField->applyColourToAllText(palette().text, true);
    searchField->setColour(juce::CaretComponent::caretColourId, palette().accent);
}

juce::Rectangle<int> BrowserPanel::placeIn(juce::Rectangle<int> pages) const
{
    // The panel starts at the x of PoolPage's surface and reaches the right edge of the page area.
    const int left = pages.getX() + PoolPage::layout(pages.getWidth(), pages.getHeight()).surface.getX();
    return juce::Rectangle<int>::leftTopRightBottom(left, pages.getY(), pages.getRight(), pages.getBottom());
}

void BrowserPanel::focusGained(FocusChangeType)
{
    // Opened, the keys go where typing begins.
    searchField->grabKeyboardFocus();
}

} // namespace orvo::kestil::ui
