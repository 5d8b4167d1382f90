// grivo-decoder: decodes outside audio files for the plug-in or the
// application, in a process of its own, so that a decoder fault (a hang, a
// crash, memory it never wrote) costs the host a refused load and nothing
// more. Started plain, it reads one request on its standard input and writes
// one answer on its standard output (decoder/DecoderProtocol.h); the host
// bounds its time, memory and answer. Started with --serve=<milliseconds>
// (Linux), it stays: its standard input is a socket to the host on which it
// takes one request after another, and each is decoded in a child forked for
// it alone, under the same limits, whose end the server bounds and reports.
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef _WIN32_WINNT
  #define _WIN32_WINNT 0x0601 // the handle list of a new process
 #endif
 #include <fcntl.h>
 #include <io.h>
 #include <windows.h>
#else
 #include <cerrno>
 #include <chrono>
 #include <csignal>
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/prctl.h>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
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
void setAddressSpace (std::uint64_t bytes)
{
 #ifndef GRIVO_DECODER_SANITIZED
    const rlimit limit { (rlim_t) bytes, (rlim_t) bytes };
    setrlimit (RLIMIT_AS, &limit);
 #else
    (void) bytes;
 #endif
}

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

bool sendFully (int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = send (fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0)
            done += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool sendReply (int fd, const Reply& reply, const std::vector<std::uint8_t>& answer = {})
{
    const auto header = encodeReply (reply);
    return sendFully (fd, header.data(), header.size()) && sendFully (fd, answer.data(), answer.size());
}

Reply outcome (Outcome what, std::uint32_t value = 0)
{
    Reply reply;
    reply.outcome = what;
    reply.value = value;
    return reply;
}

// The forked child: nothing but its answer's pipe (as standard output) and
// /dev/null, the address-space limit of this request, and death with the
// server. It never returns.
[[noreturn]] void decodeInForkedChild (pid_t server, int answerPipe, const Request& request,
                                       const std::vector<std::uint8_t>& file)
{
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit (1); // the server is gone already
    const int nothing = open ("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0 || dup2 (nothing, 0) < 0 || dup2 (answerPipe, 1) < 0)
        _exit (3);
 #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    closefrom (3);
 #else
    for (int fd = 3; fd < 65536; ++fd)
        close (fd);
 #endif
    setAddressSpace (memoryLimit (file.size(), maxAnswerSize (request.mode, request.bounds)));
    int status = 3;
    try
    {
        const auto result = request.mode == Mode::describe ? describeInProcess (file.data(), file.size())
                                                           : decodeInProcess (file.data(), file.size(), request.bounds);
        status = writeAll (encodeAnswer (request.mode, result)) ? 0 : 3;
    }
    catch (const std::bad_alloc&)
    {
        Decoded refused;
        refused.refusal = "there is not enough memory to decode it";
        status = writeAll (encodeAnswer (request.mode, refused)) ? 0 : 3;
    }
    std::fflush (stdout);
    _exit (status);
}

int processDescriptor (pid_t pid)
{
 #ifdef SYS_pidfd_open
    return (int) syscall (SYS_pidfd_open, pid, 0);
 #else
    (void) pid;
    return -1;
 #endif
}

// Decodes one request in a child of its own and says what came of it, with
// the child's answer when it ended well.
Reply decodeInChildOfOwn (const Request& request, const std::vector<std::uint8_t>& file, long long childMillis,
                          std::vector<std::uint8_t>& answer)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (childMillis);
    const auto bound = maxAnswerSize (request.mode, request.bounds);
    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return outcome (Outcome::notStarted, (std::uint32_t) errno);
    std::fflush (stdout);
    const pid_t server = getpid();
    const pid_t child = fork();
    if (child == 0)
        decodeInForkedChild (server, pipeEnds[1], request, file);
    close (pipeEnds[1]);
    if (child < 0)
    {
        const int error = errno;
        close (pipeEnds[0]);
        return outcome (Outcome::notStarted, (std::uint32_t) error);
    }
    const int ended = processDescriptor (child);

    auto millisLeft = [&] {
        return (int) std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count());
    };
    bool tooLong = false, timedOut = false, heard = false;
    std::uint8_t piece[65536];
    for (;;)
    {
        pollfd fd { pipeEnds[0], POLLIN, 0 };
        const int left = millisLeft();
        if (left == 0)
        {
            timedOut = true;
            break;
        }
        if (poll (&fd, 1, left) < 0 && errno != EINTR)
            break;
        if (fd.revents == 0)
            continue;
        const auto got = read (pipeEnds[0], piece, sizeof (piece));
        if (got > 0)
        {
            if (answer.size() + (std::size_t) got > bound)
            {
                tooLong = true;
                break;
            }
            answer.insert (answer.end(), piece, piece + got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        heard = got == 0;
        break;
    }
    close (pipeEnds[0]);

    // The child ends by itself once its answer is out; one that closed its
    // output and went on is ended at the deadline.
    bool killed = timedOut || tooLong || ! heard;
    if (killed)
        kill (child, SIGKILL);
    int status = 0;
    for (;;)
    {
        const pid_t got = waitpid (child, &status, killed ? 0 : WNOHANG);
        if (got == child || (got < 0 && errno != EINTR))
            break;
        if (got == 0)
        {
            const int left = millisLeft();
            if (left == 0)
            {
                kill (child, SIGKILL);
                killed = true;
                continue;
            }
            if (ended >= 0)
            {
                pollfd fd { ended, POLLIN, 0 };
                poll (&fd, 1, left);
            }
            else
                usleep (1000);
        }
    }
    if (ended >= 0)
        close (ended);
    if (timedOut)
        return outcome (Outcome::tookTooLong);
    if (tooLong)
        return outcome (Outcome::answeredTooMuch);
    if (! heard)
        return outcome (Outcome::unheard);
    if (killed)
        return outcome (Outcome::outlivedAnswer);
    if (WIFSIGNALED (status))
        return outcome (Outcome::signal, (std::uint32_t) WTERMSIG (status));
    if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
        return outcome (Outcome::exitStatus, (std::uint32_t) WEXITSTATUS (status));
    Reply reply;
    reply.length = answer.size();
    return reply;
}

// The serving loop on the host's socket (standard input): it ends when the
// host closes the socket, or sends anything but a sound request.
int serveRequests (long long childMillis)
{
    constexpr int host = 0;
    for (;;)
    {
        std::uint8_t header[requestHeaderSize];
        Request request;
        std::uint64_t fileBytes = 0;
        const int got = readFully (host, header, sizeof (header));
        if (got == 0)
            return 0;
        if (got < 0 || ! parseRequestHeader (header, sizeof (header), request, fileBytes))
            return 2;
        // A file too large, or too large for memory, is refused at once;
        // its bytes are still on their way, so the connection ends with it.
        std::vector<std::uint8_t> file;
        Decoded refused;
        if (fileBytes > maxFileBytes)
            refused.refusal = "the file is too large";
        else
        {
            try
            {
                file.resize ((std::size_t) fileBytes);
            }
            catch (const std::bad_alloc&)
            {
                refused.refusal = "there is not enough memory to decode it";
            }
        }
        if (! refused.decoded())
        {
            const auto answer = encodeAnswer (request.mode, refused);
            Reply reply;
            reply.length = answer.size();
            sendReply (host, reply, answer);
            return 2;
        }
        if (readFully (host, file.data(), file.size()) != 1)
            return 2;
        std::vector<std::uint8_t> answer;
        const auto reply = decodeInChildOfOwn (request, file, childMillis, answer);
        if (! sendReply (host, reply, reply.outcome == Outcome::answer ? answer : std::vector<std::uint8_t> {}))
            return 3;
    }
}
#endif

int serve (Mode& mode)
{
    std::uint8_t header[requestHeaderSize];
    Request request;
    std::uint64_t fileBytes = 0;
    if (! readAll (header, sizeof (header)) || ! parseRequestHeader (header, sizeof (header), request, fileBytes))
        return 2;
    mode = request.mode;
    Decoded result;
    if (fileBytes > maxFileBytes)
        result.refusal = "the file is too large";
    else
    {
        std::vector<std::uint8_t> file ((std::size_t) fileBytes);
        if (! readAll (file.data(), file.size()))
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
    const char* serving = "--serve=";
    if (argc > 1 && std::strncmp (argv[1], serving, std::strlen (serving)) == 0)
    {
        const long long millis = std::strtoll (argv[1] + std::strlen (serving), nullptr, 10);
        std::_Exit (serveRequests (millis > 0 ? millis : 2000));
    }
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
        // The file's buffers are given back by now.
        Decoded refused;
        refused.refusal = "there is not enough memory to decode it";
        status = writeAll (encodeAnswer (mode, refused)) ? 0 : 3;
    }
    // The answer is out: the process ends at once, without the teardown of
    // the libraries' state (or an instrumented build's leak report, which
    // would turn a sound answer into a failed run).
    std::fflush (stdout);
    std::_Exit (status);
}
