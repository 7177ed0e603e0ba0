/*
 * Knob wraps a KeySlider bound to one parameter through a SliderAttachment and draws one line
 * beneath it. That line shows the MIDI learn prompt while this knob is the learn target, the value
 * text while the slider is hovered, dragged or key-focused, and the label otherwise. A CC badge
 * marks a learned controller. Labels and tooltips change only when refresh is called, while value
 * changes repaint through the slider listener.
 */
#include "editor/controls/Knob.h"

#include "editor/controls/Accessibility.h"
#include "editor/controls/Properties.h"
#include "editor/look/TextStyles.h"
#include "params/HelpTexts.h"
#include "processor/OrvoKestilProcessor.h"

namespace orvo::kestil::ui
{

int learnedController(const OrvoKestilProcessor& processor, int target)
{
    // Without a MIDI map nothing is learned.
    if (processor.midiMap == nullptr)
        return -1;
    // Links store target + 1, so 0 means an empty slot. The slot number's remainder by 128 is the
    // CC, so slot 130 gives CC 2, and the first slot in map order wins.
    for (int s = 0; s < orvo::MidiMap::numSlots; ++s)
        if (processor.midiMap->links[(size_t)s].load(std::memory_order_relaxed) == target + 1)
            return s % 128;
    return -1;
}

Knob::Knob(OrvoKestilProcessor& p, int i, const juce::String& l, bool isBig)
    : processor(p), index(juce::jlimit(0, kNumParams - 1, i)), label(l), shownLabel(l), big(isBig)
{
    const auto& row = getParamSpec(index);
    bindParam(*this, index);
    setTooltip(getHelp(index));
    slider.setTooltip(getHelp(index));
    slider.setParamIndex(index);
    slider.valueText = [this] { return valueText(); };

    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The arc runs from 1.25π to 2.75π, a three-quarter turn with its gap at the bottom, and stops
    // at the ends.
    slider.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                               true);
    // The longer drag distance on a big knob gives finer control.
    slider.setMouseDragSensitivity(big ? 320 : 220);
    slider.setPopupDisplayEnabled(false, false, nullptr);
    // A parameter whose range goes below zero is marked bipolar.
    if (row.minValue < 0.0f)
        setBipolar(slider);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.state,
                                                                                        row.id, slider);
    // After the attachment: it sets the slider's range, which the return value must lie in.
    slider.setDoubleClickReturnValue(true, (double)row.defaultValue);
    slider.addListener(this);
    slider.addMouseListener(this, false);
    addAndMakeVisible(slider);
}

Knob::~Knob()
{
    slider.removeListener(this);
    slider.removeMouseListener(this);
}

void Knob::refresh()
{
    // The label repaints only when the text really changes, so refresh can be called often.
    const auto next = labelFunction ? labelFunction() : label;
    if (next != shownLabel)
    {
        shownLabel = next;
        repaint();
    }
    if (tooltipFunction)
    {
        const auto tip = tooltipFunction();
        setTooltip(tip);
        slider.setTooltip(tip);
    }
}

juce::String Knob::currentText() const
{
    // The learn prompt outranks both the value and the label.
    if (processor.midiMap != nullptr && processor.midiMap->learnTarget.load() == index)
        return "MOVE A CONTROL";
    if (slider.isMouseOverOrDragging() || showsKeyFocus(slider))
        return valueText();
    return shownLabel;
}

juce::String Knob::valueText() const
{
    if (valueFunction)
        return valueFunction();
    auto* param = processor.params[(size_t)index];
    auto text = param->getCurrentValueAsText();
    const auto& row = getParamSpec(index);
    // The unit is appended only for whole-number parameters.
    if (row.kind == ParamKind::Int && row.unit.isNotEmpty())
        text << " " << row.unit;
    return text;
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    // The dial is the smallest of the height room, the width less 10, and a cap of 80 or 54. A
    // small knob at 70 × 80 gets min(58, 60, 54) = 54, placed at x = 8, y = (84 − 54 − 22) / 2 =
    // 4.
    const int c = juce::jmax(0, juce::jmin(h + (big ? 0 : 4) - 26, w - 10, big ? 80 : 54));
    slider.setBounds(w / 2 - c / 2, (h + (big ? 0 : 4) - c - 22) / 2, c, c);
}

void Knob::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const bool learning = processor.midiMap != nullptr && processor.midiMap->learnTarget.load() == index;
    const bool hovered = slider.isMouseOverOrDragging() || showsKeyFocus(slider);
    juce::Colour colour = learning  ? p.accent
                          : hovered ? p.text
                          : big     ? p.text.withAlpha((juce::uint8)0xD9)
                                    : p.dimText;
    g.setColour(colour);
    g.setFont(big ? font(15.5f) : type::body());
    g.drawFittedText(currentText().trim(), 0, slider.getBottom() + 1, getWidth(), big ? 20 : 16,
                     juce::Justification::centredTop, 1, 0.75f);

    const int cc = learnedController(processor, index);
    if (cc >= 0)
    {
        g.setColour(p.accent.withAlpha((juce::uint8)0xCC));
        g.setFont(type::mark());
        // The badge sits just right of the dial, pulled left so its 34 px fit the width, and never
        // above the top.
        g.drawText("CC" + juce::String(cc), juce::jmin(getWidth() - 34, slider.getRight() - 4),
                   juce::jmax(slider.getY() - 4, 0), 34, 12, juce::Justification::centredLeft, false);
    }
}

} // namespace orvo::kestil::ui
