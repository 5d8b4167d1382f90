// The decoder process as the host starts it: the real program decodes what
// the in-process decoding does, and a decoder that misbehaves (the stand-in
// program, whose library open call hangs, crashes or answers garbage on
// request) costs a refusal within the time bound, whatever the host does
// with SIGCHLD.
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace decoder_client_test
{
namespace
{
using namespace grivo::decoder;

void le (std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}

// A 16-bit PCM WAV whose samples are known (channel c, frame i: (i * 37 +
// c * 1000) % 20000 - 10000), with `marker` in a junk chunk before the format.
std::vector<std::uint8_t> wav (int channels, int frames, std::uint32_t rate, const std::string& marker = {})
{
    std::vector<std::uint8_t> body;
    const auto text = marker.size() % 2 == 0 ? marker : marker + " ";
    if (! text.empty())
    {
        body.insert (body.end(), { 'j', 'u', 'n', 'k' });
        le (body, (std::uint32_t) text.size(), 4);
        body.insert (body.end(), text.begin(), text.end());
    }
    body.insert (body.end(), { 'f', 'm', 't', ' ' });
    le (body, 16, 4);
    le (body, 1, 2);
    le (body, (std::uint32_t) channels, 2);
    le (body, rate, 4);
    le (body, rate * 2 * (std::uint32_t) channels, 4);
    le (body, 2 * (std::uint32_t) channels, 2);
    le (body, 16, 2);
    body.insert (body.end(), { 'd', 'a', 't', 'a' });
    le (body, (std::uint32_t) (frames * channels * 2), 4);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            le (body, (std::uint32_t) (std::int16_t) ((i * 37 + c * 1000) % 20000 - 10000), 2);
    std::vector<std::uint8_t> out { 'R', 'I', 'F', 'F' };
    le (out, (std::uint32_t) body.size() + 4, 4);
    out.insert (out.end(), { 'W', 'A', 'V', 'E' });
    out.insert (out.end(), body.begin(), body.end());
    return out;
}

Bounds stereoBounds (int keep)
{
    Bounds bounds;
    bounds.maxChannels = 2;
    bounds.channelsToKeep = keep;
    return bounds;
}

// Starts the given program for the test and the real one after it.
struct ProgramChoice
{
    explicit ProgramChoice (const std::string& path) { setProgramPath (path); }
    ~ProgramChoice() { setProgramPath (GRIVO_DECODER_PROGRAM); }
};

double secondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// True when the test process has no child left, running or dead.
bool noChildLeft()
{
    return waitpid (-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

struct Fault
{
    const char* marker;
    const char* refusal; // a part of the refusal's text
    // The text tells what became of the child, which a host that reaps
    // every child itself never learns.
    bool saysHowItEnded = false;
};

const Fault faults[] = {
    { "stand-in:hang", "longer than its time" },
    { "stand-in:crash", "signal 11", true },
    { "stand-in:garbage", "malformed (not an answer" },
    { "stand-in:flood", "more than the bounds allow" },
    { "stand-in:nan", "malformed (a sample that is not finite)" },
    { "stand-in:short", "malformed (shorter than its samples)" },
    { "stand-in:killed-midway", "signal 9", true },
    { "stand-in:linger", "did not end after its answer" },
    { "stand-in:memory", "not enough memory" },
};

void expectFaultsRefusedInTime (bool endsAreSeen = true)
{
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.marker);
        Decoded result;
        const auto file = wav (1, 64, 48000, fault.marker);
        const auto seconds = secondsOf ([&] { result = decodeInChild (file.data(), file.size(), stereoBounds (1)); });
        EXPECT_FALSE (result.decoded());
        EXPECT_TRUE (result.samples.empty());
        if (endsAreSeen || ! fault.saysHowItEnded)
            EXPECT_NE (result.refusal.find (fault.refusal), std::string::npos) << result.refusal;
        EXPECT_LT (seconds, decodeSeconds + 1.0);
    }
}
} // namespace

TEST (DecoderProcess, DecodesWhatTheDecodingInProcessDecodes)
{
    struct Case
    {
        int channels, keep, frames;
        std::uint32_t rate;
    };
    for (const auto& c : { Case { 1, 1, 4800, 48000 }, Case { 2, 1, 3000, 44100 }, Case { 2, 2, 70000, 96000 } })
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.keep) + " kept");
        const auto file = wav (c.channels, c.frames, c.rate);
        const auto here = decodeInProcess (file.data(), file.size(), stereoBounds (c.keep));
        const auto there = decodeInChild (file.data(), file.size(), stereoBounds (c.keep));
        ASSERT_TRUE (there.decoded()) << there.refusal;
        EXPECT_EQ (there.channels, c.keep);
        EXPECT_EQ (there.frames, c.frames);
        EXPECT_EQ (there.sampleRate, (double) c.rate);
        EXPECT_EQ (there.fileChannels, c.channels);
        EXPECT_EQ (there.fileFrames, c.frames);
        EXPECT_EQ (there.samples, here.samples);
        // The last channel's last frame, as the file holds it.
        EXPECT_EQ (there.channel (c.keep - 1)[c.frames - 1],
                   (float) (((c.frames - 1) * 37 + (c.keep - 1) * 1000) % 20000 - 10000) / 32768.0f);
    }

    const std::vector<std::uint8_t> notAudio { 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o' };
    const auto file = wav (2, 100, 22050);
    for (const auto* bytes : { &file, &notAudio })
    {
        const auto here = describeInProcess (bytes->data(), bytes->size());
        const auto there = describeInChild (bytes->data(), bytes->size());
        EXPECT_EQ (there.refusal, here.refusal);
        EXPECT_EQ (there.fileChannels, here.fileChannels);
        EXPECT_EQ (there.fileFrames, here.fileFrames);
        EXPECT_EQ (there.sampleRate, here.sampleRate);
        EXPECT_TRUE (there.samples.empty());
    }
    EXPECT_EQ (decodeInChild (notAudio.data(), notAudio.size(), stereoBounds (1)).refusal,
               decodeInProcess (notAudio.data(), notAudio.size(), stereoBounds (1)).refusal);
    // The header against the bounds: three channels where two are allowed.
    const auto three = wav (3, 10, 48000);
    EXPECT_NE (decodeInChild (three.data(), three.size(), stereoBounds (2)).refusal.find ("3 channels"), std::string::npos);
}

