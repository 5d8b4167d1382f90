// grivo-decoder: decodes outside audio files for the plug-in or the
// application, in a process of its own, so that a decoder fault (a hang, a
// crash, memory it never wrote) costs the host a refused load and nothing
// more. Started plain, it says hello, reads one request on its standard
// input, marks it taken and writes one answer on its standard output
// (decoder/DecoderProtocol.h); the host
// bounds its time, memory and answer. Started with --serve (Linux), it
// stays: its standard input and output are a socket to the host, on which it
// decodes one request after another (serveRequests says what keeps one file
// from the next).
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderProtocol.h"
#include "decoder/ProcessMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "decoder/WindowsApi.h"

#ifdef _WIN32
 #include <fcntl.h>
 #include <io.h>
#else
 #include <atomic>
 #include <cerrno>
 #include <ctime>
 #include <fcntl.h>
 #include <malloc.h>
 #include <poll.h>
 #include <csignal>
 #include <thread>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define GRIVO_DECODER_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define GRIVO_DECODER_SANITIZED 1
 #endif
#endif

namespace
{
using namespace grivo::decoder;

// The most a request may carry: more than any file the system reads.
constexpr std::uint64_t maxFileBytes = std::uint64_t (1) << 31;

Decoded tooLarge()
{
    Decoded refused;
    refused.refusal = "the file is too large";
    refused.kind = RefusalKind::tooLarge;
    return refused;
}

bool readAll (void* into, std::size_t size)
{
    return std::fread (into, 1, size, stdin) == size;
}

bool writeAll (const std::vector<std::uint8_t>& bytes)
{
    return std::fwrite (bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush (stdout) == 0;
}

// The host names the limit on the command line; it holds before a byte of
// the file is read. Instrumented builds reserve far more address space for
// their shadow memory than any limit would allow, and go without.
void limitAddressSpace (const char* argument)
{
#if ! defined(_WIN32) && ! defined(GRIVO_DECODER_SANITIZED)
    const char* prefix = "--address-space-limit=";
    if (argument == nullptr || std::strncmp (argument, prefix, std::strlen (prefix)) != 0)
        return;
    const unsigned long long bytes = std::strtoull (argument + std::strlen (prefix), nullptr, 10);
    if (bytes == 0)
        return;
    const rlimit limit { (rlim_t) bytes, (rlim_t) bytes };
    setrlimit (RLIMIT_AS, &limit);
#else
    (void) argument; // Windows: the host's job object holds the limit
#endif
}

#ifndef _WIN32
// The process's address space now.
std::uint64_t ownSize() { return processMemory ("/proc/self/statm", 0); }

// The address-space limits of a server. The hard limit, set once at the
// start, is the most any request may use: what memoryLimit gives for the
// largest file and answer the protocol allows, over what the server holds
// then. Each request runs under a soft limit of its own, memoryLimit for its
// file and answer bound over what the server holds at that moment (so never
// below its current size), raised back to the hard one after. A decode that
// runs into it gets a failed allocation, answered as a refusal, and the
// server goes on. Instrumented builds reserve far more address space for
// their shadow memory than any limit would allow, and go without.
struct AddressSpace
{
    std::uint64_t hard = 0;

    void start()
    {
 #ifndef GRIVO_DECODER_SANITIZED
        hard = ownSize() + memoryLimit ((std::size_t) maxFileBytes, ~std::uint64_t (0));
        set (hard);
 #endif
    }
    void limitTo (std::uint64_t requestBytes)
    {
        const auto held = ownSize();
        if (hard > 0 && held > 0)
            set (std::min (hard, held + requestBytes));
    }
    void lift()
    {
        if (hard > 0)
            set (hard);
    }

private:
    void set (std::uint64_t soft)
    {
        const rlimit limit { (rlim_t) soft, (rlim_t) hard };
        setrlimit (RLIMIT_AS, &limit);
    }
};

// A server whose host is gone ends, and whatever a library started in it
// with it: the host started the server as the leader of a process group of
// its own, so that the group is the server's alone.
[[noreturn]] void endWithTheHost()
{
    if (getpgrp() == getpid())
        kill (0, SIGKILL);
    std::_Exit (0);
}

// The process's own CPU time, in nanoseconds.
std::int64_t ownCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

// A thread of the server's own that ends the process when its host's end
// of the socket closes (the host ended, however it ended, or let the
// server go) or when the request being decoded has taken more CPU time
// than the server gives itself; no library call in the decode can keep it
// from that.
class Watch
{
public:
    explicit Watch (int socket) : fd (socket)
    {
        std::thread ([this] { run(); }).detach();
    }

    // From now on, the decode may take `seconds` of CPU time (none named: no
    // bound of its own).
    void startRequest (double seconds)
    {
        if (seconds > 0.0)
            deadline = ownCpuNanoseconds() + (std::int64_t) (ownCpuSeconds (seconds) * 1.0e9);
    }
    void endRequest() { deadline = 0; }

private:
    int fd;
    std::atomic<std::int64_t> deadline { 0 };

    [[noreturn]] void run()
    {
        for (;;)
        {
            // Often while a request runs; rarely while the server waits.
            pollfd hangUp { fd, POLLRDHUP, 0 };
            if (poll (&hangUp, 1, deadline.load() != 0 ? 10 : 500) > 0
                && (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0)
                endWithTheHost();
            const auto until = deadline.load();
            if (until != 0 && ownCpuNanoseconds() > until)
                std::_Exit (exitedForTime);
        }
    }
};

// Reads exactly `size` bytes: 1 when they came, 0 on the end of the stream
// before the first, -1 on an error or an end within them.
int readFully (int fd, void* into, std::size_t size)
{
    auto* at = static_cast<std::uint8_t*> (into);
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = read (fd, at + done, size - done);
        if (n > 0)
            done += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n == 0 && done == 0 ? 0 : -1;
    }
    return 1;
}

bool sendFully (int fd, const std::uint8_t* data, std::size_t size, int flags = 0)
{
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = send (fd, data + done, size - done, MSG_NOSIGNAL | flags);
        if (n > 0)
            done += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool sendBytes (int fd, const std::vector<std::uint8_t>& bytes) { return sendFully (fd, bytes.data(), bytes.size()); }

bool sendAnswer (int fd, const std::vector<std::uint8_t>& answer)
{
    Reply reply;
    reply.length = answer.size();
    const auto header = encodeReply (reply);
    return sendFully (fd, header.data(), header.size(), MSG_MORE) && sendFully (fd, answer.data(), answer.size());
}

// The serving loop. Its standard input and output are both its socket to
// the host, on which it takes one request after another; it ends when the
// host closes the socket, or sends anything but a sound request.
//
// Each request is decoded here, in the server itself, rather than in a
// child forked for it: the server's heap stays mapped and touched from one
// decode to the next, while a fresh child pays a page fault for every page
// of heap it makes or copies, which on a virtual machine is most of a
// decode's cost.
// The isolation from the host is the server's own: a process apart, holding
// nothing of the host's but its socket. What keeps one file from reaching
// the next is on the host's side: it asks a server again only after an
// answer it could read as sound (samples, or a refusal of our own checks).
// A server that crashed, ran past the host's time or wrote a malformed reply
// is killed and dropped, and the host retires even a sound one after a
// count of decodes or once its resident memory has grown past a bound (a
// codec library may leak a little per file), so that no server lives on
// without end. The host's CPU bound on the exchange ends a decode that
// runs on, and the server with it; the server's own watch ends it a little
// later where the host did not, and ends it with its host.
int serveRequests()
{
    constexpr int fromHost = 0, toHost = 1;
    static Watch watch (fromHost); // its thread outlives the loop until the process ends
    // Freed memory stays in the heap, up to a bound, rather than going back
    // to the system to be faulted in again by the next decode.
    mallopt (M_MMAP_THRESHOLD, 16 << 20);
    mallopt (M_TRIM_THRESHOLD, 32 << 20);
    AddressSpace limits;
    limits.start();
    // A host that is gone before the hello, or that breaks the connection
    // anywhere in a request, is gone for good: whatever the server started
    // ends with it, as when the watch sees it go.
    if (! sendBytes (toHost, encodeHello()))
        endWithTheHost();
    for (;;)
    {
        std::uint8_t header[requestHeaderSize];
        Request request;
        std::uint64_t fileBytes = 0;
        const int got = readFully (fromHost, header, sizeof (header));
        if (got == 0)
            endWithTheHost();
        if (got < 0)
            endWithTheHost();
        if (! parseRequestHeader (header, sizeof (header), request, fileBytes))
        {
            // Not a request of ours: said so, and nothing more is read.
            sendAnswer (toHost, encodeAnswer (Mode::decode, requestRefused (header, sizeof (header))));
            return 2;
        }
        // A file too large, or too large for memory, is refused at once;
        // its bytes are still on their way, so the connection ends with it.
        std::vector<std::uint8_t> file;
        Decoded refused;
        if (fileBytes > maxFileBytes)
            refused = tooLarge();
        else
        {
            try
            {
                file.resize ((std::size_t) fileBytes);
            }
            catch (const std::bad_alloc&)
            {
                refused = outOfMemory (false);
            }
        }
        if (! refused.decoded())
        {
            sendBytes (toHost, encodeTaken());
            sendAnswer (toHost, encodeAnswer (request.mode, refused));
            return 2;
        }
        if (readFully (fromHost, file.data(), file.size()) != 1)
            endWithTheHost();
        // From here on, whatever happens is the file's.
        if (! sendBytes (toHost, encodeTaken()))
            endWithTheHost();
        watch.startRequest (request.cpuSeconds);

        std::vector<std::uint8_t> answer;
        bool ranOut = false;
        limits.limitTo (memoryLimit (file.size(), maxAnswerSize (request.mode, request.bounds)));
        try
        {
            const auto result = request.mode == Mode::describe ? describeInProcess (file.data(), file.size())
                                                               : decodeInProcess (file.data(), file.size(), request.bounds);
            answer = encodeAnswer (request.mode, result);
        }
        catch (const std::bad_alloc&)
        {
            ranOut = true;
        }
        limits.lift();
        if (ranOut)
        {
            // The decode's buffers are given back by now, and with the limit
            // lifted the refusal has room.
            answer = encodeAnswer (request.mode, outOfMemory (false));
        }
        watch.endRequest();
        if (! sendAnswer (toHost, answer))
            endWithTheHost();
    }
}
#endif

// Whether the plain run has marked its request taken.
bool takenMarked = false;

bool markTaken() { return takenMarked = writeAll (encodeTaken()); }

int serve (Mode& mode)
{
    if (! writeAll (encodeHello()))
        return 3;
    std::uint8_t header[requestHeaderSize];
    Request request;
    std::uint64_t fileBytes = 0;
    if (! readAll (header, sizeof (header)))
        return 2;
    if (! parseRequestHeader (header, sizeof (header), request, fileBytes))
    {
        writeAll (encodeAnswer (Mode::decode, requestRefused (header, sizeof (header))));
        return 2;
    }
    mode = request.mode;
    Decoded result;
    if (fileBytes > maxFileBytes)
    {
        result = tooLarge();
        if (! markTaken())
            return 3;
    }
    else
    {
        std::vector<std::uint8_t> file ((std::size_t) fileBytes);
        if (! readAll (file.data(), file.size()) || ! markTaken())
            return 2;
        result = request.mode == Mode::describe ? describeInProcess (file.data(), file.size())
                                                : decodeInProcess (file.data(), file.size(), request.bounds);
    }
    return writeAll (encodeAnswer (request.mode, result)) ? 0 : 3;
}
} // namespace

int main (int argc, char** argv)
{
#ifdef _WIN32
    // No error box for a crash: the host sees a dead child at once.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);
#endif
#ifndef _WIN32
    // The host reads what the dynamic loader wrote here, when a library is
    // missing; from now on the decode's libraries have nothing to say to it.
    if (const int quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
    {
        dup2 (quiet, 2);
        if (quiet != 2)
            close (quiet);
    }
    if (argc > 1 && std::strcmp (argv[1], "--serve") == 0)
        std::_Exit (serveRequests());
#endif
    limitAddressSpace (argc > 1 ? argv[1] : nullptr);
    Mode mode = Mode::decode;
    int status = 3;
    try
    {
        status = serve (mode);
    }
    catch (const std::bad_alloc&)
    {
        // The file's buffers are given back by now; the file's size asked
        // for more than there is, so the refusal is the file's.
        status = (takenMarked || markTaken()) && writeAll (encodeAnswer (mode, outOfMemory (false))) ? 0 : 3;
    }
    // The answer is out: the process ends at once, without the teardown of
    // the libraries' state (or an instrumented build's leak report, which
    // would turn a sound answer into a failed run).
    std::fflush (stdout);
    std::_Exit (status);
}
