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
    gainRing.assign((size_t)lookahead + 1, 1.0f);
    averageRing.assign((size_t)lookahead, 1.0f);
    release = (float)orvo::smoothingCoefficient(0.15, sampleRate);
    reset();
}

void Limiter::reset()
{
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill(delayRight.begin(), delayRight.end(), 0.0f);
    std::fill(gainRing.begin(), gainRing.end(), 1.0f);
    std::fill(averageRing.begin(), averageRing.end(), 1.0f);
    gain = 1.0f;
    windowMin = 1.0f;
    writeIndex = minAge = averageIndex = 0;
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
        gainRing[(size_t)writeIndex] = g;

        // Sliding minimum over the last L + 1 target gains.
        if (g <= windowMin)
        {
            windowMin = g;
            minAge = 0;
        }
        else
        {
            const int previousAge = minAge++;
            if (previousAge >= lookahead)
            {
                // The held minimum left the window: rescan from the newest entry back.
                float best = 2.0f;
                int bestAge = 0;
                for (int age = 0; age < ringSize; ++age)
                {
                    int idx = writeIndex - age;
                    if (idx < 0)
                        idx += ringSize;
                    const float v = gainRing[(size_t)idx];
                    if (v < best)
                    {
                        best = v;
                        bestAge = age;
                    }
                }
                windowMin = best;
                minAge = bestAge;
            }
        }

        if (gain > windowMin)
            gain = windowMin;
        else
            gain += (windowMin - gain) * release;

        averageSum += (double)(gain - averageRing[(size_t)averageIndex]);
        averageRing[(size_t)averageIndex] = gain;
        averageIndex = (averageIndex + 1) % lookahead;
        const float applied = std::min(1.0f, (float)(averageSum / lookahead));

        delayLeft[(size_t)writeIndex] = l;
        delayRight[(size_t)writeIndex] = r;
        writeIndex = (writeIndex + 1) % ringSize;
        const float outL = delayLeft[(size_t)writeIndex] * applied;
        const float outR = delayRight[(size_t)writeIndex] * applied;
        left[i] = std::clamp(outL, -ceiling, ceiling);
        right[i] = std::clamp(outR, -ceiling, ceiling);
    }
}

} // namespace orvo::kestil
