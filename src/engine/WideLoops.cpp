#include "engine/WideLoops.h"

namespace orvo::kestil
{
namespace
{
bool processorHasAvx2() noexcept
{
#if KESTIL_HAS_WIDE_LOOPS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Read on every heavy loop, written once at load (and by tests between renders): a plain bool.
bool wide = processorHasAvx2();
} // namespace

bool wideLoops() noexcept
{
    return wide;
}

void allowWideLoops(bool allowed) noexcept
{
    wide = allowed && processorHasAvx2();
}

} // namespace orvo::kestil
