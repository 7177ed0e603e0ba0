#pragma once

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

/**
    A gain that follows its target sample by sample through three one-poles in a row. A plain ramp or
    a single one-pole turns a corner where the move starts, and on a pure drone that corner is a
    faint tick; with two poles the bend is still measurable above 8 kHz, with three it sinks under
    the rounding noise of the samples themselves. Settles to within a millionth in about 20 time
    constants and then lands exactly, so a resting gain costs a comparison per block and nothing per
    sample.

    The coefficient is set in prepare, so the glide is the same at every block size: only the times at
    which the target moves decide the curve.
*/
class SmoothedGain
{
public:
    /** `timeConstantSeconds` is each pole's; the move is 99 % done after about 8.4 of them. */
    void prepare(double sampleRate, double timeConstantSeconds) noexcept
    {
        const double samples =
            std::max(1.0e-3, timeConstantSeconds * (sampleRate > 0.0 ? sampleRate : 44100.0));
        coefficient = (float)(1.0 - std::exp(-1.0 / samples));
    }

    /** Jumps to `value` with nothing left to glide: for a fresh start, never while sound plays. */
    void reset(float value) noexcept
    {
        target = value;
        first = second = third = 0.0f;
    }

    void setTarget(float value) noexcept
    {
        // The poles keep their distance to the target, not their value: a pole that crept toward
        // the target in plain floats would stall a few millionths short of it and never land.
        const float shift = target - value;
        if (shift == 0.0f)
            return;
        first += shift;
        second += shift;
        third += shift;
        target = value;
    }

    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return target + third; }
    bool isSettled() const noexcept { return first == 0.0f && second == 0.0f && third == 0.0f; }

    /** The next sample's gain. Call land() now and then (fill and apply do). */
    float next() noexcept
    {
        const float c = coefficient;
        first -= first * c;
        second += (first - second) * c;
        third += (second - third) * c;
        return target + third;
    }

    /** Writes the next `count` gains into `out`. */
    void fill(float* out, int count) noexcept
    {
        if (isSettled())
        {
            for (int i = 0; i < count; ++i)
                out[i] = target;
            return;
        }
        glide(count, [out](int i, float gain) { out[i] = gain; });
    }

    /** Multiplies `count` samples of `data` by the gliding gain. */
    void apply(float* data, int count) noexcept
    {
        if (isSettled())
        {
            if (target != 1.0f)
                for (int i = 0; i < count; ++i)
                    data[i] *= target;
            return;
        }
        glide(count, [data](int i, float gain) { data[i] *= gain; });
    }

    /** Lands on the target once every pole is within a millionth of it: a step far below hearing. */
    void land() noexcept
    {
        if (std::abs(first) < 1.0e-6f && std::abs(second) < 1.0e-6f && std::abs(third) < 1.0e-6f)
            first = second = third = 0.0f;
    }

private:
    /** Runs the three poles over `count` samples, handing each sample's gain to `write`. */
    template <typename Write> void glide(int count, Write&& write) noexcept
    {
        const float t = target, c = coefficient;
        float a = first, b = second, d = third;
        for (int i = 0; i < count; ++i)
        {
            a -= a * c;
            b += (a - b) * c;
            d += (b - d) * c;
            write(i, t + d);
        }
        first = a;
        second = b;
        third = d;
        land();
    }

    float coefficient = 1.0f;
    float target = 0.0f;
    // Each pole's distance from the target.
    float first = 0.0f;
    float second = 0.0f;
    float third = 0.0f;
};

} // namespace orvo::kestil
