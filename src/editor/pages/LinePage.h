#pragma once

#include "editor/controls/Section.h"
#include "params/KestilParams.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/RingView.h"
#include "editor/pages/ShapeView.h"

#include <array>
#include <memory>

namespace orvo::kestil::ui
{

/** One line at a time: a strip of six tabs and the chosen line's six sections. */
class LinePage : public Page
{
public:
    struct Layout
    {
        juce::Rectangle<int> strip, source, place, shape, filter, time, sends;
        std::array<juce::Rectangle<int>, kNumLines> tabs, lamps;
    };
    static Layout layout(int w, int h);
    /** The keyboard inside a TIME section of tw x th. */
    static juce::Rectangle<int> timeKeyboard(int tw, int th);

    /** The sections and views of one line. */
    struct Panel
    {
        Section *source = nullptr, *place = nullptr, *shape = nullptr, *filter = nullptr, *time = nullptr,
                *sends = nullptr;
        std::unique_ptr<ShapeView> shapeView;
        std::unique_ptr<RingView> ringView;
        Chip *rate = nullptr, *follow = nullptr;
        std::unique_ptr<Keyboard> keyboard;
        int playMode = -1;

        std::array<Section*, 6> sections() const { return {source, place, shape, filter, time, sends}; }
        Knob* knob(int index) const;
    };

    explicit LinePage(OrvoKestilProcessor& processor);
    ~LinePage() override;

    void showLine(int line) override;
    int getLine() const noexcept { return current; }
    Panel& getPanel(int line) { return panels[(size_t)juce::jlimit(0, kNumLines - 1, line)]; }
    Light& getTabLamp(int line) { return *lamps[(size_t)juce::jlimit(0, kNumLines - 1, line)]; }
    void layoutTime(Panel& panel);

    void refresh() override;
    void resized() override;
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    void build(int line);

    OrvoKestilProcessor& processor;
    std::array<Panel, kNumLines> panels;
    std::array<std::unique_ptr<Light>, kNumLines> lamps;
    int current = 0;
    juce::Rectangle<int> strip;
    std::array<juce::Rectangle<int>, kNumLines> tabs;
};

/** The texts of a line's sections, from a value set. */
juce::String placeNote(const ValueSet& values, int line);
juce::String timeNote(const ValueSet& values, int line);

} // namespace orvo::kestil::ui
