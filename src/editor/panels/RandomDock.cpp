#include "editor/panels/RandomDock.h"

#include "editor/controls/Properties.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PoolPage.h"
#include "editor/panels/DockSetups.h"
#include "processor/EditorSettings.h"

#include <cmath>

namespace orvo::kestil::ui
{

namespace
{
constexpr int defaultAmount = 60;
constexpr int wideFrom = 540; // narrower docks drop the AMOUNT word and tighten the quick row

const char* const amountTip =
    "AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%";
const char* const originalTip =
    "ORIGINAL: the sound you had before you rolled (one undo step). Click again: back to the roll";
const char* const backTip = "BACK TO RANDOM: the last roll again (one undo step)";

int quickWidth(const juce::String& label, bool wide)
{
    const int text = (int)std::ceil(type::control().getStringWidthFloat(label));
    return juce::jmax(wide ? 66 : 56, text + 22);
}

/** A pill of the dock: mouse clicks leave the keyboard focus on the dock, so RETURN still rolls and
    ESC still closes after a chip was clicked. */
void setUpPill(juce::Button& button, const juce::String& text, const juce::String& tip)
{
    button.setButtonText(text);
    button.setTooltip(tip);
    button.setTitle(text);
    button.setHelpText(tip);
    setStyle(button, Style::pill);
    button.setMouseClickGrabsKeyboardFocus(false);
}
} // namespace

RandomDock::ChipButton::ChipButton(const Chip& chip)
{
    setUpPill(*this, chip.name, chip.tip);
    setName(chip.name);
    setClickingTogglesState(true);
}

RandomDock::Layout RandomDock::layOut(int w, int h, int numChips, const juce::StringArray& quickLabels,
                                      bool originalSaysOriginal)
{
    Layout l;
    l.wide = w >= wideFrom;
    const int iw = juce::jmax(w - 32, 0);

    // Chips under a header band of 38, rows of 24 with gaps of 6; seven to a row, fewer only where a
    // chip would get narrower than its longest word (61).
    l.columns = juce::jlimit(1, juce::jmax(1, juce::jmin(numChips, 7)), (iw + 6) / 67);
    l.rows = (numChips + l.columns - 1) / l.columns;
    l.chipWidth = juce::jmax(0, (iw - 6 * (l.columns - 1)) / l.columns);
    for (int i = 0; i < numChips; ++i)
    {
        const int r = i / l.columns, c = i % l.columns;
        l.chips.emplace_back(16 + c * (l.chipWidth + 6), 38 + 30 * r, l.chipWidth, 24);
    }

    // The quick row after the last row's gap and 4 more; AMOUNT follows on it.
    const int quickY = 42 + 30 * l.rows;
    int x = 16;
    for (const auto& label : quickLabels)
    {
        const int qw = quickWidth(label, l.wide);
        l.quicks.emplace_back(x, quickY, qw, 24);
        x += qw + 6;
    }
    const int quickEnd = l.quicks.empty() ? 16 : l.quicks.back().getRight();
    const int sliderX = quickEnd + 6 + (l.wide ? 70 : 4);
    l.slider = {sliderX, quickY, juce::jmax(0, juce::jmin(w - sliderX - 96, 160)), 24};

    // The caption has a row of its own between the quick row and the bottom row, across the whole
    // inside, so a roll's description and what never changes fit on two lines.
    l.caption = {16, quickY + 30, iw, juce::jmax(0, h - 42 - (quickY + 30))};

    // The bottom row, right to left: action, close, compare.
    const int y = h - 36;
    l.action = {w - 16 - 88, y, 88, 24};
    l.close = {l.action.getX() - 6 - 76, y, 76, 24};
    const int ow = originalSaysOriginal ? 92 : 128;
    l.original = {l.close.getX() - 6 - ow, y, ow, 24};
    return l;
}

juce::String RandomDock::amountText(int percent)
{
    const char* word = percent < 25 ? "SUBTLE" : percent < 50 ? "MILD" : percent < 80 ? "BOLD" : "WILD";
    return juce::String(word) + "  " + juce::String(percent) + "%";
}

RandomDock::RandomDock(std::vector<Chip> chips, std::vector<Quick> quicks,
                       const juce::StringArray& initialTicks, Words w)
    : words(std::move(w))
{
    setWantsKeyboardFocus(true);
    setTitle(words.title);

    setUpPill(actionButton, words.action, words.actionTip);
    setUpPill(closeButton, words.close, words.closeTip);
    setUpPill(originalButton, "ORIGINAL", originalTip);
    amount.setSliderStyle(juce::Slider::LinearHorizontal);
    amount.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    amount.setRange(0.0, 100.0, 1.0);
    amount.setValue(defaultAmount, juce::dontSendNotification);
    amount.setDoubleClickReturnValue(true, defaultAmount);
    amount.setTooltip(amountTip);
    amount.setTitle("AMOUNT");
    amount.setHelpText(amountTip);
    amount.setMouseClickGrabsKeyboardFocus(false);
    amount.onValueChange = [this] { repaint(); };

    for (const auto& chip : chips)
    {
        auto button = std::make_unique<ChipButton>(chip);
        button->onClick = [this] { ticksChanged(); };
        addAndMakeVisible(*button);
        chipButtons.push_back(std::move(button));
    }
    for (auto& quick : quicks)
    {
        auto button = std::make_unique<juce::TextButton>();
        const auto tip =
            "Tick " + ((int)quick.words.size() == (int)chipButtons.size() ? juce::String("everything")
                                                                          : quick.words.joinIntoString(", "));
        setUpPill(*button, quick.label, tip);
        button->onClick = [this, picked = quick.words] { pick(picked); };
        addAndMakeVisible(*button);
        quickButtons.emplace_back(std::move(button), quick.words);
    }

    actionButton.onClick = [this] { roll(); };
    closeButton.onClick = [this] { requestClose(); };
    originalButton.onClick = [this]
    {
        if (onOriginal)
            onOriginal();
    };
    addAndMakeVisible(actionButton);
    addAndMakeVisible(closeButton);
    addChildComponent(originalButton);
    addChildComponent(amount);
    amount.setVisible(words.showAmount);

    setOriginal(false, false);
    pick(initialTicks);
}

RandomDock::~RandomDock() = default;

juce::StringArray RandomDock::getTicked() const
{
    juce::StringArray ticked;
    for (const auto& chip : chipButtons)
        if (chip->getToggleState())
            ticked.add(chip->getButtonText());
    return ticked;
}

void RandomDock::ticksChanged()
{
    actionButton.setEnabled(!getTicked().isEmpty());
    repaint();
}

void RandomDock::roll()
{
    const auto ticked = getTicked();
    if (!ticked.isEmpty() && onRoll)
        onRoll(ticked, (float)amount.getValue() / 100.0f);
}

void RandomDock::pick(const juce::StringArray& picked)
{
    for (auto& chip : chipButtons)
        chip->setToggleState(picked.contains(chip->getButtonText()), juce::dontSendNotification);
    ticksChanged();
}

void RandomDock::setOriginal(bool visible, bool showing)
{
    const int key = (showing ? 1 : 0) + 2 * (visible ? 1 : 0);
    if (key == originalKey)
        return;
    originalKey = key;
    const juce::String text = showing ? "BACK TO RANDOM" : "ORIGINAL";
    originalButton.setVisible(visible);
    originalButton.setButtonText(text);
    originalButton.setTitle(text);
    originalButton.setToggleState(showing, juce::dontSendNotification);
    originalButton.setTooltip(showing ? backTip : originalTip);
    originalButton.setHelpText(showing ? backTip : originalTip);
    resized();
    repaint();
}

juce::String RandomDock::getState() const
{
    // The slider moves in whole steps; the fraction is cut off, not rounded.
    return juce::String((int)amount.getValue()) + "|" + getTicked().joinIntoString(" ");
}

void RandomDock::setState(const juce::String& text)
{
    // One reader for the stored form, shared with the MIDI roll that uses the same setting.
    const auto choices = DockChoices::fromText(text);
    if (!choices.has_value())
        return;
    amount.setValue(choices->amountPercent, juce::dontSendNotification);
    pick(choices->words);
}

void RandomDock::resized()
{
    juce::StringArray labels;
    for (const auto& quick : quickButtons)
        labels.add(quick.first->getButtonText());
    const auto l = layOut(getWidth(), getHeight(), (int)chipButtons.size(), labels,
                          originalButton.getButtonText() == "ORIGINAL");
    wide = l.wide;
    for (size_t i = 0; i < chipButtons.size(); ++i)
        chipButtons[i]->setBounds(l.chips[i]);
    for (size_t i = 0; i < quickButtons.size(); ++i)
        quickButtons[i].first->setBounds(l.quicks[i]);
    amount.setBounds(l.slider);
    actionButton.setBounds(l.action);
    closeButton.setBounds(l.close);
    originalButton.setBounds(l.original);
}

void RandomDock::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const auto area = getLocalBounds().toFloat();
    g.setColour(p.background.withAlpha((juce::uint8)0xF0));
    g.fillRoundedRectangle(area, 3.0f);
    LookAndFeel::drawPanel(g, area, 3.0f, words.title);

