/*
 * Control metadata lives in each component's property set so other code can read it without
 * knowing the control's type. The stored entries are the style as a name, the MIDI target, the
 * parameter index, and the key-focus and bipolar flags. Styles go in as strings and come back
 * through styleOf, and integer properties read back as -1 when absent.
 */
#include "editor/controls/Properties.h"

namespace orvo::kestil::ui
{

namespace
{
constexpr Style allStyles[] = {Style::pill, Style::icon, Style::preset, Style::tab, Style::acid};

int intOf(const juce::Component& component, const juce::Identifier& key)
{
    const auto& value = component.getProperties()[key];
    // An absent key gives -1, so an unbound component reports no parameter or target.
    return value.isVoid() ? -1 : (int)value;
}
} // namespace

juce::String styleName(Style style)
{
    switch (style)
    {
    case Style::icon:
        return "icon";
    case Style::preset:
        return "preset";
    case Style::tab:
        return "tab";
    case Style::acid:
        return "acid";
    case Style::pill:
        break;
    }
    // Pill is the fallback, so styleOf maps a missing or unknown name back to pill.
    return "pill";
}

void setStyle(juce::Component& component, Style style)
{
    component.getProperties().set(propkey::style, styleName(style));
}

Style styleOf(const juce::Component& component)
{
    const auto name = component.getProperties()[propkey::style].toString();
    for (auto style : allStyles)
        if (name == styleName(style))
            return style;
    return Style::pill;
}

void setMidiTarget(juce::Component& component, int target)
{
    component.getProperties().set(propkey::midiTarget, target);
}

int midiTargetOf(const juce::Component& component)
{
    return intOf(component, propkey::midiTarget);
}

int paramIndexOf(const juce::Component& component)
{
    return intOf(component, propkey::orvoParam);
}

void bindParam(juce::Component& component, int index)
{
    // One index serves as both the MIDI target and the parameter.
    setMidiTarget(component, index);
    component.getProperties().set(propkey::orvoParam, index);
}

bool showsKeyFocus(const juce::Component& control)
{
    return (bool)control.getProperties().getWithDefault(propkey::keyFocus, false);
}

void setShowsKeyFocus(juce::Component& control, bool shows)
{
    // False removes the key instead of storing false, and showsKeyFocus reads an absent key as
    // false.
    if (shows)
        control.getProperties().set(propkey::keyFocus, true);
    else
        control.getProperties().remove(propkey::keyFocus);
}

void setBipolar(juce::Component& control)
{
    control.getProperties().set(propkey::bipolar, true);
}

bool isBipolar(const juce::Component& control)
{
    // An absent key reads as a void var, which converts to false.
    return (bool)control.getProperties()[propkey::bipolar];
}

} // namespace orvo::kestil::ui
