#pragma once

#include <juce_core/juce_core.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace orvo::kestil
{

/** Flushes denormals to zero while it lives, as juce::ScopedNoDenormals does, but touches the
    control register only when the flags are not set yet: inside the host's audio callback they
    already are, and writing the register for every chunk cost more than a silent line's chunk. */
class DenormalsOff
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalsOff() noexcept : saved(_mm_getcsr())
    {
        constexpr unsigned int flushZero = 0x8000, denormalsAreZero = 0x0040;
        const unsigned int wanted = saved | flushZero | denormalsAreZero;
        changed = wanted != saved;
        if (changed)
            _mm_setcsr(wanted);
    }
    ~DenormalsOff()
    {
        if (changed)
            _mm_setcsr(saved);
    }

private:
    unsigned int saved;
    bool changed = false;
#else
private:
    juce::ScopedNoDenormals elsewhere;
#endif

public:
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;
};

} // namespace orvo::kestil
