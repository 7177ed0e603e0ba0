/*
 * Draws small icons, chosen by index, in a 14x14 unit box at `origin` in one colour. The origin
 * translation and the colour are set inside a saved graphics state, so neither leaks to the
 * caller. An index outside 0..numIcons-1 draws nothing. Undo and redo share drawTurnArrow, with
 * redo mirrored about the box's centre line.
 */
#include "editor/look/Icons.h"

#include <cmath>

namespace orvo::kestil
{

namespace
{
constexpr float stroke = 1.3f;

// Fills a circle of `diameter` centred on (cx, cy).
void dot(juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse(cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

// A curved arrow over the top of an ellipse around (7, 8.5); the redo arrow is its mirror image.
void drawTurnArrow(juce::Graphics& g, bool mirrored)
{
    const float cx = 7.0f, cy = 8.5f, rx = 5.5f, ry = 5.0f;
    // addCentredArc measures angles clockwise from 12 o'clock. Running from 0.6π (right, slightly
    // below centre) to -0.4π (upper left) carries the arc over the top, from right to left.
    const float from = 0.6f * juce::MathConstants<float>::pi, to = -0.4f * juce::MathConstants<float>::pi;
    juce::Path arc;
    arc.addCentredArc(cx, cy, rx, ry, 0.0f, from, to, true);

    // The end point uses the same angle convention as the arc: x = cx + rx·sin and y = cy −
    // ry·cos.
    const juce::Point<float> end(cx + rx * std::sin(to), cy - ry * std::cos(to));
    // Moving towards smaller angles at the end of the arc.
    auto dir = juce::Point<float>(-rx * std::cos(to), -ry * std::sin(to));
    // The direction is normalised, so the head's 2.4 and 1.0 are in icon units.
    dir /= std::hypot(dir.x, dir.y);
    const juce::Point<float> perp(-dir.y, dir.x);
    juce::Path head;
    // The tip lies 2.4 ahead along the arc's direction, and the base lies 1 behind, 2.4 to each
    // side.
    head.addTriangle(end + dir * 2.4f, end - dir * 1.0f + perp * 2.4f, end - dir * 1.0f - perp * 2.4f);

    const auto flip =
        mirrored ? juce::AffineTransform::scale(-1.0f, 1.0f, 7.0f, 0.0f) : juce::AffineTransform();
    g.strokePath(arc, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 flip);
    g.fillPath(head, flip);
}
} // namespace

void drawIcon(juce::Graphics& g, int icon, juce::Point<float> origin, juce::Colour colour)
{
    if (icon < 0 || icon >= numIcons)
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::translation(origin));
    g.setColour(colour);
    const float c = 7.0f;

    switch (icon)
    {
    case iconRandom:
        // Reducing by half the stroke keeps the whole line inside the 14-unit box.
        g.drawRoundedRectangle(juce::Rectangle<float>(0.0f, 0.0f, 14.0f, 14.0f).reduced(stroke / 2.0f), 2.5f,
                               stroke);
        // The dots sit at 7 ± 3.08 on each axis, plus one at the centre.
        for (const auto& p : {juce::Point<float>(3.92f, 3.92f), juce::Point<float>(10.08f, 3.92f),
                              juce::Point<float>(7.0f, 7.0f), juce::Point<float>(3.92f, 10.08f),
                              juce::Point<float>(10.08f, 10.08f)})
            dot(g, p.x, p.y, 2.4f);
        break;
    case iconUndo:
    case iconRedo:
        drawTurnArrow(g, icon == iconRedo);
        break;
    case iconHistory:
        g.drawEllipse(juce::Rectangle<float>(0.0f, 0.0f, 14.0f, 14.0f).reduced(stroke / 2.0f), stroke);
        // Both hands start at the centre, one straight up to y 3 and one to the lower right.
        g.drawLine(c, c, 7.0f, 3.0f, stroke);
        g.drawLine(c, c, 10.5f, 8.5f, stroke);
        break;
    case iconReset:
        // The 10-unit circle leaves room for the dot outside it at the lower left, at (2, 12.46).
        g.drawEllipse(juce::Rectangle<float>(2.0f, 2.0f, 10.0f, 10.0f), stroke);
        g.drawLine(c, c, c - 2.70f, c + 2.95f, 1.4f);
        dot(g, c - 5.00f, c + 5.46f, 2.2f);
        break;
    case iconMidi:
        g.drawEllipse(juce::Rectangle<float>(0.0f, 0.0f, 14.0f, 14.0f).reduced(stroke / 2.0f), stroke);
        // These are offsets from the centre (7, 7), followed by a small bar at the top edge.
        for (const auto& p : {juce::Point<float>(-3.23f, -2.35f), juce::Point<float>(3.23f, -2.35f),
                              juce::Point<float>(-3.56f, 1.81f), juce::Point<float>(3.56f, 1.81f),
                              juce::Point<float>(0.0f, 4.0f)})
            dot(g, c + p.x, c + p.y, 2.2f);
        g.fillRect(c - 1.3f, 0.0f, 2.6f, 2.0f);
        break;
    case iconHush:
    {
        juce::Path wave;
        // Samples 29 points with u running from 0 to 1, at y = 7 − 5(1−u)²·sin(5πu). That is two
        // and a half periods whose swing shrinks to nothing at the right. At u = 0.1, y = 7 −
        // 5·0.81·1 = 2.95.
        for (int i = 0; i <= 28; ++i)
        {
            const float u = (float)i / 28.0f;
            const float y =
                c - 5.0f * (1.0f - u) * (1.0f - u) * std::sin(5.0f * juce::MathConstants<float>::pi * u);
            if (i == 0)
                wave.startNewSubPath(0.0f, y);
            else
                wave.lineTo(14.0f * u, y);
        }
        g.strokePath(
            wave, juce::PathStrokeType(stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        break;
    }
    default:
        break;
    }
}

} // namespace orvo::kestil
