#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::kestil
{

/** The embedded condensed face every label, value and menu uses. Built once, kept for the process. */
juce::Typeface::Ptr getBodyTypeface();
/** The wide display face of the SPACE headings. Built once, kept for the process. */
juce::Typeface::Ptr getDisplayTypeface();

/** The body face at a height, lightly spaced. */
juce::Font font(float size);
/** Headings: the display face in SPACE (smaller and widely spaced, it runs wide), the body face in ORVO. */
juce::Font heading(float size);

} // namespace orvo::kestil