TEST (DecoderProcess, AFaultyDecoderCostsARefusalWithinTheBound)
{
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    expectFaultsRefusedInTime();
    // Every child was reaped, and the stand-in still decodes a plain file.
    EXPECT_TRUE (noChildLeft());
    const auto file = wav (1, 64, 48000);
    EXPECT_TRUE (decodeInChild (file.data(), file.size(), stereoBounds (1)).decoded());
}

TEST (DecoderProcess, TheChildInheritsNothingButItsPipes)
{
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    // A descriptor the host left open across exec, as a host may.
    const int open = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (open, 3);
    const auto file = wav (1, 64, 48000, "stand-in:descriptors");
    EXPECT_EQ (decodeInChild (file.data(), file.size(), stereoBounds (1)).refusal, "open descriptors: none");
    close (open);
}

TEST (DecoderProcess, AProgramThatCannotBeStartedIsRefusedAndNothingIsDecodedHere)
{
    const auto folder = std::string (testing::TempDir()) + "/decoder-client-" + std::to_string (getpid());
    ASSERT_EQ (mkdir (folder.c_str(), 0700), 0);
    const auto notAProgram = folder + "/grivo-decoder";
    std::fclose (std::fopen (notAProgram.c_str(), "w"));
    const auto file = wav (1, 64, 48000);
    for (const auto& path : { folder + "/missing/grivo-decoder", folder, notAProgram })
    {
        SCOPED_TRACE (path);
        const ProgramChoice choice (path);
        const auto result = decodeInChild (file.data(), file.size(), stereoBounds (1));
        EXPECT_TRUE (result.samples.empty());
        EXPECT_NE (result.refusal.find ("the audio decoder program " + path), std::string::npos) << result.refusal;
        EXPECT_FALSE (describeInChild (file.data(), file.size()).decoded());
    }
    std::remove (notAProgram.c_str());
    rmdir (folder.c_str());
}

namespace
{
void reapEveryChild (int)
{
    const int saved = errno;
    while (waitpid (-1, nullptr, WNOHANG) > 0) {}
    errno = saved;
}
} // namespace

TEST (DecoderProcess, AHostThatIgnoresOrReapsItsChildrenStillDecodes)
{
    struct Case
    {
        const char* name;
        void (*handler) (int);
    };
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    for (const auto& c : { Case { "SIGCHLD ignored", SIG_IGN }, Case { "every child reaped", reapEveryChild } })
    {
        SCOPED_TRACE (c.name);
        struct sigaction wanted {}, before {};
        wanted.sa_handler = c.handler;
        wanted.sa_flags = SA_RESTART;
        sigemptyset (&wanted.sa_mask);
        ASSERT_EQ (sigaction (SIGCHLD, &wanted, &before), 0);
        const auto file = wav (2, 500, 48000);
        const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
        EXPECT_TRUE (result.decoded()) << result.refusal;
        EXPECT_EQ (result.samples, decodeInProcess (file.data(), file.size(), stereoBounds (2)).samples);
        expectFaultsRefusedInTime (false);
        sigaction (SIGCHLD, &before, nullptr);
    }
}
} // namespace decoder_client_test
