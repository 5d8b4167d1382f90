#pragma once

// Real failures of the system's calls, for the tests of what the code does
// when the system refuses: a flush or a close that fails after doing its
// work, as a disk that reports a lost write late does, and a rename that the
// system refuses outright (a target in use or made immutable, a disk that
// fails the folder's update), which moves nothing. The calls are
// replaced in the test programs by wrappers that make the real call and
// report what a failing system reports; no code under test is told. (An
// aligned allocation that finds no memory: namtest::ScopedFailingAlignedBlock.) Only where the
// replacement can be made: not on Windows, and not under the sanitizers,
// whose own wrappers of these calls come first.
// Include after a framework header (JUCE_WINDOWS).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define GRIVO_FAILING_SYSTEM_CALLS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer) \
     || __has_feature(memory_sanitizer)
  #define GRIVO_FAILING_SYSTEM_CALLS 0
 #endif
#endif
#ifndef GRIVO_FAILING_SYSTEM_CALLS
 #define GRIVO_FAILING_SYSTEM_CALLS (! JUCE_WINDOWS)
#endif

#include <cerrno>

namespace grivo::test
{
enum class SystemCall
{
    fsync,  // flushes, then reports the error
    close,  // closes (the descriptor is gone), then reports the error
    rename, // rename() or renameat(): moves nothing and reports the error
    write,  // writes nothing and reports the error (a full disk, a lost disk)
    fchmod  // changes nothing and reports the error (a disk that keeps no modes)
};

// While one lives, the `nth` call of that kind on this thread (counted from
// 1) fails as described, with `error` in errno (EIO unless given); calls()
// counts them all, so that a test can step the failure through every call an
// action makes.
class ScopedFailingCall
{
public:
    ScopedFailingCall (SystemCall call, int nth, int error = EIO);
    ~ScopedFailingCall();
    int calls() const;

    ScopedFailingCall (const ScopedFailingCall&) = delete;
    ScopedFailingCall& operator= (const ScopedFailingCall&) = delete;
};

// While one lives, every close() on this thread is counted, and so are the
// closes of a descriptor that was not open: a second close of one, which
// alone finds nothing to close, but closes another thread's file had that
// thread opened one in between (it takes the lowest free number).
class ScopedCloseCount
{
public:
    ScopedCloseCount();
    ~ScopedCloseCount();
    int closes() const;
    int closesOfNoDescriptor() const;

    ScopedCloseCount (const ScopedCloseCount&) = delete;
    ScopedCloseCount& operator= (const ScopedCloseCount&) = delete;
};
} // namespace grivo::test
