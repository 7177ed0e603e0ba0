#include "AllocationCounter.h"

#include <cstddef>

// Every heap allocation goes through malloc, calloc or realloc, whether it comes from operator
// new or from JUCE's HeapBlock; interposing those three catches both.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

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

namespace alloc
{
Scope::Scope()
{
    allocations = 0;
    counting = true;
}
Scope::~Scope() { counting = false; }
long Scope::count() const { return allocations; }
} // namespace alloc
