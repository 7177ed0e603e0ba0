/*
 * Implements the two parameter switches, Light and Pill, and the keyboard and assistive paths they
 * share. Each ties its toggle state to a host parameter through a ButtonAttachment made last in
 * the constructor, so clicks flip the parameter and host changes move the toggle. RETURN and an
 * assistive press or toggle both run flipToggle inside runAsGesture, which goes through the same
 * setToggleState path the attachment listens to. The parameter index is clamped into range on
 * construction.
 */
#include "editor/controls/Toggles.h"

#include "editor/controls/Accessibility.h"
#include "editor/controls/Properties.h"
#include "params/HelpTexts.h"
#include "processor/OrvoKestilProcessor.h"

namespace orvo::kestil::ui
{

bool flipFromKey(juce::Button& button, const juce::KeyPress& key, const std::function<void()>& flip)
{
    // For other keys, or a disabled button, it returns false so the key press travels on to other
    // handlers.
    if (!isReturn(key) || !button.isEnabled())
        return false;
    runAsGesture(button, flip);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler>
makeSwitchHandler(juce::Button& button, OrvoKestilProcessor& processor, int index, std::function<void()> flip)
{
    ParamAccess access;
    access.index = index;
    // The value text is read from the parameter each time it is asked for, so it follows host and
    // automation changes.
    access.text = [&processor, index] { return processor.params[(size_t)index]->getCurrentValueAsText(); };
    juce::Component::SafePointer<juce::Button> safe(&button);
    // The action checks, when it runs, that the button still exists and is enabled. Press and
    // toggle share it.
    const auto press = [safe, flip]
    {
        if (safe != nullptr && safe->isEnabled())
            runAsGesture(*safe, flip);
    };
    return makeParamHandler(button, juce::AccessibilityRole::toggleButton, std::move(access),
                            juce::AccessibilityActions()
                                .addAction(juce::AccessibilityActionType::press, press)
                                .addAction(juce::AccessibilityActionType::toggle, press));
}

namespace
{
void flipToggle(juce::Button& button)
{
    // Synchronous notification calls the listeners, the attachment among them, before
    // setToggleState returns, so the parameter change falls inside the gesture that runAsGesture
    // wraps around the flip.
    button.setToggleState(!button.getToggleState(), juce::sendNotificationSync);
}
} // namespace

Light::Light(OrvoKestilProcessor& p, int i)
    : Learnable<juce::Button>("on"), processor(p), index(juce::jlimit(0, kNumParams - 1, i))
{
    bindParam(*this, index);
    setTooltip(getHelp(index));
    setClickingTogglesState(true);
    // The attachment is created after clickingTogglesState is set, and its creation brings the
    // button to the parameter's current value.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.state, getParamSpec(index).id, *this);
}

Light::~Light() = default;

bool Light::keyPressed(const juce::KeyPress& key)
{
    return flipFromKey(*this, key, [this] { flipToggle(*this); });
}

std::unique_ptr<juce::AccessibilityHandler> Light::createAccessibilityHandler()
{
    return makeSwitchHandler(*this, processor, index, [this] { flipToggle(*this); });
}

// When lit, it draws a 10 px accent square on a 16 px haze at 0x40 alpha. When unlit, it draws a
// well-filled square whose outline brightens on hover. The down flag is ignored.
void Light::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = palette();
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto square = juce::Rectangle<float>(10.0f, 10.0f).withCentre(centre);
    if (getToggleState())
    {
        g.setColour(p.accent.withAlpha((juce::uint8)0x40));
        g.fillRoundedRectangle(juce::Rectangle<float>(16.0f, 16.0f).withCentre(centre), 3.0f);
        g.setColour(p.accent);
        g.fillRoundedRectangle(square, 2.0f);
        return;
    }
    g.setColour(p.well);
    g.fillRoundedRectangle(square, 2.0f);
    g.setColour(highlighted ? p.text : p.dimText);
    g.drawRoundedRectangle(square, 2.0f, 1.0f);
}

Pill::Pill(OrvoKestilProcessor& p, int i, const juce::String& buttonText)
    : Learnable<juce::TextButton>(buttonText), processor(p), index(juce::jlimit(0, kNumParams - 1, i))
{
    bindParam(*this, index);
    // The style is set explicitly so the look draws this switch as a pill.
    setStyle(*this, Style::pill);
    setTooltip(getHelp(index));
    setClickingTogglesState(true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.state, getParamSpec(index).id, *this);
}

Pill::~Pill() = default;

bool Pill::keyPressed(const juce::KeyPress& key)
{
    return flipFromKey(*this, key, [this] { flipToggle(*this); });
}

std::unique_ptr<juce::AccessibilityHandler> Pill::createAccessibilityHandler()
{
    return makeSwitchHandler(*this, processor, index, [this] { flipToggle(*this); });
}

} // namespace orvo::kestil::ui
