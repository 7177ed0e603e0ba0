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
    // The state runs in locals: as members, every store into the rings and the outputs (floats
    // and integers both) could change them, and they would be reloaded at every sample.
    float* const values = minValues.data();
    std::int64_t* const times = minTimes.data();
    float* const ring = averageRing.data();
    float* const lineLeft = delayLeft.data();
    float* const lineRight = delayRight.data();
    int head = minHead, count = minCount, write = writeIndex, average = averageIndex;
    std::int64_t at = now;
    float gainNow = gain, lowest = windowMin;
    const float releaseFactor = release;
    double sum = averageSum;

    // At rest (the gain and everything it averages at unity, one unity gain in the queue) and with
    // no sample over the threshold, the whole block comes out as the input a look-ahead late: the
    // gains would all stay exactly 1, so only the delay runs.
    if (gainNow == 1.0f && count == 1 && values[head] == 1.0f &&
        std::all_of(ring, ring + lookahead, [](float x) { return x == 1.0f; }))
    {
        float loudest = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            loudest = std::max(loudest, std::max(std::abs(left[i]), std::abs(right[i])));
        if (loudest <= threshold)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                lineLeft[write] = left[i];
                lineRight[write] = right[i];
                if (++write >= ringSize)
                    write = 0;
                left[i] = std::clamp(lineLeft[write], -ceiling, ceiling);
                right[i] = std::clamp(lineRight[write], -ceiling, ceiling);
            }
            // The queue holds the newest unity gain, as the sample-by-sample path would leave it.
            at += numSamples;
            times[head] = at - 1;
            writeIndex = write;
            averageIndex = (int)((average + numSamples) % lookahead);
            now = at;
            return;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const float p = std::max(std::abs(l), std::abs(r));
        const float g = p > threshold ? threshold / p : 1.0f;

        // Sliding minimum over the last L + 1 target gains, as a queue of rising gains: a gain
        // that a newer, lower one undercuts can never be the minimum again, so it leaves at once.
        // The oldest leaves first, so the queue never holds more than the window's L + 1.
        if (count > 0 && at - times[head] >= (std::int64_t)lookahead + 1)
        {
            if (++head >= ringSize)
                head = 0;
            --count;
        }
        while (count > 0)
        {
            int back = head + count - 1;
            if (back >= ringSize)
                back -= ringSize;
            if (values[back] < g)
                break;
            --count;
        }
        int slot = head + count;
        if (slot >= ringSize)
            slot -= ringSize;
        values[slot] = g;
        times[slot] = at;
        ++count;
        lowest = values[head];
        ++at;

        if (gainNow > lowest)
            gainNow = lowest;
        else
            gainNow += (lowest - gainNow) * releaseFactor;

        sum += (double)(gainNow - ring[average]);
        ring[average] = gainNow;
        if (++average >= lookahead)
            average = 0;
        const float applied = std::min(1.0f, (float)(sum / lookahead));

        lineLeft[write] = l;
        lineRight[write] = r;
        if (++write >= ringSize)
            write = 0;
        const float outL = lineLeft[write] * applied;
        const float outR = lineRight[write] * applied;
        left[i] = std::clamp(outL, -ceiling, ceiling);
        right[i] = std::clamp(outR, -ceiling, ceiling);
    }
    minHead = head;
    minCount = count;
    writeIndex = write;
    averageIndex = average;
    now = at;
    gain = gainNow;
    windowMin = lowest;
    averageSum = sum;
}

} // namespace orvo::kestil
