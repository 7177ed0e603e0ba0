#include "AllocationCounter.h"

#include <cstddef>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

#if KESTIL_SANITIZE_BUILD
// Under a sanitizer its own allocator serves malloc and operator new: an interposed malloc would
// hand out blocks that allocator then refuses to free. Its allocation hook counts the same calls.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));

namespace
{
void countAllocation(const volatile void*, std::size_t)
{
    if (counting)
        ++allocations;
}

const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, nullptr) != 0;
} // namespace
#else
// Every heap allocation goes through malloc, calloc or realloc, whether it comes from operator
// new or from JUCE's HeapBlock; interposing those three catches both.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void* malloc(std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}

#endif

namespace alloc
{
Scope::Scope()
{
#if KESTIL_SANITIZE_BUILD
    (void)hooksInstalled;
#endif
    allocations = 0;
    counting = true;
}
Scope::~Scope()
{
    counting = false;
}
long Scope::count() const
{
    return allocations;
}
} // namespace alloc
