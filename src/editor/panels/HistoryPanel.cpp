/*
 * Mirrors the processor's undo manager as a list whose rows run from the furthest redo, through
 * the current step, to older steps and a last OPENED row. reload copies the redo and undo
 * descriptions and touches the list only when they changed; row text, times and painting are all
 * worked out from those two copies. A click undoes or redoes the right number of times through the
 * processor, rereads the manager and reports the move through onSay. Step names use the
 * processor's history-label format, so labels and times are read back the same way they were
 * written.
 */
#include "editor/panels/HistoryPanel.h"

#include "editor/controls/Properties.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "processor/OrvoKestilProcessor.h"

namespace orvo::kestil::ui
{

namespace
{
const char* const nowPrefix = "NOW   ";
const char* const openedLabel = "OPENED";

juce::String steps(int count)
{
    return juce::String(count) + (count == 1 ? " STEP" : " STEPS");
}
} // namespace

// The processor stamps its own steps (presets, rolls, compare) the same way; one format, kept there.
juce::String HistoryPanel::name(const juce::String& label)
{
    return OrvoKestilProcessor::historyLabel(label);
}

juce::String HistoryPanel::labelOf(const juce::String& historyName)
{
    return OrvoKestilProcessor::parseHistoryLabel(historyName).label;
}

juce::int64 HistoryPanel::timeOf(const juce::String& historyName)
{
    return OrvoKestilProcessor::parseHistoryLabel(historyName).timeMs;
}

HistoryPanel::HistoryPanel(OrvoKestilProcessor& p) : processor(p), undoManager(p.undoManager)
{
    setTitle("HISTORY");
    list.setModel(this);
    list.setRowHeight(rowHeight);
    list.setTitle("HISTORY");
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list);

    const juce::String tip = "Close HISTORY (ESC)";
    closeButton.setButtonText("CLOSE");
    closeButton.setTitle("CLOSE");
    closeButton.setTooltip(tip);
    closeButton.setHelpText(tip);
    setStyle(closeButton, Style::pill);
    closeButton.onClick = [this] { requestClose(); };
    addAndMakeVisible(closeButton);
}

HistoryPanel::~HistoryPanel()
{
    // The timer is stopped and the model cleared before the members go, so no tick or list
    // callback reaches a panel that is half destroyed.
    stopTimer();
    list.setModel(nullptr);
}

void HistoryPanel::reload()
{
    const auto nowPast = undoManager.getUndoDescriptions();   // the last step done first
    const auto nowFuture = undoManager.getRedoDescriptions(); // the next redo first
    // Without this early return, every timer tick would scroll the current row back into view and
    // undo the player's own scrolling.
    if (nowPast == past && nowFuture == future)
        return;
    past = nowPast;
    future = nowFuture;
    list.updateContent();
    list.scrollToEnsureRowIsOnscreen(getCurrentRow());
    list.repaint();
    repaint();
}

int HistoryPanel::getNumRows()
{
    // The extra row is OPENED, the state before any step. With no history at all it is the only
    // row, and it is also the current one.
    return future.size() + past.size() + 1;
}

juce::String HistoryPanel::nameAt(int row) const
{
    // With f = 2 and p = 3, rows 0 and 1 are future[1] and future[0]. Row 2 is past[0], the last
    // step done. Rows 3 and 4 are past[1] and past[2], and row 5 is OPENED.
    const int f = future.size(), p = past.size();
    if (row < 0 || row > f + p)
        return {};
    // The redo list comes next-first, so it is reversed here: row f - 1 shows the next redo, just
    // above the current row.
    if (row < f)
        return future[f - 1 - row];
    if (row == f + p)
        return {};
    return past[row - f];
}

juce::String HistoryPanel::getRowText(int row) const
{
    const int f = future.size(), p = past.size();
    if (row < 0 || row > f + p)
        return {};
    const auto label = row == f + p ? juce::String(openedLabel) : labelOf(nameAt(row)).toUpperCase();
    // The current row is row f, the last step done. When there is no history it is OPENED, which
    // then reads "NOW   OPENED".
    return row == f ? nowPrefix + label : label;
}

