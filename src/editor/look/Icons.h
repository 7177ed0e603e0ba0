#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::kestil
{

/** The header icons, by number. */
enum Icon : int
{
    iconRandom = 0,
    iconUndo,
    iconRedo,
    iconHistory,
    iconReset,
    iconMidi,
    iconHush,
    numIcons
};

/** Draws icon 0 .. 6 into a 14 x 14 box whose top left is `origin`; other numbers draw nothing. */
void drawIcon(juce::Graphics& g, int icon, juce::Point<float> origin, juce::Colour colour);

} // namespace orvo::kestil
