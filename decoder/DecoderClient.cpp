#include "decoder/DecoderClient.h"

#include "decoder/DecoderProtocol.h"
#include "decoder/ProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "decoder/WindowsApi.h"

#ifdef _WIN32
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
 #include <pthread.h>
 #include <time.h>
 #include <unistd.h>
#endif

namespace grivo::decoder
{
namespace
{
using Clock = std::chrono::steady_clock;

// Guards the chosen path and the time bounds. A host may fork while another
// of its threads holds it: the forking thread holds it across the fork, so
// that the child, whose decodes read it, is not left with a lock no thread
// of its own will free.
std::mutex& pathLock()
{
    static std::mutex lock;
#ifndef _WIN32
    static const bool forks = pthread_atfork ([] { lock.lock(); }, [] { lock.unlock(); }, [] { lock.unlock(); }) == 0;
    (void) forks;
#endif
    return lock;
}
std::string chosenPath;
TimeBounds chosenTimes;
std::atomic<int> startedPrograms { 0 };

void countStart() { startedPrograms.fetch_add (1, std::memory_order_relaxed); }

#ifdef _WIN32
constexpr const char* programName = "grivo-decoder.exe";
#else
constexpr const char* programName = "grivo-decoder";
#endif

Decoded refused (RefusalKind kind, std::string why)
{
    Decoded result;
    result.refusal = std::move (why);
    result.kind = kind;
    return result;
}

// A refusal of the circumstances, not of the file (Decoded::transient).
Decoded refusedForNow (RefusalKind kind, std::string why)
{
    auto result = refused (kind, std::move (why));
    result.transient = true;
    return result;
}

// The program's file name, which a refusal names (its folder says nothing
// the player needs, and can be long).
std::string nameOf (const std::string& program)
{
#ifdef _WIN32
    const auto slash = program.find_last_of ("/\\");
#else
    const auto slash = program.find_last_of ('/');
#endif
    return slash == std::string::npos ? program : program.substr (slash + 1);
}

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

// A descriptor that becomes readable when the process ends, so that the
// wait for its end takes no pauses (-1 where the kernel has none).
int processDescriptor (pid_t pid)
{
 #ifdef SYS_pidfd_open
    return (int) syscall (SYS_pidfd_open, pid, 0);
 #else
    (void) pid;
    return -1;
 #endif
}

// A decoder program in its serving mode: its process (the leader of a
// process group of its own) and the host's end of its socket.
struct Server
{
    pid_t pid = -1;
    int ended = -1; // its process descriptor
    int socket = -1;
    std::string program;
    int decodes = 0; // the sound answers it gave
    clockid_t cpuClock {};
    bool clocked = false; // cpuClock reads its CPU time
    bool greeted = false; // its hello came, of this build's version
};

// The server's CPU time in seconds; a negative value where it cannot be read
// (it has ended and was reaped).
double cpuSecondsOf (const Server& server)
{
    timespec now {};
    if (! server.clocked || clock_gettime (server.cpuClock, &now) != 0)
        return -1.0;
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Ends the server and whatever it started: the group's number stays the
// server's while it or any process of its group is there, even once the
// server has ended, until this host reaps it. (A host that reaps every child
// itself may have reaped it; a group left without a process then names
// none, unless the system has handed the number on to another group
// meanwhile, which takes every process number in between.)
void killGroup (const Server& server)
{
 #ifdef SYS_pidfd_send_signal
    if (server.ended >= 0)
        syscall (SYS_pidfd_send_signal, server.ended, SIGKILL, nullptr, 0);
 #endif
    ::kill (-server.pid, SIGKILL);
}

// Waits for the server's end until the deadline, then kills its group and
// waits on; a server that ended by itself has the rest of its group ended
// before it is reaped. Never a waitpid that blocks: with SIGCHLD ignored
// that would wait for every child of the host, the other servers with them.
// A host that reaps every child itself leaves nothing to wait for (ECHILD).
// Gives the status it ended with, when it ended by itself and this wait
// learnt it; else -1.
int reap (const Server& server, Clock::time_point deadline)
{
    bool killed = false;
    for (int pause = 1;; pause = std::min (pause * 2, 20))
    {
        siginfo_t info {};
        if (waitid (P_PID, (id_t) server.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        {
            if (errno == EINTR)
                continue;
            ::kill (-server.pid, SIGKILL); // reaped by the host: what is left of its group
            return -1;
        }
        if (info.si_pid == server.pid)
        {
            ::kill (-server.pid, SIGKILL);
            int status = 0;
            const pid_t got = waitpid (server.pid, &status, WNOHANG);
            return got == server.pid && ! killed ? status : -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (! killed && left <= 0)
        {
            killGroup (server);
            killed = true;
        }
        const int wait = killed ? 20 : (int) std::min<long long> (left, 100);
        if (server.ended >= 0)
        {
            pollfd fd { server.ended, POLLIN, 0 };
            poll (&fd, 1, wait);
        }
        else
            usleep ((useconds_t) std::min (pause, wait) * 1000);
    }
}

// The servers kept while a processor lives: idle ones wait here between
// decodes. The lock guards the list alone; nothing talks to a server under
// it.
constexpr std::size_t mostIdle = 4;

//
// The pool is the process's that made it. A child the host forks holds
// copies of the servers' descriptors; it lets go of them at once, in the
// fork's own handler (a server whose host dies must see its socket close,
// and a child must never talk to, signal or reap its parent's servers), and
// starts servers of its own. What the parent's lists hold on the heap is
// given back at the child's first use of the pool, where freeing is allowed.
struct Pool
{
    std::mutex lock;
    std::condition_variable returned;
    int handles = 0;
    bool warming = false;
    int running = 0; // every server started and not yet ended
    std::vector<Server> idle;
    std::vector<int> descriptors; // every started server's socket and process descriptor
    pid_t owner = getpid();

    // Forgets every server, idle or busy, of the process that made the pool;
    // under the lock.
    void leaveTheParents()
    {
        closeTheParents();
        std::vector<int>().swap (descriptors);
        std::vector<Server>().swap (idle);
        running = 0;
        warming = false;
        owner = getpid();
    }
    // Only calls that a child of a threaded process may make right after
    // the fork: close, and no heap.
    void closeTheParents() noexcept
    {
        for (const int fd : descriptors)
            close (fd);
        descriptors.clear();
    }
    // Holding the lock: a pool made by another process is left at once.
    void ownIt()
    {
        if (owner != getpid())
            leaveTheParents();
    }
};

Pool& pool();

void lockForFork() { pool().lock.lock(); }
void unlockAfterFork() { pool().lock.unlock(); }
void leaveInChild()
{
    auto& p = pool();
    // The forking thread took the lock before the fork and holds it here;
    // the waiters of the other threads are not in this process.
    new (&p.returned) std::condition_variable;
    p.closeTheParents();
    p.lock.unlock();
}

Pool& pool()
{
    // Never destroyed: a host may decode while its statics are torn down.
    // Made in static storage rather than on the heap, so that a plug-in
    // library unloaded with the pool alive leaves no block behind that no
    // pointer reaches.
    alignas (Pool) static unsigned char storage[sizeof (Pool)];
    static auto* kept = [] {
        auto* made = new (storage) Pool;
        pthread_atfork (lockForFork, unlockAfterFork, leaveInChild);
        return made;
    }();
    return *kept;
}

// Takes the server's descriptors off the pool's list, as it ends.
void forget (Pool& p, const Server& server)
{
    auto& list = p.descriptors;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (int fd) { return fd == server.socket || fd == server.ended; }), list.end());
    // The pool outlives every handle in static storage: with no server left
    // it holds no heap block, which a plug-in library unloaded then would
    // leave unreached.
    if (list.empty())
        std::vector<int>().swap (list);
}

// Ends servers: gently closes their sockets, which they take for the end,
// and gives them a short while; otherwise, or after that, SIGKILL to their
// groups. `status`, where given, is what reap learnt of the first.
void endServers (std::vector<Server> servers, bool gently, int* status = nullptr)
{
    auto& p = pool();
    {
        const std::lock_guard<std::mutex> hold (p.lock);
        if (p.owner != getpid())
            return; // the parent's, whose descriptors are closed already
        for (const auto& server : servers)
        {
            forget (p, server);
            if (server.pid > 0)
                --p.running;
        }
    }
    for (auto& server : servers)
    {
        if (server.socket >= 0)
            close (server.socket);
        if (! gently && server.pid > 0)
            killGroup (server);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds (gently ? 200 : 0);
    for (auto& server : servers)
    {
        const int ended = server.pid > 0 ? reap (server, deadline) : -1;
        if (status != nullptr && &server == &servers.front())
            *status = ended;
        if (server.ended >= 0)
            close (server.ended);
    }
}

void endServer (Server& server, bool gently, int* status = nullptr)
{
    endServers ({ server }, gently, status);
    server = Server {};
}

// Starts the program in its serving mode. It inherits its socket (as its
// standard input, output and error, where the dynamic loader tells why it
// could not start it) and nothing else of the host: every descriptor is
// close-on-exec and the rest are closed; signals at their defaults, none
// blocked; an empty environment; a process group of its own, so that
// whatever it starts ends with it. On failure, `failure` is the refusal.
bool startServer (const std::string& program, Server& server, Decoded& failure)
{
    const auto name = nameOf (program);
    if (access (program.c_str(), X_OK) != 0)
    {
        failure = refusedForNow (RefusalKind::decoderMissing, "the audio decoder program " + name + " is missing or cannot be run");
        return false;
    }
    // A socket: writing to a server that is gone gives an error, not the
    // host's SIGPIPE.
    int ends[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        failure = refusedForNow (RefusalKind::hostResources, "the audio decoder could not be started (" + std::string (std::strerror (errno)) + ")");
        return false;
    }
    Descriptor ours { ends[0] }, theirs { ends[1] };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, theirs.fd, 0);
    posix_spawn_file_actions_adddup2 (&actions, theirs.fd, 1);
    posix_spawn_file_actions_adddup2 (&actions, theirs.fd, 2);
 #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever else the host left open without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
 #endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    char serving[] = "--serve";
    char* argv[] = { const_cast<char*> (program.c_str()), serving, nullptr };
    char* envp[] = { nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (spawned != 0)
    {
        // No process, memory or descriptor for it is the host's lack; any
        // other failure is the file in the program's place (a folder, no
        // program of this system).
        const bool hosts = spawned == EAGAIN || spawned == ENOMEM || spawned == EMFILE || spawned == ENFILE;
        failure = refusedForNow (hosts ? RefusalKind::hostResources : RefusalKind::decoderMissing,
                                 "the audio decoder program " + name + " could not be started (" + std::strerror (spawned) + ")");
        return false;
    }
    countStart();
    fcntl (ours.fd, F_SETFL, O_NONBLOCK);
    server.pid = pid;
    server.ended = processDescriptor (pid);
    server.socket = ours.fd;
    server.program = program;
    server.clocked = clock_getcpuclockid (pid, &server.cpuClock) == 0;
    ours.fd = -1;
    {
        auto& p = pool();
        const std::lock_guard<std::mutex> hold (p.lock);
        p.ownIt();
        ++p.running;
        p.descriptors.push_back (server.socket);
        if (server.ended >= 0)
            p.descriptors.push_back (server.ended);
    }
    return true;
}

// True when an idle server can be asked: one that said its hello must still
// be there with nothing to say (one that died, or was killed from outside,
// shows the end of its socket; one that speaks out of turn is no server to
// keep). One not heard yet is asked as it is: its hello, or its end, is what
// the decode learns.
bool idleAndSound (const Server& server)
{
    if (! server.greeted)
        return true;
    pollfd fds[2] = { { server.socket, POLLIN, 0 }, { server.ended, POLLIN, 0 } };
    if (poll (fds, server.ended >= 0 ? 2 : 1, 0) < 0)
        return false;
    return fds[0].revents == 0 && (server.ended < 0 || fds[1].revents == 0);
}

// An idle server of the program. When there is none but the pool holds as
// many as it keeps, all busy, a decode waits a little for one to come back
// (a decode through a running server takes a few milliseconds, the program's
// start tens) before it starts one of its own.
bool takeIdle (const std::string& program, Server& server)
{
    auto& p = pool();
    for (;;)
    {
        Server candidate;
        {
            std::unique_lock<std::mutex> hold (p.lock);
            p.ownIt();
            if (p.idle.empty() && p.handles > 0 && p.running >= (int) mostIdle)
                p.returned.wait_for (hold, std::chrono::milliseconds (50), [&] { return ! p.idle.empty(); });
            if (p.idle.empty())
                return false;
            candidate = p.idle.back();
            p.idle.pop_back();
        }
        if (candidate.program == program && idleAndSound (candidate))
        {
            server = candidate;
            return true;
        }
        endServer (candidate, false);
    }
}

// A server that answered soundly goes back to the pool while a handle
// exists and there is room; otherwise it is ended.
void giveBack (Server& server)
{
    auto& p = pool();
    {
        const std::lock_guard<std::mutex> hold (p.lock);
        if (p.owner != getpid())
        {
            server = Server {}; // its descriptors went with the parent's
            return;
        }
        if (p.handles > 0 && p.idle.size() < mostIdle)
        {
            p.idle.push_back (server);
            server = Server {};
            p.returned.notify_one();
            return;
        }
    }
    endServer (server, true);
}

// Holds a server for one decode and ends it unless it was given back.
struct Lease
{
    Server server;
    ~Lease()
    {
        if (server.pid > 0 || server.socket >= 0)
            endServer (server, false);
    }
};

// The most of what a program that never said hello wrote that is kept (the
// dynamic loader's message fits many times over), and the most it may write
// before its hello at all.
constexpr std::size_t mostUnheardBytes = 4096, mostEarlyBytes = 65536;

struct Exchange
{
    Decoded result;
    bool serverSound = false; // it took the whole request and gave a sound answer, and only that
    bool closed = false;      // it ended, or closed the connection, before its reply was whole
    bool greeted = false;     // its hello came (now or before)
    bool otherVersion = false; // its hello named another version
    bool taken = false;       // it marked the request taken: what it said after is the file's
    std::string unheard;      // what it wrote instead of a hello
};

// One request and its reply on a server's connection, within the host's
// bounds: the server's CPU time from the moment the whole request is sent,
// the wall-clock cap on the whole exchange, and the answer bound. A server
// not heard yet says hello first; the request goes out meanwhile.
Exchange exchange (Server& server, const std::vector<std::uint8_t>& header, const std::uint8_t* bytes,
                   std::size_t size, Mode mode, const Bounds& bounds, std::uint64_t answerBound, const TimeBounds& times)
{
    Exchange out;
    const auto started = Clock::now();
    const auto cap = started + std::chrono::milliseconds ((long long) (times.wallSeconds * 1000.0));
    // Where the server's CPU time cannot be read, the wall time since the
    // request was sent stands in for it.
    double cpuAtSent = -1.0;
    Clock::time_point sentAt {};
    ReplyReader reader (answerBound);
    // What came before the hello (the dynamic loader's words, a warning of
    // it that does not keep the program from running), and the hello.
    std::string early;
    auto helloAt = std::string::npos;
    const auto helloBytes = encodeHello();
    const std::string helloMagic (helloBytes.begin(), helloBytes.begin() + 4);
    std::size_t written = 0;
    const std::size_t total = header.size() + size;
    bool writing = true, closed = false, capped = false, overTime = false, failedHere = false, gone = false;
    std::uint8_t piece[65536];
    // Takes what the socket holds now, to the stage it belongs to.
    const auto readWhatCame = [&] {
        for (;;)
        {
            // Before the hello, a byte at a time, so that nothing after it
            // is read as the words before it.
            std::size_t want = std::min (reader.wanted(), sizeof (piece));
            if (! server.greeted)
                want = helloAt == std::string::npos ? 1 : helloAt + helloSize - early.size();
            if (want == 0)
                return;
            const auto got = recv (server.socket, piece, want, 0);
            if (got <= 0)
            {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    closed = true;
                return;
            }
            const auto n = (std::size_t) got;
            if (server.greeted)
            {
                reader.take (piece, n);
                if (reader.complete() || reader.broken())
                    return;
                continue;
            }
            early.append (reinterpret_cast<const char*> (piece), n);
            if (helloAt == std::string::npos && early.size() >= helloMagic.size()
                && early.compare (early.size() - helloMagic.size(), helloMagic.size(), helloMagic) == 0)
                helloAt = early.size() - helloMagic.size();
            Hello said;
            if (helloAt == std::string::npos && early.size() > mostEarlyBytes)
            {
                out.otherVersion = true; // it speaks, but no hello of ours
                out.result = refusedForNow (RefusalKind::decoderOtherVersion, "the audio decoder program " + nameOf (server.program)
                                                                                  + " is no decoder of this version");
                return;
            }
            if (helloAt != std::string::npos && early.size() == helloAt + helloSize
                && parseHello (reinterpret_cast<const std::uint8_t*> (early.data() + helloAt), helloSize, said))
            {
                out.otherVersion = said.requestVersion != requestVersion || said.answerVersion != answerVersion;
                if (out.otherVersion)
                {
                    out.result = refusedForNow (RefusalKind::decoderOtherVersion,
                                                "the audio decoder program " + nameOf (server.program) + " takes requests of version "
                                                    + std::to_string (said.requestVersion) + ", not " + std::to_string (requestVersion));
                    return;
                }
                server.greeted = true;
            }
        }
    };
    while (! reader.complete() && ! reader.broken() && ! closed && ! out.otherVersion)
    {
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (cap - now).count();
        if (left <= 0)
        {
            capped = true;
            break;
        }
        if (written == total)
        {
            const double cpu = cpuSecondsOf (server);
            const double spent = cpuAtSent >= 0.0 && cpu >= 0.0 ? cpu - cpuAtSent
                                                                : std::chrono::duration<double> (now - sentAt).count();
            if (spent > times.cpuSeconds)
            {
                overTime = true;
                break;
            }
        }
        // While the server decodes, its time is looked at every few
        // milliseconds; its answer wakes the wait at once, and so does its
        // end, even where a process it started still holds its socket.
        pollfd fds[2] = { { server.socket, (short) (POLLIN | (writing ? POLLOUT : 0)), 0 }, { server.ended, POLLIN, 0 } };
        if (poll (fds, server.ended >= 0 ? 2 : 1, (int) std::min<long long> (left, written == total ? 10 : 100)) < 0 && errno != EINTR)
        {
            failedHere = true;
            break;
        }
        gone = server.ended >= 0 && (fds[1].revents & POLLIN) != 0;
        if (writing && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0)
        {
            const std::uint8_t* from = written < header.size() ? header.data() + written : bytes + (written - header.size());
            const std::size_t n = written < header.size() ? header.size() - written : total - written;
            const auto sent = send (server.socket, from, std::min<std::size_t> (n, 1 << 20), MSG_NOSIGNAL);
            if (sent > 0)
                written += (std::size_t) sent;
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                writing = false; // the server stopped reading; what it says tells why
            if (written == total)
            {
                writing = false;
                sentAt = Clock::now();
                cpuAtSent = cpuSecondsOf (server);
            }
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0 || gone)
            readWhatCame();
        // The process has ended: what it wrote is in the socket by now.
        if (gone)
            closed = true;
    }
    out.greeted = server.greeted;
    out.taken = reader.taken();
    out.unheard = early.substr (0, std::min ({ helloAt, early.size(), mostUnheardBytes }));
    if (out.otherVersion)
        return out;
    bool sound = false;
    if (reader.complete() || reader.broken())
        out.result = reader.result (mode, bounds, &sound);
    else if (capped || (overTime && ! out.taken))
        out.result = refusedForNow (RefusalKind::decoderStalled, "the audio decoder stopped answering");
    else if (overTime)
        out.result = refused (RefusalKind::tooSlow, "the audio decoder took longer than its time");
    else if (failedHere)
        out.result = refusedForNow (RefusalKind::hostResources, "the audio decoder could not be heard (" + std::string (std::strerror (errno)) + ")");
    else
        out.result = refused (RefusalKind::decoderFailed, "the audio decoder could not be heard");
    out.serverSound = sound && out.taken && written == total;
    out.closed = closed && ! reader.complete() && ! reader.broken();
    return out;
}

// A server that answered soundly serves again, unless it has served its
// count or holds more memory than it may keep.
bool dueToRetire (const Server& server)
{
    return server.decodes >= decodesPerServer || processMemory ("/proc/" + std::to_string (server.pid) + "/statm", 1) > residentBytesPerServer;
}

// How a process ended, in words; empty where the host did not learn it (a
// host that ignores SIGCHLD or reaps its children itself does not).
std::string endOf (int status)
{
    if (status >= 0 && WIFSIGNALED (status))
        return "signal " + std::to_string (WTERMSIG (status));
    if (status >= 0 && WIFEXITED (status))
        return "exit status " + std::to_string (WEXITSTATUS (status));
    return {};
}

// Why a server that closed its connection while it worked on the file
// ended, where the host learnt it; the exchange's own refusal otherwise.
Decoded endedOnTheFile (int status, Decoded fallback)
{
    if (status >= 0 && WIFEXITED (status) && WEXITSTATUS (status) == exitedForTime)
        return refused (RefusalKind::tooSlow, "the audio decoder took longer than its time");
    if (status >= 0 && WIFSIGNALED (status))
        return refused (RefusalKind::decoderFailed, "the audio decoder stopped on " + endOf (status));
    if (status >= 0 && WIFEXITED (status) && WEXITSTATUS (status) != 0)
        return refused (RefusalKind::decoderFailed, "the audio decoder failed (" + endOf (status) + ")");
    return fallback;
}

// What the dynamic loader said of a program it could not start, bounded and
// without the program's own path: the library it misses, where it says so.
std::string loaderSays (const std::string& unheard, const std::string& program)
{
    const std::string missing = "error while loading shared libraries: ", cannotOpen = ": cannot open shared object file";
    const auto at = unheard.find (missing);
    if (at != std::string::npos)
    {
        const auto from = at + missing.size();
        const auto end = unheard.find (cannotOpen, from);
        if (end != std::string::npos && end - from < 200)
            return unheard.substr (from, end - from) + " is missing";
    }
    auto text = unheard.substr (0, unheard.find ('\n'));
    if (text.compare (0, program.size() + 2, program + ": ") == 0)
        text.erase (0, program.size() + 2);
    if (text.size() > 200)
        text = text.substr (0, 200) + "...";
    for (auto& c : text)
        if ((unsigned char) c < 0x20 || (unsigned char) c > 0x7E)
            c = '?';
    return text;
}

// A program that ended before its hello: one the loader could not start
// (status 126 or 127, or its message), one of the previous request version
// (which ends with status 2 on this version's header before it reads the
// file), or any other that ends at once. None of them says a word of the
// file.
Decoded neverServed (int status, const Exchange& done, const std::string& program)
{
    const auto name = nameOf (program);
    const auto how = endOf (status);
    const bool loaderFailed = (status >= 0 && WIFEXITED (status) && (WEXITSTATUS (status) == 126 || WEXITSTATUS (status) == 127))
                           || done.unheard.find ("error while loading shared libraries") != std::string::npos;
    if (loaderFailed)
    {
        const auto said = loaderSays (done.unheard, program);
        return refusedForNow (RefusalKind::decoderNotRunning, "the audio decoder program " + name + " does not run"
                                                                  + (said.empty() ? " (" + how + ")" : ": " + said));
    }
    if (status >= 0 && WIFEXITED (status) && WEXITSTATUS (status) == 2)
        return refusedForNow (RefusalKind::decoderOtherVersion,
                              "the audio decoder program " + name + " is of another version (it ended with exit status 2 on this version's request)");
    return refusedForNow (RefusalKind::decoderEnded, "the audio decoder program " + name + " ended before it said a word"
                                                         + (how.empty() ? std::string() : " (" + how + ")"));
}

// What a server said or did before it took the request: never the file's.
Decoded beforeTheRequest (const Exchange& done, int status, const std::string& program)
{
    if (done.closed)
    {
        const auto how = endOf (status);
        return refusedForNow (RefusalKind::decoderEnded, "the audio decoder program " + nameOf (program) + " ended before it read the request"
                                                             + (how.empty() ? std::string() : " (" + how + ")"));
    }
    auto result = done.result;
    result.transient = true;
    const bool circumstances = result.kind >= RefusalKind::decoderMissing;
    if (result.decoded() || ! circumstances)
        result = refusedForNow (RefusalKind::decoderOtherVersion, "the audio decoder program " + nameOf (program) + " did not take the request ("
                                                                      + (result.decoded() ? std::string ("it answered before it read it") : result.refusal) + ")");
    return result;
}

// A decode through a kept server, or one started for it. A kept server
// that said its hello and ends before it takes the request is replaced
// once by a fresh one, which tries the same request: it may have been
// killed from outside (its process can still take bytes while its other
// threads are ending). A server that took the request and ended is not
// asked twice: its end is the file's. Any other fault is the decode's
// refusal, and the server is ended.
Decoded decodeWithServer (const std::vector<std::uint8_t>& header, const std::uint8_t* bytes, std::size_t size,
                          Mode mode, const Bounds& bounds, std::uint64_t answerBound, const TimeBounds& times)
{
    const auto program = programPath();
    for (int attempt = 0;; ++attempt)
    {
        Lease lease;
        const bool kept = attempt == 0 && takeIdle (program, lease.server);
        if (! kept)
        {
            Decoded failure;
            if (! startServer (program, lease.server, failure))
                return failure;
        }
        const bool knownToServe = lease.server.greeted;
        auto done = exchange (lease.server, header, bytes, size, mode, bounds, answerBound, times);
        if (done.serverSound)
        {
            ++lease.server.decodes;
            if (dueToRetire (lease.server))
                endServer (lease.server, true);
            else
                giveBack (lease.server);
            return std::move (done.result);
        }
        if (done.otherVersion)
            return std::move (done.result);
        if (kept && knownToServe && done.closed && ! done.taken)
            continue;
        // It ended by itself, or is ending: a short while to learn how.
        int status = -1;
        if (done.closed)
            endServer (lease.server, true, &status);
        if (! done.greeted)
            return done.closed ? neverServed (status, done, program) : std::move (done.result);
        if (! done.taken && ! done.result.transient)
            return beforeTheRequest (done, status, program);
        if (done.closed && done.taken)
            return endedOnTheFile (status, std::move (done.result));
        // A taken request's answer: the decoding's refusal, which names the
        // file's kind of refusal, or a fault of the answer.
        if (! done.result.decoded() && done.result.kind >= RefusalKind::decoderMissing && ! done.result.transient)
            done.result.kind = RefusalKind::malformedAnswer;
        return std::move (done.result);
    }
}
#else
// The process's CPU time so far, in seconds (0 where it cannot be read).
double cpuSecondsOf (HANDLE process)
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (! GetProcessTimes (process, &created, &exited, &kernel, &user))
        return 0.0;
    const auto ticks = [] (const FILETIME& t) { return ((ULONGLONG) t.dwHighDateTime << 32) | t.dwLowDateTime; };
    return (double) (ticks (kernel) + ticks (user)) * 1.0e-7;
}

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

// What the child's output and end come to, by the same classes as a
// server's: before its hello, the program's (one that cannot load its
// libraries ends with the loader's status); before its taken mark, the
// program's; after it, the file's.
Decoded judgeRun (const std::vector<std::uint8_t>& output, DWORD exitCode, bool capped, bool overTime, bool tooLong,
                  Mode mode, const Bounds& bounds, const std::string& program)
{
    const auto name = nameOf (program);
    if (capped)
        return refusedForNow (RefusalKind::decoderStalled, "the audio decoder stopped answering");
    const auto status = "exit status " + std::to_string ((unsigned long) exitCode);
    Hello said;
    if (output.size() < helloSize || ! parseHello (output.data(), helloSize, said))
    {
        // The loader's own ends: a library, an entry point or an image it
        // could not load, or a library's start that failed.
        constexpr DWORD dllNotFound = 0xC0000135, entryPointNotFound = 0xC0000139, ordinalNotFound = 0xC0000138,
                        dllInitFailed = 0xC0000142, badImage = 0xC000007B;
        if (exitCode == dllNotFound || exitCode == entryPointNotFound || exitCode == ordinalNotFound || exitCode == dllInitFailed || exitCode == badImage)
            return refusedForNow (RefusalKind::decoderNotRunning, "the audio decoder program " + name + " does not run"
                                                                      + (exitCode == dllNotFound ? std::string (": a library it needs is missing") : " (" + status + ")"));
        if (exitCode == 2)
            return refusedForNow (RefusalKind::decoderOtherVersion,
                                  "the audio decoder program " + name + " is of another version (it ended with exit status 2 on this version's request)");
        if (overTime)
            return refusedForNow (RefusalKind::decoderStalled, "the audio decoder stopped answering");
        return refusedForNow (RefusalKind::decoderEnded, "the audio decoder program " + name + " ended before it said a word (" + status + ")");
    }
    if (said.requestVersion != requestVersion || said.answerVersion != answerVersion)
        return refusedForNow (RefusalKind::decoderOtherVersion, "the audio decoder program " + name + " takes requests of version "
                                                                    + std::to_string (said.requestVersion) + ", not " + std::to_string (requestVersion));
    const auto mark = encodeTaken();
    const bool taken = output.size() >= helloSize + takenSize && std::equal (mark.begin(), mark.end(), output.begin() + (std::ptrdiff_t) helloSize);
    const std::size_t answerAt = helloSize + (taken ? takenSize : 0);
    const auto* answer = output.data() + answerAt;
    const std::size_t answerSize = output.size() - answerAt;
    const auto read = [&] { return mode == Mode::describe ? parseDescription (answer, answerSize) : parseAnswer (answer, answerSize, bounds); };
    if (! taken)
    {
        if (answerSize == 0)
            return overTime ? refusedForNow (RefusalKind::decoderStalled, "the audio decoder stopped answering")
                            : refusedForNow (RefusalKind::decoderEnded, "the audio decoder program " + name + " ended before it read the request (" + status + ")");
        auto result = read();
        if (result.decoded() || result.kind < RefusalKind::decoderMissing)
            return refusedForNow (RefusalKind::decoderOtherVersion, "the audio decoder program " + name + " did not take the request ("
                                                                        + (result.decoded() ? std::string ("it answered before it read it") : result.refusal) + ")");
        result.transient = true;
        return result;
    }
    if (overTime)
        return refused (RefusalKind::tooSlow, "the audio decoder took longer than its time");
    if (tooLong)
        return refused (RefusalKind::malformedAnswer, "the audio decoder answered more than the bounds allow");
    if (exitCode != 0)
        return refused (RefusalKind::decoderFailed, "the audio decoder failed (" + status + ")");
    auto result = read();
    if (! result.decoded() && result.kind >= RefusalKind::decoderMissing)
        result.kind = RefusalKind::malformedAnswer;
    return result;
}

Decoded runChild (const std::string& program, const std::vector<std::uint8_t>& header, const std::uint8_t* bytes,
                  std::size_t size, Mode mode, const Bounds& bounds, std::uint64_t answerBound, std::uint64_t addressSpace,
                  const TimeBounds& times)
{
    const auto name = nameOf (program);
    const auto cap = Clock::now() + std::chrono::milliseconds ((long long) (times.wallSeconds * 1000.0));
    const std::wstring path = wide (program);
    const DWORD attributes = GetFileAttributesW (path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refusedForNow (RefusalKind::decoderMissing, "the audio decoder program " + name + " is missing or cannot be run");

    // Only the child's ends are inheritable, and only they are named in its
    // handle list: it inherits nothing else of the host.
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    Handle childInput, toChild, fromChild, childOutput, nul;
    if (! CreatePipe (&childInput.h, &toChild.h, &inheritable, 0) || ! CreatePipe (&fromChild.h, &childOutput.h, &inheritable, 0))
        return refusedForNow (RefusalKind::hostResources, lastError ("the audio decoder could not be started"));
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
        return refusedForNow (RefusalKind::hostResources, lastError ("the audio decoder could not be started"));
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput.h;
    startup.StartupInfo.hStdOutput = childOutput.h;
    startup.StartupInfo.hStdError = inheritedCount == 3 ? nul.h : childOutput.h;
    startup.lpAttributeList = list;

    // A job holds the child's memory and ends it (and anything it starts)
    // when the host lets go of the job, whatever happens to the host; it
    // also ends a child that runs a little past the host's CPU bound, host
    // or no host.
    Handle job;
    job.h = CreateJobObjectW (nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
                                            | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION | JOB_OBJECT_LIMIT_PROCESS_TIME;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = (LONGLONG) (ownCpuSeconds (times.cpuSeconds) * 1.0e7);
    limits.ProcessMemoryLimit = (SIZE_T) std::min<std::uint64_t> (addressSpace, (std::uint64_t) SIZE_MAX);
    if (job.h == nullptr || ! SetInformationJobObject (job.h, JobObjectExtendedLimitInformation, &limits, sizeof (limits)))
    {
        DeleteProcThreadAttributeList (list);
        return refusedForNow (RefusalKind::hostResources, lastError ("the audio decoder's limits could not be set"));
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
        // No memory for it is the host's lack; any other failure is the file
        // in the program's place.
        const DWORD error = GetLastError();
        const bool hosts = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_COMMITMENT_LIMIT;
        return refusedForNow (hosts ? RefusalKind::hostResources : RefusalKind::decoderMissing,
                              lastError (("the audio decoder program " + name + " could not be started").c_str()));
    }
    countStart();
    Handle processHandle { process.hProcess }, thread { process.hThread };
    if (! AssignProcessToJobObject (job.h, process.hProcess))
    {
        TerminateProcess (process.hProcess, 1);
        return refusedForNow (RefusalKind::hostResources, lastError ("the audio decoder could not be held to its limits"));
    }
    ResumeThread (process.hThread);
    childInput.reset();
    childOutput.reset();
    nul.reset();

    // Anonymous pipes have no waiting with a time: a thread each way, and
    // the job's end breaks both pipes when the time is up.
    bool tooLong = false;
    std::vector<std::uint8_t> output; // the hello, the taken mark and the answer
    std::atomic<bool> sent { false };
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
        sent = written == total;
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
            if (output.size() + got > answerBound + helloSize + takenSize)
            {
                tooLong = true;
                TerminateJobObject (job.h, 1);
                break;
            }
            output.insert (output.end(), piece.data(), piece.data() + got);
        }
    });
    // The child's CPU time counts from the moment the whole request is
    // sent; the wall-clock cap from the start.
    bool capped = false, overTime = false;
    double cpuAtSent = -1.0;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (cap - Clock::now()).count();
        if (left <= 0)
        {
            capped = true;
            break;
        }
        if (WaitForSingleObject (process.hProcess, (DWORD) std::min<long long> (left, 10)) == WAIT_OBJECT_0)
            break;
        if (sent && cpuAtSent < 0.0)
            cpuAtSent = cpuSecondsOf (process.hProcess);
        if (cpuAtSent >= 0.0 && cpuSecondsOf (process.hProcess) - cpuAtSent > times.cpuSeconds)
        {
            overTime = true;
            break;
        }
    }
    if (capped || overTime)
        TerminateJobObject (job.h, 1);
    WaitForSingleObject (process.hProcess, INFINITE);
    // The child is gone and with it the pipes' other ends (the host let go
    // of its copies at the start), so both threads' calls return.
    writer.join();
    reader.join();
    DWORD exitCode = 1;
    GetExitCodeProcess (process.hProcess, &exitCode);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting {};
    const bool overItsOwnTime = QueryInformationJobObject (job.h, JobObjectBasicAccountingInformation, &accounting, sizeof (accounting), nullptr)
                             && accounting.TotalUserTime.QuadPart >= limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart;
    return judgeRun (output, exitCode, capped, overTime || (! capped && overItsOwnTime), tooLong, mode, bounds, program);
}
#endif

Decoded decodeOrDescribe (Mode mode, const void* data, std::size_t size, const Bounds& bounds)
{
    try
    {
        if (data == nullptr && size > 0)
            return refused (RefusalKind::empty, "the file is empty");
        Request request;
        request.mode = mode;
        request.bounds = bounds;
        request.bytes = static_cast<const std::uint8_t*> (data);
        request.size = size;
        const auto times = timeBounds();
        request.cpuSeconds = times.cpuSeconds;
        const auto answerBound = maxAnswerSize (mode, bounds);
#ifdef _WIN32
        return runChild (programPath(), encodeRequestHeader (request), request.bytes, size, mode, bounds, answerBound,
                         memoryLimit (size, answerBound), times);
#else
        return decodeWithServer (encodeRequestHeader (request), request.bytes, size, mode, bounds, answerBound, times);
#endif
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory (true);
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

#ifndef _WIN32
ServerPoolHandle::ServerPoolHandle()
{
    auto& p = pool();
    bool warm = false;
    {
        const std::lock_guard<std::mutex> hold (p.lock);
        p.ownIt();
        warm = ++p.handles == 1 && p.idle.empty() && ! p.warming;
        p.warming = p.warming || warm;
    }
    if (! warm)
        return;
    // The first restore should find a server running: the spawn returns
    // after the exec, and the program's loading runs beside the host.
    Server server;
    Decoded failure;
    const bool started = startServer (programPath(), server, failure);
    {
        const std::lock_guard<std::mutex> hold (p.lock);
        p.warming = false;
        if (started && p.handles > 0 && p.idle.size() < mostIdle)
        {
            p.idle.push_back (server);
            return;
        }
    }
    if (started)
        endServer (server, true);
}

ServerPoolHandle::~ServerPoolHandle()
{
    auto& p = pool();
    std::vector<Server> leaving;
    {
        const std::lock_guard<std::mutex> hold (p.lock);
        if (--p.handles == 0)
            leaving.swap (p.idle);
    }
    endServers (std::move (leaving), true);
}
#else
ServerPoolHandle::ServerPoolHandle() = default;
ServerPoolHandle::~ServerPoolHandle() = default;
#endif

void setTimeBounds (const TimeBounds& bounds)
{
    const std::lock_guard<std::mutex> hold (pathLock());
    chosenTimes = bounds;
}

TimeBounds timeBounds()
{
    const std::lock_guard<std::mutex> hold (pathLock());
    return chosenTimes;
}

void setProgramPath (const std::string& path)
{
    const std::lock_guard<std::mutex> hold (pathLock());
    chosenPath = path;
}

std::string programPath()
{
    {
        const std::lock_guard<std::mutex> hold (pathLock());
        if (! chosenPath.empty())
            return chosenPath;
    }
#ifdef _WIN32
    return ownDirectory() + "\\" + programName;
#else
    return ownDirectory() + "/" + programName;
#endif
}

int programsStarted() { return startedPrograms.load (std::memory_order_relaxed); }
} // namespace grivo::decoder
