// The decoder process as the host starts it: the real program decodes what
// the in-process decoding does, and a decoder that misbehaves (the stand-in
// program, whose library open call hangs, crashes or answers garbage on
// request) costs a refusal within the time bound, whatever the host does
// with SIGCHLD. A kept server serves the next decode after a sound answer
// (samples, or a refusal of its own checks) and only then: after any other
// end of a decode the next comes from a new server. Servers are retired after
// their count of decodes or once they hold too much memory; a server that
// misbehaves, or dies, is replaced; none outlives the last handle of the
// pool.
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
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

// The test process's children as /proc lists them (zombies too), whatever
// the process does with SIGCHLD.
std::set<pid_t> children()
{
    std::set<pid_t> found;
    DIR* proc = opendir ("/proc");
    if (proc == nullptr)
        return found;
    while (const dirent* entry = readdir (proc))
    {
        const pid_t pid = (pid_t) std::atoi (entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat ("/proc/" + std::string (entry->d_name) + "/stat");
        std::string line;
        std::getline (stat, line);
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const auto close = line.rfind (')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf (line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            found.insert (pid);
    }
    closedir (proc);
    return found;
}

// Waits (a bounded while) until the process has died: a zombie, or gone.
bool diedSoon (pid_t pid)
{
    for (int i = 0; i < 2000; ++i)
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;
        if (! std::getline (stat, line))
            return true;
        const auto close = line.rfind (')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        usleep (1000);
    }
    return false;
}

struct Fault
{
    const char* marker;
    const char* refusal; // a part of the refusal's text
    // The decode did not end in a sound answer: its server is not asked again.
    bool dropsServer;
    // The text tells what became of the server, which a host that reaps
    // every child itself never learns.
    bool saysHowItEnded = false;
};

const Fault faults[] = {
    { "stand-in:hang", "longer than its time", true },
    { "stand-in:crash", "signal 11", true, true },
    { "stand-in:garbage", "malformed (not an answer", true },
    { "stand-in:flood", "more than the bounds allow", true },
    { "stand-in:nan", "malformed (a sample that is not finite)", true },
    { "stand-in:short", "malformed (shorter than its samples)", true },
    { "stand-in:killed-midway", "signal 9", true, true },
    // The request's address-space limit refuses it; the server goes on.
    { "stand-in:memory", "not enough memory", false },
};

// Each fault, and `after` it (say, a plain decode through the same server).
void expectFaultsRefusedInTime (bool endsAreSeen = true, const std::function<void (const Fault&)>& after = {})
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
        if (after)
            after (fault);
    }
}

void expectPlainDecode()
{
    const auto file = wav (2, 300, 44100);
    const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
    ASSERT_TRUE (result.decoded()) << result.refusal;
    EXPECT_EQ (result.samples, decodeInProcess (file.data(), file.size(), stereoBounds (2)).samples);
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
    const auto refusal = decodeInChild (file.data(), file.size(), stereoBounds (1)).refusal;
    EXPECT_NE (refusal.find ("(open descriptors: none)"), std::string::npos) << refusal;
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
        {
            // Through a kept server, which is killed from outside once.
            const ServerPoolHandle pool;
            expectFaultsRefusedInTime (false, [] (const Fault&) { expectPlainDecode(); });
            const auto servers = children();
            ASSERT_EQ (servers.size(), 1u);
            kill (*servers.begin(), SIGKILL);
            ASSERT_TRUE (diedSoon (*servers.begin()));
            expectPlainDecode();
        }
        EXPECT_TRUE (children().empty());
        sigaction (SIGCHLD, &before, nullptr);
    }
}
namespace
{
// The one server the pool holds now.
pid_t theServer()
{
    const auto servers = children();
    EXPECT_EQ (servers.size(), 1u);
    return servers.empty() ? -1 : *servers.begin();
}
} // namespace

