#pragma once

#include <algorithm>
#include <cmath>

namespace orvo::kestil::ui
{

/** Where the water sits in a w x h view, and what a pointer position means to it. */
struct PoolDisc
{
    float width = 0.0f, height = 0.0f;

    // The caption takes the bottom band; the rim letters stand 20 px out from the rim and are
    // 16 px tall, so 28 px all round keep them, A at the top and D at the bottom, inside the view.
    static constexpr float captionBand = 14.0f;
    static constexpr float rimRoom = 28.0f;

    float diameter() const noexcept
    {
        return std::max(std::min(width, height - captionBand) - 2.0f * rimRoom, 1.0f);
    }
    float radius() const noexcept { return diameter() * 0.5f; }
    float centreX() const noexcept { return width * 0.5f; }
    float centreY() const noexcept { return std::max(height - captionBand, 0.0f) * 0.5f; }

    /** Pool coordinates of a pointer position: -1 .. 1 across the disc, y downwards. */
    float poolX(float mx) const noexcept { return (mx - centreX()) / radius(); }
    float poolY(float my) const noexcept { return (my - centreY()) / radius(); }
    float distance(float mx, float my) const noexcept { return std::hypot(poolX(mx), poolY(my)); }

    /** The STIR position of a pointer: 0 .. 1 across the disc's square, left to right and
        bottom to top, held at the edges when the pointer leaves it. */
    float stirX(float mx) const noexcept
    {
        return std::clamp((mx - (centreX() - diameter() * 0.5f)) / diameter(), 0.0f, 1.0f);
    }
    float stirY(float my) const noexcept
    {
        return std::clamp(1.0f - (my - (centreY() - diameter() * 0.5f)) / diameter(), 0.0f, 1.0f);
    }
};

/** Strike velocity of a click at distance d from the centre (1 = the rim): harder at the rim,
    still a full strike just outside it so a hurried hand does not miss, nothing further out
    (the answer is then negative). */
inline float poolStrikeVelocity(float d) noexcept
{
    if (!(d <= 1.05f)) // also refuses NaN
        return -1.0f;
    return std::clamp(0.3f + 0.7f * std::min(d, 1.0f), 0.05f, 1.0f);
}

} // namespace orvo::kestil::ui
