/*
 * Draws JUCE's stock widgets and the instrument's shared pieces in whichever skin palette()
 * returns at paint time, branching on the palette's glow flag. Glowing skins get thin accent rims,
 * tick rings and corner brackets; the other skin gets filled capsules and gradient knob bodies.
 * The constructor installs the body typeface and then calls applyColours(), which fills JUCE's
 * colour-id table for stock widgets. The draw overrides below read palette() themselves on every
 * call. Button background and text both branch on ui::styleOf, so one button's two halves always
 * agree. Tooltip sizing and drawing share tooltipLayout and the same 11 and 8 pixel padding.
 */
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"

#include "editor/controls/Properties.h"

#include <cmath>

namespace orvo::kestil
{

// Walks from the component up through every parent, so a knob inside a disabled section reports
// disabled even when its own enabled flag is set; an enabled component with no disabled ancestor
// returns false.
bool isDisabledHere(const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return true;
    return false;
}

LookAndFeel::LookAndFeel()
{
    setDefaultSansSerifTypeface(getBodyTypeface());
    // Cached typefaces are dropped after the default changes, so fonts looked up later resolve
    // against the new default sans-serif face.
    juce::Typeface::clearTypefaceCache();
    applyColours();
}

// Only colours that JUCE looks up by colour id are set here. The overridden draw methods read
// palette() directly, so they need no entry in this table.
void LookAndFeel::applyColours()
{
    const auto& p = palette();
    using RW = juce::ResizableWindow;
    using PM = juce::PopupMenu;
    setColour(RW::backgroundColourId, p.background);
    setColour(PM::backgroundColourId, p.well);
    setColour(PM::textColourId, p.text);
    setColour(PM::headerTextColourId, p.dimText);
    setColour(PM::highlightedBackgroundColourId, p.accent);
    setColour(PM::highlightedTextColourId, p.well);
    setColour(juce::TooltipWindow::backgroundColourId, p.well);
    setColour(juce::TooltipWindow::textColourId, p.text);
    setColour(juce::AlertWindow::backgroundColourId, p.panel);
    setColour(juce::AlertWindow::textColourId, p.text);
    setColour(juce::TextEditor::backgroundColourId, p.well);
    setColour(juce::TextEditor::textColourId, p.text);
    setColour(juce::TextEditor::outlineColourId, p.track);
    setColour(juce::TextEditor::focusedOutlineColourId, p.accent);
    setColour(juce::TextButton::buttonColourId, p.raised);
    setColour(juce::TextButton::textColourOffId, p.text);
    setColour(juce::BubbleComponent::backgroundColourId, p.well);
    setColour(juce::BubbleComponent::outlineColourId, p.outline);
    // Scroll bars (HISTORY) in the skin's own quiet colour, not the stock blue.
    setColour(juce::ScrollBar::thumbColourId, p.dimText.withAlpha((juce::uint8)0x99));
    // A transparent track leaves only the thumb drawn over whatever lies behind the scroll bar.
    setColour(juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
}

float LookAndFeel::fieldRadius(juce::Rectangle<float> area)
{
    if (palette().glow)
        return 3.0f;
    // A capsule's round ends would eat into a view's plot; past the height of a row of keys a field
    // keeps the round corners of the panels around it.
    const float h = area.getHeight();
    // Example: a 24-high chip gets radius 12, a full capsule; a 120-high view gets 10.
    return h > 40.0f ? 10.0f : 0.5f * h;
}

// Uses the same radius that drawField uses in both skins (3 when glowing), so a path clipped to
// this shape matches the drawn outline.
juce::Path LookAndFeel::fieldShape(juce::Rectangle<float> area)
{
    juce::Path shape;
    shape.addRoundedRectangle(area, fieldRadius(area));
    return shape;
}

// Glow skins draw a translucent well with an accent rim, both stronger when highlighted. The other
// skin fills the raised colour, slightly brighter when highlighted, and adds a lighter outline.
void LookAndFeel::drawField(juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& p = palette();
    if (p.glow)
    {
        g.setColour(p.well.withAlpha((juce::uint8)(highlighted ? 0xF2 : 0xB2)));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(p.accent.withAlpha((juce::uint8)(highlighted ? 0x80 : 0x40)));
        g.drawRoundedRectangle(area, 3.0f, 1.0f);
        return;
    }
    const float radius = fieldRadius(area);
    g.setColour(highlighted ? p.raised.brighter(0.08f) : p.raised);
    g.fillRoundedRectangle(area, radius);
    g.setColour(p.outline.brighter(0.1f));
    g.drawRoundedRectangle(area, radius, 1.0f);
}

void LookAndFeel::drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                            const juce::String& title)
{
    const auto& p = palette();
    // Moved half a pixel inward so a 1-pixel stroke falls on whole pixels inside the area. Width
    // and height are clamped at zero for areas under one pixel.
    const auto inset = juce::Rectangle<float>(area.getX() + 0.5f, area.getY() + 0.5f,
                                              juce::jmax(0.0f, area.getWidth() - 1.0f),
                                              juce::jmax(0.0f, area.getHeight() - 1.0f));
    // In glow skins cornerRadius is ignored. The panel is a vertical gradient from panel to well
    // with radius 3, a dim accent rim and four brackets lying on the inset rim.
    if (p.glow)
    {
        g.setGradientFill(juce::ColourGradient(p.panel.brighter(0.06f).withAlpha((juce::uint8)0xEB), 0.0f,
                                               area.getY(), p.well.withAlpha((juce::uint8)0xEB), 0.0f,
                                               area.getBottom(), false));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(p.accent.withAlpha((juce::uint8)0x24));
        g.drawRoundedRectangle(inset, 3.0f, 1.0f);

        // Corner brackets: each an open path from the end of its vertical leg through the corner.
        const float leg = 12.0f;
        const float l = inset.getX(), r = inset.getRight(), t = inset.getY(), b = inset.getBottom();
        juce::Path brackets;
        brackets.startNewSubPath(l, t + leg);
        brackets.lineTo(l, t);
        brackets.lineTo(l + leg, t);
        brackets.startNewSubPath(r, t + leg);
        brackets.lineTo(r, t);
        brackets.lineTo(r - leg, t);
        brackets.startNewSubPath(l, b - leg);
        brackets.lineTo(l, b);
        brackets.lineTo(l + leg, b);
        brackets.startNewSubPath(r, b - leg);
        brackets.lineTo(r, b);
        brackets.lineTo(r - leg, b);
        g.setColour(p.accent.withAlpha((juce::uint8)0xA6));
        g.strokePath(brackets, juce::PathStrokeType(1.5f));
    }
    else
    {
        g.setColour(p.panel);
        g.fillRoundedRectangle(area, cornerRadius);
        g.setColour(p.outline);
        g.drawRoundedRectangle(inset, cornerRadius, 1.0f);
    }

    // With no title, painting ends at the frame.
    if (title.isEmpty())
        return;
    // The title sits 16 right and 10 down from the panel's corner. The 22-high box ends at px +
    // 260 in both skins: the glow branch starts it 11 further right and 11 narrower, to make room
    // for a 4 x 4 accent square at py + 9, centred on the line. Text that is too wide is cut with
    // an ellipsis.
    const float px = area.getX() + 16.0f, py = area.getY() + 10.0f;
    if (p.glow)
    {
        g.setColour(p.accent);
        g.fillRect(px, py + 9.0f, 4.0f, 4.0f);
        g.setColour(p.text.withAlpha((juce::uint8)0xBF));
        g.setFont(type::title());
        g.drawText(title, juce::Rectangle<float>(px + 11.0f, py, 249.0f, 22.0f),
                   juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(p.dimText);
        g.setFont(type::title());
        g.drawText(title, juce::Rectangle<float>(px, py, 260.0f, 22.0f), juce::Justification::centredLeft,
                   true);
    }
}

juce::Font LookAndFeel::tabFont()
{
    // Five names in the wide display face would not fit beside the header keys at a readable size;
    // closer set and a little narrower, they keep the face and leave an even space between them.
    if (palette().glow)
        return heading(12.5f).withExtraKerningFactor(0.1f).withHorizontalScale(0.85f);
    return heading(15.0f);
}

// For a left chevron dx is negative. The path starts and ends at c.x - dx and peaks at c.x + dx,
// so the tip lands at c.x - 3 and points left. The chevron is always 6 wide and 12 high, whatever
// the size of the area.
void LookAndFeel::drawChevron(juce::Graphics& g, juce::Rectangle<float> area, bool left, juce::Colour colour)
{
    const auto c = area.getCentre();
    const float dx = left ? -3.0f : 3.0f;
    juce::Path chevron;
    chevron.startNewSubPath(c.x - dx, c.y - 6.0f);
    chevron.lineTo(c.x + dx, c.y);
    chevron.lineTo(c.x - dx, c.y + 6.0f);
    g.setColour(colour);
    g.strokePath(chevron,
                 juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Balanced line lengths spread a wrapped tip evenly over its lines instead of filling the first
// one. getTooltipBounds measures with this layout and drawTooltip draws with it.
juce::TextLayout LookAndFeel::tooltipLayout(const juce::String& text, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.append(text, type::panelText(), palette().text);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, maxWidth);
    return layout;
}

// The colour JUCE passes is ignored; every colour comes from the palette, chosen by the button's
// ui style.
void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    const auto& p = palette();
    const auto style = ui::styleOf(button);
    // One pixel smaller than the button and offset half a pixel, so 1-pixel strokes sit on whole
    // pixels; a zero-size button gives an empty area.
    const float w = (float)juce::jmax(0, button.getWidth() - 1),
                h = (float)juce::jmax(0, button.getHeight() - 1);
    const juce::Rectangle<float> area(0.5f, 0.5f, w, h);
    const bool on = button.getToggleState();

    // An off tab draws nothing. An on tab draws an underline centred at the bottom: in glow skins
    // a faint 32-wide bar under a 24-wide accent bar, otherwise one 18-wide bar. Example: a 100 x
    // 31 button (w = 99, h = 30) in the other skin puts the bar at x = 41, y = 27.5.
    if (style == ui::Style::tab)
    {
        if (!on)
            return;
        if (p.glow)
        {
            g.setColour(p.accent.withAlpha((juce::uint8)0x40));
            g.fillRoundedRectangle(w / 2.0f + 0.5f - 16.0f, h + 0.5f - 5.0f, 32.0f, 5.0f, 2.5f);
            g.setColour(p.accent);
            g.fillRoundedRectangle(w / 2.0f + 0.5f - 12.0f, h + 0.5f - 3.0f, 24.0f, 1.5f, 1.0f);
        }
        else
        {
            g.setColour(p.accent);
            g.fillRoundedRectangle(w / 2.0f + 0.5f - 9.0f, h + 0.5f - 3.0f, 18.0f, 2.5f, 1.0f);
        }
        return;
    }
    // Preset buttons have no ground; drawButtonText colours their text instead.
    if (style == ui::Style::preset)
        return;
    // Icon buttons show a capsule only while hovered or pressed.
    if (style == ui::Style::icon)
    {
        if (highlighted || down)
        {
            g.setColour(p.glow ? p.accent.withAlpha((juce::uint8)0x1F) : p.raised);
            g.fillRoundedRectangle(area, h / 2.0f);
        }
        return;
    }

    // The acid style uses the second accent; every other remaining style uses the main accent.
    const auto colour = style == ui::Style::acid ? p.secondAccent : p.accent;
    const float radius = p.glow ? 3.0f : h / 2.0f;
    // An off toggle is drawn as a field, so it matches the chips and rows drawn with drawField.
    if (!on)
    {
        drawField(g, area, highlighted);
        return;
    }
    // On in a glow skin: a translucent fill with an accent outline. On in the other skin: a solid
    // fill, which drawButtonText answers with well-coloured text.
    if (p.glow)
    {
        g.setColour(colour.withAlpha((juce::uint8)0x2E));
        g.fillRoundedRectangle(area, radius);
        g.setColour(colour);
        g.drawRoundedRectangle(area, radius, 1.2f);
    }
    else
    {
        g.setColour(colour);
        g.fillRoundedRectangle(area, radius);
    }
}

// Picks a font and colour for each style, then draws the text centred and cut with an ellipsis if
// it is too wide. The "<" and ">" icon buttons return early and draw a chevron instead of text.
void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto& p = palette();
    const auto style = ui::styleOf(button);
    const bool on = button.getToggleState();
    juce::Font f = type::control();
    juce::Colour c;
    if (style == ui::Style::tab)
    {
        f = tabFont();
        // An on tab uses full text colour, a hovered one a translucent version of it, and any
        // other tab the dim colour.
        c = on ? p.text : (highlighted ? p.text.withAlpha((juce::uint8)0xCC) : p.dimText);
    }
    else if (style == ui::Style::icon)
    {
        f = font(16.0f);
        c = highlighted ? p.text : p.dimText;
        // The preset arrows: the condensed face's "<" and ">" are faint ticks beside the header's icons.
        const auto text = button.getButtonText();
        if (text == "<" || text == ">")
        {
            drawChevron(g, button.getLocalBounds().toFloat(), text == "<", c);
            return;
        }
    }
    else if (style == ui::Style::preset)
    {
        f = font(16.5f);
        c = highlighted ? p.accent : p.text;
    }
    else if (on)
        c = p.glow ? (style == ui::Style::acid ? p.secondAccent : p.accent) : p.well;
    else
        c = highlighted ? p.text : p.dimText;

    g.setFont(f);
    g.setColour(c);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll(p.well);
    g.setColour(p.glow ? p.accent.withAlpha((juce::uint8)0x4C) : p.outline);
    g.drawRect(0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return type::item();
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return 4;
}

// Draws a track across the full width, then an accent fill from a start point to sliderPos. A
// slider whose minimum is below zero counts as bipolar and fills from the track's centre. Example:
// x = 0, width = 200, range -1 .. 1, sliderPos 60 fills from 60 to 100.
void LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& p = palette();
    // The track is 2 thick in glow skins and 3 otherwise; a radius of half the thickness makes its
    // ends round.
    const float t = p.glow ? 2.0f : 3.0f;
    const float centreY = (float)y + (float)height / 2.0f;
    const float fx = (float)x, fw = (float)width;

    g.setColour(p.track);
    g.fillRoundedRectangle(fx, centreY - t / 2.0f, fw, t, t / 2.0f);

    const bool bipolar = slider.getMinimum() < 0.0;
    const float start = bipolar ? fx + fw / 2.0f : fx;
    // Sorted, so a bipolar value left of centre still gives a fill of positive width.
    const float lo = juce::jmin(start, sliderPos), hi = juce::jmax(start, sliderPos);

    if (p.glow)
    {
        g.setColour(p.accent.withAlpha((juce::uint8)0x33));
        g.fillRoundedRectangle(lo, centreY - t / 2.0f - 3.0f, hi - lo, t + 6.0f, 3.0f);
        if (bipolar)
        {
            g.setColour(p.dimText);
            g.fillRect(start - 0.5f, centreY - 5.0f, 1.0f, 10.0f);
        }
    }
    g.setColour(p.accent);
    g.fillRoundedRectangle(lo, centreY - t / 2.0f, hi - lo, t, t / 2.0f);

    // The thumb is centred on sliderPos: a 3 x 12 bar in glow skins, a 9-wide dot otherwise.
    g.setColour(p.text);
    if (p.glow)
        g.fillRect(sliderPos - 1.5f, centreY - 6.0f, 3.0f, 12.0f);
    else
        g.fillEllipse(sliderPos - 4.5f, centreY - 4.5f, 9.0f, 9.0f);
}

// Angles run clockwise from twelve o'clock; at() turns an angle and radius into a point using sin
// for x and minus cos for y. u is the value's angle. The lit arc runs between u and the origin o,
// which is the start angle, or the middle of the sweep for a bipolar slider.
void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& p = palette();
    const auto box = juce::Rectangle<float>((float)x, (float)y, (float)width, (float)height).reduced(2.0f);
    const float d = juce::jmax(0.0f, juce::jmin(box.getWidth(), box.getHeight()));
    const float r = d / 2.0f;
    const auto centre = box.getCentre();
    // A knob wider than 56 px after the 2-pixel inset gets more ticks and thicker strokes.
    const bool large = d > 56.0f;
    const float u = startAngle + position * (endAngle - startAngle);
    const bool bipolar = ui::isBipolar(slider);
    const float o = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    const bool disabled = isDisabledHere(slider);
    const auto c = disabled ? p.dimText : p.accent;
    const bool hovered = slider.isMouseOverOrDragging();
    const auto at = [&](float angle, float radius)
    { return centre + juce::Point<float>(radius * std::sin(angle), -radius * std::cos(angle)); };
    const auto arc = [&](float radius, float from, float to)
    {
        juce::Path path;
        path.addCentredArc(centre.x, centre.y, juce::jmax(0.0f, radius), juce::jmax(0.0f, radius), 0.0f, from,
                           to, true);
        return path;
    };
    // Sorted, so a bipolar value below centre still gives an arc running from lo to hi.
    const float lo = juce::jmin(u, o), hi = juce::jmax(u, o);

