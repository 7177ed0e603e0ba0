#include "editor/look/Fonts.h"

#include "editor/look/Palette.h"

#include "KestilFonts.h"

namespace orvo::kestil
{

juce::Typeface::Ptr getBodyTypeface()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        KestilFonts::SairaCondensedSemiBold_ttf, (size_t)KestilFonts::SairaCondensedSemiBold_ttfSize);
    return face;
}

juce::Typeface::Ptr getDisplayTypeface()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        KestilFonts::SyncopateBold_ttf, (size_t)KestilFonts::SyncopateBold_ttfSize);
    return face;
}

juce::Font font(float size)
{
    return juce::Font(getBodyTypeface()).withHeight(size).withExtraKerningFactor(0.06f);
}

juce::Font heading(float size)
{
    if (!palette().glow)
        return font(size);
    return juce::Font(getDisplayTypeface()).withHeight(0.72f * size).withExtraKerningFactor(0.18f);
}

} // namespace orvo::kestil
