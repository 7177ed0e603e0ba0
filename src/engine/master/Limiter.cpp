#include "engine/master/Limiter.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

int Limiter::lookaheadFor(double sampleRate) noexcept
{
    return std::max(1, (int)std::lround(0.0015 * sampleRate));
}

void Limiter::prepare(double sampleRate)
{
    lookahead = lookaheadFor(sampleRate);
    delayLeft.assign((size_t)lookahead + 1, 0.0f);
    delayRight.assign((size_t)lookahead + 1, 0.0f);
    averageRing.assign((size_t)lookahead, 1.0f);
    minValues.assign((size_t)lookahead + 1, 1.0f);
    minTimes.assign((size_t)lookahead + 1, 0);
    release = (float)orvo::smoothingCoefficient(0.15, sampleRate);
    reset();
}

void Limiter::reset()
{
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill(delayRight.begin(), delayRight.end(), 0.0f);
    std::fill(averageRing.begin(), averageRing.end(), 1.0f);
    gain = 1.0f;
    windowMin = 1.0f;
    writeIndex = averageIndex = 0;
    minHead = minCount = 0;
    now = 0;
    averageSum = (double)lookahead;
}

void Limiter::process(float* left, float* right, int numSamples) noexcept
{
    const int ringSize = lookahead + 1;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const float p = std::max(std::abs(l), std::abs(r));
        const float g = p > threshold ? threshold / p : 1.0f;

        // Sliding minimum over the last L + 1 target gains, as a queue of rising gains: a gain
        // that a newer, lower one undercuts can never be the minimum again, so it leaves at once.
        // The oldest leaves first, so the queue never holds more than the window's L + 1.
        if (minCount > 0 && now - minTimes[(size_t)minHead] >= (std::int64_t)lookahead + 1)
        {
            if (++minHead >= ringSize)
                minHead = 0;
            --minCount;
        }
        while (minCount > 0)
        {
            int back = minHead + minCount - 1;
            if (back >= ringSize)
                back -= ringSize;
            if (minValues[(size_t)back] < g)
                break;
            --minCount;
        }
        int slot = minHead + minCount;
        if (slot >= ringSize)
            slot -= ringSize;
        minValues[(size_t)slot] = g;
        minTimes[(size_t)slot] = now;
        ++minCount;
        windowMin = minValues[(size_t)minHead];
        ++now;

        if (gain > windowMin)
            gain = windowMin;
        else
            gain += (windowMin - gain) * release;

        averageSum += (double)(gain - averageRing[(size_t)averageIndex]);
        averageRing[(size_t)averageIndex] = gain;
        if (++averageIndex >= lookahead)
            averageIndex = 0;
        const float applied = std::min(1.0f, (float)(averageSum / lookahead));

        delayLeft[(size_t)writeIndex] = l;
        delayRight[(size_t)writeIndex] = r;
        if (++writeIndex >= ringSize)
            writeIndex = 0;
        const float outL = delayLeft[(size_t)writeIndex] * applied;
        const float outR = delayRight[(size_t)writeIndex] * applied;
        left[i] = std::clamp(outL, -ceiling, ceiling);
        right[i] = std::clamp(outR, -ceiling, ceiling);
    }
}

} // namespace orvo::kestil
