// A stand-in for the decoder library's open call, linked into a copy of the
// decoder program that the client's tests start instead of the real one: a
// file whose bytes hold one of the markers below makes the child misbehave
// the way a decoder fault would (hang, crash, flood its output, answer
// garbage or non-finite samples, end mid-answer, outlive its answer, eat
// memory) or report what it inherited; any other file goes to the real call.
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

std::vector<std::uint8_t> refusalOf (const std::string& text)
{
    Decoded decoded;
    decoded.refusal = text;
    return encodeAnswer (Mode::decode, decoded);
}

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
    std::string head (256, '\0');
    head.resize ((std::size_t) std::max<sf_count_t> (0, io->read (head.data(), (sf_count_t) head.size(), user)));
    io->seek (0, SEEK_SET, user);

    if (holds (head, "stand-in:hang"))
        for (volatile unsigned long spin = 0;; spin = spin + 1) {}
    if (holds (head, "stand-in:crash"))
        std::raise (SIGSEGV);
    if (holds (head, "stand-in:garbage"))
    {
        writeAll (std::vector<std::uint8_t> (100, 0x5A), 100);
        _exit (0);
    }
    if (holds (head, "stand-in:flood"))
    {
        const std::vector<std::uint8_t> block (65536, 0x11);
        for (;;)
            writeAll (block, block.size());
    }
    if (holds (head, "stand-in:nan"))
    {
        writeAll (answerOf (std::numeric_limits<float>::quiet_NaN()), answerOf (0.0f).size());
        _exit (0);
    }
    if (holds (head, "stand-in:short"))
    {
        const auto answer = answerOf (0.25f);
        writeAll (answer, answer.size() / 2);
        _exit (0);
    }
    if (holds (head, "stand-in:killed-midway"))
    {
        const auto answer = answerOf (0.25f);
        writeAll (answer, answer.size() / 2);
        std::raise (SIGKILL);
    }
    if (holds (head, "stand-in:linger"))
    {
        const auto answer = answerOf (0.25f);
        writeAll (answer, answer.size());
        close (1);
        for (;;)
            pause();
    }
    if (holds (head, "stand-in:descriptors"))
    {
        const auto answer = refusalOf ("open descriptors:" + openDescriptors());
        writeAll (answer, answer.size());
        _exit (0);
    }
    if (holds (head, "stand-in:memory"))
    {
        // More than the child's address-space limit, less than the machine.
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
