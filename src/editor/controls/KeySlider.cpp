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
    // A held arrow repeats its press many times a second: those repeats are the same gesture as the
    // first press, one undo step and one host gesture however long the key is held.
    auto* host = findParentComponentOfClass<GestureHost>();
    const bool repeat = host != nullptr && heldDrag != nullptr && key.getKeyCode() == heldKey;
    if (next != getValue())
    {
        if (repeat && host->continueGesture(heldSerial))
        {
            setValue(next, juce::sendNotificationSync);
            host->endGesture();
        }
        else
        {
            endHold();
            runAsGesture(*this,
                         [this, next]
                         {
                             heldDrag = std::make_unique<ScopedDragNotification>(*this);
                             setValue(next, juce::sendNotificationSync);
                         });
            heldSerial = host != nullptr ? host->gestureSerial() : -1;
        }
    }
    else if (!repeat)
    {
        // At an end nothing moves; a later press is a step of its own.
        endHold();
    }
    heldKey = key.getKeyCode();
    return true;
}

void KeySlider::endHold()
{
    heldKey = 0;
    heldSerial = -1;
    heldDrag.reset();
}

bool KeySlider::keyStateChanged(bool)
{
    if (heldKey != 0 && !juce::KeyPress::isKeyCurrentlyDown(heldKey))
        endHold();
    return false;
}

void KeySlider::focusLost(FocusChangeType cause)
{
    endHold();
    Learnable<juce::Slider>::focusLost(cause);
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
