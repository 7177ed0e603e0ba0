/*
 * IconKey draws a button as a centred 14-pixel icon, tinted by disabled, on, hover and pressed
 * states, with a soft backdrop when on or pressed. HushKey binds one to the hush parameter, and a
 * click, a key or an assistive press all run its clicked.
 */
#include "editor/controls/IconKey.h"

#include "editor/controls/Toggles.h"
#include "editor/look/Icons.h"
#include "processor/OrvoKestilProcessor.h"
#include "processor/WindowSurface.h"

namespace orvo::kestil::ui
{

IconKey::IconKey(int iconNumber, const juce::String& nameAndTip) : juce::Button(nameAndTip), icon(iconNumber)
{
    setTooltip(nameAndTip);
}

void IconKey::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const bool on = getToggleState();
    const float w = (float)getWidth(), h = (float)getHeight();
    if (on || down)
    {
        g.setColour(p.accent.withAlpha((juce::uint8)(p.glow ? 0x24 : 0x33)));
        g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, p.glow ? 3.0f : h / 2.0f);
    }
    // Disabled outranks on, and on outranks hover.
    const auto colour = isDisabledHere(*this) ? p.dimText.withAlpha((juce::uint8)0x59)
                        : on                  ? p.accent
                        : highlighted         ? p.text
                                              : p.dimText;
    drawIcon(g, icon, {(w - 14.0f) / 2.0f, (h - 14.0f) / 2.0f}, colour);
}

HushKey::HushKey(OrvoKestilProcessor& p, const juce::String& nameAndTip)
    : Learnable<IconKey>(iconHush, nameAndTip), processor(p)
{
    bindParam(*this, pid::hush);
}

void HushKey::clicked()
{
    auto* hush = processor.params[(size_t)pid::hush];
    const auto setHush = [hush](float v)
    {
        // setValueNotifyingHost takes a normalised value, and the begin/end pair makes each set
        // one host gesture.
        hush->beginChangeGesture();
        hush->setValueNotifyingHost(hush->convertTo0to1(v));
        hush->endChangeGesture();
    };
    // There are three cases. When hush is on, turn it off. When it is off but the transport hushed
    // the drones, wake them without touching the parameter. Otherwise, turn hush on.
    if (orvo::kestil::isOn(hush->convertFrom0to1(hush->getValue())))
        setHush(0.0f);
    else if (WindowSurface(processor).read().hushedByStop)
        WindowSurface(processor).wake();
    else
        setHush(1.0f);
    // The shown state flips without notifying listeners.
    setToggleState(!getToggleState(), juce::dontSendNotification);
}

} // namespace orvo::kestil::ui

namespace orvo::kestil::ui
{

bool HushKey::keyPressed(const juce::KeyPress& key)
{
    return flipFromKey(*this, key, [this] { clicked(); });
}

std::unique_ptr<juce::AccessibilityHandler> HushKey::createAccessibilityHandler()
{
    return makeSwitchHandler(*this, processor, pid::hush, [this] { clicked(); });
}

} // namespace orvo::kestil::ui
