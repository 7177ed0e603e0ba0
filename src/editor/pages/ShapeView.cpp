/*
 * Paints one line's envelope as a filled, stroked path inside a recessed field, with a dot at the
 * right edge that rides at the line's present activity. Segment widths come from the attack, decay
 * and release values on a log scale, and the sustain plateau has a fixed width. Every paint reads
 * the values again; the view takes no mouse clicks.
 */
#include "editor/pages/ShapeView.h"

#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PageParts.h"

#include <cmath>

namespace orvo::kestil::ui
{

ShapeView::ShapeView(OrvoKestilProcessor& p, int l) : processor(p), line(juce::jlimit(0, kNumLines - 1, l))
{
    // Clicks pass through to whatever lies beneath, since the view only displays.
    setInterceptsMouseClicks(false, false);
}

juce::Rectangle<float> ShapeView::field() const
{
    // The field is inset 2 px on the left and right and 6 px on the top and bottom.
    return {2.0f, 6.0f, (float)juce::jmax(getWidth() - 4, 0), (float)juce::jmax(getHeight() - 12, 0)};
}

void ShapeView::paint(juce::Graphics& g)
{
    const auto& pal = palette();
    const auto field = this->field();
    LookAndFeel::drawField(g, field, false);
    // Lines, fills and dots that reach an edge stop at the field's outline, round corners included.
    g.reduceClipRegion(LookAndFeel::fieldShape(field));
    const float iw = juce::jmax(field.getWidth() - 16.0f, 0.0f);
    const float ih = juce::jmax(field.getHeight() - 16.0f, 0.0f);
    // The baseline: the field's top at 6 plus the 8 px inner margin, plus the inner height.
    const float y0 = 14.0f + ih;

    auto value = [this](int s) { return valueOf(processor, lineParam(line, s)); };
    // Logarithmic segment widths keep a 20 s release from squeezing a 5 ms attack to nothing.
    const float a = std::log(1.0f + 8.0f * juce::jmax(0.0f, value(slot::attack)));
    const float d = std::log(1.0f + 8.0f * juce::jmax(0.0f, value(slot::decay)));
    const float s = std::log(4.2f);
    const float r = std::log(1.0f + 8.0f * juce::jmax(0.0f, value(slot::release)));
    // T is at least log 4.2, about 1.44, since the plateau is fixed, so X never divides by zero.
    const float T = a + d + s + r;
    auto X = [&](float t) { return t * iw / T + 10.0f; };
    const float S = juce::jlimit(0.0f, 1.0f, value(slot::sustain));

    juce::Path shape;
    shape.startNewSubPath(10.0f, y0);
    shape.lineTo(X(a), y0 - ih);
    shape.quadraticTo(X(a + 0.25f * d), y0 - ((1.0f - S) * 0.2f + S) * ih, X(a + d), y0 - S * ih);
    shape.lineTo(X(a + d + s), y0 - S * ih);
    shape.quadraticTo(X(a + d + s + 0.2f * r), y0 - S * 0.2f * ih, iw + 10.0f, y0);

    auto filled = shape;
    filled.lineTo(10.0f, y0);
    filled.closeSubPath();
    g.setColour(pal.accent.withAlpha((juce::uint8)0x1F));
    g.fillPath(filled);
    g.setColour(pal.accent);
    g.strokePath(shape, juce::PathStrokeType(1.6f));

    // Clamped to 0..1 so the dot never leaves the field's inner height.
    const float A = juce::jlimit(0.0f, 1.0f, readingsOf(processor).lines[(size_t)line].activity);
    g.setColour(pal.text);
    g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre({iw + 13.0f, y0 - A * ih}));

    g.setColour(pal.dimText);
    g.setFont(type::mark());
    // Play index 0 is labelled as a held drone, and every other mode as struck.
    g.drawText(asIndex(value(slot::play)) == 0 ? "DRONE: HELD" : "STRUCK", 10, 14, juce::roundToInt(iw),
               juce::jmin(juce::roundToInt(ih), 12), juce::Justification::topRight, false);
}

} // namespace orvo::kestil::ui
