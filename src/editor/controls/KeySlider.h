#pragma once

#include "editor/controls/Learnable.h"

#include <functional>
#include <memory>

namespace orvo::kestil::ui
{

/** A parameter's slider that also answers the keyboard: an arrow moves it one step (shift: a fine
    step) as one named undo step, and assistive tools read its parameter's name, help and value text. */
class KeySlider : public Learnable<juce::Slider>
{
public:
    /** One hundredth of the travel per step, a thousandth with shift; whole units for stepped ranges. */
    static constexpr double travelStep = 0.01;
    static constexpr double fineTravelStep = 0.001;

    KeySlider();

    /** The parameter this slider edits (its name is the slider's accessible title). */
    void setParamIndex(int index) noexcept { paramIndex = index; }
    int getParamIndex() const noexcept { return paramIndex; }

    /** The text shown for the value; the attachment's value text when unset. */
    std::function<juce::String()> valueText;
    juce::String currentValueText();

    /** The value one step (`direction` +1 or -1) away from the current one. */
    double steppedValue(int direction, bool fine);
    /** Moves to `value` as one complete gesture (begin, set, end) inside one window gesture. */
    void setValueAsGesture(double value);

    /** An arrow moves one step; its repeats while it is held join that step's undo step. */
    bool keyPressed(const juce::KeyPress&) override;
    /** Letting go of the held arrow closes its undo step. */
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int paramIndex = 0;
    void endHold();

    int heldKey = 0;     // the arrow whose press opened the current step, 0 once it is let go
    int heldSerial = -1; // that step's gesture number
    std::unique_ptr<ScopedDragNotification> heldDrag; // the host's gesture, open while the key is held
};

} // namespace orvo::kestil::ui
