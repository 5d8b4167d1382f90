#include <juce_core/juce_core.h>

#include "tests/support/FailingSystemCalls.h"

#if GRIVO_FAILING_SYSTEM_CALLS
 #include <cerrno>
 #include <sys/syscall.h>
 #include <unistd.h>

namespace
{
thread_local int armedCall = -1; // a SystemCall, or -1
thread_local int failingCall = 0;
thread_local int callsMade = 0;

// Whether this call of that kind is the one to fail.
bool failsNow (grivo::test::SystemCall call)
{
    if (armedCall != (int) call)
        return false;
    return ++callsMade == failingCall;
}

} // namespace

extern "C" int fsync (int fd)
{
    const auto result = (int) syscall (SYS_fsync, fd);
    if (result == 0 && failsNow (grivo::test::SystemCall::fsync))
    {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int close (int fd)
{
    const auto result = (int) syscall (SYS_close, fd);
    if (result == 0 && failsNow (grivo::test::SystemCall::close))
    {
        errno = EIO;
        return -1;
    }
    return result;
}

namespace grivo::test
{
ScopedFailingCall::ScopedFailingCall (SystemCall call, int nth)
{
    callsMade = 0;
    failingCall = nth;
    armedCall = (int) call;
}

ScopedFailingCall::~ScopedFailingCall() { armedCall = -1; }

int ScopedFailingCall::calls() const { return callsMade; }
} // namespace grivo::test
#endif
