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

/** Eleven colours by role, and whether the skin glows. Entry numbers are used throughout the editor:
    0 background, 1 panel, 2 outline, 3 well, 4 raised, 5 edge, 6 track, 7 dim text, 8 text, 9 accent,
    10 second accent. */
struct Palette
{
    std::array<juce::Colour, 11> colours;
    bool glow = false;

    juce::Colour operator[](int entry) const noexcept { return colours[(size_t)juce::jlimit(0, 10, entry)]; }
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