    if (p.glow)
    {
        // n + 1 ticks cover the sweep end to end, and every sixth is longer: a large knob gets 7
        // long ticks, a small one 5.
        const int n = large ? 36 : 24;
        for (int i = 0; i <= n; ++i)
        {
            const float angle = startAngle + (float)i * (endAngle - startAngle) / (float)n;
            const float length = i % 6 == 0 ? 6.0f : 4.0f;
            // The 0.001 margin keeps ticks lying exactly at the origin or the value lit despite
            // float rounding. A disabled knob lights no ticks.
            const bool lit = !disabled && angle >= lo - 0.001f && angle <= hi + 0.001f;
            g.setColour(lit ? p.accent.withAlpha((juce::uint8)0xE6) : p.track.brighter(0.25f));
            g.drawLine(juce::Line<float>(at(angle, juce::jmax(0.0f, r - 1.0f)),
                                         at(angle, juce::jmax(0.0f, r - length))),
                       1.2f);
        }
        const float a = juce::jmax(0.0f, r - (large ? 11.0f : 9.0f));
        g.setColour(p.track);
        g.strokePath(arc(a, startAngle, endAngle), juce::PathStrokeType(1.0f));
        // When the value lies within 0.01 radians of its origin, the value arc is skipped, so
        // round caps never leave a dot at the origin.
        if (std::abs(u - o) > 0.01f)
        {
            const juce::PathStrokeType::EndCapStyle round = juce::PathStrokeType::rounded;
            g.setColour(c.withAlpha((juce::uint8)0x2E));
            g.strokePath(arc(a, lo, hi),
                         juce::PathStrokeType(large ? 9.0f : 7.0f, juce::PathStrokeType::curved, round));
            g.setColour(c);
            g.strokePath(arc(a, lo, hi),
                         juce::PathStrokeType(large ? 2.5f : 2.0f, juce::PathStrokeType::curved, round));
        }
        const float q = juce::jmax(0.0f, a - (large ? 8.0f : 6.0f));
        g.setColour(p.well.withAlpha((juce::uint8)0xE6));
        g.fillEllipse(centre.x - q, centre.y - q, 2.0f * q, 2.0f * q);
        g.setColour(p.accent.withAlpha((juce::uint8)(hovered ? 0x99 : 0x40)));
        g.drawEllipse(centre.x - q, centre.y - q, 2.0f * q, 2.0f * q, 1.0f);
        const float dot = large ? 5.0f : 4.0f;
        // The pointer dot sits at 80 percent of the inner disc's radius, along the value's angle.
        const auto tip = at(u, 0.8f * q);
        g.setColour(disabled ? p.text.withAlpha((juce::uint8)0x66) : p.text);
        g.fillEllipse(tip.x - dot / 2.0f, tip.y - dot / 2.0f, dot, dot);
        return;
    }

