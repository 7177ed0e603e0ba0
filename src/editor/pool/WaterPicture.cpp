#include "editor/pool/WaterPicture.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil::ui
{
namespace
{
/** a + (b - a) w / 256 on all four bytes at once, in two lanes of two bytes each. */
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) noexcept
{
    const uint32_t v = 256u - w;
    const uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t odd = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return even | odd;
}

/** The source position of result pixel i of n, as a left index and the right one's share. */
void place(int i, int n, int size, int& left, uint32_t& share) noexcept
{
    const double at = std::clamp(((double)i + 0.5) * (double)size / (double)n - 0.5, 0.0, (double)(size - 1));
    left = std::min((int)at, size - 2);
    share = (uint32_t)std::lround((at - (double)left) * 256.0);
}
} // namespace

void WaterPicture::update(const uint32_t* source, int size, juce::Colour under, int n, bool round)
{
    if (source == nullptr || size < 2 || n < 1)
        return;
    if (picture.isNull() || picture.getWidth() != n || picture.getHeight() != n)
    {
        picture = juce::Image(juce::Image::RGB, n, n, false);
        filledWith = {};
    }
    if (round && filledWith != under)
    {
        // What lies outside the circle is only ever the well.
        picture.clear(picture.getBounds(), under);
        filledWith = under;
    }
    if (tableSize != n || tableSourceSize != size)
    {
        column.resize((size_t)n);
        weight.resize((size_t)n);
        for (int x = 0; x < n; ++x)
            place(x, n, size, column[(size_t)x], weight[(size_t)x]);
        blendedRow.resize((size_t)size);
        tableSize = n;
        tableSourceSize = size;
    }

    // Laid over the well first, at the source's size: a third of the work of doing it per pixel
    // of the result, and the scaling then mixes opaque colours only.
    opaque.resize((size_t)size * (size_t)size);
    uint8_t share[3][256];
    const uint32_t wellRgb[3] = {under.getRed(), under.getGreen(), under.getBlue()};
    for (int k = 0; k < 3; ++k)
        for (uint32_t rest = 0; rest < 256; ++rest)
            share[k][rest] = (uint8_t)((wellRgb[k] * rest + 127u) / 255u);
    for (size_t i = 0; i < opaque.size(); ++i)
    {
        const uint32_t p = source[i];
        const uint32_t rest = 255u - (p >> 24);
        const uint32_t r = std::min(((p >> 16) & 0xFFu) + share[0][rest], 255u);
        const uint32_t g = std::min(((p >> 8) & 0xFFu) + share[1][rest], 255u);
        const uint32_t b = std::min((p & 0xFFu) + share[2][rest], 255u);
        opaque[i] = (r << 16) | (g << 8) | b;
    }

    juce::Image::BitmapData bits(picture, juce::Image::BitmapData::readWrite);
    uint32_t* row = blendedRow.data();
    // A source pixel reaches one source pixel further once interpolated, and one more for rounding.
    const double middle = 0.5 * (double)n, reach = middle + (double)n / (double)size + 1.0;
    for (int y = 0; y < n; ++y)
    {
        int first = 0, last = n - 1;
        if (round)
        {
            const double dy = std::abs((double)y + 0.5 - middle);
            if (dy >= reach)
                continue;
            const double half = std::sqrt(reach * reach - dy * dy);
            first = std::max(0, (int)std::floor(middle - half));
            last = std::min(n - 1, (int)std::ceil(middle + half));
        }
        int top = 0;
        uint32_t down = 0;
        place(y, n, size, top, down);
        const uint32_t* a = opaque.data() + (size_t)top * (size_t)size;
        const uint32_t* b = a + size;
        for (int c = 0; c < size; ++c)
            row[c] = mix(a[c], b[c], down);

        auto* out = bits.getPixelPointer(first, y);
        for (int x = first; x <= last; ++x)
        {
            const int c = column[(size_t)x];
            const uint32_t p = mix(row[c], row[c + 1], weight[(size_t)x]);
            reinterpret_cast<juce::PixelRGB*>(out)->setARGB(255, (juce::uint8)(p >> 16),
                                                            (juce::uint8)(p >> 8), (juce::uint8)p);
            out += bits.pixelStride;
        }
    }
}

} // namespace orvo::kestil::ui