TEST (DecoderServers, AfterAFaultTheNextDecodeComesFromANewServerAndAfterASoundAnswerFromTheSame)
{
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    {
        const ServerPoolHandle pool;
        expectPlainDecode();
        pid_t server = theServer();
        expectFaultsRefusedInTime (true, [&] (const Fault& fault) {
            expectPlainDecode();
            const pid_t next = theServer();
            EXPECT_EQ (next != server, fault.dropsServer) << "the server was " << (next != server ? "" : "not ") << "replaced";
            if (fault.dropsServer)
            {
                EXPECT_TRUE (diedSoon (server));
            }
            server = next;
        });
        // Refusals of the decoder's own checks are sound answers: the server
        // serves on.
        const std::vector<std::uint8_t> notAudio { 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o' };
        const auto three = wav (3, 10, 48000);
        const auto listed = wav (1, 64, 48000, "stand-in:descriptors");
        struct Refusal
        {
            const std::vector<std::uint8_t>& file;
            const char* refusal;
        };
        for (const auto& c : { Refusal { notAudio, "not an audio file" }, Refusal { three, "3 channels" },
                               // What the server holds between decodes is its socket alone.
                               Refusal { listed, "(open descriptors: none)" } })
        {
            SCOPED_TRACE (c.refusal);
            const auto result = decodeInChild (c.file.data(), c.file.size(), stereoBounds (2));
            EXPECT_NE (result.refusal.find (c.refusal), std::string::npos) << result.refusal;
            EXPECT_EQ (theServer(), server);
        }
        expectPlainDecode();
        EXPECT_EQ (theServer(), server);
    }
    EXPECT_TRUE (noChildLeft());
}

TEST (DecoderServers, ARequestsAddressSpaceLimitIsItsOwn)
{
    // The stand-in's eater asks for 3 GiB: more than a request of a small
    // answer bound may have, less than one of a large bound.
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    const ServerPoolHandle pool;
    expectPlainDecode();
    const pid_t server = theServer();
    const auto small = wav (1, 64, 48000, "stand-in:memory");
    EXPECT_NE (decodeInChild (small.data(), small.size(), stereoBounds (1)).refusal.find ("not enough memory"), std::string::npos);
    EXPECT_EQ (theServer(), server);

    auto wide = stereoBounds (2);
    wide.maxFrames = wide.maxDecodedFrames = std::int64_t (1) << 28;
    const auto larger = wav (2, 48000, 48000, "stand-in:memory");
    const auto result = decodeInChild (larger.data(), larger.size(), wide);
    ASSERT_TRUE (result.decoded()) << result.refusal;
    EXPECT_EQ (result.samples, decodeInProcess (larger.data(), larger.size(), wide).samples);
    EXPECT_EQ (theServer(), server);
    // And the limit is back where the small request has it.
    EXPECT_NE (decodeInChild (small.data(), small.size(), stereoBounds (1)).refusal.find ("not enough memory"), std::string::npos);
    EXPECT_EQ (theServer(), server);
}

TEST (DecoderServers, AServerIsRetiredAfterItsCountOfDecodesOrWhenItHoldsTooMuchMemory)
{
    const ProgramChoice standIn (GRIVO_STAND_IN_DECODER);
    const ServerPoolHandle pool;
    expectPlainDecode();
    const pid_t first = theServer();
    for (int n = 2; n < decodesPerServer; ++n)
        expectPlainDecode();
    EXPECT_EQ (theServer(), first);
    expectPlainDecode(); // its last
    EXPECT_TRUE (diedSoon (first));
    EXPECT_TRUE (children().empty());
    expectPlainDecode();
    const pid_t second = theServer();
    EXPECT_NE (second, first);

    // A sound decode after which the server holds more than it may keep.
    const auto keeps = wav (1, 64, 48000, "stand-in:keep-memory");
    EXPECT_TRUE (decodeInChild (keeps.data(), keeps.size(), stereoBounds (1)).decoded());
    EXPECT_TRUE (diedSoon (second));
    expectPlainDecode();
    EXPECT_NE (theServer(), second);
}

TEST (DecoderServers, AServerKilledBetweenDecodesIsReplaced)
{
    const ServerPoolHandle pool;
    expectPlainDecode();
    const auto before = children();
    ASSERT_EQ (before.size(), 1u);
    ASSERT_EQ (kill (*before.begin(), SIGKILL), 0);
    ASSERT_TRUE (diedSoon (*before.begin()));
    expectPlainDecode();
    const auto after = children();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_NE (*after.begin(), *before.begin()); // the dead one was reaped
}

TEST (DecoderServers, AServerThatMisbehavesItselfIsKilledAndNotKept)
{
    // A shell script in the server's place, which writes the reply bytes
    // given on its socket (its standard input) and then stays, or ends.
    const auto folder = std::string (testing::TempDir()) + "/decoder-servers-" + std::to_string (getpid());
    ASSERT_EQ (mkdir (folder.c_str(), 0700), 0);
    auto record = [] (std::uint64_t length, std::size_t answerBytes) {
        std::vector<std::uint8_t> out { 'G', 'R', 'D', 'R' };
        le (out, (std::uint32_t) length, 4);
        le (out, (std::uint32_t) (length >> 32), 4);
        out.resize (out.size() + answerBytes, 0x33);
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> reply;
        bool stays;
        const char* refusal;
    };
    const Case cases[] = {
        { "hangs in the middle of an answer", record (4000, 100), true, "longer than its time" },
        { "ends in the middle of an answer", record (4000, 100), false, "could not be heard" },
        { "ends without a word", {}, false, "could not be heard" },
        { "says it is no reply", { 'X', 'X', 'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0 }, true, "malformed (not a reply)" },
        { "frames an answer that is none", record (100, 100), true, "malformed (not an answer" },
        { "lies about its answer's length", record (std::uint64_t (1) << 40, 0), true, "more than the bounds allow" },
    };
    const auto file = wav (1, 64, 48000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto replyPath = folder + "/reply";
        std::ofstream (replyPath, std::ios::binary).write (reinterpret_cast<const char*> (c.reply.data()), (std::streamsize) c.reply.size());
        const auto script = folder + "/server";
        std::ofstream (script) << "#!/bin/sh\n/bin/cat '" << replyPath << "' >&0\n" << (c.stays ? "exec /bin/sleep 60\n" : "exit 0\n");
        ASSERT_EQ (chmod (script.c_str(), 0700), 0);
        const ProgramChoice choice (script);
        const ServerPoolHandle pool;
        Decoded result;
        const auto seconds = secondsOf ([&] { result = decodeInChild (file.data(), file.size(), stereoBounds (1)); });
        EXPECT_NE (result.refusal.find (c.refusal), std::string::npos) << result.refusal;
        EXPECT_TRUE (result.samples.empty());
        EXPECT_LT (seconds, decodeSeconds + 1.0);
        // The one that misbehaved is gone and reaped, and so is the pool's
        // first, the same script (it spoke out of turn, or was the one).
        EXPECT_TRUE (children().empty());
    }
    EXPECT_TRUE (noChildLeft());
    std::remove ((folder + "/reply").c_str());
    std::remove ((folder + "/server").c_str());
    rmdir (folder.c_str());
}

TEST (DecoderServers, ConcurrentDecodesAllSucceedAndNoServerOutlivesTheLastHandle)
{
    std::optional<ServerPoolHandle> first (std::in_place), second (std::in_place);
    constexpr int threads = 8, rounds = 4;
    std::vector<std::thread> running;
    std::vector<std::string> failures (threads);
    for (int t = 0; t < threads; ++t)
        running.emplace_back ([t, &failures] {
            const auto file = wav (1 + t % 2, 2000 + 100 * t, 48000);
            const auto expected = decodeInProcess (file.data(), file.size(), stereoBounds (2)).samples;
            for (int r = 0; r < rounds; ++r)
            {
                const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
                if (! result.decoded() || result.samples != expected)
                    failures[(std::size_t) t] = "thread " + std::to_string (t) + ": " + result.refusal;
            }
        });
    for (auto& thread : running)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_TRUE (failure.empty()) << failure;
    // A few are kept while a handle lives; none after the last.
    const auto kept = children().size();
    EXPECT_GE (kept, 1u);
    EXPECT_LE (kept, 4u);
    first.reset();
    EXPECT_EQ (children().size(), kept);
    expectPlainDecode();
    second.reset();
    EXPECT_TRUE (children().empty());
    EXPECT_TRUE (noChildLeft());
    // Without a handle, a decode's server is ended after it.
    expectPlainDecode();
    EXPECT_TRUE (noChildLeft());
}
} // namespace decoder_client_test
