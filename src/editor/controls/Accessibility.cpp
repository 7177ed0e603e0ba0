/*
 * Turns keyboard and assistive-tool input into parameter edits. runAsGesture wraps a change in the
 * enclosing GestureHost's begin and end calls so that it becomes one gesture, and arrowStep and
 * isReturn decode keys for controls. makeParamHandler builds a handler whose value interface reads
 * and writes through the ParamAccess functions and whose title comes from the parameter's spec.
 */
#include "editor/controls/Accessibility.h"

#include "params/KestilParams.h"

namespace orvo::kestil::ui
{

void runAsGesture(juce::Component& control, const std::function<void()>& change)
{
    // The search goes up the parent chain, so a control not yet inside a window has no host and
    // its change runs without opening a step.
    auto* host = control.findParentComponentOfClass<GestureHost>();
    if (host == nullptr)
    {
        change();
        return;
    }
    host->beginGesture();
    change();
    host->endGesture();
}

int arrowStep(const juce::KeyPress& key, bool& fine)
{
    const auto mods = key.getModifiers();
    // `fine` is written before the modifier check, so callers get the shift state even when the
    // result is 0.
    fine = mods.isShiftDown();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return 0;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;
    return 0;
}

bool isReturn(const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::returnKey && !key.getModifiers().isAnyModifierKeyDown();
}

namespace
{

class ParamValue : public juce::AccessibilityValueInterface
{
public:
    explicit ParamValue(ParamAccess a) : access(std::move(a)) {}

    bool isReadOnly() const override { return access.set == nullptr; }
    double getCurrentValue() const override { return access.get ? access.get() : 0.0; }
    juce::String getCurrentValueAsString() const override
    {
        return access.text ? access.text() : juce::String();
    }

    void setValue(double value) override
    {
        // Assistive tools can send any number; with minimum 0 and maximum 1, a value of 1.4
        // reaches `set` as 1.0.
        if (access.set)
            access.set(juce::jlimit(access.minimum, access.maximum, value));
    }

    void setValueAsString(const juce::String& text) override
    {
        // Typed text goes through setValue, so it is clamped the same way.
        if (access.set && access.fromText)
            setValue(access.fromText(text));
    }

    AccessibleValueRange getRange() const override
    {
        // An empty range is reported when there is no getter or when the bounds collapse, for
        // example when minimum equals maximum.
        if (access.get == nullptr || !(access.minimum < access.maximum))
            return {};
        return {{access.minimum, access.maximum}, access.interval};
    }

private:
    const ParamAccess access;
};

class ParamHandler : public juce::AccessibilityHandler
{
public:
    ParamHandler(juce::Component& c, juce::AccessibilityRole controlRole, ParamAccess access,
                 juce::AccessibilityActions controlActions)
        : juce::AccessibilityHandler(c, controlRole, std::move(controlActions),
                                     Interfaces{std::make_unique<ParamValue>(access)}),
          control(c), index(access.index)
    {
    }

    juce::String getTitle() const override { return getParamSpec(index).name; }

    juce::String getHelp() const override
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*>(&control))
            return client->getTooltip();
        return {};
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        // Only toggleable buttons add checkable and checked to the base state.
        if (auto* button = dynamic_cast<juce::Button*>(&control); button != nullptr && button->isToggleable())
        {
            state = state.withCheckable();
            if (button->getToggleState())
                state = state.withChecked();
        }
        return state;
    }

private:
    juce::Component& control;
    // Only the index is kept, so the title is looked up anew on each call.
    const int index;
};

} // namespace

std::unique_ptr<juce::AccessibilityHandler> makeParamHandler(juce::Component& control,
                                                             juce::AccessibilityRole role, ParamAccess access,
                                                             juce::AccessibilityActions actions)
{
    return std::make_unique<ParamHandler>(control, role, std::move(access), std::move(actions));
}

} // namespace orvo::kestil::ui
