/*
 * Sends the replaced forms of operator new through one malloc-based function, which counts calls
 * or makes one fail as thread-local state tells it. The two guard classes only set and clear that
 * state, so guards of one kind do not nest: the inner destructor ends the outer one's effect too.
 */
#include "tests/support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t failing = 0; // the allocation to fail, or 0
thread_local std::size_t failableCalls = 0;

void* allocate (std::size_t size)
{
    if (armed)
        ++allocations;
    // Calls are numbered only while a failure is set. With nth = 3 the third call throws, and the
    // fourth passes because the count has moved on.
    if (failing != 0 && ++failableCalls == failing)
        throw std::bad_alloc();
    // malloc may return null for size 0, which would look like exhausted memory.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An injected failure reaches nothrow callers as null.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace grivo::test
{
AllocationGuard::AllocationGuard() { allocations = 0; armed = true; }
AllocationGuard::~AllocationGuard() { armed = false; }
std::size_t AllocationGuard::count() const { return allocations; }

ScopedFailingAllocation::ScopedFailingAllocation (std::size_t nth)
{
    failableCalls = 0;
    failing = nth;
}
ScopedFailingAllocation::~ScopedFailingAllocation() { failing = 0; }
std::size_t ScopedFailingAllocation::calls() const { return failableCalls; }
} // namespace grivo::test
