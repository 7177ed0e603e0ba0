#pragma once

#include "engine/master/MasterChain.h"
#include "params/KestilParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace orvo::kestil::testing
{

/** One sample of each input bus. */
struct BusFrame
{
    float dryL = 0.0f, dryR = 0.0f, echoL = 0.0f, echoR = 0.0f, spaceL = 0.0f, spaceR = 0.0f;
};

/** Drives a MasterChain with synthetic buses, block by block, and keeps everything it wrote. */
struct MasterRig
{
    explicit MasterRig(double rate = 48000.0, int block = 480) : sampleRate(rate), blockSize(block)
    {
        values = getDefaultValues();
        // A neutral output stage unless a test asks for more.
        values[pid::echoOn] = 0.0f;
        values[pid::spaceOn] = 0.0f;
        values[pid::outLevel] = 1.0f;
        chain.prepare({sampleRate, blockSize});
        chain.reset();
        for (auto* bus : {&dry, &echo, &space})
            bus->setSize(2, blockSize);
        scratchL.resize((size_t)blockSize);
        scratchR.resize((size_t)blockSize);
    }

    /** Renders numSamples; source(i) gives the buses at absolute sample i. */
    void run(int numSamples, const std::function<BusFrame(long)>& source)
    {
        auto& l = scratchL;
        auto& r = scratchR;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min(blockSize, numSamples - done);
            for (int i = 0; i < n; ++i)
            {
                const BusFrame f = source(position + i);
                dry.setSample(0, i, f.dryL);
                dry.setSample(1, i, f.dryR);
                echo.setSample(0, i, f.echoL);
                echo.setSample(1, i, f.echoR);
                space.setSample(0, i, f.spaceL);
                space.setSample(1, i, f.spaceR);
            }
            MasterBlock block;
            block.values = &values;
            block.numSamples = n;
            block.tempo = tempo;
            block.startBeat = beat;
            beat += n * tempo / 60.0 / sampleRate;
            block.beatPosition = beat;
            block.distance = distance;
            block.spaceMotion = spaceMotion;
            block.dry = &dry;
            block.echoSend = &echo;
            block.spaceSend = &space;
            block.outLeft = l.data();
            block.outRight = r.data();
            const MasterResult result = chain.process(block);
            results.push_back(result);
            outL.insert(outL.end(), l.begin(), l.begin() + n);
            outR.insert(outR.end(), r.begin(), r.begin() + n);
            position += n;
            done += n;
        }
    }

    void silence(int numSamples)
    {
        run(numSamples, [](long) { return BusFrame{}; });
    }

    double sampleRate;
    int blockSize;
    ValueSet values{};
    double tempo = 120.0;
    double beat = 0.0;
    float distance = 0.0f;
    float spaceMotion = 0.0f;
    long position = 0;
    MasterChain chain;
    juce::AudioBuffer<float> dry, echo, space;
    std::vector<float> outL, outR;
    std::vector<MasterResult> results;
    std::vector<float> scratchL, scratchR;
};

inline float sine(double rate, double hz, long i)
{
    return (float)std::sin(2.0 * juce::MathConstants<double>::pi * hz * (double)i / rate);
}

/** Largest absolute value of x[from, to). */
/** Largest absolute sample of x[from, to); NaN when any sample is not finite, so that a bound
    checked on the peak fails on it (std::max would quietly step over a NaN). */
inline float peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
    {
        if (!std::isfinite(x[i]))
            return std::numeric_limits<float>::quiet_NaN();
        p = std::max(p, std::abs(x[i]));
    }
    return p;
}

/** Amplitude of a steady sine measured as √2 × rms over x[from, to). */
inline double sineAmplitude(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double)x[i] * (double)x[i];
    return std::sqrt(2.0 * sum / (double)(to - from));
}

inline double toDb(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-12));
}

} // namespace orvo::kestil::testing