    if (words.showAmount)
    {
        const auto s = amount.getBounds();
        g.setFont(type::body());
        if (wide)
        {
            g.setColour(p.dimText);
            g.drawText("AMOUNT", s.getX() - 64, s.getY(), 58, s.getHeight(),
                       juce::Justification::centredRight, false);
        }
        g.setColour(p.text);
        g.drawText(amountText(getAmount()), s.getRight() + 8, s.getY(), 90, s.getHeight(),
                   juce::Justification::centredLeft, false);
    }

    const auto box = layOut(getWidth(), getHeight(), getNumChips(), {}, true).caption;
    g.setFont(type::description());
    if (caption.isNotEmpty())
    {
        g.setColour(p.text.withAlpha((juce::uint8)0xCC));
        // A roll's caption ends with what never changes; when the whole does not fit one line, that
        // part goes to a second line under the first rather than falling to an ellipsis.
        const int split = caption.lastIndexOf("   ");
        if (g.getCurrentFont().getStringWidthFloat(caption) <= (float)box.getWidth())
            g.drawText(caption, box, juce::Justification::centredLeft, true);
        else if (split > 0)
        {
            const auto upper = box.withSizeKeepingCentre(box.getWidth(), 32).withHeight(16);
            g.drawFittedText(caption.substring(0, split).trim(), upper, juce::Justification::centredLeft, 1,
                             0.75f);
            g.drawFittedText(caption.substring(split).trim(), upper.translated(0, 16),
                             juce::Justification::centredLeft, 1, 0.75f);
        }
        else
            g.drawFittedText(caption, box, juce::Justification::centredLeft, 2, 0.75f);
    }
    else
    {
        g.setColour(p.dimText);
        g.drawFittedText(words.hint, box, juce::Justification::centredLeft, 2, 0.75f);
    }
}

juce::Rectangle<int> RandomDock::placeIn(juce::Rectangle<int> pages) const
{
    // Over the pool's column only, so the line strips and their letters stay in sight; grown upward.
    const int h = dockHeight(getNumChips());
    const int w = PoolPage::layout(pages.getWidth(), pages.getHeight()).pool.getWidth();
    return {pages.getX(), pages.getBottom() - h, w, h};
}

bool RandomDock::panelKeyPressed(const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        roll();
        return true;
    }
    return false;
}

} // namespace orvo::kestil::ui
