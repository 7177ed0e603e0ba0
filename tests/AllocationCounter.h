#pragma once

#include <atomic>

/** Counts heap allocations made by the current thread while a scope is open. */
namespace alloc
{
struct Scope
{
    Scope();
    ~Scope();
    long count() const;
};
} // namespace alloc
