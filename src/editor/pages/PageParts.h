#pragma once

#include "editor/controls/Section.h"
#include "params/KestilParams.h"
#include "processor/OrvoKestilProcessor.h"
#include "processor/WindowSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace orvo::kestil::ui
{

/** A parameter's current value in real units, as the host parameter holds it. */
inline float valueOf(const OrvoKestilProcessor& processor, int index)
{
    return processor.rawValues[(size_t)juce::jlimit(0, kNumParams - 1, index)]->load(
        std::memory_order_relaxed);
}

/** One poll of what the running instrument publishes; the surface is only a reference, so each view
    takes its own when it paints. */
inline WindowSurface::Readings readingsOf(OrvoKestilProcessor& processor)
{
    return WindowSurface(processor).read();
}

/** The player's scale, held while a SCALE ratio text is written from it:
    getRatioText(set, place, scaleForTexts(processor)). */
struct ScaleForTexts
{
    Scale scale;
    operator const Scale*() const noexcept { return &scale; }
};
inline ScaleForTexts scaleForTexts(const OrvoKestilProcessor& processor)
{
    return {processor.getScale()};
}

/** The space between two laid-out neighbours: 8 pixels, or what is left when that is less. */
inline int gapIn(int remaining)
{
    return juce::jmax(0, juce::jmin(remaining, 8));
}

/** A header control of a section with its own width (header controls keep the width they are given). */
template <class T, class... Args> T* addSized(Section& section, int width, Args&&... args)
{
    auto* control = section.addHeader<T>(std::forward<Args>(args)...);
    control->setSize(width, Section::headerHeight);
    section.resized();
    return control;
}

/** The name of a choice parameter's value, empty outside its list. */
inline juce::String choiceName(int index, float value)
{
    const auto& names = getParamSpec(index).choices;
    const int i = asIndex(value);
    return juce::isPositiveAndBelow(i, names.size()) ? names[i] : juce::String();
}

/** The letter of line 0 .. 5. */
inline juce::String lineLetter(int line)
{
    return juce::String::charToString((juce::juce_wchar)('A' + juce::jlimit(0, kNumLines - 1, line)));
}

/** Sets an opacity only when it changes, so that a refresh does not repaint what did not move. The
    component keeps its opacity in 8 bits, so "changes" means by more than that step. */
inline void setOpacity(juce::Component& component, float alpha)
{
    if (std::abs(component.getAlpha() - alpha) > 0.5f / 255.0f)
        component.setAlpha(alpha);
}

} // namespace orvo::kestil::ui
