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
    void reset(float value) noexcept { target = first = second = current = value; }

    void setTarget(float value) noexcept { target = value; }
    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return current; }
    bool isSettled() const noexcept { return current == target && first == target && second == target; }

    /** The next sample's gain. */
    float next() noexcept
    {
        first += (target - first) * coefficient;
        second += (first - second) * coefficient;
        current += (second - current) * coefficient;
        return current;
    }

    /** Writes the next `count` gains into `out`; lands on the target once the rest is below a millionth. */
    void fill(float* out, int count) noexcept
    {
        if (isSettled())
        {
            for (int i = 0; i < count; ++i)
                out[i] = target;
            return;
        }
        const float t = target, c = coefficient;
        float a = first, b = second, d = current;
        for (int i = 0; i < count; ++i)
        {
            a += (t - a) * c;
            b += (a - b) * c;
            d += (b - d) * c;
            out[i] = d;
        }
        first = a;
        second = b;
        current = d;
        land();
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
        const float t = target, c = coefficient;
        float a = first, b = second, d = current;
        for (int i = 0; i < count; ++i)
        {
            a += (t - a) * c;
            b += (a - b) * c;
            d += (b - d) * c;
            data[i] *= d;
        }
        first = a;
        second = b;
        current = d;
        land();
    }

    /** Lands on the target once every pole is within a millionth of it: a step far below hearing. */
    void land() noexcept
    {
        if (std::abs(target - current) < 1.0e-6f && std::abs(target - second) < 1.0e-6f &&
            std::abs(target - first) < 1.0e-6f)
            first = second = current = target;
    }

private:
    float coefficient = 1.0f;
    float target = 0.0f;
    float first = 0.0f;
    float second = 0.0f;
    float current = 0.0f;
};

} // namespace orvo::kestil
