// A stand-in for the decoder library's open call, linked into a copy of the
// decoder program that the client's tests start instead of the real one: a
// file whose bytes hold one of the markers below makes the decoding process
// misbehave the way a decoder fault would (hang, crash, flood its output,
// answer garbage or non-finite samples, end mid-answer, eat memory, keep
// memory it took) or report what it inherited; any other file goes to the
// real call. A fault named in GRIVO_STAND_IN_FAULT (say, "crash") is taken
// for every file, as a program broken for every file would behave. What it
// writes goes to the host the way the program's replies go, on its standard
// output.
#include "decoder/DecoderProtocol.h"

#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace grivo::decoder;

void writeAll (const std::vector<std::uint8_t>& bytes, std::size_t upTo)
{
    std::size_t done = 0;
    while (done < upTo)
    {
        const auto n = write (1, bytes.data() + done, upTo - done);
        if (n <= 0)
            return;
        done += (std::size_t) n;
    }
}

// A one-channel answer of 64 frames at 48 kHz, with `value` as every sample.
std::vector<std::uint8_t> answerOf (float value)
{
    Decoded decoded;
    decoded.channels = 1;
    decoded.frames = 64;
    decoded.sampleRate = 48000.0;
    decoded.fileChannels = 1;
    decoded.fileFrames = 64;
    decoded.samples.assign (64, value);
    return encodeAnswer (Mode::decode, decoded);
}

// The bytes behind a reply record that says `length` of them follow.
std::vector<std::uint8_t> framed (const std::vector<std::uint8_t>& bytes, std::uint64_t length)
{
    Reply reply;
    reply.length = length;
    auto out = encodeReply (reply);
    out.insert (out.end(), bytes.begin(), bytes.end());
    return out;
}

void writeFramed (const std::vector<std::uint8_t>& bytes) { writeAll (framed (bytes, bytes.size()), replyHeaderSize + bytes.size()); }

// The text the library's error call gives for the stand-in's own refusal.
std::string standInError;

std::string openDescriptors()
{
    std::string list;
    for (int fd = 3; fd < 4096; ++fd)
        if (fcntl (fd, F_GETFD) != -1)
            list += " " + std::to_string (fd);
    return list.empty() ? " none" : list;
}

bool holds (const std::string& text, const char* marker) { return text.find (marker) != std::string::npos; }
} // namespace

extern "C" SNDFILE* sf_open_virtual (SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user)
{
    standInError.clear();
    std::string head (256, '\0');
    head.resize ((std::size_t) std::max<sf_count_t> (0, io->read (head.data(), (sf_count_t) head.size(), user)));
    io->seek (0, SEEK_SET, user);
    if (const char* fault = std::getenv ("GRIVO_STAND_IN_FAULT"))
        head += std::string (" stand-in:") + fault;

    if (holds (head, "stand-in:hang"))
        for (volatile unsigned long spin = 0;; spin = spin + 1) {}
    if (holds (head, "stand-in:crash"))
        std::raise (SIGSEGV);
    if (holds (head, "stand-in:garbage"))
    {
        writeFramed (std::vector<std::uint8_t> (100, 0x5A));
        _exit (0);
    }
    if (holds (head, "stand-in:flood"))
    {
        // A record claiming more than any bound, and then no end.
        writeAll (framed ({}, std::uint64_t (1) << 40), replyHeaderSize);
        const std::vector<std::uint8_t> block (65536, 0x11);
        for (;;)
            writeAll (block, block.size());
    }
    if (holds (head, "stand-in:nan"))
    {
        writeFramed (answerOf (std::numeric_limits<float>::quiet_NaN()));
        _exit (0);
    }
    if (holds (head, "stand-in:short"))
    {
        auto answer = answerOf (0.25f);
        answer.resize (answer.size() / 2);
        writeFramed (answer);
        _exit (0);
    }
    if (holds (head, "stand-in:killed-midway"))
    {
        const auto answer = answerOf (0.25f);
        const auto reply = framed (answer, answer.size());
        writeAll (reply, reply.size() / 2);
        std::raise (SIGKILL);
    }
    if (holds (head, "stand-in:descriptors"))
    {
        // Refused the way the library refuses a file, so that the program's
        // own answer carries the list.
        standInError = "open descriptors:" + openDescriptors();
        return nullptr;
    }
    if (holds (head, "stand-in:keep-memory"))
    {
        // Memory taken and never given back, as a leaking library's would
        // add up over many files; the decode goes on as usual.
        constexpr std::size_t bytes = std::size_t (160) << 20;
        if (mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0) == MAP_FAILED)
            throw std::bad_alloc();
    }
    if (holds (head, "stand-in:memory"))
    {
        // More than a small request's address-space limit, less than a large
        // one's (and than the machine).
        constexpr std::size_t bytes = std::size_t (3) << 30;
        void* block = std::malloc (bytes);
        if (block == nullptr)
            throw std::bad_alloc();
        std::memset (block, 1, 4096);
        std::free (block);
    }
    using Open = SNDFILE* (*) (SF_VIRTUAL_IO*, int, SF_INFO*, void*);
    static const auto real = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "sf_open_virtual"));
    return real (io, mode, info, user);
}

extern "C" int sf_error (SNDFILE* file)
{
    if (file == nullptr && ! standInError.empty())
        return SF_ERR_SYSTEM;
    using Error = int (*) (SNDFILE*);
    static const auto real = reinterpret_cast<Error> (dlsym (RTLD_NEXT, "sf_error"));
    return real (file);
}

extern "C" const char* sf_error_number (int error)
{
    if (! standInError.empty())
        return standInError.c_str();
    using ErrorNumber = const char* (*) (int);
    static const auto real = reinterpret_cast<ErrorNumber> (dlsym (RTLD_NEXT, "sf_error_number"));
    return real (error);
}
