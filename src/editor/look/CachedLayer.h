#pragma once

#include "editor/look/ImagePieces.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::kestil::ui
{

/** A picture that changes only with its size, the skin or the screen's scale, kept at the screen's
    own resolution and drawn as a plain copy. Large gradients cost far more to fill than to copy, and
    whatever lies under the pool is painted again on every frame of the water. */
class CachedLayer
{
public:
    /** An opaque layer is stored without alpha, which copies faster. */
    explicit CachedLayer(bool opaque = false) : format(opaque ? juce::Image::RGB : juce::Image::ARGB) {}

    /** Draws the layer over (0, 0, w, h) at `opacity`, first painting it with `draw(g)` (in the same
        coordinates) when the size, the screen's scale or `key` changed. Given `pieces` (which may
        change only with the size), only they are drawn: where the rest is hidden or empty. */
    template <typename Draw>
    void paint(juce::Graphics& g, int w, int h, int key, Draw&& draw, float opacity = 1.0f,
               const juce::RectangleList<int>* pieces = nullptr)
    {
        if (w <= 0 || h <= 0)
            return;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int pw = juce::jmax(1, juce::roundToInt((float)w * scale));
        const int ph = juce::jmax(1, juce::roundToInt((float)h * scale));
        if (image.isNull() || image.getWidth() != pw || image.getHeight() != ph || key != drawnKey)
        {
            image = juce::Image(format, pw, ph, true);
            juce::Graphics ig(image);
            ig.addTransform(juce::AffineTransform::scale((float)pw / (float)w, (float)ph / (float)h));
            draw(ig);
            drawnKey = key;
            cutPieces = {};
        }
        juce::Graphics::ScopedSaveState saved(g);
        // One image pixel per screen pixel: the renderer copies instead of resampling.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.setOpacity(opacity);
        if (pieces != nullptr)
        {
            if (cutPieces.isEmpty())
                cutPieces.cut(image, (float)pw / (float)w, *pieces);
            cutPieces.draw(g, {});
            return;
        }
        g.drawImageTransformed(image,
                               juce::AffineTransform::scale((float)w / (float)pw, (float)h / (float)ph));
    }

private:
    juce::Image image;
    ImagePieces cutPieces;
    juce::Image::PixelFormat format;
    int drawnKey = -1;
};

} // namespace orvo::kestil::ui
