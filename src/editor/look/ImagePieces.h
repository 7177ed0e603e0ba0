#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace orvo::kestil::ui
{

/**
    A picture cut into pieces that share its pixels, each drawn on its own. The renderer prepares an
    edge table as large as every picture it draws and then cuts the clip out of it, row by row: to
    copy only the part of a large picture that shows, draw small pictures instead of clipping one.
*/
class ImagePieces
{
public:
    /** Cuts `image` along `pieces`, given in the units the picture is drawn in (the picture's pixel
        (0, 0) at unit (0, 0), `pixelsPerUnit` pixels per unit). Each piece is widened to whole
        pixels and kept inside the picture. */
    void cut(const juce::Image& image, float pixelsPerUnit, const juce::RectangleList<int>& pieces)
    {
        list.clear();
        perUnit = pixelsPerUnit;
        if (image.isNull() || !(pixelsPerUnit > 0.0f))
            return;
        for (const auto& piece : pieces)
        {
            const int x0 = juce::jmax(0, (int)std::floor((float)piece.getX() * perUnit));
            const int y0 = juce::jmax(0, (int)std::floor((float)piece.getY() * perUnit));
            const int x1 = juce::jmin(image.getWidth(), (int)std::ceil((float)piece.getRight() * perUnit));
            const int y1 = juce::jmin(image.getHeight(), (int)std::ceil((float)piece.getBottom() * perUnit));
            if (x1 > x0 && y1 > y0)
                list.push_back({image.getClippedImage({x0, y0, x1 - x0, y1 - y0}), x0, y0});
        }
    }

    bool isEmpty() const noexcept { return list.empty(); }

    /** Draws every piece with the picture's pixel (0, 0) at `origin`; one picture pixel per screen
        pixel when the context's scale matches the cut's. */
    void draw(juce::Graphics& g, juce::Point<float> origin) const
    {
        const float unitsPerPixel = 1.0f / perUnit;
        for (const auto& p : list)
            g.drawImageTransformed(p.image, juce::AffineTransform::translation((float)p.x, (float)p.y)
                                                .scaled(unitsPerPixel)
                                                .translated(origin));
    }

private:
    struct Piece
    {
        juce::Image image;
        int x = 0, y = 0;
    };
    std::vector<Piece> list;
    float perUnit = 1.0f;
};

} // namespace orvo::kestil::ui
