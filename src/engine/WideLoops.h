#pragma once

namespace orvo::kestil
{

/*
    The engine's heaviest sample loops exist twice: as built for any x86-64 (SSE2), and built for
    processors with AVX2, which hold twice as many samples per instruction. Both are compiled from
    one body (an always-inline function) and compute the very same values: the engine is compiled
    without fused multiply-adds (-ffp-contract=off), so nothing rounds differently, and a sound
    renders the same on every machine. The plug-in still loads on any x86-64; the choice is made
    once, when the library loads. (AVX-512 versions were measured too: no faster over a whole
    render here, slower for the stress sound.)

        KESTIL_LOOP_BODY void renderBody(...) { ... }
        KESTIL_AVX2 void renderAvx2(...) { renderBody(...); }
        void renderPlain(...) { renderBody(...); }
        loopWidth() == LoopWidth::avx2 ? renderAvx2(...) : renderPlain(...);
*/

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define KESTIL_AVX2 __attribute__((target("avx2")))
#define KESTIL_HAS_WIDE_LOOPS 1
#else
#define KESTIL_AVX2
#define KESTIL_HAS_WIDE_LOOPS 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KESTIL_LOOP_BODY __attribute__((always_inline)) inline
#else
#define KESTIL_LOOP_BODY inline
#endif

enum class LoopWidth : int
{
    plain = 0,
    avx2 = 1
};

/** The loops that run: the widest this processor offers, unless limited. */
LoopWidth loopWidth() noexcept;

/** Runs at most `widest` even on a processor that offers more (the tests compare both), or back
    to what the processor offers with LoopWidth::avx2. Not for use while audio runs. */
void limitLoopWidth(LoopWidth widest) noexcept;

/** What this processor offers, whatever the limit. */
LoopWidth widestLoopsOffered() noexcept;

} // namespace orvo::kestil
