#include "editor/pool/WaterPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/** out[i] = mix(row[left[i]], row[left[i] + 1], share[i]) for i in [0, count). */
void mixAcross(const uint32_t* row, const int* left, const uint32_t* share, uint32_t* out, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, a byte to a 16-bit lane: the same sums as mix(), so the same bytes.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    for (; i + 4 <= count; i += 4)
    {
        const int* c = left + i;
        const __m128i a = _mm_set_epi32((int)row[c[3]], (int)row[c[2]], (int)row[c[1]], (int)row[c[0]]);
        const __m128i b =
            _mm_set_epi32((int)row[c[3] + 1], (int)row[c[2] + 1], (int)row[c[1] + 1], (int)row[c[0] + 1]);
        const __m128i w01 =
            _mm_set_epi16((short)share[i + 1], (short)share[i + 1], (short)share[i + 1], (short)share[i + 1],
                          (short)share[i], (short)share[i], (short)share[i], (short)share[i]);
        const __m128i w23 =
            _mm_set_epi16((short)share[i + 3], (short)share[i + 3], (short)share[i + 3], (short)share[i + 3],
                          (short)share[i + 2], (short)share[i + 2], (short)share[i + 2], (short)share[i + 2]);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, w01)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w01)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, w23)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w23)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i)
        out[i] = mix(row[left[i]], row[left[i] + 1], share[i]);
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
        mixedRow.resize((size_t)n);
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

        uint32_t* mixed = mixedRow.data();
        const int count = last - first + 1;
        mixAcross(row, column.data() + first, weight.data() + first, mixed, count);

        auto* out = bits.getPixelPointer(first, y);
        int x = 0;
        if (bits.pixelStride == 3 && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexR == 2 &&
            !juce::ByteOrder::isBigEndian())
        {
            // Four bytes at a time, each write's fourth byte overwritten by the next pixel; the last
            // pixel of the span is written by itself so nothing past it is touched.
            for (; x < count - 1; ++x, out += 3)
                std::memcpy(out, mixed + x, 4);
        }
        for (; x < count; ++x, out += bits.pixelStride)
        {
            const uint32_t p = mixed[x];
            reinterpret_cast<juce::PixelRGB*>(out)->setARGB(255, (juce::uint8)(p >> 16),
                                                            (juce::uint8)(p >> 8), (juce::uint8)p);
        }
    }
}

} // namespace orvo::kestil::ui
