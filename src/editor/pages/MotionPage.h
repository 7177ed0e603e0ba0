#pragma once

#include "editor/controls/Section.h"
#include "editor/pages/MoveView.h"

#include <array>
#include <memory>

namespace orvo::kestil::ui
{

/** The two movers, the six-slot matrix that routes them and the STIR targets. */
class MotionPage : public Page
{
public:
    static constexpr int numSlots = 6;

    struct Layout
    {
        juce::Rectangle<int> move1, move2, matrix, stir;
        /** Per slot: source chip, target chip, amount slider. */
        std::array<std::array<juce::Rectangle<int>, 3>, numSlots> slots;
    };
    static Layout layout(int w, int h);

    /** One row of the matrix: what moves, what it moves, and how far. */
    struct Slot
    {
        Slot(OrvoKestilProcessor& processor, int slot);
        Chip source, target;
        KeySlider amount;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    explicit MotionPage(OrvoKestilProcessor& processor);

    Knob& getRate(int mover) noexcept { return mover == 0 ? *rate1 : *rate2; }
    MoveView& getView(int mover) noexcept { return mover == 0 ? view1 : view2; }
    Slot& getSlot(int k) { return *slots[(size_t)juce::jlimit(0, numSlots - 1, k)]; }

    void refresh() override;
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    OrvoKestilProcessor& processor;
    /** Each AMOUNT as the value text painted beside its slider. */
    juce::StringArray amountTexts;
    MoveView view1, view2;
    Section *move1 = nullptr, *move2 = nullptr, *stir = nullptr;
    Knob *rate1 = nullptr, *rate2 = nullptr;
    std::array<std::unique_ptr<Slot>, numSlots> slots;
    juce::Rectangle<int> matrix;
};

} // namespace orvo::kestil::ui
