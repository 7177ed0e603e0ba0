#pragma once

#include "engine/Scale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** The FIELD page's picture of the field: the set's places, the root, SUB and the lines on a
    logarithmic frequency axis from 16 Hz to 20 kHz. */
class Lattice : public juce::Component
{
public:
    explicit Lattice(OrvoKestilProcessor& processor);

    /** One place of the set on the axis; `labelled` when its ratio text is drawn (row 0 is the upper). */
    struct Mark
    {
        int place = 1;
        int x = 0;
        int row = 0;
        bool labelled = false;
    };

    /** A lit line on the plot: its bar runs from `top` down to the plot's bottom, its letter sits in
        `letter`. */
    struct LineMark
    {
        int line = 0;
        int x = 0;
        int top = 0;
        juce::Rectangle<int> letter;
    };

    /** The bottom of the plot (the axis) for a view `height` tall; the plot starts at y 60. */
    static int plotBottom(int height);
    /** The bars and letters of the lit lines, given as (line, frequency) pairs in line order. The bars
        stagger down the plot but each keeps a visible length; a letter that would cover another moves
        aside. */
    static std::vector<LineMark> lineMarks(const std::vector<std::pair<int, float>>& lit, int width,
                                           int height);

    /** The x of a frequency for a view `width` wide. */
    static int xOf(float hz, int width);
    /** The marks of a set over a root; the set stops at its first place above 20 kHz. SCALE reads
        `scale` (equal temperament without one). */
    static std::vector<Mark> marks(int set, float spread, float rootHz, int width,
                                   const ScalePlaces* scale = nullptr);
    /** The set's one-line description, empty for a value outside the list; SCALE names the loaded
        scale and gives its description. */
    static juce::String describeSet(int set, const Scale* scale = nullptr);

    void paint(juce::Graphics&) override;

private:
    OrvoKestilProcessor& processor;
};

} // namespace orvo::kestil::ui
