/*
 * Keeps the last ringSize values pushed in a ring, and draws them as a trace across its field,
 * oldest at the left.
 */
#include "editor/pages/MoveView.h"

#include "editor/look/LookAndFeel.h"

namespace orvo::kestil::ui
{

// writeIndex always points at the oldest value, which the next push overwrites.
void MoveView::push(float value)
{
    ring[(size_t)writeIndex] = value;
    writeIndex = (writeIndex + 1) % ringSize;
}

juce::Rectangle<float> MoveView::field() const
{
    return {2.0f, 4.0f, (float)juce::jmax(getWidth() - 4, 0), (float)juce::jmax(getHeight() - 8, 0)};
}

void MoveView::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const auto field = this->field();
    LookAndFeel::drawField(g, field, false);
    // Lines, fills and dots that reach an edge stop at the field's outline, round corners included.
    g.reduceClipRegion(LookAndFeel::fieldShape(field));
    const float iw = juce::jmax(field.getWidth() - 12.0f, 0.0f);
    const float ih = juce::jmax(field.getHeight() - 12.0f, 0.0f);
    // Values scale by 0.45 of the inner height around mid. With ih = 100, mid = 60, v = 1 lands at
    // 15 and v = -1 at 105.
    const float mid = 0.5f * ih + 10.0f;

    juce::Path trace;
    for (int i = 0; i < ringSize; ++i)
    {
        const float v = ring[(size_t)((writeIndex + i) % ringSize)]; // oldest first
        // Dividing by ringSize - 1 puts the oldest value at x = 8 and the newest at 8 + iw.
        const juce::Point<float> point(8.0f + (float)i * iw / (float)(ringSize - 1), mid - v * ih * 0.45f);
        if (i == 0)
            trace.startNewSubPath(point);
        else
            trace.lineTo(point);
    }
    g.setColour(p.accent);
    g.strokePath(trace, juce::PathStrokeType(1.4f));
    if (iw > 0.0f)
    {
        g.setColour(p.track);
        g.fillRect(8.0f, (float)juce::roundToInt(mid), iw, 1.0f);
    }
}

} // namespace orvo::kestil::ui
