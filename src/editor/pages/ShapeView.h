#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** A line's envelope on a compressed time scale, with a dot riding at the line's present level. */
class ShapeView : public juce::Component
{
public:
    ShapeView(OrvoKestilProcessor& processor, int line);
    void paint(juce::Graphics&) override;
    /** The recessed field the envelope is drawn in; nothing is drawn outside it. */
    juce::Rectangle<float> field() const;

private:
    OrvoKestilProcessor& processor;
    const int line;
};

} // namespace orvo::kestil::ui
