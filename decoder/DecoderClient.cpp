#include "decoder/DecoderClient.h"

#include "decoder/DecoderProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef _WIN32_WINNT
  #define _WIN32_WINNT 0x0601 // the handle list of a new process
 #endif
 #include <windows.h>
 #include <thread>
#else
 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <dlfcn.h>
 #include <link.h>
 #include <fcntl.h>
 #include <limits.h>
 #include <poll.h>
 #include <spawn.h>
 #include <stdlib.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace grivo::decoder
{
namespace
{
using Clock = std::chrono::steady_clock;

std::mutex pathLock;
std::string chosenPath;

#ifdef _WIN32
constexpr const char* programName = "grivo-decoder.exe";
#else
constexpr const char* programName = "grivo-decoder";
#endif

// The address space a child may take: the file and its answer with room for
// the library's own buffers, whatever the bounds. Far below what a hostile
// header could make it ask for.
std::uint64_t memoryLimit (std::size_t fileBytes, std::uint64_t answerBytes)
{
    constexpr std::uint64_t base = std::uint64_t (1) << 30;
    constexpr std::uint64_t most = std::uint64_t (8) << 30;
    return base + 2 * (std::uint64_t) fileBytes + std::min<std::uint64_t> (3 * answerBytes, most);
}

Decoded refused (std::string why)
{
    Decoded result;
    result.refusal = std::move (why);
    return result;
}

// What a child's run came to: its answer's bytes when it ended well, or
// why not.
struct Run
{
    std::vector<std::uint8_t> answer;
    std::string failure;
};

#ifndef _WIN32
// The directory of the binary holding this code: the plug-in's library, or
// the program it is linked into.
std::string ownDirectory()
{
    // The loader names the main program's map with an empty name; a
    // library's is the path it was loaded from.
    std::string path;
    Dl_info info {};
    link_map* map = nullptr;
    if (dladdr1 (reinterpret_cast<void*> (&ownDirectory), &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) != 0
        && map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        path = map->l_name;
    if (path.empty())
    {
        char buffer[PATH_MAX];
        const auto n = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
        if (n <= 0)
            return {};
        path.assign (buffer, (std::size_t) n);
    }
    if (char* real = realpath (path.c_str(), nullptr))
    {
        path = real;
        free (real);
    }
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string (".") : path.substr (0, slash);
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            close (fd);
        fd = -1;
    }
};

// Ends the child if it still runs (or has not ended by the deadline) and
// reaps it. The status is -1 when its end is unknown: a host that ignores
// SIGCHLD, or reaps every child itself, leaves nothing to wait for.
struct End
{
    int status = -1;
    bool killed = false;
};

// A descriptor that becomes readable when the child ends, so that the wait
// for its end takes no pauses (-1 where the kernel has none).
int processDescriptor (pid_t pid)
{
 #ifdef SYS_pidfd_open
    return (int) syscall (SYS_pidfd_open, pid, 0);
 #else
    (void) pid;
    return -1;
 #endif
}

End reap (pid_t pid, int ended, bool kill, Clock::time_point deadline)
{
    End end;
    end.killed = kill;
    for (int pause = 1;; pause = std::min (pause * 2, 20))
    {
        int status = 0;
        const pid_t got = waitpid (pid, &status, end.killed ? 0 : WNOHANG);
        if (got == pid)
        {
            end.status = status;
            return end;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return end; // ECHILD
        // Still running: it is about to end, or it closed its output and
        // went on, which the deadline ends.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
        {
            ::kill (pid, SIGKILL);
            end.killed = true;
            continue;
        }
        if (ended >= 0)
        {
            pollfd fd { ended, POLLIN, 0 };
            poll (&fd, 1, (int) std::min<long long> (left, 100));
        }
        else
            usleep ((useconds_t) pause * 1000);
    }
}

Run runChild (const std::string& program, const std::vector<std::uint8_t>& header, const std::uint8_t* bytes,
              std::size_t size, std::uint64_t answerBound, std::uint64_t addressSpace)
{
    Run run;
    const auto deadline = Clock::now() + std::chrono::milliseconds ((int) (decodeSeconds * 1000.0));
    if (access (program.c_str(), X_OK) != 0)
    {
        run.failure = "the audio decoder program " + program + " is missing or cannot be run";
        return run;
    }

    // Both channels are sockets: writing to a child that is gone gives an
    // error, not the host's SIGPIPE. Every descriptor is made close-on-exec;
    // the child's two are put in place of its standard input and output.
    int input[2], output[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
    {
        run.failure = "the audio decoder could not be started (" + std::string (std::strerror (errno)) + ")";
        return run;
    }
    Descriptor toChild { input[0] }, childInput { input[1] };
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0)
    {
        run.failure = "the audio decoder could not be started (" + std::string (std::strerror (errno)) + ")";
        return run;
    }
    Descriptor fromChild { output[0] }, childOutput { output[1] };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, childInput.fd, 0);
    posix_spawn_file_actions_adddup2 (&actions, childOutput.fd, 1);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
 #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever else the host left open without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
 #endif
    // The child starts with every signal at its default and none blocked,
    // whatever the host chose for its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string limit = "--address-space-limit=" + std::to_string (addressSpace);
    char* argv[] = { const_cast<char*> (program.c_str()), limit.data(), nullptr };
    char* envp[] = { nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    childInput.reset();
    childOutput.reset();
    if (spawned != 0)
    {
        run.failure = "the audio decoder program " + program + " could not be started (" + std::strerror (spawned) + ")";
        return run;
    }
    const Descriptor childEnd { processDescriptor (pid) };

    fcntl (toChild.fd, F_SETFL, O_NONBLOCK);
    fcntl (fromChild.fd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    const std::size_t total = header.size() + size;
    bool ended = false, tooLong = false, timedOut = false;
    std::uint8_t piece[65536];
    while (! ended)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd fds[2] = { { fromChild.fd, POLLIN, 0 }, { toChild.fd, POLLOUT, 0 } };
        const int count = toChild.fd >= 0 ? 2 : 1;
        if (poll (fds, (nfds_t) count, (int) std::min<long long> (left, 100)) < 0 && errno != EINTR)
            break;
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0)
        {
            const std::uint8_t* from = written < header.size() ? header.data() + written : bytes + (written - header.size());
            const std::size_t n = written < header.size() ? header.size() - written : total - written;
            const auto sent = send (toChild.fd, from, std::min<std::size_t> (n, 1 << 20), MSG_NOSIGNAL);
            if (sent > 0)
                written += (std::size_t) sent;
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                toChild.reset(); // the child stopped reading; its answer tells why
            if (written == total)
                toChild.reset();
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
        {
            for (;;)
            {
                const auto got = read (fromChild.fd, piece, sizeof (piece));
                if (got > 0)
                {
                    if (run.answer.size() + (std::size_t) got > answerBound)
                    {
                        tooLong = true;
                        ended = true;
                        break;
                    }
                    run.answer.insert (run.answer.end(), piece, piece + got);
                    continue;
                }
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    ended = true;
                break;
            }
        }
    }
    toChild.reset();
    fromChild.reset();

    const bool stop = timedOut || tooLong || ! ended;
    if (stop)
        ::kill (pid, SIGKILL);
    const auto end = reap (pid, childEnd.fd, stop, deadline);
    const int status = end.status;
    if (timedOut)
        run.failure = "the audio decoder took longer than its time";
    else if (tooLong)
        run.failure = "the audio decoder answered more than the bounds allow";
    else if (! ended)
        run.failure = "the audio decoder could not be heard";
    else if (end.killed)
        run.failure = "the audio decoder did not end after its answer";
    else if (status != -1 && WIFSIGNALED (status))
        run.failure = "the audio decoder stopped on signal " + std::to_string (WTERMSIG (status));
    else if (status != -1 && WEXITSTATUS (status) != 0)
        run.failure = "the audio decoder failed (exit status " + std::to_string (WEXITSTATUS (status)) + ")";
    return run;
}
#else
std::wstring wide (const std::string& text)
{
    const int n = MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);
    std::wstring out ((std::size_t) std::max (n, 0), L'\0');
    if (n > 0)
        MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), out.data(), n);
    return out;
}

