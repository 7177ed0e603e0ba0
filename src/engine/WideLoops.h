#pragma once

namespace orvo::kestil
{

/*
    The engine's heaviest sample loops exist twice: as built for any x86-64 (SSE2), and built for
    processors with AVX2, which hold twice as many samples per instruction. Both are compiled from
    one body (an always-inline function) and compute the very same values: AVX2 alone brings no
    fused multiply-add, so nothing rounds differently, and a sound renders the same on every
    machine. The plug-in still loads on any x86-64; the choice is made once, when the library loads.

        KESTIL_LOOP_BODY void renderBody(...) { ... }
        KESTIL_WIDE void renderWide(...) { renderBody(...); }
        void renderPlain(...) { renderBody(...); }
        ... wideLoops() ? renderWide(...) : renderPlain(...);
*/

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define KESTIL_WIDE __attribute__((target("avx2")))
#define KESTIL_HAS_WIDE_LOOPS 1
#else
#define KESTIL_WIDE
#define KESTIL_HAS_WIDE_LOOPS 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KESTIL_LOOP_BODY __attribute__((always_inline)) inline
#else
#define KESTIL_LOOP_BODY inline
#endif

/** True when the AVX2 versions run. */
bool wideLoops() noexcept;

/** Runs the plain versions even on a processor with AVX2 (false), or back to what the processor
    offers (true): the tests compare both. Not for use while audio runs. */
void allowWideLoops(bool allowed) noexcept;

} // namespace orvo::kestil
