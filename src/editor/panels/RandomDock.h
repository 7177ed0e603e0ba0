#pragma once

#include "editor/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvo::kestil::ui
{

/** A panel of tick chips with quick groups and one action: the random dock (tick what changes, set
    AMOUNT, ROLL) and the reset panel (tick what goes back to the start, RESET) are both one of these,
    built with different chips, groups and words. The owner decides what the action does. */
class RandomDock : public Panel
{
public:
    /** One tick chip: its text is the word it stands for. */
    struct Chip
    {
        juce::String name;
        juce::String tip;
    };

    /** One quick-group button and the chips it ticks. */
    struct Quick
    {
        juce::String label;
        juce::StringArray words;
    };

    /** The panel's texts; the defaults are the random dock's. */
    struct Words
    {
        juce::String title{"RANDOM"};
        juce::String action{"ROLL"};
        juce::String close{"CLOSE"};
        juce::String actionTip{"ROLL (RETURN): roll again. Every roll is one undo step"};
        juce::String closeTip{"Close RANDOM (ESC; the RANDOM key opens it again)"};
        juce::String hint{"TICK WHAT CHANGES, THEN ROLL"};
        bool showAmount = true;
    };

    /** A tick chip: a pill that toggles when clicked. */
    class ChipButton : public juce::TextButton
    {
    public:
        explicit ChipButton(const Chip& chip);
    };

    /** Where everything sits in a dock of a given size. */
    struct Layout
    {
        int columns = 1, rows = 0, chipWidth = 0;
        std::vector<juce::Rectangle<int>> chips;
        std::vector<juce::Rectangle<int>> quicks;
        juce::Rectangle<int> slider, caption, action, close, original;
        bool wide = false;
    };

    /** The layout of a width x height dock with `numChips` chips and quick buttons of these labels;
        `originalSaysOriginal` is whether the original button's text is "ORIGINAL" (the narrow one). */
    static Layout layOut(int width, int height, int numChips, const juce::StringArray& quickLabels,
                         bool originalSaysOriginal);

    /** The AMOUNT readout: a word for the range, two blanks, the percent. */
    static juce::String amountText(int percent);

    RandomDock(std::vector<Chip> chips, std::vector<Quick> quicks, const juce::StringArray& initialTicks,
               Words words);
    ~RandomDock() override;

    /** Calls onRoll with the ticked chips in chip order and AMOUNT as 0 .. 1; nothing when none is
        ticked. */
    void roll();
    /** Ticks exactly the chips named in `words`. */
    void pick(const juce::StringArray& words);
    /** Shows or hides the compare button; `showing` says the original sound is what plays now. */
    void setOriginal(bool visible, bool showing);

    /** "60|FIELD LINES": AMOUNT as a whole percent, "|", the ticked chips in chip order. */
    juce::String getState() const override;
    /** Reads getState()'s form: AMOUNT clamped to 0 .. 100, the words ticked; a text without "|" is
        ignored. */
    void setState(const juce::String& text) override;

    /** The result line under the chips; the hint shows while it is empty. */
    juce::String caption;
    std::function<void(const juce::StringArray& words, float amount)> onRoll;
    std::function<void()> onOriginal;

    /** On the pages' bottom edge, as wide as the pool's column, as tall as its rows of chips need. */
    juce::Rectangle<int> placeIn(juce::Rectangle<int> pages) const override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // What tests look at -----------------------------------------------------------------------
    juce::StringArray getTicked() const;
    int getAmount() const { return (int)amount.getValue(); }
    void setAmount(int percent) { amount.setValue(percent); }
    bool isWide() const noexcept { return wide; }
    const Words& getWords() const noexcept { return words; }
    int getNumChips() const noexcept { return (int)chipButtons.size(); }
    ChipButton& getChip(int index) { return *chipButtons[(size_t)index]; }
    int getNumQuicks() const noexcept { return (int)quickButtons.size(); }
    juce::TextButton& getQuick(int index) { return *quickButtons[(size_t)index].first; }
    juce::TextButton& getActionButton() noexcept { return actionButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getOriginalButton() noexcept { return originalButton; }
    juce::Slider& getAmountSlider() noexcept { return amount; }

private:
    /** RETURN rolls. */
    bool panelKeyPressed(const juce::KeyPress&) override;
    void ticksChanged();

    std::vector<std::unique_ptr<ChipButton>> chipButtons;
    std::vector<std::pair<std::unique_ptr<juce::TextButton>, juce::StringArray>> quickButtons;
    juce::TextButton actionButton, closeButton, originalButton;
    juce::Slider amount;
    Words words;
    // No call produces -1: the first setOriginal always takes effect.
    int originalKey = -1;
    bool wide = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RandomDock)
};

} // namespace orvo::kestil::ui