    const float t = large ? 3.0f : 2.0f;
    const juce::PathStrokeType track(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // At radius r - 1.5, the 3-px stroke's outer edge lands exactly on r and the 2-px stroke stays
    // half a pixel inside.
    const float ar = juce::jmax(0.0f, r - 1.5f);
    g.setColour(p.track);
    g.strokePath(arc(ar, startAngle, endAngle), track);
    if (std::abs(u - o) > 0.01f)
    {
        g.setColour(c);
        g.strokePath(arc(ar, lo, hi), track);
    }
    // The knob body leaves a gap of about 4 px inside the arc's inner edge.
    const float b = juce::jmax(0.0f, r - t - 4.0f);
    g.setGradientFill(juce::ColourGradient(p.raised.brighter(hovered ? 0.18f : 0.1f), 0.0f, centre.y - b,
                                           p.well, 0.0f, centre.y + b, false));
    g.fillEllipse(centre.x - b, centre.y - b, 2.0f * b, 2.0f * b);
    g.setColour(p.outline.brighter(0.15f));
    const float bo = juce::jmax(0.0f, b - 0.5f);
    g.drawEllipse(centre.x - bo, centre.y - bo, 2.0f * bo, 2.0f * bo, 1.0f);
    g.setColour(disabled ? p.text.withAlpha((juce::uint8)0x66) : p.text.withAlpha((juce::uint8)0xF2));
    // The pointer runs from 35 to 85 percent of the body radius along the value's angle.
    g.drawLine(juce::Line<float>(at(u, 0.35f * b), at(u, 0.85f * b)), large ? 2.5f : 1.8f);
}

// Measures the text at most 300 wide and adds 11 px each side and 8 px above and below, the
// padding drawTooltip uses. The tip goes on the side of the point facing the area's centre, then
// is shifted to fit inside area. Example: point (900, 100) in a 1000 x 600 area with a 200 x 40
// tip gives x = 900 - 200 - 12 = 688 and y = 120.
juce::Rectangle<int> LookAndFeel::getTooltipBounds(const juce::String& text, juce::Point<int> point,
                                                   juce::Rectangle<int> area)
{
    const auto layout = tooltipLayout(text, 300.0f);
    const int w = (int)std::ceil(layout.getWidth()) + 22;
    const int h = (int)std::ceil(layout.getHeight()) + 16;
    const int x = point.x > area.getCentreX() ? point.x - w - 12 : point.x + 16;
    const int y = point.y > area.getCentreY() ? point.y - h - 8 : point.y + 20;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(area);
}

void LookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = palette();
    const auto area = juce::Rectangle<float>(0.0f, 0.0f, (float)width, (float)height);
    const float radius = p.glow ? 3.0f : 6.0f;
    g.setColour(p.well.withAlpha((juce::uint8)0xF7));
    g.fillRoundedRectangle(area, radius);
    g.setColour(p.glow ? p.accent.withAlpha((juce::uint8)0x80) : p.outline.brighter(0.2f));
    g.drawRoundedRectangle(area.reduced(0.5f), radius, 1.0f);
    // The text is laid out again at the box width minus the 22 px of side padding that
    // getTooltipBounds added.
    tooltipLayout(text, (float)width - 22.0f)
        .draw(g, juce::Rectangle<float>(11.0f, 8.0f, (float)width - 22.0f, (float)height - 16.0f));
}

SkinButton::SkinButton() : juce::Button("skin") {}

void SkinButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = palette();
    const auto box = getLocalBounds().toFloat().withSizeKeepingCentre(14.0f, 14.0f);
    g.setColour(highlighted ? p.text : p.dimText);
    g.drawEllipse(box, 1.3f);
    juce::Path half;
    // Angles from 0 to pi, measured clockwise from the top, cover the right half of the circle.
    half.addPieSegment(box, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath(half);
}

} // namespace orvo::kestil
