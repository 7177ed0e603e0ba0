/*
 * Lays out the first page: the pool view at the top left, SURFACE above LINES on the right, and
 * the keyboard along the bottom. The pool view starts as an empty component that ignores the
 * mouse, until setPoolView replaces it. refresh repaints each LineStrip, so their live readings
 * follow the instrument.
 */
#include "editor/pages/PoolPage.h"

#include "editor/pages/PageParts.h"

namespace orvo::kestil::ui
{

PoolPage::Layout PoolPage::layout(int w, int h)
{
    Layout l;
    // For 900 x 600: the keyboard is 44 high, c = 548, and the pool is 548 square. SURFACE is at x
    // = 556, 344 wide and 242 high, and LINES runs from y = 250 to 548.
    const int b = juce::jmin(h, 44);
    l.keyboard = {0, h - b, w, b};
    const int c = h - b - gapIn(h - b);
    const int side = juce::jmin(w, c);
    l.pool = {0, 0, side, c};
    const int x = side + gapIn(w - side);
    const int r = w - x;
    l.surface = {x, 0, r, juce::jmin(c, 242)};
    // STILL is placed in SURFACE's coordinates, 82 pixels in from its right edge.
    l.still = {l.surface.getWidth() - 82, 10, 70, 22};
    const int y = l.surface.getBottom() + gapIn(c - l.surface.getBottom());
    l.lines = {x, y, r, c - y};

    const int lw = l.lines.getWidth(), lh = l.lines.getHeight();
    // The strips start 40 below the top of LINES and share lh - 46 pixels, none when lh is 46 or
    // less. A 298-high LINES gives six strips of 42.
    const int d = lh - 34 > 12 ? lh - 46 : 0;
    int top = 40, remaining = d;
    for (auto& strip : l.strips)
    {
        const int sh = juce::jmin(remaining, d / 6);
        strip = {12, top, juce::jmax(lw - 24, 0), sh};
        top += sh;
        remaining -= sh;
    }
    return l;
}

PoolPage::PoolPage(OrvoKestilProcessor& p, std::function<void(int)> openLine)
    : processor(p), keyboard(p.keyboardState, 16.0f, 24, 108, 36)
{
    poolView = std::make_unique<juce::Component>();
    poolView->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*poolView);

    surface = keep(std::make_unique<Section>(processor, "SURFACE", "SURFACE"));
    surface->setColumns(3);
    surface->addKnob(pid::root, "ROOT", true);
    surface->addKnob(pid::spread, "SPREAD", true);
    surface->addKnob(pid::surfBeat, "BEAT", true);
    surface->addKnob(pid::surfDensity, "DENSITY", true);
    surface->addKnob(pid::surfTarnish, "TARNISH", true);
    surface->addKnob(pid::surfDistance, "DISTANCE", true);
    still = std::make_unique<Pill>(processor, pid::still, "STILL");
    surface->addAndMakeVisible(*still);
    surface->noteFunction = [this]
    {
        return isOn(valueOf(processor, pid::still))
                   ? juce::String("STILL: THE ROOM IS HELD. CLICK STILL OR ESC TO LET GO")
                   : juce::String();
    };

    lines = keep(std::make_unique<Section>(processor, "LINES"));
    for (int L = 0; L < kNumLines; ++L)
    {
        strips[(size_t)L] = std::make_unique<LineStrip>(processor, L, openLine);
        lines->addAndMakeVisible(*strips[(size_t)L]);
    }
    addAndMakeVisible(keyboard);
}

void PoolPage::setPoolView(std::unique_ptr<juce::Component> view)
{
    // The old view is detached before the assignment below deletes it.
    if (poolView != nullptr)
        removeChildComponent(poolView.get());
    poolView = std::move(view);
    // Index 0 puts the new view behind the page's other children.
    if (poolView != nullptr)
        addAndMakeVisible(*poolView, 0);
    resized();
}

void PoolPage::resized()
{
    const auto l = layout(getWidth(), getHeight());
    if (poolView != nullptr)
        poolView->setBounds(l.pool);
    surface->setBounds(l.surface);
    still->setBounds(l.still);
    lines->setBounds(l.lines);
    for (int L = 0; L < kNumLines; ++L)
        strips[(size_t)L]->setBounds(l.strips[(size_t)L]);
    keyboard.setBounds(l.keyboard);
}

void PoolPage::refresh()
{
    Page::refresh();
    for (auto& strip : strips)
        strip->repaint();
}

} // namespace orvo::kestil::ui
