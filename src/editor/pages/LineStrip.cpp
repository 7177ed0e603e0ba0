/*
 * Draws one line's summary row and opens that line through the openLine callback, from a click,
 * RETURN or an accessibility press. The constructor clamps the line number, and the lamp is then
 * bound to that line's on parameter, so the lamp and every text read the same line. paint reads
 * parameter values and published readings afresh on each call, so the row shows whatever the last
 * repaint found. The static namesRowHeight and reasonBox let layout code and paint agree on where
 * the reason text lands.
 */
#include "editor/pages/LineStrip.h"

#include "editor/controls/Accessibility.h"
#include "params/HelpTexts.h"
#include "editor/pages/PageParts.h"
#include "editor/look/TextStyles.h"
#include "engine/RatioSets.h"

#include <cmath>

namespace orvo::kestil::ui
{

LineStrip::LineStrip(OrvoKestilProcessor& p, int l, std::function<void(int)> open)
    : openLine(std::move(open)), processor(p), line(juce::jlimit(0, kNumLines - 1, l)),
      lamp(p, lineParam(line, slot::on))
{
    setTooltip("LINE " + lineLetter(line) +
               ": click to open it on the LINE page. The lamp turns it on or off (every setting stays).");
    addAndMakeVisible(lamp);
    setWantsKeyboardFocus(true);
    setTitle("LINE " + lineLetter(line));
    setHelpText(getTooltip());
}

void LineStrip::resized()
{
    // The 22 x 22 lamp sits at the left edge, centred vertically (h = 40 gives y = 9), which
    // leaves 4 pixels before the letter at x = 26.
    lamp.setBounds(0, (getHeight() - 22) / 2, 22, 22);
}

void LineStrip::mouseDown(const juce::MouseEvent& e)
{
    // Popup clicks do not open the line, and an empty callback makes the click do nothing.
    if (!isPopupClick(e) && openLine)
        openLine(line);
}

bool LineStrip::keyPressed(const juce::KeyPress& key)
{
    // Returning false for any other key lets it travel on to the parent.
    if (!isReturn(key) || !openLine)
        return false;
    openLine(line);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> LineStrip::createAccessibilityHandler()
{
    // The press action can outlive the strip, so it checks the SafePointer and does nothing once
    // the strip is gone.
    juce::Component::SafePointer<LineStrip> safe(this);
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                               [safe]
                                               {
                                                   if (safe != nullptr && safe->openLine)
                                                       safe->openLine(safe->line);
                                               }));
}

juce::Rectangle<int> LineStrip::reasonBox(int w, int h)
{
    // This matches paint's first field: 26 plus the letter width capped at 20. For example, w =
    // 300 gives x = 46, and w = 30 gives x = 30.
    const int x = 26 + juce::jmin(juce::jmax(w - 26, 0), 20);
    // The box overlaps the names row by one pixel. For h = 40, the names row is 26 high, so the
    // reason box starts at y = 25 and is 14 high.
    const int top = namesRowHeight(h) - 1;
    return {x, top, juce::jmax(w - x - 8, 0), juce::jmax(h - top - 1, 0)};
}

juce::Font LineStrip::reasonFont()
{
    return type::note();
}

void LineStrip::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const int w = getWidth();
    const bool on = isOn(valueOf(processor, lineParam(line, slot::on)));

    // Passing true counts the lamp too, so the highlight stays while the pointer is over the lamp.
    if (isMouseOver(true))
    {
        g.setColour(p.accent.withAlpha((juce::uint8)0x12));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    }

    // A reason is a sentence: beside the names it had some fifty pixels and was cut off, so the
    // names move up and the reason takes the row under them, as wide as the strip.
    const auto why = WindowSurface(processor).lineWhy(line);
    // Two rows need both a reason and a strip at least 28 high; otherwise the names use the full
    // height.
    const bool twoRows = why.isNotEmpty() && namesRowHeight(getHeight()) > 0;
    const int h = twoRows ? namesRowHeight(getHeight()) : getHeight();

    const auto text = on ? p.text : p.dimText;
    const int letterWidth = juce::jmin(juce::jmax(w - 26, 0), 20);
    g.setColour(text);
    g.setFont(type::lineName());
    g.drawText(lineLetter(line), 26, 0, letterWidth, h, juce::Justification::centredLeft, false);

    int x = 26 + letterWidth;
    int remaining = juce::jmax(w - x, 0);
    // Each field takes up to its width from what remains and moves x on. Once nothing remains,
    // later fields draw at zero width, and the ellipsis flag shortens text that does not fit.
    auto field = [&](const juce::String& s, juce::Colour colour, int width)
    {
        const int fw = juce::jmin(remaining, width);
        g.setColour(colour);
        g.drawText(s, x, 0, fw, h, juce::Justification::centredLeft, true);
        x += fw;
        remaining -= fw;
    };

    g.setFont(type::body());
    const int source = lineParam(line, slot::source);
    const int play = lineParam(line, slot::play);
    field(choiceName(source, valueOf(processor, source)), text, 70);
    field(choiceName(play, valueOf(processor, play)), p.dimText, 56);
    // A locked line shows LOCKED in place of its ratio text.
    const auto place = isOn(valueOf(processor, lineParam(line, slot::lock)))
                           ? juce::String("LOCKED")
                           : "x" + getRatioText(asIndex(valueOf(processor, pid::ratioSet)),
                                                asIndex(valueOf(processor, lineParam(line, slot::ratio))),
                                                scaleForTexts(processor));
    field(place, on ? p.text.withAlpha((juce::uint8)0xD9) : p.dimText, 64);
    const auto view = readingsOf(processor).lines[(size_t)line];
    // A line that is off still takes the 70-pixel slot with an empty text, so the meter keeps its
    // position.
    field(on ? hzText(view.frequency) : juce::String(), text, 70);

    const int mw = juce::jmin(remaining, 60);
    // The 54-pixel bar is centred in a slot of up to 60 pixels; a full slot gives bx = x + 3.
    const int bx = x + (mw - 54) / 2, by = (h - 3) / 2;
    g.setColour(p.track);
    g.fillRect(bx, by, 54, 3);
    // Negative peaks count as 0. The square root widens quiet levels: a peak of 0.25 fills 27
    // pixels, and anything above 1 fills all 54.
    const float peak = juce::jmax(0.0f, view.peak);
    g.setColour(p.accent);
    g.fillRect((float)bx, (float)by, juce::jmin(std::sqrt(peak) * 54.0f, 54.0f), 3.0f);
    x += mw;
    remaining -= mw;

    g.setColour(p.secondAccent);
    g.setFont(reasonFont());
    // With two rows, the reason fills reasonBox on one line. Otherwise it follows the meter, in up
    // to two lines, only when more than 20 pixels are left.
    if (twoRows)
        g.drawFittedText(why, reasonBox(w, getHeight()), juce::Justification::centredLeft, 1, 0.7f);
    else if (why.isNotEmpty() && remaining > 20)
        g.drawFittedText(why, x + 4, 0, remaining - 8, h, juce::Justification::centredLeft, 2, 0.7f);
}

} // namespace orvo::kestil::ui
