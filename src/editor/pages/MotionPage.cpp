/*
 * Builds the motion page: two mover sections, each with a MoveView beside its controls, a STIR
 * section, and six matrix rows of source chip, target chip and amount slider. Slot k finds its
 * parameters at mat1Src, mat1Dst and mat1Amt plus 3 * k. layout is static; resized applies it and
 * keeps the matrix rectangle that paint uses for the panel, column heads and amount texts. refresh
 * feeds the views, repaints the matrix only when an amount text changed, and dims each RATE knob
 * while its mover is synced.
 */
#include "editor/pages/MotionPage.h"

#include "params/HelpTexts.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PageParts.h"

namespace orvo::kestil::ui
{

MotionPage::Layout MotionPage::layout(int w, int h)
{
    Layout l;
    // The top row is at most 150 high. The first mover gets half of w - 8: w = 808 gives c = 400,
    // move2 at x = 408 and 400 wide.
    const int t = juce::jmin(h, 150);
    const int c = juce::jmax(0, juce::jmin(w, (w - 8) / 2));
    l.move1 = {0, 0, c, t};
    const int x2 = c + gapIn(w - c);
    l.move2 = {x2, 0, w - x2, t};

    // STIR takes at most 84 at the bottom, and the matrix fills what lies between, less one gap.
    // For h = 600: t = 150, rest = 442, STIR at y = 516, and the matrix is {0, 158, w, 350}.
    const int gap = gapIn(h - t);
    const int rest = h - t - gap;
    const int s = juce::jmin(rest, 84);
    l.stir = {0, h - s, w, s};
    const int m = rest - s;
    l.matrix = {0, t + gap, w, m - gapIn(m)};

    // U is the height left for rows after 52 for the panel header and 16 more, never negative. A
    // 350-high matrix gives U = 282, so each row gets min(47, 36) = 36, and the controls are 26
    // high, 5 down.
    const int U = juce::jmax(l.matrix.getHeight() - 52, 16) - 16;
    const int V = juce::jmax(w - 32, 0);
    int y = l.matrix.getY() + 60, remaining = U;
    for (auto& row : l.slots)
    {
        const int rh = juce::jmin(U / 6, remaining, 36);
        const int ch = juce::jmax(rh - 10, 0);
        int left = V, x = 16;
        // Each call first skips its gap, then takes its width, both limited by what is left of V.
        // The columns start at 16, 176 and 396, the offsets paint uses for SOURCE, TARGET and
        // AMOUNT.
        auto place = [&](int width, int before)
        {
            const int skip = juce::jmin(left, before);
            x += skip;
            left -= skip;
            const int cw = juce::jmin(left, width);
            const juce::Rectangle<int> r{x, y + 5, cw, ch};
            x += cw;
            left -= cw;
            return r;
        };
        row[0] = place(150, 0);
        row[1] = place(200, 10);
        row[2] = place(360, 20);
        y += rh;
        remaining -= rh;
    }
    return l;
}

MotionPage::Slot::Slot(OrvoKestilProcessor& p, int k)
    : source(p, pid::mat1Src + 3 * k), target(p, pid::mat1Dst + 3 * k)
{
    const int index = pid::mat1Amt + 3 * k;
    amount.setSliderStyle(juce::Slider::LinearHorizontal);
    amount.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The attachment keeps the slider and the host parameter in step, looked up by the spec's id.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        p.state, getParamSpec(index).id, amount);
    // A double-click returns the amount to 0, as the column heading tells the player.
    amount.setDoubleClickReturnValue(true, 0.0);
    amount.setTooltip(getHelp(index));
    bindParam(amount, index);
    amount.setParamIndex(index);
}

MotionPage::MotionPage(OrvoKestilProcessor& p) : processor(p)
{
    // Each mover section is kept by the page. It returns the RATE knob with the section, so
    // refresh can dim the knob while SYNC is on.
    auto mover = [this](const char* title, MoveView& view, int wave, int rate, int sync, int div)
    {
        auto* section = keep(std::make_unique<Section>(processor, title));
        section->setSideView(&view, 260);
        addSized<Chip>(*section, 90, wave);
        section->addHeader<Pill>(sync, "SYNC");
        addSized<Chip>(*section, 80, div);
        auto* knob = section->addKnob(rate, "RATE");
        return std::make_pair(section, knob);
    };
    std::tie(move1, rate1) =
        mover("MOVE 1", view1, pid::move1Wave, pid::move1Rate, pid::move1Sync, pid::move1Div);
    std::tie(move2, rate2) =
        mover("MOVE 2", view2, pid::move2Wave, pid::move2Rate, pid::move2Sync, pid::move2Div);

    stir = keep(std::make_unique<Section>(processor, "STIR"));
    // The chip's names carry an axis prefix, so the two STIR chips can be told apart.
    addSized<Chip>(*stir, 110, pid::stirY)->nameFunction = [](int i)
    { return "Y  " + choiceName(pid::stirY, (float)i); };
    addSized<Chip>(*stir, 110, pid::stirX)->nameFunction = [](int i)
    { return "X  " + choiceName(pid::stirX, (float)i); };
    stir->noteFunction = []
    {
        return juce::String("DRAG ACROSS THE POOL: LEFT / RIGHT MOVES X, DOWN / UP MOVES Y. LET GO AND IT "
                            "STAYS; UNDO TAKES IT BACK");
    };

    // The slot controls are children of the page itself, so the page coordinates from layout apply
    // to them directly.
    for (int k = 0; k < numSlots; ++k)
    {
        slots[(size_t)k] = std::make_unique<Slot>(processor, k);
        addAndMakeVisible(slots[(size_t)k]->source);
        addAndMakeVisible(slots[(size_t)k]->target);
        addAndMakeVisible(slots[(size_t)k]->amount);
    }
}

void MotionPage::resized()
{
    const auto l = layout(getWidth(), getHeight());
    move1->setBounds(l.move1);
    move2->setBounds(l.move2);
    stir->setBounds(l.stir);
    matrix = l.matrix;
    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = *slots[(size_t)k];
        slot.source.setBounds(l.slots[(size_t)k][0]);
        slot.target.setBounds(l.slots[(size_t)k][1]);
        slot.amount.setBounds(l.slots[(size_t)k][2]);
    }
}

