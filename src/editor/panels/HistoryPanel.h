#pragma once

#include "editor/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** Every undo step by name and time, the next redo above the current step and older steps below it;
    a click on a row undoes or redoes to that step, through the processor's UNDO and REDO. It keeps
    no state of its own: it mirrors the undo manager on its timer and after each click. */
class HistoryPanel : public Panel, private juce::ListBoxModel, public juce::Timer
{
public:
    static constexpr int rowHeight = 24;

    explicit HistoryPanel(OrvoKestilProcessor& processor);
    ~HistoryPanel() override;

    /** Rereads the undo manager; the list changes only when the names do. */
    void reload();

    /** A history name for `label`: the label, U+001F and the wall-clock time in milliseconds. Every
        undo step the window makes is named through here. */
    static juce::String name(const juce::String& label);
    /** The label of a history name: the text before U+001F (all of it without one), "CHANGE" when
        that is empty. */
    static juce::String labelOf(const juce::String& historyName);
    /** The time of a history name in milliseconds since 1970; 0 when it has none. */
    static juce::int64 timeOf(const juce::String& historyName);

    std::function<void(const juce::String&)> onSay;

    /** At the top right of the pages, 320 x 400. */
    juce::Rectangle<int> placeIn(juce::Rectangle<int> pages) const override;
    /** It leaves the focus where it is: ESC reaches it through the window. */
    bool takesFocus() const override { return false; }
    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override { reload(); }

    // What tests look at -----------------------------------------------------------------------
    int getNumRows() override;
    /** The row's label as drawn (upper case, "NOW   " on the current row) and its time (0: none). */
    juce::String getRowText(int row) const;
    juce::int64 getRowTime(int row) const;
    int getCurrentRow() const noexcept { return future.size(); }
    /** What a click on row `row` does, as listBoxItemClicked does it. */
    void clickRow(int row);
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    /** The history name behind a row; empty for OPENED. */
    juce::String nameAt(int row) const;

    OrvoKestilProcessor& processor;
    juce::UndoManager& undoManager;
    juce::StringArray past, future;
    juce::ListBox list;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HistoryPanel)
};

} // namespace orvo::kestil::ui