juce::int64 HistoryPanel::getRowTime(int row) const
{
    const auto historyName = nameAt(row);
    // OPENED and out-of-range rows have no name, so they get 0 and paint draws no time.
    return historyName.isEmpty() ? 0 : timeOf(historyName);
}

void HistoryPanel::paintListBoxItem(int row, juce::Graphics& g, int w, int h, bool)
{
    const auto& p = palette();
    const int f = future.size();
    const bool current = row == f, later = row < f;
    if (current)
    {
        const auto r =
            juce::Rectangle<float>(2.0f, 1.0f, (float)juce::jmax(0, w - 4), (float)juce::jmax(0, h - 2));
        g.setColour(p.accent.withAlpha((juce::uint8)(p.glow ? 0x29 : 0x38)));
        g.fillRoundedRectangle(r, 3.0f);
        g.setColour(p.accent);
        g.fillRect(2, 5, 2, juce::jmax(0, h - 10));
    }

    g.setFont(type::panelText());
    g.setColour(current ? p.text
                : later ? p.dimText.withAlpha((juce::uint8)0xB2)
                        : p.text.withAlpha((juce::uint8)0xCC));
    // The label stops 88 pixels short of the right edge, which leaves room for the right-aligned
    // time.
    g.drawText(getRowText(row), 12, 1, juce::jmax(w - 88, 0), juce::jmax(h - 2, 0),
               juce::Justification::centredLeft, true);

    const auto time = getRowTime(row);
    if (time > 0)
    {
        g.setFont(type::caption());
        g.setColour(later ? p.dimText.withAlpha((juce::uint8)0x99) : p.dimText);
        g.drawText(juce::Time(time).formatted("%H:%M:%S"), 10, 1, juce::jmax(w - 20, 0), juce::jmax(h - 2, 0),
                   juce::Justification::centredRight, false);
    }
}

void HistoryPanel::clickRow(int row)
{
    const int f = future.size();
    if (row < 0 || row >= getNumRows())
        return;
    juce::String message;
    if (row < f)
    {
        // With f = 2, clicking row 0 redoes twice and clicking row 1 redoes once.
        for (int i = 0; i < f - row; ++i)
            processor.redo();
        message = "REDO  |  FORWARD " + steps(f - row);
    }
    else
    {
        // Clicking the current row makes no call and says nothing. Clicking OPENED (row f + p)
        // undoes every one of the p past steps.
        for (int i = 0; i < row - f; ++i)
            processor.undo();
        if (row > f)
            message = "UNDO  |  BACK " + steps(row - f);
    }
    reload();
    if (message.isNotEmpty() && onSay)
        onSay(message);
}

void HistoryPanel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    clickRow(row);
}

void HistoryPanel::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const auto area = getLocalBounds().toFloat();
    g.setColour(p.background.withAlpha((juce::uint8)0xF5));
    g.fillRoundedRectangle(area, 3.0f);
    LookAndFeel::drawPanel(g, area, 3.0f, "HISTORY");
    g.setFont(type::caption());
    g.setColour(p.dimText);
    g.drawText("CLICK A STEP TO GO THERE", 16, getHeight() - 36, juce::jmax(0, getWidth() - 120), 24,
               juce::Justification::centredLeft, true);
}

void HistoryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The list starts under the title band. The 84 pixels it leaves out cover the title and the
    // bottom row with the caption and CLOSE, and jmax keeps a small panel from getting a negative
    // height.
    list.setBounds(12, 40, w <= 24 ? 0 : w - 24, juce::jmax(h, 84) - 84);
    closeButton.setBounds(w - 92, h - 36, 76, 24);
}

juce::Rectangle<int> HistoryPanel::placeIn(juce::Rectangle<int> pages) const
{
    return {pages.getRight() - 320, pages.getY(), 320, 400};
}

} // namespace orvo::kestil::ui
