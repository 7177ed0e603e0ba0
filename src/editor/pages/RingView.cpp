/*
 * Draws one line's step ring when its play mode is EUCLID, and otherwise a plain circle with a
 * word about what keeps the line sounding. stepPoint and stepAt share one geometry: the centre of
 * the area inset by 8 px, and the radius from ringRadius. paint places the dots with stepPoint,
 * and the mouse handlers hit-test with stepAt, so a dot is grabbed exactly where it is drawn. A
 * press records the step under the pointer with its ratio and level at that moment. Each drag sets
 * the lock from those start values, under one undo transaction opened on the first change; a
 * double-click puts a step back to ratio 0 and level 1.
 */
#include "editor/pages/RingView.h"

#include "editor/controls/Learnable.h"
#include "editor/pages/PageParts.h"
#include "editor/panels/HistoryPanel.h"
#include "editor/look/TextStyles.h"

#include <cmath>

namespace orvo::kestil::ui
{

namespace
{
// Play-mode index that shows the ring and allows step locks; isEuclid and paint both compare the
// play slot against it.
constexpr int kEuclid = 2;
// Hit distance in pixels: stepAt only accepts a dot strictly closer than this.
constexpr float kGrabRadius = 14.0f;
} // namespace

// The line is clamped into 0..kNumLines-1, so an out-of-range index becomes the nearest valid line
// for every lineParam lookup.
RingView::RingView(OrvoKestilProcessor& p, int l) : processor(p), line(juce::jlimit(0, kNumLines - 1, l))
{
    setTooltip("EUCLID: drag a step up / down to lock its RATIO (the line walks the set, no notes needed); "
               "shift-drag to set its LEVEL; double-click to let it go. Every lock is one UNDO step.");
}

namespace
{
// The ring as wide as the view allows, keeping room outside it for the locked steps' ratio marks.
float ringRadius(int w, int h)
{
    // An 8 px margin on each side, then half the smaller side less 12. For example, a 200 x 120
    // view gives 184 x 104, so R = 52 - 12 = 40. A 30 x 30 view gives -5, which is why paint
    // checks R > 0.
    const float iw = (float)juce::jmax(w - 16, 0), ih = (float)juce::jmax(h - 16, 0);
    return juce::jmin(iw, ih) / 2.0f - 12.0f;
}
} // namespace

juce::Point<float> RingView::stepPoint(int step, int count, int w, int h)
{
    const float iw = (float)juce::jmax(w - 16, 0), ih = (float)juce::jmax(h - 16, 0);
    // This is the same centre paint computes, so the dots and the hit test agree.
    const float cx = iw / 2.0f + 8.0f, cy = ih / 2.0f + 8.0f;
    const float R = ringRadius(w, h);
    // A count below 1 is treated as 1, so the angle never divides by zero.
    const int n = juce::jmax(count, 1);
    // Step 0 sits at the top (angle minus a quarter turn), and the steps run clockwise because
    // screen y grows downward. With 4 steps, step 1 has angle 0 and lies right of centre.
    const float theta =
        juce::MathConstants<float>::twoPi * (float)step / (float)n - juce::MathConstants<float>::halfPi;
    return {cx + R * std::cos(theta), cy + R * std::sin(theta)};
}

int RingView::stepAt(juce::Point<float> at, int count, int w, int h)
{
    int best = -1;
    // Starting at the grab radius means only strictly nearer dots count. Because the test is
    // strict, a tie keeps the lower step.
    float bestDistance = kGrabRadius;
    for (int i = 0; i < juce::jmax(count, 1); ++i)
    {
        const float d = at.getDistanceFrom(stepPoint(i, count, w, h));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool RingView::isEuclid() const
{
    return asIndex(valueOf(processor, lineParam(line, slot::play))) == kEuclid;
}

int RingView::stepCount() const
{
    // Never below 1, because paint divides by the step count and takes it as a modulus.
    return juce::jmax(1, asIndex(valueOf(processor, lineParam(line, slot::steps))));
}

juce::String RingView::stepName(int step) const
{
    // Steps are shown counting from one: step 0 of the line lettered A reads "A STEP 1".
    return lineLetter(line) + " STEP " + juce::String(step + 1);
}

void RingView::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const int w = getWidth(), h = getHeight();
    const float iw = (float)juce::jmax(w - 16, 0), ih = (float)juce::jmax(h - 16, 0);
    const juce::Point<float> centre(iw / 2.0f + 8.0f, ih / 2.0f + 8.0f);
    const float R = ringRadius(w, h);
    auto value = [this](int s) { return valueOf(processor, lineParam(line, s)); };
    const int play = asIndex(value(slot::play));

    if (play == kEuclid)
    {
        const int n = stepCount();
        // Pulses are clamped to 0..n; rotation is left unclamped because the modulo in the pulse
        // test wraps it.
        const int k = juce::jlimit(0, n, asIndex(value(slot::pulses)));
        const int o = asIndex(value(slot::rotate));
        // The rate index is clamped to 0..15 before getSyncBeats turns it into beats per step.
        const double beats = getSyncBeats(juce::jlimit(0, 15, asIndex(value(slot::rate))));
        const double position = readingsOf(processor).beatPosition;
        // The host position in beats divided by beats per step gives the step that is sounding.
        // For example, position 10.5 with 0.25 beats per step gives step 42, which on 16 steps is
        // (42 % 16 + 16) % 16 = 10. A position of -1 gives -4, which wraps to 12.
        const double step = std::floor(position / beats);
        // A host can report any position; one the step count cannot hold lights no step.
        const int sounding =
            std::isfinite(step) && std::abs(step) < 1.0e15 ? (int)(((long long)step % n + n) % n) : -1;

        // With many steps the dots shrink to keep a gap between neighbours.
        const float room = juce::MathConstants<float>::twoPi * juce::jmax(R, 0.0f) / (float)n - 2.0f;
        // Dot sizes are capped by the arc each step gets, less 2 px. With R 40 and 16 steps that
        // is about 13.7 px, so there is no cap. With 64 steps it is about 1.9 px, which then rises
        // to the 2 px floor.
        for (int i = 0; i < n; ++i)
        {
            const auto point = stepPoint(i, n, w, h);
            // The Euclidean test: take the rotated index j = (i - o) mod n; step i is a pulse when
            // (k * j) mod n < k. With n 8, k 3 and o 0, this marks j = 0, 3 and 6. When k is 0, no
            // step is a pulse.
            const bool pulse = k >= 1 && (k * (((i - o) % n + n) % n)) % n < k;
            // Only the first 32 steps have locks to read. Steps past that count as unlocked: ratio
            // 0, level 1.
            const int e = i < 32 ? processor.getStepRatio(line, i) : 0;
            const float v = i < 32 ? processor.getStepLevel(line, i) : 1.0f;
            if (pulse)
            {
                // A pulse dot grows with its level as 4 + 4v px: 8 px at level 1, 6 px at 0.5. It
                // is capped by the arc room and never smaller than 2 px.
                const float d = juce::jmax(2.0f, juce::jmin(4.0f + 4.0f * v, room));
                g.setColour(i == sounding ? p.text : p.accent);
                g.fillEllipse(juce::Rectangle<float>(d, d).withCentre(point));
            }
            else
            {
                g.setColour(i == sounding ? p.dimText : p.track.brighter(0.3f));
                // Rest dots have a fixed 4 px size, under the same cap and floor.
                const float d = juce::jmax(2.0f, juce::jmin(4.0f, room));
                g.fillEllipse(juce::Rectangle<float>(d, d).withCentre(point));
            }
            // Any lock gets an outline. The 0.999 margin lets a level that is nearly 1 count as
            // unlocked.
            if (e != 0 || v < 0.999f)
            {
                g.setColour(p.text.withAlpha((juce::uint8)0xCC));
                g.drawEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre(point), 1.0f);
            }
            // Requiring R > 0 keeps the outward scaling from dividing by zero.
            if (e != 0 && R > 0.0f)
            {
                // Moves the label along the step's radius out to R + 12, into the margin
                // ringRadius left; with R 40 the factor is 52 / 40 = 1.3.
                const auto out = (point - centre) * ((R + 12.0f) / R) + centre;
                g.setFont(type::mark());
                // Positive ratios get an explicit plus, as in "+3"; negative ones already carry
                // "-".
                g.drawText((e > 0 ? "+" : "") + juce::String(e),
                           juce::Rectangle<float>(24.0f, 12.0f).withCentre(out), juce::Justification::centred,
                           false);
            }
        }
        g.setColour(p.dimText);
        g.setFont(type::mark());
        g.drawText(juce::String(k) + " / " + juce::String(n),
                   juce::Rectangle<float>(centre.x - 30.0f, centre.y - 8.0f, 60.0f, 16.0f),
                   juce::Justification::centred, false);
        // The euclid view ends here; the rest only draws the other play modes.
        return;
    }

    const auto circle = juce::Rectangle<float>(2.0f * R, 2.0f * R).withCentre(centre);
    g.setColour(p.track.brighter(0.2f));
    if (R > 0.0f)
        g.drawEllipse(circle, 1.0f);
    const auto textArea = juce::Rectangle<float>(centre.x - R, centre.y - 10.0f, 2.0f * R, 20.0f);
    g.setFont(type::label());
    // The accent fill marks an active state, and only when the circle has a size.
    auto say = [&](const juce::String& text, juce::Colour colour, bool filled)
    {
        if (filled && R > 0.0f)
        {
            g.setColour(p.accent.withAlpha((juce::uint8)0x2E));
            g.fillEllipse(circle);
        }
        g.setColour(colour);
        g.drawText(text, textArea, juce::Justification::centred, false);
    };
    // Play modes 0, 1 and 3 each get a word; any other value leaves only the circle.
    if (play == 0)
    {
        if (readingsOf(processor).hushLamp)
            say("HUSHED", p.dimText, false);
        else
            say("ALWAYS", p.accent, true);
    }
    else if (play == 1)
    {
        if (readingsOf(processor).heldKeys > 0)
            say("KEY HELD", p.accent, true);
        else
            say("PLAY A KEY", p.dimText, false);
    }
    else if (play == 3)
        say("AFTER " + lineLetter(asIndex(value(slot::follow))), p.dimText, false);
}

void RingView::mouseDown(const juce::MouseEvent& e)
{
    // Both flags are reset on every press, so a drag can never carry on from an earlier press or
    // reuse its undo name.
    dragged = -1;
    named = false;
    if (isPopupClick(e) || !isEuclid())
        return;
    dragged = stepAt(e.position, stepCount(), getWidth(), getHeight());
    if (dragged < 0)
        return;
    // The values at press time are kept, so each drag event sets absolute values from this start
    // instead of adding up changes.
    startOffset = processor.getStepRatio(line, dragged);
    startLevel = processor.getStepLevel(line, dragged);
}

void RingView::mouseDrag(const juce::MouseEvent& e)
{
    // The same guards as the press, since the play mode can change while the button is held.
    if (dragged < 0 || isPopupClick(e) || !isEuclid())
        return;
    // The window opens a fresh transaction for every press after this view has seen it, so the lock
    // takes its name with its first change: the whole drag stays one undo step under that name.
    if (!named)
    {
        processor.undoManager.beginNewTransaction(HistoryPanel::name("LOCK  " + stepName(dragged)));
        named = true;
    }
    // Negated so that dragging upward gives a positive change, because screen y grows downward.
    const int dy = -juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // Shift moves the level by 1 per 120 px, keeping the ratio. Otherwise the ratio moves by 1 per
    // 10 px, rounded: 26 px up adds lrint(2.6) = 3, and the level is kept.
    if (e.mods.isShiftDown())
        processor.setStepLock(line, dragged, startOffset, startLevel + (float)dy / 120.0f);
    else
        processor.setStepLock(line, dragged, startOffset + (int)std::lrint((double)dy / 10.0), startLevel);
    repaint();
}

void RingView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (isPopupClick(e) || !isEuclid())
        return;
    const int step = stepAt(e.position, stepCount(), getWidth(), getHeight());
    if (step < 0)
        return;
    // A double-click is its own undo step, named after the step it releases.
    processor.undoManager.beginNewTransaction(HistoryPanel::name("UNLOCK  " + stepName(step)));
    // Ratio 0 and level 1 are exactly the values paint treats as unlocked.
    processor.setStepLock(line, step, 0, 1.0f);
    // Cleared so that movement after the double-click's second press cannot lock the step again.
    dragged = -1;
    repaint();
}

} // namespace orvo::kestil::ui
