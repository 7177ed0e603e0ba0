#pragma once

#include "editor/panels/Panel.h"
#include "sound/PresetSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvo::kestil::ui
{

/**
    The preset browser: a search field, the category filters (the bank's categories, MY PRESETS,
    FAVOURITES) and the matching sounds, each with its category and a star; the selected one shows
    its description under it. Up and down, or a click, play the selected sound at once; RETURN or a
    double-click keeps it; ESC or CLOSE go back to the sound there was.

    It knows nothing of the sound: the window connects `onAudition` and `onFinish` to the
    processor's visit, and stores the favourites `onFavourites` hands it. It stands over the POOL
    page's right column, so the pool and the header stay in view.
*/
class BrowserPanel : public Panel
{
public:
    static constexpr int rowHeight = 26;
    static constexpr int descriptionHeight = 34;

    /** `userFolder` is where the player's presets live; `current` the name of the sound playing,
        selected when the list shows it. */
    BrowserPanel(const juce::File& userFolder, const Favourites& favourites, const juce::String& current);
    ~BrowserPanel() override;

    /** Plays an entry; false when it could not be (a refused or gone file). */
    std::function<bool(const BrowserEntry&)> onAudition;
    /** Called as the panel goes, however it goes: true when RETURN, a double-click or KEEP kept the
        sound heard; false for CLOSE, ESC or anything else closing it (back to the sound there was). */
    std::function<void(bool kept)> onFinish;
    /** The favourites changed: their text for the settings. */
    std::function<void(const juce::String&)> onFavourites;
    std::function<void(const juce::String&)> onSay;

    /** Types into the search field as a player would (the list follows at once). */
    void setSearchText(const juce::String& text);
    /** "" for every sound, a bank category, MY PRESETS or FAVOURITES. */
    void setFilter(const juce::String& filter);
    /** Selects result `row` and plays it; -1 selects nothing. */
    void selectRow(int row);
    /** Stars or unstars the entry of result `row`. */
    void toggleFavourite(int row);
    /** Puts the keyboard in the search field, its text selected. */
    void focusSearch();

    juce::Rectangle<int> placeIn(juce::Rectangle<int> pages) const override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void focusGained(FocusChangeType) override;

    // What tests and the snapshot tool look at -------------------------------------------------
    int getNumResults() const noexcept { return (int)results.size(); }
    const BrowserEntry& getResult(int row) const { return entries[(size_t)results[(size_t)row]]; }
    juce::StringArray getResultNames() const;
    int getSelectedRow() const noexcept { return selected; }
    bool isFavourite(int row) const;
    juce::String getFilter() const { return filter; }
    /** The line shown instead of rows when nothing matches; empty while there are rows. */
    juce::String getEmptyText() const;
    juce::TextEditor& getSearchField() noexcept;
    juce::Component& getList() noexcept;
    juce::Component* getRowComponent(int row);
    juce::Button* getFilterChip(const juce::String& name);
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getKeepButton() noexcept { return keepButton; }

    /** The filter chips laid out from (16, top) in a panel `width` wide; returns their bottom. */
    static int layoutChips(std::vector<juce::Rectangle<int>>& chips, const juce::StringArray& names,
                           int width, int top);

private:
    class SearchField;
    class Row;
    class Rows;

    void refresh();
    void rebuildRows();
    void showSelection();
    void keep();
    void moveSelection(int delta);
    void focusList();
    void setFavouritesFrom(const Favourites& f);

    juce::File userFolder;
    Favourites favourites;
    juce::String currentName;
    std::vector<BrowserEntry> entries;
    std::vector<int> results;
    juce::String filter, query;
    int selected = -1;
    bool kept = false;

    std::unique_ptr<SearchField> searchField;
    std::vector<std::unique_ptr<juce::TextButton>> chips;
    std::unique_ptr<Rows> rows;
    juce::Viewport viewport;
    juce::TextButton keepButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrowserPanel)
};

} // namespace orvo::kestil::ui