void MotionPage::paint(juce::Graphics& g)
{
    const auto& p = palette();
    LookAndFeel::drawPanel(g, matrix.toFloat(), 10.0f, "WHAT MOVES WHAT");
    g.setColour(p.dimText);
    g.setFont(type::label());
    const int x = matrix.getX(), y = matrix.getY() + 34;
    g.drawText("SOURCE", x + 16, y, 150, 14, juce::Justification::centredLeft, false);
    g.drawText("TARGET", x + 176, y, 200, 14, juce::Justification::centredLeft, false);
    g.drawText("AMOUNT  (DOUBLE-CLICK = 0)", x + 396, y, 300, 14, juce::Justification::centredLeft, false);

    // Each amount's value beside its slider, as a knob shows its value.
    g.setFont(type::body());
    // amountTexts stays empty until the first refresh, so no value text is drawn before then.
    for (int k = 0; k < numSlots && k < amountTexts.size(); ++k)
    {
        const auto s = slots[(size_t)k]->amount.getBounds();
        // An amount whose magnitude is below 1e-6 counts as zero and is drawn dimmed.
        const bool zero = std::abs(valueOf(processor, pid::mat1Amt + 3 * k)) < 1.0e-6f;
        g.setColour(zero ? p.dimText : p.text);
        g.drawText(amountTexts[k], s.getRight() + 12, s.getY(),
                   juce::jmax(0, matrix.getRight() - 16 - s.getRight() - 12), s.getHeight(),
                   juce::Justification::centredLeft, true);
    }
}

void MotionPage::refresh()
{
    Page::refresh();
    const auto now = readingsOf(processor);
    view1.push(now.move1);
    view2.push(now.move2);
    view1.repaint();
    view2.repaint();
    juce::StringArray texts;
    for (int k = 0; k < numSlots; ++k)
        texts.add(processor.params[(size_t)(pid::mat1Amt + 3 * k)]->getCurrentValueAsText());
    // The matrix is repainted only when some amount's text changed, not on every refresh.
    if (texts != amountTexts)
    {
        amountTexts = texts;
        repaint(matrix);
    }
    // A synced mover follows its division; RATE stays usable but says it is not in charge.
    setOpacity(*rate1, isOn(valueOf(processor, pid::move1Sync)) ? 0.42f : 1.0f);
    setOpacity(*rate2, isOn(valueOf(processor, pid::move2Sync)) ? 0.42f : 1.0f);
}

} // namespace orvo::kestil::ui
