#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvo::kestil::ui
{

/**
    The water's picture at the screen's own resolution: the simulation's small premultiplied
    picture scaled up bilinearly and laid over the well's colour, kept as an opaque image.

    The renderer's general resampler costs about ten times what this does, and an opaque picture is
    copied to the screen where a transparent one is blended: the water is drawn sixty times a second.
*/
class WaterPicture
{
public:
    /** Scales `source` (size x size premultiplied ARGB words, 0xAARRGGBB) to n x n pixels over
        `under`, reusing the image when n is unchanged. Pixel centres line up: pixel x of the result
        samples the source at (x + 0.5) size / n - 0.5, held at the edges. With `round`, the
        source is taken to be clear outside its inscribed circle (as the water is): only the pixels
        the circle's source pixels reach are computed, the rest hold the well's colour. */
    void update(const uint32_t* source, int size, juce::Colour under, int n, bool round = false);

    const juce::Image& image() const noexcept { return picture; }

private:
    juce::Image picture;
    std::optional<juce::Colour> filledWith; // the colour outside the circle, once filled
    int tableSize = 0, tableSourceSize = 0;
    std::vector<int> column;          // the left source column of each result column
    std::vector<uint32_t> weight;     // the right column's share, 0 .. 256
    std::vector<uint32_t> opaque;     // the source over the well, 0x00RRGGBB
    std::vector<uint32_t> blendedRow; // two source rows mixed for the result row at hand
    std::vector<uint32_t> mixedRow;   // the result row at hand, before it is written as RGB
};

} // namespace orvo::kestil::ui
