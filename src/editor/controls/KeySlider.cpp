#include "editor/controls/KeySlider.h"

#include "editor/controls/Accessibility.h"

namespace orvo::kestil::ui
{

KeySlider::KeySlider()
{
    // A click focuses it as it focuses a key, so that the arrows go on from where the mouse left off.
    setWantsKeyboardFocus(true);
}

juce::String KeySlider::currentValueText()
{
    return valueText ? valueText() : getTextFromValue(getValue());
}

double KeySlider::steppedValue(int direction, bool fine)
{
    const double interval = getInterval();
    if (interval > 0.0 && (interval >= 1.0 || !fine))
        return juce::jlimit(getMinimum(), getMaximum(), getValue() + direction * interval);
    // Continuous ranges step along the travel, so that a skewed range (a cutoff, a time) moves as much
    // at its low end as at its high end.
    const double at = valueToProportionOfLength(getValue());
    const double next = juce::jlimit(0.0, 1.0, at + direction * (fine ? fineTravelStep : travelStep));
    return proportionOfLengthToValue(next);
}

void KeySlider::setValueAsGesture(double value)
{
    runAsGesture(*this,
                 [this, value]
                 {
                     const ScopedDragNotification drag(*this);
                     setValue(value, juce::sendNotificationSync);
                 });
}

bool KeySlider::keyPressed(const juce::KeyPress& key)
{
    bool fine = false;
    const int direction = arrowStep(key, fine);
    if (direction == 0 || !isEnabled())
        return false;
    const double next = steppedValue(direction, fine);
    if (next != getValue())
        setValueAsGesture(next);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> KeySlider::createAccessibilityHandler()
{
    ParamAccess access;
    access.index = paramIndex;
    access.text = [this] { return currentValueText(); };
    access.get = [this] { return getValue(); };
    access.set = [this](double v) { setValueAsGesture(v); };
    access.fromText = [this](const juce::String& t) { return getValueFromText(t); };
    access.minimum = getMinimum();
    access.maximum = getMaximum();
    access.interval = getInterval();
    return makeParamHandler(*this, juce::AccessibilityRole::slider, std::move(access));
}

} // namespace orvo::kestil::ui
