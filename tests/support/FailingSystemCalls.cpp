/*
 * Stands in for the C library's fsync, close, write, fchmod, renameat and rename: the wrappers go
 * to the kernel through syscall() and, when armed, report a failure with a chosen errno.
 * ScopedFailingCall arms one kind of call and ScopedCloseCount switches on the counting of closes;
 * both work only by setting thread-local variables that the wrappers read, so calls on other
 * threads neither fail nor count. There is one such set per thread, so two objects of one class
 * alive together on a thread would overwrite each other's state.
 */
#include <juce_core/juce_core.h>

#include "tests/support/FailingSystemCalls.h"

#if GRIVO_FAILING_SYSTEM_CALLS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <unistd.h>

namespace
{
thread_local int armedCall = -1; // a SystemCall, or -1
thread_local int failingCall = 0;
thread_local int callsMade = 0;
thread_local int failingError = EIO;
thread_local bool countingCloses = false;
thread_local int closesMade = 0;
thread_local int closesOfNone = 0;

// Whether this call of that kind is the one to fail.
bool failsNow (grivo::test::SystemCall call)
{
    if (armedCall != (int) call)
        return false;
    // The count goes on past the failing call, so exactly one call fails: with failingCall at 2,
    // three calls count 1, 2, 3 and only the second matches.
    return ++callsMade == failingCall;
}

} // namespace

extern "C" int fsync (int fd)
{
    const auto result = (int) syscall (SYS_fsync, fd);
    // A flush that the kernel itself refused is not counted and keeps its own errno.
    if (result == 0 && failsNow (grivo::test::SystemCall::fsync))
    {
        errno = failingError;
        return -1;
    }
    return result;
}

extern "C" int close (int fd)
{
    const auto result = (int) syscall (SYS_close, fd);
    // Counted before the armed failure below can set errno, so an EBADF seen here is the kernel's
    // own.
    if (countingCloses)
    {
        ++closesMade;
        if (result != 0 && errno == EBADF)
            ++closesOfNone;
    }
    if (result == 0 && failsNow (grivo::test::SystemCall::close))
    {
        errno = failingError;
        return -1;
    }
    return result;
}

// A refused write or change of mode does nothing.
extern "C" ssize_t write (int fd, const void* bytes, size_t size)
{
    if (failsNow (grivo::test::SystemCall::write))
    {
        errno = failingError;
        return -1;
    }
    return (ssize_t) syscall (SYS_write, fd, bytes, size);
}

extern "C" int fchmod (int fd, mode_t mode) noexcept
{
    if (failsNow (grivo::test::SystemCall::fchmod))
    {
        errno = failingError;
        return -1;
    }
    return (int) syscall (SYS_fchmod, fd, mode);
}

// A refused rename moves nothing: the failing call is never made. (The C
// library declares both as throwing nothing.)
extern "C" int renameat (int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (failsNow (grivo::test::SystemCall::rename))
    {
        errno = failingError;
        return -1;
    }
 #ifdef SYS_renameat
    return (int) syscall (SYS_renameat, fromFolder, from, toFolder, to);
 #else
    return (int) syscall (SYS_renameat2, fromFolder, from, toFolder, to, 0);
 #endif
}

// Goes through renameat so that both calls share one count.
extern "C" int rename (const char* from, const char* to) noexcept { return renameat (AT_FDCWD, from, AT_FDCWD, to); }

namespace grivo::test
{
ScopedFailingCall::ScopedFailingCall (SystemCall call, int nth, int error)
{
    callsMade = 0;
    failingCall = nth;
    failingError = error;
    armedCall = (int) call;
}

ScopedFailingCall::~ScopedFailingCall() { armedCall = -1; }

int ScopedFailingCall::calls() const { return callsMade; }

ScopedCloseCount::ScopedCloseCount()
{
    closesMade = 0;
    closesOfNone = 0;
    countingCloses = true;
}

ScopedCloseCount::~ScopedCloseCount() { countingCloses = false; }

int ScopedCloseCount::closes() const { return closesMade; }

int ScopedCloseCount::closesOfNoDescriptor() const { return closesOfNone; }
} // namespace grivo::test
#endif
