#include "engine/WideLoops.h"

#include <algorithm>

namespace orvo::kestil
{
namespace
{
// Read by every heavy loop, written once at load (and by tests between renders): a plain value.
LoopWidth width = widestLoopsOffered();
} // namespace

LoopWidth widestLoopsOffered() noexcept
{
#if KESTIL_HAS_WIDE_LOOPS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return LoopWidth::avx2;
#endif
    return LoopWidth::plain;
}

LoopWidth loopWidth() noexcept
{
    return width;
}

void limitLoopWidth(LoopWidth widest) noexcept
{
    width = std::min(widest, widestLoopsOffered());
}

} // namespace orvo::kestil
