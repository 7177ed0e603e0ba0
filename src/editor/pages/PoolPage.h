#pragma once

#include "editor/controls/Section.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/LineStrip.h"
#include "params/KestilParams.h"

#include <array>
#include <functional>
#include <memory>

namespace orvo::kestil::ui
{

/** The first page: the pool, the surface macros and the six lines at a glance. */
class PoolPage : public Page
{
public:
    /** Where everything goes for a page of w x h (page coordinates; the pill inside SURFACE). */
    struct Layout
    {
        juce::Rectangle<int> pool, surface, still, lines, keyboard;
        std::array<juce::Rectangle<int>, kNumLines> strips; // inside LINES
    };
    static Layout layout(int w, int h);

    PoolPage(OrvoKestilProcessor& processor, std::function<void(int)> openLine);

    /** The place of the pool view; the page keeps whatever is put there at its size. */
    void setPoolView(std::unique_ptr<juce::Component> view);
    juce::Component* getPoolView() const noexcept { return poolView.get(); }
    Section& getSurface() noexcept { return *surface; }
    Section& getLines() noexcept { return *lines; }
    LineStrip& getStrip(int line) { return *strips[(size_t)juce::jlimit(0, kNumLines - 1, line)]; }

    void refresh() override;
    void resized() override;

private:
    OrvoKestilProcessor& processor;
    std::unique_ptr<juce::Component> poolView;
    Section* surface = nullptr;
    Section* lines = nullptr;
    std::unique_ptr<Pill> still;
    std::array<std::unique_ptr<LineStrip>, kNumLines> strips;
    Keyboard keyboard;
};

} // namespace orvo::kestil::ui
