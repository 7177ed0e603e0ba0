#include "editor/look/Fonts.h"

#include "editor/EditorSettings.h"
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

namespace
{
// Below eight screen pixels the faces stop being readable, so no text asks for less than that at the
// smallest size the window can take.
constexpr float smallestHeight = 8.0f / (float)ui::EditorSettings::minScale;
} // namespace

juce::Font font(float size)
{
    return juce::Font(getBodyTypeface())
        .withHeight(juce::jmax(smallestHeight, size))
        .withExtraKerningFactor(0.06f);
}

juce::Font heading(float size)
{
    if (!palette().glow)
        return font(size);
    return juce::Font(getDisplayTypeface())
        .withHeight(juce::jmax(smallestHeight, 0.72f * size))
        .withExtraKerningFactor(0.18f);
}

} // namespace orvo::kestil
