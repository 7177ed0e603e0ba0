#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** The EUCLID ring of a line; its steps are dragged to lock their place or level. In the other play
    modes it shows what keeps the line sounding. */
class RingView : public juce::Component, public juce::SettableTooltipClient
{
public:
    RingView(OrvoKestilProcessor& processor, int line);

    /** The centre of step `step` of a ring of `count` steps in a view of w x h. */
    static juce::Point<float> stepPoint(int step, int count, int w, int h);
    /** The step whose point lies nearest to `at` and closer than 14 px, or -1. */
    static int stepAt(juce::Point<float> at, int count, int w, int h);

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    bool isEuclid() const;
    int stepCount() const;
    juce::String stepName(int step) const;

    OrvoKestilProcessor& processor;
    const int line;
    int dragged = -1;
    int startOffset = 0;
    float startLevel = 1.0f;
    bool named = false;
};

} // namespace orvo::kestil::ui
