#include "editor/controls/Toggles.h"

#include "params/HelpTexts.h"
#include "processor/OrvoKestilProcessor.h"

namespace orvo::kestil::ui
{

Light::Light(OrvoKestilProcessor& processor, int index) : Learnable<juce::Button>("on")
{
    index = juce::jlimit(0, kNumParams - 1, index);
    bindParam(*this, index);
    setTooltip(getHelp(index));
    setClickingTogglesState(true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.state, getParamSpec(index).id, *this);
}

Light::~Light() = default;

void Light::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = palette();
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto square = juce::Rectangle<float>(10.0f, 10.0f).withCentre(centre);
    if (getToggleState())
    {
        g.setColour(p[9].withAlpha((juce::uint8)0x40));
        g.fillRoundedRectangle(juce::Rectangle<float>(16.0f, 16.0f).withCentre(centre), 3.0f);
        g.setColour(p[9]);
        g.fillRoundedRectangle(square, 2.0f);
        return;
    }
    g.setColour(p[3]);
    g.fillRoundedRectangle(square, 2.0f);
    g.setColour(highlighted ? p[8] : p[7]);
    g.drawRoundedRectangle(square, 2.0f, 1.0f);
}

Pill::Pill(OrvoKestilProcessor& processor, int index, const juce::String& buttonText)
    : Learnable<juce::TextButton>(buttonText)
{
    index = juce::jlimit(0, kNumParams - 1, index);
    bindParam(*this, index);
    getProperties().set("style", "pill");
    setTooltip(getHelp(index));
    setClickingTogglesState(true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.state, getParamSpec(index).id, *this);
}

Pill::~Pill() = default;

} // namespace orvo::kestil::ui