std::string narrow (const std::wstring& text)
{
    const int n = WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0, nullptr, nullptr);
    std::string out ((std::size_t) std::max (n, 0), '\0');
    if (n > 0)
        WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ownDirectory()
{
    HMODULE module = nullptr;
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR> (&ownDirectory), &module))
        return {};
    std::wstring path (32768, L'\0');
    const DWORD n = GetModuleFileNameW (module, path.data(), (DWORD) path.size());
    if (n == 0 || n >= path.size())
        return {};
    path.resize (n);
    const auto slash = path.find_last_of (L"\\/");
    return slash == std::wstring::npos ? std::string (".") : narrow (path.substr (0, slash));
}

struct Handle
{
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    void reset()
    {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle (h);
        h = nullptr;
    }
};

std::string lastError (const char* what)
{
    return std::string (what) + " (error " + std::to_string ((unsigned long) GetLastError()) + ")";
}

Run runChild (const std::string& program, const std::vector<std::uint8_t>& header, const std::uint8_t* bytes,
              std::size_t size, std::uint64_t answerBound, std::uint64_t addressSpace)
{
    Run run;
    const auto deadline = Clock::now() + std::chrono::milliseconds ((int) (decodeSeconds * 1000.0));
    const std::wstring path = wide (program);
    const DWORD attributes = GetFileAttributesW (path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        run.failure = "the audio decoder program " + program + " is missing or cannot be run";
        return run;
    }

    // Only the child's ends are inheritable, and only they are named in its
    // handle list: it inherits nothing else of the host.
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    Handle childInput, toChild, fromChild, childOutput, nul;
    if (! CreatePipe (&childInput.h, &toChild.h, &inheritable, 0) || ! CreatePipe (&fromChild.h, &childOutput.h, &inheritable, 0))
    {
        run.failure = lastError ("the audio decoder could not be started");
        return run;
    }
    SetHandleInformation (toChild.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation (fromChild.h, HANDLE_FLAG_INHERIT, 0);
    nul.h = CreateFileW (L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

    HANDLE inherited[3] = { childInput.h, childOutput.h, nul.h };
    const DWORD inheritedCount = nul.h != INVALID_HANDLE_VALUE ? 3 : 2;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList (nullptr, 1, 0, &listSize);
    std::vector<std::uint8_t> listBytes (listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (listBytes.data());
    if (! InitializeProcThreadAttributeList (list, 1, 0, &listSize)
        || ! UpdateProcThreadAttribute (list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                        inheritedCount * sizeof (HANDLE), nullptr, nullptr))
    {
        run.failure = lastError ("the audio decoder could not be started");
        return run;
    }
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput.h;
    startup.StartupInfo.hStdOutput = childOutput.h;
    startup.StartupInfo.hStdError = inheritedCount == 3 ? nul.h : childOutput.h;
    startup.lpAttributeList = list;

    // A job holds the child's memory and ends it (and anything it starts)
    // when the host lets go of the job, whatever happens to the host.
    Handle job;
    job.h = CreateJobObjectW (nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
                                            | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.ProcessMemoryLimit = (SIZE_T) std::min<std::uint64_t> (addressSpace, (std::uint64_t) SIZE_MAX);
    if (job.h == nullptr || ! SetInformationJobObject (job.h, JobObjectExtendedLimitInformation, &limits, sizeof (limits)))
    {
        DeleteProcThreadAttributeList (list);
        run.failure = lastError ("the audio decoder's limits could not be set");
        return run;
    }

    // The environment is the host's: the system's own libraries look up
    // their folders in it.
    std::wstring commandLine = L"\"" + path + L"\"";
    PROCESS_INFORMATION process {};
    const BOOL created = CreateProcessW (path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                         CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                         nullptr, nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList (list);
    if (! created)
    {
        run.failure = lastError (("the audio decoder program " + program + " could not be started").c_str());
        return run;
    }
    Handle processHandle { process.hProcess }, thread { process.hThread };
    if (! AssignProcessToJobObject (job.h, process.hProcess))
    {
        TerminateProcess (process.hProcess, 1);
        run.failure = lastError ("the audio decoder could not be held to its limits");
        return run;
    }
    ResumeThread (process.hThread);
    childInput.reset();
    childOutput.reset();
    nul.reset();

    // Anonymous pipes have no waiting with a time: a thread each way, and
    // the job's end breaks both pipes when the time is up.
    bool tooLong = false;
    std::thread writer ([&]
    {
        std::size_t written = 0;
        const std::size_t total = header.size() + size;
        while (written < total)
        {
            const std::uint8_t* from = written < header.size() ? header.data() + written : bytes + (written - header.size());
            const std::size_t n = written < header.size() ? header.size() - written : total - written;
            DWORD done = 0;
            if (! WriteFile (toChild.h, from, (DWORD) std::min<std::size_t> (n, 1 << 20), &done, nullptr) || done == 0)
                break;
            written += done;
        }
        toChild.reset();
    });
    std::thread reader ([&]
    {
        std::vector<std::uint8_t> piece (65536);
        for (;;)
        {
            DWORD got = 0;
            if (! ReadFile (fromChild.h, piece.data(), (DWORD) piece.size(), &got, nullptr) || got == 0)
                break;
            if (run.answer.size() + got > answerBound)
            {
                tooLong = true;
                TerminateJobObject (job.h, 1);
                break;
            }
            run.answer.insert (run.answer.end(), piece.data(), piece.data() + got);
        }
    });
    const auto left = std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count());
    const bool timedOut = WaitForSingleObject (process.hProcess, (DWORD) left) != WAIT_OBJECT_0;
    if (timedOut)
        TerminateJobObject (job.h, 1);
    WaitForSingleObject (process.hProcess, INFINITE);
    // The child is gone and with it the pipes' other ends (the host let go
    // of its copies at the start), so both threads' calls return.
    writer.join();
    reader.join();
    DWORD exitCode = 1;
    GetExitCodeProcess (process.hProcess, &exitCode);
    if (timedOut)
        run.failure = "the audio decoder took longer than its time";
    else if (tooLong)
        run.failure = "the audio decoder answered more than the bounds allow";
    else if (exitCode != 0)
        run.failure = "the audio decoder failed (exit status " + std::to_string ((unsigned long) exitCode) + ")";
    return run;
}
#endif

Decoded decodeOrDescribe (Mode mode, const void* data, std::size_t size, const Bounds& bounds)
{
    try
    {
        if (data == nullptr && size > 0)
            return refused ("the file is empty");
        Request request;
        request.mode = mode;
        request.bounds = bounds;
        request.bytes = static_cast<const std::uint8_t*> (data);
        request.size = size;
        const auto answerBound = maxAnswerSize (mode, bounds);
        auto run = runChild (programPath(), encodeRequestHeader (request), request.bytes, size, answerBound,
                             memoryLimit (size, answerBound));
        if (! run.failure.empty())
            return refused (std::move (run.failure));
        return mode == Mode::describe ? parseDescription (run.answer.data(), run.answer.size())
                                      : parseAnswer (run.answer.data(), run.answer.size(), bounds);
    }
    catch (const std::bad_alloc&)
    {
        return refused ("there is not enough memory to decode it");
    }
}
} // namespace

Decoded decodeInChild (const void* data, std::size_t size, const Bounds& bounds)
{
    return decodeOrDescribe (Mode::decode, data, size, bounds);
}

Decoded describeInChild (const void* data, std::size_t size)
{
    return decodeOrDescribe (Mode::describe, data, size, Bounds {});
}

void setProgramPath (const std::string& path)
{
    const std::lock_guard<std::mutex> hold (pathLock);
    chosenPath = path;
}

std::string programPath()
{
    {
        const std::lock_guard<std::mutex> hold (pathLock);
        if (! chosenPath.empty())
            return chosenPath;
    }
#ifdef _WIN32
    return ownDirectory() + "\\" + programName;
#else
    return ownDirectory() + "/" + programName;
#endif
}
} // namespace grivo::decoder
