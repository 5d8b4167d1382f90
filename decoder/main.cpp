// grivo-decoder: decodes one outside audio file for the plug-in or the
// application, in a process of its own, so that a decoder fault (a hang, a
// crash, memory it never wrote) costs the host a refused load and nothing
// more. It reads one request on its standard input and writes one answer on
// its standard output (decoder/DecoderProtocol.h); the host bounds its time,
// memory and answer.
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderProtocol.h"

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
 #include <sys/resource.h>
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
