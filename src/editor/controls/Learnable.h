#pragma once

#include "editor/controls/Properties.h"
#include "editor/look/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace orvo::kestil::ui
{

/** A right-click or a control-click: the gesture that opens a MIDI menu and never acts. */
inline bool isPopupClick(const juce::MouseEvent& e)
{
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

/** A control that leaves pop-up-menu clicks to the window (which opens the MIDI learn menu), so that a
    right-click never moves or flips it. */
template <class T> class Learnable : public T
{
public:
    using T::T;

    void mouseDown(const juce::MouseEvent& e) override
    {
        if (!isPopupClick(e))
            T::mouseDown(e);
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (isPopupClick(e))
            return;
        if constexpr (std::is_base_of_v<juce::Slider, T>)
            if (isDisabledHere(*this))
                return;
        T::mouseDrag(e);
    }

    void mouseUp(const juce::MouseEvent& e) override
    {
        if (!isPopupClick(e))
            T::mouseUp(e);
    }
};

} // namespace orvo::kestil::ui
