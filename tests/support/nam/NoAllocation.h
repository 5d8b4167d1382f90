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

// While one lives, the `nth` aligned block asked of the C library on this
// thread (memalign or posix_memalign, counted from 1) is refused as when
// memory runs out; calls() counts them all, so that a test can step the
// failure through every block an action asks for. Not on Windows, where
// the library's allocator cannot be replaced (NAMTEST_FAILS_ALIGNED_BLOCKS is 0).
#ifdef _WIN32
#define NAMTEST_FAILS_ALIGNED_BLOCKS 0
#else
#define NAMTEST_FAILS_ALIGNED_BLOCKS 1
#endif
class ScopedFailingAlignedBlock
{
public:
    explicit ScopedFailingAlignedBlock (long nth);
    ~ScopedFailingAlignedBlock();
    ScopedFailingAlignedBlock (const ScopedFailingAlignedBlock&) = delete;
    ScopedFailingAlignedBlock& operator= (const ScopedFailingAlignedBlock&) = delete;

    long calls() const;
};

} // namespace namtest
