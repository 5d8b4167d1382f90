#pragma once

// Counts heap allocations made on the calling thread while a scope is open.
// The test binaries route malloc (and so operator new and Eigen's aligned
// allocator) through a counter; Eigen's own run-time check is switched off
// for the scope as well, which fires in builds with assertions.

namespace namtest
{

class NoAllocationScope
{
public:
    NoAllocationScope();
    ~NoAllocationScope();
    NoAllocationScope (const NoAllocationScope&) = delete;
    NoAllocationScope& operator= (const NoAllocationScope&) = delete;

    // Allocations made on this thread since the scope opened.
    long allocations() const;

private:
    long _start;
    bool _wasCounting;
};

} // namespace namtest
