#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while armed, through a
// replacement of the global operator new. Other threads are not counted.
namespace grivo::test
{
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t count() const;
};
} // namespace grivo::test
