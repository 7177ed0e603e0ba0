#include "engine/master/Limiter.h"

#include "engine/OnePole.h"
#include "engine/PeakLevel.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace orvo::kestil
{

namespace
{
/** Copies m samples between a ring of `size` samples, starting at `from` (wrapping), and a flat
    buffer: into the ring when `intoRing`, else out of it. */
void ringCopy(float* ring, int size, int from, float* flat, int m, bool intoRing) noexcept
{
    from %= size;
    const int first = std::min(m, size - from);
    for (const auto& [ringAt, flatAt, length] : {std::tuple{from, 0, first}, std::tuple{0, first, m - first}})
    {
        if (intoRing)
            std::copy(flat + flatAt, flat + flatAt + length, ring + ringAt);
        else
            std::copy(ring + ringAt, ring + ringAt + length, flat + flatAt);
    }
}
} // namespace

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
        if (peakLevel(left, right, numSamples) <= threshold)
        {
            // Sample by sample, each input goes into the ring where the write index stands and the
            // output is the ring's next (oldest) sample. A stretch no longer than the look-ahead
            // reads only samples from before it, so the stretch reads first and writes after.
            for (int start = 0; start < numSamples;)
            {
                constexpr int most = 256;
                float oldLeft[most], oldRight[most];
                const int m = std::min({most, lookahead, numSamples - start});
                ringCopy(lineLeft, ringSize, write + 1, oldLeft, m, false);
                ringCopy(lineRight, ringSize, write + 1, oldRight, m, false);
                ringCopy(lineLeft, ringSize, write, left + start, m, true);
                ringCopy(lineRight, ringSize, write, right + start, m, true);
                for (int i = 0; i < m; ++i)
                {
                    left[start + i] = std::clamp(oldLeft[i], -ceiling, ceiling);
                    right[start + i] = std::clamp(oldRight[i], -ceiling, ceiling);
                }
                write = (write + m) % ringSize;
                start += m;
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
