#pragma once

#include <cmath>

namespace orvo
{

/** The coefficient of a one-pole low-pass or smoother with its corner at `cornerHz`:
    1 - e^(-2 pi fc / rate). Used as y += c (x - y). */
inline float onePoleCoefficient(double cornerHz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    return (float)(1.0 - std::exp(-twoPi * cornerHz / sampleRate));
}

/** The same for a smoother that covers 1 - 1/e of a step in `seconds`: 1 - e^(-1 / (seconds rate)). */
inline double smoothingCoefficient(double seconds, double sampleRate) noexcept
{
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

/** A first-order DC blocker, y = x - x[n-1] + pole y[n-1], one channel. */
struct DcBlocker
{
    /** The pole for a corner near `cornerHz`: 1 - 2 pi fc / rate. */
    static float poleFor(double cornerHz, double sampleRate) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        return (float)(1.0 - twoPi * cornerHz / sampleRate);
    }

    float process(float x, float pole) noexcept
    {
        const float y = x - in + pole * out;
        in = x;
        out = y;
        return y;
    }

    void reset() noexcept { in = out = 0.0f; }

    float in = 0.0f;
    float out = 0.0f;
};

} // namespace orvo
