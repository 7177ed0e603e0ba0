#include "editor/pool/WaterPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace orvo::kestil::ui;

namespace
{
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::array<int, 3> rgbAt(const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt(x, y);
    return {c.getRed(), c.getGreen(), c.getBlue()};
}
} // namespace

// At the source's own size the picture is the source laid over the well, pixel for pixel.
TEST(WaterPicture, AtTheSourceSizeEveryPixelIsTheSourceOverTheWell)
{
    constexpr int size = 16;
    const juce::Colour well(20, 60, 200);
    std::vector<uint32_t> source((size_t)(size * size));
    juce::Random random(3);
    for (auto& p : source)
    {
        const uint32_t a = (uint32_t)random.nextInt(256);
        p = argb(a, (uint32_t)random.nextInt((int)a + 1), (uint32_t)random.nextInt((int)a + 1),
                 (uint32_t)random.nextInt((int)a + 1));
    }
    WaterPicture picture;
    picture.update(source.data(), size, well, size);
    ASSERT_EQ(picture.image().getWidth(), size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const uint32_t p = source[(size_t)(y * size + x)];
            const int rest = 255 - (int)(p >> 24);
            const std::array<int, 3> expected{(int)((p >> 16) & 0xFF) + (well.getRed() * rest + 127) / 255,
                                              (int)((p >> 8) & 0xFF) + (well.getGreen() * rest + 127) / 255,
                                              (int)(p & 0xFF) + (well.getBlue() * rest + 127) / 255};
            ASSERT_EQ(rgbAt(picture.image(), x, y), expected) << x << ", " << y;
        }
}

// Scaled up, the pixel centres line up: the edges hold the source's edge colours and the pixels
// between follow a straight line between the two source pixels they lie between.
TEST(WaterPicture, ScalingUpInterpolatesBetweenPixelCentres)
{
    const juce::Colour well(0, 0, 0);
    // Two columns, black and red, opaque; four result pixels sample 0, 0.25, 0.75 and 1 of the way.
    const std::vector<uint32_t> source{argb(255, 0, 0, 0), argb(255, 255, 0, 0), argb(255, 0, 0, 0),
                                       argb(255, 255, 0, 0)};
    WaterPicture picture;
    picture.update(source.data(), 2, well, 4);
    const int expected[] = {0, 64, 191, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(rgbAt(picture.image(), x, y)[0], expected[x], 1) << x << ", " << y;

    // Where the water is clear the well shows; half-covered, half of each.
    const std::vector<uint32_t> clear{0u, 0u, 0u, 0u};
    picture.update(clear.data(), 2, juce::Colour(10, 120, 250), 8);
    EXPECT_EQ(rgbAt(picture.image(), 3, 5), (std::array<int, 3>{10, 120, 250}));
    const std::vector<uint32_t> half(4, argb(128, 128, 0, 0));
    picture.update(half.data(), 2, juce::Colour(0, 0, 255), 3);
    EXPECT_EQ(rgbAt(picture.image(), 1, 1), (std::array<int, 3>{128, 0, 127}));
}

// Nothing to scale leaves the picture as it was; a new size makes a new picture.
TEST(WaterPicture, BadInputChangesNothing)
{
    const std::vector<uint32_t> source(4, argb(255, 1, 2, 3));
    WaterPicture picture;
    picture.update(source.data(), 2, juce::Colours::black, 5);
    picture.update(nullptr, 2, juce::Colours::white, 5);
    picture.update(source.data(), 1, juce::Colours::white, 5);
    picture.update(source.data(), 2, juce::Colours::white, 0);
    ASSERT_EQ(picture.image().getWidth(), 5);
    EXPECT_EQ(rgbAt(picture.image(), 4, 4), (std::array<int, 3>{1, 2, 3}));
    picture.update(source.data(), 2, juce::Colours::black, 7);
    EXPECT_EQ(picture.image().getWidth(), 7);
    EXPECT_EQ(picture.image().getHeight(), 7);
}

// A round source (clear outside its circle, as the water is) gives the same picture whether every
// pixel is computed or only those near the circle, at sizes odd and even, after a colour change.
TEST(WaterPicture, RoundSourceNeedsOnlyThePixelsNearItsCircle)
{
    constexpr int size = 32;
    std::vector<uint32_t> source((size_t)(size * size), 0u);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float u = ((float)x + 0.5f) / (float)size * 2.0f - 1.0f;
            const float v = ((float)y + 0.5f) / (float)size * 2.0f - 1.0f;
            if (u * u + v * v <= 1.0f)
                source[(size_t)(y * size + x)] = argb(255, (uint32_t)(8 * x), (uint32_t)(8 * y), 90);
        }
    for (const int n : {31, 64, 97})
    {
        WaterPicture full, round;
        for (const auto well : {juce::Colour(10, 20, 30), juce::Colour(200, 100, 0)})
        {
            full.update(source.data(), size, well, n, false);
            round.update(source.data(), size, well, n, true);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    ASSERT_EQ(rgbAt(full.image(), x, y), rgbAt(round.image(), x, y))
                        << n << ": " << x << ", " << y;
        }
    }
}

// Every pixel of a scaled picture is within three steps of the bilinear mix computed here in doubles
// (two passes, each with its weight in 256ths and its sum truncated),
// at sizes that leave ragged ends to the rows.
TEST(WaterPicture, ScaledPixelsFollowTheBilinearMix)
{
    constexpr int size = 12;
    std::vector<uint32_t> source((size_t)(size * size));
    juce::Random random(11);
    for (auto& p : source)
        p = argb(255, (uint32_t)random.nextInt(256), (uint32_t)random.nextInt(256),
                 (uint32_t)random.nextInt(256));
    const auto channel = [&](int x, int y, int shift)
    { return (double)((source[(size_t)(y * size + x)] >> shift) & 0xFF); };
    const auto at = [&](int i, int n)
    { return std::clamp((i + 0.5) * size / n - 0.5, 0.0, (double)(size - 1)); };
    for (const int n : {13, 30, 41})
    {
        WaterPicture picture;
        picture.update(source.data(), size, juce::Colours::black, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const double u = at(x, n), v = at(y, n);
                const int x0 = std::min((int)u, size - 2), y0 = std::min((int)v, size - 2);
                const double fx = u - x0, fy = v - y0;
                const auto got = rgbAt(picture.image(), x, y);
                for (int k = 0; k < 3; ++k)
                {
                    const int shift = 16 - 8 * k;
                    const double top = channel(x0, y0, shift) * (1 - fx) + channel(x0 + 1, y0, shift) * fx;
                    const double bottom =
                        channel(x0, y0 + 1, shift) * (1 - fx) + channel(x0 + 1, y0 + 1, shift) * fx;
                    ASSERT_NEAR(got[(size_t)k], top * (1 - fy) + bottom * fy, 3.0)
                        << n << ": " << x << ", " << y;
                }
            }
    }
}
