#pragma once

// The processor time this process has used, all its threads together, in
// seconds: the measure of a bound on work, which a machine busy with other
// work does not change (the wall clock's time for the same work grows with
// every process beside it).
#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <ctime>
 #include <sys/resource.h>
#endif

namespace grivo::test
{
inline double processorSeconds()
{
#ifdef _WIN32
    FILETIME created {}, exited {}, kernel {}, user {};
    if (! GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    const auto ticks = [] (const FILETIME& t) { return (double) (((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return (ticks (kernel) + ticks (user)) * 1.0e-7;
#else
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
#endif
}

#ifndef _WIN32
// processorSeconds() and that of the finished child processes this process
// waited for (and theirs): the work of a call that runs part of it in a
// helper process, such as a decode.
inline double processorSecondsWithChildren()
{
    rusage children {};
    getrusage (RUSAGE_CHILDREN, &children);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return processorSeconds() + seconds (children.ru_utime) + seconds (children.ru_stime);
}
#endif
} // namespace grivo::test
