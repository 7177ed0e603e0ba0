#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

namespace orvo::kestil
{

/** The engine's generator, borrowed for one line's chunk so that the sample loops can inline it.

    It walks exactly the sequence juce::Random would (same 48-bit congruence, same float and bool
    derivations) and hands the state back when it goes out of scope, so everything else in the
    engine that draws from the same generator sees one unbroken stream. Only one may be alive
    for a generator at a time. */
class RandomStream
{
public:
    explicit RandomStream(juce::Random& generator) noexcept
        : owner(generator), seed((uint64_t)generator.getSeed())
    {
    }
    ~RandomStream() { owner.setSeed((juce::int64)seed); }

    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    /** The next 32-bit draw. */
    uint32_t nextBits() noexcept
    {
        seed = (seed * 0x5deece66dULL + 11u) & 0xffffffffffffULL;
        return (uint32_t)(seed >> 16);
    }

    /** A uniform draw, 0 <= u <= 0.9999999. */
    float uniform() noexcept
    {
        const float u = (float)nextBits() / 4294967296.0f;
        return std::min(u, 0.9999999f);
    }

    /** A signed draw, -1 <= w < 1. */
    float bipolar() noexcept { return 2.0f * uniform() - 1.0f; }

    /** A coin: bit 46 of the state after a fresh step. */
    bool coin() noexcept { return (nextBits() & 0x40000000u) != 0; }

    /** A whole number 0 .. range - 1, from the top bits of a 32-bit draw. */
    int below(uint32_t range) noexcept { return (int)(((uint64_t)nextBits() * range) >> 32); }

private:
    juce::Random& owner;
    uint64_t seed;
};

} // namespace orvo::kestil
