/*
 * Builds the titled knob panels and the pages that hold them. A Section owns its knobs, header
 * controls and optional lamp. On the window's timer, Page::refresh calls each section's refresh,
 * which updates the knobs. It dims every child but the lamp while the lamp parameter reads off,
 * and repaints only when the on state, the warning or the note changed. resized lays the header
 * controls out from the right, puts an optional side view on the left, then places the knobs in
 * one row or a grid. paint and paintOverChildren keep the title and the single text line clear of
 * the header controls through textRow. The popup menu's reset and on/off actions write a full
 * value set through processor.setValues, named for the history list.
 */
#include "editor/controls/Section.h"

#include "editor/controls/MidiMenu.h"
#include "editor/panels/HistoryPanel.h"
#include "editor/look/TextStyles.h"
#include "processor/OrvoKestilProcessor.h"
#include "sound/ResetParts.h"

#include <cmath>

namespace orvo::kestil::ui
{

// The lamp exists only for a non-negative lampParam. With -1 there is no lamp, and refresh always
// treats the section as on.
Section::Section(OrvoKestilProcessor& p, const juce::String& t, const juce::String& part, int lampParam)
    : processor(p), title(t), resetPart(part), lampIndex(lampParam)
{
    if (lampIndex >= 0)
    {
        lamp = std::make_unique<Light>(processor, lampIndex);
        addAndMakeVisible(*lamp);
    }
}

Section::~Section() = default;

// Lays the section out again at once, so a knob added after the section has a size still gets
// bounds. The knob stays owned by the knobs vector; the returned pointer is for further setup.
Knob* Section::addKnob(int index, const juce::String& label, bool big)
{
    knobs.push_back(std::make_unique<Knob>(processor, index, label, big));
    addAndMakeVisible(*knobs.back());
    resized();
    return knobs.back().get();
}

// Only the pointer is kept, so ownership stays with the caller. resized uses the view on every
// layout.
void Section::setSideView(juce::Component* view, int width)
{
    sideView = view;
    sideViewWidth = width;
    if (view != nullptr)
        addAndMakeVisible(*view);
    resized();
}

// Negative counts clamp to 0, which is the single-row layout.
void Section::setColumns(int count)
{
    columns = juce::jmax(0, count);
    resized();
}

void Section::refresh()
{
    for (auto& knob : knobs)
        knob->refresh();

    // Without a lamp the section is always on. Otherwise the lamp parameter's normalised value is
    // converted back to its real range before isOn judges it.
    const bool nowOn =
        lampIndex < 0 || orvo::kestil::isOn(processor.params[(size_t)lampIndex]->convertFrom0to1(
                             processor.params[(size_t)lampIndex]->getValue()));
    // Alpha and repaint change only on a transition, so the timer-driven refresh does not repaint
    // on every tick.
    if (nowOn != on)
    {
        on = nowOn;
        // The knobs and header controls fade to 0.42 alpha, while the lamp stays at full strength
        // so it can still be clicked back on.
        for (auto* child : getChildren())
            if (child != lamp.get())
                child->setAlpha(on ? 1.0f : 0.42f);
        repaint();
    }

    // An unset function gives an empty string, which paintOverChildren treats as nothing to show.
    const auto w = warningFunction ? warningFunction() : juce::String();
    const auto n = noteFunction ? noteFunction() : juce::String();
    if (w != warning || n != note)
    {
        warning = w;
        note = n;
        repaint();
    }
}

void Section::resized()
{
    const int w = getWidth(), h = getHeight();
    if (lamp != nullptr)
        lamp->setBounds(10, headerTop, headerHeight, headerHeight);

    // Walking the controls in reverse from 12 px inside the right edge, 6 px apart, puts the first
    // one added leftmost.
    int right = w - 12;
    for (auto it = headerControls.rbegin(); it != headerControls.rend(); ++it)
    {
        auto& control = **it;
        if (!control.isVisible())
            continue;
        // A control keeps its own width, or 56 if it has none. A TextButton instead gets its text
        // width plus 22, never less than 44: text 30 px wide gives 52, and text 10 px wide gives
        // 44.
        int cw = control.getWidth() > 0 ? control.getWidth() : 56;
        if (auto* button = dynamic_cast<juce::TextButton*>(&control))
            cw = juce::jmax(44, type::control().getStringWidth(button->getButtonText()) + 22);
        control.setBounds(right - cw, headerTop, cw, headerHeight);
        right = right - cw - 6;
    }

    // The content width is the width less 16. The side view takes min(c, sideViewWidth) of it. For
    // example, width 400 with a side width of 120 gives c 384, a side view 108 wide at x 14, and
    // knobs starting at x 128 across 264.
    int c = juce::jmax(w - 16, 0);
    int x = 8;
    if (sideView != nullptr)
    {
        const int v = juce::jmin(c, sideViewWidth);
        sideView->setBounds(14, 48, v - 12, juce::jmax(h - 40, 16) - 16);
        x = v + 8;
        c -= v;
    }

    const int kh = juce::jmax(h - 40, 12) - 12;
    const int count = (int)knobs.size();
    if (columns == 0)
    {
        // For a single row, each visible knob gets c / visible and hidden knobs are skipped. With
        // c 264 and 3 visible, each gets 88, and any integer remainder is left empty at the right.
        int visible = 0;
        for (auto& k : knobs)
            visible += k->isVisible() ? 1 : 0;
        int left = x;
        int remaining = c;
        for (auto& k : knobs)
        {
            if (!k->isVisible())
                continue;
            const int kw = juce::jmin(remaining, c / juce::jmax(visible, 1));
            k->setBounds(left, bodyTop, kw, kh);
            left += kw;
            remaining -= kw;
        }
        return;
    }
    // Rows round up, so 7 knobs in 3 columns make 3 rows. Cells are filled row by row, and a
    // hidden knob still takes its cell.
    const int rows = (count + columns - 1) / columns;
    const int cellW = c / columns;
    const int cellH = kh / juce::jmax(rows, 1);
    for (int i = 0; i < count; ++i)
        knobs[(size_t)i]->setBounds(x + cellW * (i % columns), bodyTop + cellH * (i / columns), cellW, cellH);
}

juce::Rectangle<int> Section::textRow(const juce::String& text) const
{
    constexpr int x = 16;
    const int w = getWidth() - 32;
    // Starting at the full width means that, with nothing in the header band, only the text's own
    // length decides the row.
    int firstHeader = getWidth();
    // Header controls and anything else a page put in the header band (POOL's STILL pill).
    for (auto* child : getChildren())
        if (child->isVisible() && child != lamp.get() && child->getY() < 33 && child->getBottom() > 28)
            firstHeader = juce::jmin(firstHeader, child->getX());
    // The header controls reach down to y 32: a long text moves just below them, above the knobs.
    const int needed = (int)std::ceil(type::note().getStringWidthFloat(text)) + 4;
    // For example, a text needing 100 px beside a header control at x 300 gives 16 + 100 <= 300,
    // so it sits at y 28.
    const int y = x + needed <= firstHeader ? 28 : 33;
    return {x, y, w, 12};
}

void Section::paint(juce::Graphics& g)
{
    const auto& p = palette();
    LookAndFeel::drawPanel(g, getLocalBounds().toFloat(), 10.0f, {});
    // With a lamp, the title starts at 34, past the lamp at 10..32; without one it starts at 16.
    const int base = lamp != nullptr ? 34 : 16;
    // The title ends before the first header control; a long one is set narrower rather than run under it.
    int titleEnd = base + 260;
    for (auto* child : getChildren())
        if (child->isVisible() && child != lamp.get() && child->getY() < headerTop + headerHeight &&
            child->getBottom() > headerTop)
            titleEnd = juce::jmin(titleEnd, child->getX() - 8);
    // In the glow palette, a section without a lamp gets a 4 px accent square in its place and the
    // title moves 11 px right of it. The title's alpha follows the on state: 0xBF when on, 0x66
    // when off.
    if (p.glow)
    {
        if (lamp == nullptr)
        {
            g.setColour(p.accent);
            g.fillRect(16, 19, 4, 4);
        }
        const int x = lamp != nullptr ? base : base + 11;
        g.setColour(p.text.withAlpha((juce::uint8)(on ? 0xBF : 0x66)));
        g.setFont(type::title());
        // With one line and a 0.7 minimum horizontal scale, a long title is squeezed. The clamp to
        // 0 keeps the width from going negative when a header control starts left of the title.
        g.drawFittedText(title, x, headerTop, juce::jmax(0, titleEnd - x), headerHeight,
                         juce::Justification::centredLeft, 1, 0.7f);
    }
    else
    {
        g.setColour(p.dimText);
        g.setFont(type::title());
        g.drawFittedText(title, base, headerTop, juce::jmax(0, titleEnd - base), headerHeight,
                         juce::Justification::centredLeft, 1, 0.7f);
    }
    // The OFF line is painted under the children. Warnings and notes are drawn over them only
    // while on, so the two never share the row.
    if (!on)
    {
        g.setColour(p.dimText);
        g.setFont(type::note());
        const juce::String off("OFF  (SETTINGS KEPT)");
        g.drawText(off, textRow(off), juce::Justification::centredLeft, true);
    }
}

void Section::paintOverChildren(juce::Graphics& g)
{
    if (!on || (warning.isEmpty() && note.isEmpty()))
        return;
    const auto& p = palette();
    // A warning takes precedence over a note and is drawn in the second accent. A note is drawn in
    // the accent at 0xD9 alpha.
    g.setColour(warning.isNotEmpty() ? p.secondAccent : p.accent.withAlpha((juce::uint8)0xD9));
    g.setFont(type::note());
    const auto& text = warning.isNotEmpty() ? warning : note;
    g.drawFittedText(text, textRow(text), juce::Justification::centredLeft, 1, 0.7f);
}

juce::Array<int> Section::resetParams() const
{
    juce::Array<int> list;
    // A named part supplies the whole list, which stays empty if findResetPart does not know the
    // name. Without a name, collectParams is given the section itself to fill the list.
    if (resetPart.isNotEmpty())
    {
        if (const auto* part = findResetPart(resetPart))
            for (int index : part->params)
                list.add(index);
        return list;
    }
    collectParams(*this, list);
    return list;
}

void Section::resetToDefaults()
{
    // Starting from the full current value set sends every parameter outside the list back
    // unchanged. Indices outside 0..kNumParams-1 are skipped.
    auto values = processor.getCurrentValues();
    for (int index : resetParams())
        if (index >= 0 && index < kNumParams)
            values[(size_t)index] = getParamSpec(index).defaultValue;
    processor.setValues(values, HistoryPanel::name("RESET  " + title));
}

void Section::setOn(bool turnOn)
{
    // Without a lamp there is no parameter to write, so the call does nothing.
    if (lampIndex < 0)
        return;
    auto values = processor.getCurrentValues();
    values[(size_t)lampIndex] = turnOn ? 1.0f : 0.0f;
    processor.setValues(values, HistoryPanel::name(title + (turnOn ? "  ON" : "  OFF")));
}

void Section::mouseDown(const juce::MouseEvent& e)
{
    // The menu opens only for a popup click on the section's own background, not on a child, and
    // only on a titled section.
    if (!isPopupClick(e) || e.eventComponent != this || title.isEmpty())
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader(title);
    if (lampIndex >= 0)
        menu.addItem(2, on ? "TURN OFF  (every setting stays)" : "TURN ON");
    menu.addItem(1, "RESET " + title + "  (back to the start; UNDO takes it back)");
    // The menu is asynchronous. The SafePointer drops the choice if the section was deleted
    // meanwhile, and wasOn makes the action match the menu text even if refresh changed on before
    // the choice. Result 0, a dismissed menu, does nothing.
    juce::Component::SafePointer<Section> safe(this);
    const bool wasOn = on;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe, wasOn](int result)
                       {
                           if (safe == nullptr)
                               return;
                           if (result == 1)
                               safe->resetToDefaults();
                           else if (result == 2)
                               safe->setOn(!wasOn);
                       });
}

// The page takes ownership and shows the section but sets no bounds. Laying it out is left to the
// caller.
Section* Page::keep(std::unique_ptr<Section> section)
{
    auto* raw = section.get();
    addAndMakeVisible(*raw);
    sections.push_back(std::move(section));
    return raw;
}

void Page::refresh()
{
    for (auto& section : sections)
        section->refresh();
}

} // namespace orvo::kestil::ui
