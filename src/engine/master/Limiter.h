#pragma once

#include <cstdint>
#include <vector>

namespace orvo::kestil
{

/** The look-ahead limiter and the final ceiling at -0.3 dBFS. Always on. */
class Limiter
{
public:
    static constexpr float ceiling = 0.9661f;
    static constexpr float threshold = 0.937117f;

    /** Sizes the rings for the rate: the look-ahead is 1.5 ms, at least one sample. */
    void prepare(double sampleRate);
    void reset();

    /** Limits the two channels in place. */
    void process(float* left, float* right, int numSamples) noexcept;

    int getLookahead() const noexcept { return lookahead; }
    static int lookaheadFor(double sampleRate) noexcept;

private:
    int lookahead = 1;
    std::vector<float> delayLeft, delayRight, averageRing;
    // The sliding minimum's queue: gains rising from the head, each with the sample it came at.
    std::vector<float> minValues;
    std::vector<std::int64_t> minTimes;
    int minHead = 0;
    int minCount = 0;
    std::int64_t now = 0;
    float gain = 1.0f;
    float release = 0.0f;
    float windowMin = 1.0f;
    int writeIndex = 0;
    int averageIndex = 0;
    double averageSum = 1.0;
};

} // namespace orvo::kestil
