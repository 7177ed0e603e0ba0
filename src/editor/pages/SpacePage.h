#pragma once

#include "editor/controls/Section.h"
#include "params/KestilParams.h"

namespace orvo::kestil::ui
{

/** The master chain: SUB, AIR, EQ, ECHO, SPACE, OUT and BREAK. */
class SpacePage : public Page
{
public:
    struct Layout
    {
        juce::Rectangle<int> sub, air, eq, echo, space, out, brk;
    };
    static Layout layout(int w, int h);

    explicit SpacePage(OrvoKestilProcessor& processor);
    /** The sections in the order SUB, AIR, ECHO, SPACE, OUT, BREAK, EQ. */
    Section& getSection(int i) { return *getSections()[(size_t)juce::jlimit(0, 6, i)]; }
    void resized() override;

private:
    OrvoKestilProcessor& processor;
};

/** The texts SPACE shows under its section titles; `ceiling` is the published ceiling activity. */
juce::String subWarning(const ValueSet& values);
juce::String airWarning(const ValueSet& values);
juce::String echoWarning(const ValueSet& values);
juce::String spaceWarning(const ValueSet& values);
juce::String spaceNote(const ValueSet& values);
juce::String outWarning(const ValueSet& values);
juce::String outNote(float ceiling);
juce::String breakWarning(const ValueSet& values);
juce::String eqWarning(const ValueSet& values);

} // namespace orvo::kestil::ui
