/*
 * Keeps the process-wide skin choice in a file-local variable and builds each skin's palette once,
 * on first use, from eleven ARGB values listed in the order of Palette's colour fields. palette()
 * and lineColour read the current skin on every call, so a new choice shows at the next paint.
 */
#include "editor/look/Palette.h"

namespace orvo::kestil
{

namespace
{
Skin skinNow = Skin::space;

Palette makePalette(std::array<juce::uint32, 11> argb, bool glow)
{
    Palette p;
    // Must stay in the same order as the argb list: index i sets the i-th role, from background
    // through secondAccent.
    juce::Colour* entries[] = {&p.background, &p.panel,   &p.outline, &p.well,   &p.raised,      &p.edge,
                               &p.track,      &p.dimText, &p.text,    &p.accent, &p.secondAccent};
    for (size_t i = 0; i < argb.size(); ++i)
        *entries[i] = juce::Colour(argb[i]);
    p.glow = glow;
    return p;
}
} // namespace

Skin currentSkin() noexcept
{
    return skinNow;
}

void setCurrentSkin(Skin skin) noexcept
{
    // Any value other than orvo, including one cast from an out-of-range integer, is stored as
    // space.
    skinNow = skin == Skin::orvo ? Skin::orvo : Skin::space;
}

const Palette& getPalette(Skin skin)
{
    // Function-local statics are built on the first call and then reused, so each palette is built
    // once.
    static const Palette orvoPalette =
        makePalette({0xFF1A1917, 0xFF201F1C, 0xFF2C2B27, 0xFF131211, 0xFF242320, 0xFF504F49, 0xFF3A3934,
                     0xFF77756B, 0xFFEFEEE9, 0xFFE55C2B, 0xFFC8DB45},
                    false);
    static const Palette spacePalette =
        makePalette({0xFF050908, 0xFF0A1110, 0xFF1D2D2A, 0xFF020504, 0xFF0E1715, 0xFF2B3E3A, 0xFF1A2826,
                     0xFF6F8A84, 0xFFE8EEE6, 0xFF5FD8B4, 0xFFE0A458},
                    true);
    return skin == Skin::orvo ? orvoPalette : spacePalette;
}

juce::Colour lineColour(int line)
{
    static const float orvo[6][3] = {{1.00f, 0.45f, 0.20f}, {0.95f, 0.78f, 0.45f}, {0.55f, 0.85f, 0.95f},
                                     {0.90f, 0.35f, 0.35f}, {0.70f, 0.60f, 0.95f}, {0.75f, 0.95f, 0.55f}};
    static const float space[6][3] = {{0.20f, 0.95f, 0.72f}, {0.30f, 0.66f, 1.00f}, {1.00f, 0.62f, 0.22f},
                                      {1.00f, 0.32f, 0.58f}, {0.62f, 0.42f, 1.00f}, {0.78f, 1.00f, 0.32f}};
    const auto& rgb = palette().glow ? space[juce::jlimit(0, 5, line)] : orvo[juce::jlimit(0, 5, line)];
    return juce::Colour::fromFloatRGBA(rgb[0], rgb[1], rgb[2], 1.0f);
}

} // namespace orvo::kestil
