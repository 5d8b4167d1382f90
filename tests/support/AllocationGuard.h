#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while armed, through a
// replacement of the global operator new, or fails one of them. Other
// threads are not counted.
namespace grivo::test
{
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t count() const;
};

// While one lives, the `nth` allocation through operator new on the calling
// thread (counted from 1) throws std::bad_alloc, as when memory runs out
// there; calls() counts them all, so that a test can step the failure
// through every allocation an action makes.
class ScopedFailingAllocation
{
public:
    explicit ScopedFailingAllocation (std::size_t nth);
    ~ScopedFailingAllocation();
    std::size_t calls() const;

    ScopedFailingAllocation (const ScopedFailingAllocation&) = delete;
    ScopedFailingAllocation& operator= (const ScopedFailingAllocation&) = delete;
};
} // namespace grivo::test
