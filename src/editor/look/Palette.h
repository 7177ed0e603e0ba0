#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvo::kestil
{

/** The two looks of the window. One process-wide value, read by every paint routine. */
enum class Skin
{
    orvo = 0,
    space = 1
};

/** The skin every window draws with; SPACE until something chooses otherwise. */
Skin currentSkin() noexcept;
void setCurrentSkin(Skin skin) noexcept;

/** The eleven colours of a skin, by role, and whether the skin glows. */
struct Palette
{
    juce::Colour background, panel, outline, well, raised, edge, track, dimText, text, accent, secondAccent;
    bool glow = false;
};

const Palette& getPalette(Skin skin);

/** The palette of the current skin. */
inline const Palette& palette()
{
    return getPalette(currentSkin());
}

/** The colour of line 0 .. 5 (A .. F) in the current skin; the index is clamped. */
juce::Colour lineColour(int line);

} // namespace orvo::kestil
