// The decoder process as the host starts it: the real program decodes what
// the in-process decoding does, also on a core that busy threads share, and
// a decoder that misbehaves (the stand-in program, whose library open call
// hangs, crashes or answers garbage on request) costs a refusal within the
// bounds, whatever the host does with SIGCHLD; a refusal says whether it is
// the file's own or only the circumstances'. A kept server serves the next decode after a sound answer
// (samples, or a refusal of its own checks) and only then: after any other
// end of a decode the next comes from a new server. Servers are retired after
// their count of decodes or once they hold too much memory; a server that
// misbehaves, or dies, is replaced; none outlives the last handle of the
// pool.
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderClient.h"
#include "decoder/DecoderProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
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

// The program's hello and taken mark, and `then` after them.
std::vector<std::uint8_t> saidAndTaken (const std::vector<std::uint8_t>& then = {})
{
    auto out = encodeHello();
    const auto mark = encodeTaken();
    out.insert (out.end(), mark.begin(), mark.end());
    out.insert (out.end(), then.begin(), then.end());
    return out;
}

// A folder of the test's own, emptied and removed with it.
struct Folder
{
    std::string path;
    explicit Folder (const char* name)
        : path (std::string (testing::TempDir()) + "/" + name + "-" + std::to_string (getpid()))
    {
        std::filesystem::remove_all (path);
        std::filesystem::create_directories (path);
    }
    ~Folder() { std::filesystem::remove_all (path); }
    // A shell script of these lines in the folder, ready to run.
    std::string script (const std::string& name, const std::string& lines) const
    {
        const auto file = path + "/" + name;
        std::ofstream (file) << "#!/bin/sh\n" << lines;
        chmod (file.c_str(), 0700);
        return file;
    }
    std::string bytes (const std::string& name, const std::vector<std::uint8_t>& content) const
    {
        const auto file = path + "/" + name;
        std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (content.data()), (std::streamsize) content.size());
        return file;
    }
};

// A shorter CPU bound for the test, so that a decode that runs on costs it
// a fraction of a second; the wall-clock cap stays far above what any load
// makes of that, except where a case is about a process that sleeps.
constexpr double sleepersCap = 1.0;
struct QuickBounds
{
    explicit QuickBounds (double wallSeconds = 30.0) { setTimeBounds ({ 0.3, wallSeconds }); }
    ~QuickBounds() { setTimeBounds ({}); }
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

// Waits until the process has died: a zombie, or gone. A process that is
// ending takes no time of this test; the bound only ends the wait for one
// that never does, and stands far above what a machine busy with four
// processes per core takes to end one (the server's watch thread, woken by
// its host's end, then its group's signal).
bool diedSoon (pid_t pid)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < giveUp)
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
        {
            EXPECT_NE (result.refusal.find (fault.refusal), std::string::npos) << result.refusal;
        }
        // Each is the file's doing.
        EXPECT_FALSE (result.transient);
        EXPECT_LT (seconds, timeBounds().wallSeconds);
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
    const QuickBounds quick;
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
        // Named by its file name: its folder says nothing the player needs.
        const auto name = path.substr (path.rfind ('/') + 1);
        EXPECT_NE (result.refusal.find ("the audio decoder program " + name + " "), std::string::npos) << result.refusal;
        EXPECT_EQ (result.refusal.find (testing::TempDir()), std::string::npos) << result.refusal;
        EXPECT_TRUE (result.transient);
        EXPECT_EQ (result.kind, RefusalKind::decoderMissing);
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
    const QuickBounds quick;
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
    const QuickBounds quick;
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
    // Each says its hello and takes the request, as the program does: what
    // it does wrong after that is the file's.
    auto record = [] (std::uint64_t length, std::size_t answerBytes) {
        auto out = saidAndTaken();
        out.insert (out.end(), { 'G', 'R', 'D', 'R' });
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
        double wallSeconds = 30.0;
    };
    const Case cases[] = {
        { "hangs in the middle of an answer", record (4000, 100), true, "stopped answering", sleepersCap },
        { "ends in the middle of an answer", record (4000, 100), false, "could not be heard" },
        { "ends without a word", saidAndTaken(), false, "could not be heard" },
        { "says it is no reply", saidAndTaken ({ 'X', 'X', 'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0 }), true, "malformed (not a reply)" },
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
        const QuickBounds quick (c.wallSeconds);
        const ServerPoolHandle pool;
        Decoded result;
        const auto seconds = secondsOf ([&] { result = decodeInChild (file.data(), file.size(), stereoBounds (1)); });
        EXPECT_NE (result.refusal.find (c.refusal), std::string::npos) << result.refusal;
        EXPECT_TRUE (result.samples.empty());
        EXPECT_LT (seconds, timeBounds().wallSeconds + 1.0);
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

TEST (DecoderProcess, ARefusalSaysWhetherItIsTheFilesOwnOrTheCircumstances)
{
    const Folder folder ("decoder-kinds");
    // A server that takes the request and then sleeps, as a stopped one would.
    const auto sleeper = folder.script ("sleeper", "exec /bin/sleep 60\n");
    // Programs that speak, or start to, and then end or stop.
    auto otherHello = encodeHello();
    otherHello[4] = (std::uint8_t) (requestVersion + 1);
    const auto saysOtherVersion = folder.script ("other-version", "/bin/cat '" + folder.bytes ("other.hello", otherHello) + "'\nexec /bin/sleep 60\n");
    const auto endsAfterHello = folder.script ("ends-after-hello", "/bin/cat '" + folder.bytes ("hello", encodeHello()) + "'\nexit 3\n");
    const auto refusal = encodeAnswer (Mode::decode, requestRefused (nullptr, 0));
    Reply reply;
    reply.length = refusal.size();
    auto refusesRequest = encodeHello();
    for (const auto& part : { encodeReply (reply), refusal })
        refusesRequest.insert (refusesRequest.end(), part.begin(), part.end());
    const auto refusesTheRequest = folder.script ("refuses", "/bin/cat '" + folder.bytes ("refusal", refusesRequest) + "'\nexit 2\n");
    const auto spinsBeforeTaking = folder.script ("spins", "/bin/cat '" + folder.bytes ("hello", encodeHello()) + "'\nwhile :; do :; done\n");
    // No descriptor left for the host to open: the lowest free one is the limit.
    rlimit descriptors {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &descriptors), 0);
    const int lowestFree = dup (0);
    ASSERT_GE (lowestFree, 0);
    close (lowestFree);
    const auto withoutDescriptors = [&] (const std::function<void()>& decode) {
        rlimit none = descriptors;
        none.rlim_cur = (rlim_t) lowestFree;
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);
        decode();
        setrlimit (RLIMIT_NOFILE, &descriptors);
    };
    const auto plainly = [] (const std::function<void()>& decode) { decode(); };

    struct Case
    {
        const char* name;
        std::string program;
        std::string marker; // in the file
        std::function<void (const std::function<void()>&)> around;
        const char* refusal;
        RefusalKind kind;
        bool transient;
        double wallSeconds = 30.0;
    };
    const Case cases[] = {
        { "the program is missing", folder.path + "/missing", "", plainly, "is missing or cannot be run", RefusalKind::decoderMissing, true },
        { "no descriptor is left", GRIVO_DECODER_PROGRAM, "", withoutDescriptors, "could not be started", RefusalKind::hostResources, true },
        { "the program stops answering", sleeper, "", plainly, "stopped answering", RefusalKind::decoderStalled, true, sleepersCap },
        { "its hello names another version", saysOtherVersion, "", plainly, "takes requests of version 4, not 3", RefusalKind::decoderOtherVersion, true },
        { "it ends after its hello", endsAfterHello, "", plainly, "ended before it read the request (exit status 3)", RefusalKind::decoderEnded, true },
        { "it refuses the request itself", refusesTheRequest, "", plainly, "could not read the request", RefusalKind::decoderOtherVersion, true },
        // Its time counts for the file only once it holds the file.
        { "it runs on before it takes the request", spinsBeforeTaking, "", plainly, "stopped answering", RefusalKind::decoderStalled, true },
        { "the file runs on in the library", GRIVO_STAND_IN_DECODER, "stand-in:hang", plainly, "longer than its time", RefusalKind::tooSlow, false },
        { "the library crashes on the file", GRIVO_STAND_IN_DECODER, "stand-in:crash", plainly, "signal 11", RefusalKind::decoderFailed, false },
        { "the answer is garbage", GRIVO_STAND_IN_DECODER, "stand-in:garbage", plainly, "malformed", RefusalKind::malformedAnswer, false },
        { "the file takes more memory than its bound", GRIVO_STAND_IN_DECODER, "stand-in:memory", plainly, "not enough memory", RefusalKind::tooMuchMemory, false },
        { "the library refuses the file", GRIVO_STAND_IN_DECODER, "stand-in:descriptors", plainly, "open descriptors", RefusalKind::damaged, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ProgramChoice choice (c.program);
        const QuickBounds quick (c.wallSeconds);
        const auto file = wav (1, 64, 48000, c.marker);
        for (const bool kept : { false, true })
        {
            SCOPED_TRACE (kept ? "through a kept server" : "through a server of its own");
            Decoded result;
            c.around ([&] {
                std::optional<ServerPoolHandle> pool;
                if (kept)
                    pool.emplace();
                result = decodeInChild (file.data(), file.size(), stereoBounds (1));
            });
            EXPECT_NE (result.refusal.find (c.refusal), std::string::npos) << result.refusal;
            EXPECT_EQ (result.transient, c.transient) << result.refusal;
            EXPECT_EQ (result.kind, c.kind) << result.refusal;
        }
    }
    EXPECT_TRUE (noChildLeft());
}

// What the dynamic loader writes without ending the program (a library of
// no version information, say) comes before the program's hello, and the
// program serves as it always does; a program that writes on without a
// hello is none of ours.
TEST (DecoderProcess, WordsBeforeTheHelloAreTheLoadersAndNoFault)
{
    const Folder folder ("decoder-words");
    const std::string real = GRIVO_DECODER_PROGRAM;
    struct Case
    {
        const char* name;
        std::string before; // shell lines before the program starts
        bool decodes;
    };
    const Case cases[] = {
        { "a loader's warning", "echo \"" + real + ": /lib/x86_64-linux-gnu/libsndfile.so.1: no version information available (required by "
                                    + real + ")\" >&2\n", true },
        { "words that start as the hello does", "printf 'GRD GRGRD' >&2\n", true },
        { "a flood of words", "/usr/bin/head -c 100000 /dev/zero | tr '\\0' x >&2\n", false },
    };
    const auto file = wav (2, 300, 44100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ProgramChoice choice (folder.script ("speaks", c.before + "exec '" + real + "' \"$@\"\n"));
        for (const bool kept : { false, true })
        {
            std::optional<ServerPoolHandle> pool;
            if (kept)
                pool.emplace();
            const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
            EXPECT_EQ (result.decoded(), c.decodes) << result.refusal;
            if (! c.decodes)
            {
                EXPECT_TRUE (result.transient);
                EXPECT_EQ (result.kind, RefusalKind::decoderOtherVersion);
            }
        }
    }
    EXPECT_TRUE (noChildLeft());
}

namespace
{
// The program in a script that counts its starts in a file and, where
// asked, leaves a process of its own running beside it (its pid in a file).
struct CountedProgram
{
    const Folder& folder;
    std::string path;

    CountedProgram (const Folder& in, const std::string& fault = {}, bool withHelper = false) : folder (in)
    {
        std::string lines = "echo started >> '" + in.path + "/starts'\n";
        if (withHelper)
            lines += "/bin/sleep 300 &\necho $! > '" + in.path + "/helper'\n";
        lines += (fault.empty() ? "exec '" : "exec /usr/bin/env GRIVO_STAND_IN_FAULT=" + fault + " '") + std::string (GRIVO_STAND_IN_DECODER) + "' \"$@\"\n";
        path = in.script ("counted", lines);
        std::remove ((in.path + "/starts").c_str());
        std::remove ((in.path + "/helper").c_str());
    }
    int starts() const
    {
        std::ifstream log (folder.path + "/starts");
        int n = 0;
        for (std::string line; std::getline (log, line);)
            ++n;
        return n;
    }
    // The helper's pid, once the script wrote it (-1 before).
    pid_t helper() const
    {
        std::ifstream file (folder.path + "/helper");
        int pid = -1;
        return (file >> pid) ? (pid_t) pid : -1;
    }
};
} // namespace

// A kept server that ended before it took the request (killed from
// outside, say) is replaced once and the request asked again; one that took
// the request and then ended is not asked twice, whatever the way it ended:
// a late failure costs one bound, not two.
TEST (DecoderServers, OnlyAServerThatEndedBeforeItTookTheRequestIsAskedAgain)
{
    const Folder folder ("decoder-retries");
    const QuickBounds quick;
    struct Case
    {
        const char* name;
        const char* marker;
        bool killedBefore; // the kept server is killed before the decode
        int starts;        // servers started in all, with the pool's first
        RefusalKind kind;
    };
    const Case cases[] = {
        { "killed before the request", "", true, 2, RefusalKind::none },
        { "crashes on the file", "stand-in:crash", false, 1, RefusalKind::decoderFailed },
        { "killed while it decodes", "stand-in:killed-midway", false, 1, RefusalKind::decoderFailed },
        { "runs past its time", "stand-in:hang", false, 1, RefusalKind::tooSlow },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CountedProgram program (folder);
        const ProgramChoice choice (program.path);
        const ServerPoolHandle pool;
        expectPlainDecode(); // through the pool's first server, which serves
        if (c.killedBefore)
        {
            const pid_t server = theServer();
            ASSERT_EQ (kill (server, SIGKILL), 0);
            ASSERT_TRUE (diedSoon (server));
        }
        const auto file = wav (2, 300, 44100, c.marker);
        const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
        EXPECT_EQ (result.kind, c.kind) << result.refusal;
        EXPECT_EQ (result.decoded(), c.kind == RefusalKind::none) << result.refusal;
        EXPECT_EQ (program.starts(), c.starts);
    }
}

// Whatever a decoder started ends with it: the pool ends a server's process
// group as a whole, and a server whose host is gone ends its group itself.
TEST (DecoderServers, ADecodersOwnProcessesEndWithIt)
{
    const Folder folder ("decoder-groups");
    const QuickBounds quick;
    struct Case
    {
        const char* name;
        const char* fault; // for every file; empty for none
        bool hostKilled;   // a host of its own, killed in the middle of the decode
        // The decode's end, told as soon as the server ended, though the
        // process it started still holds its socket.
        RefusalKind kind = RefusalKind::none;
    };
    const Case cases[] = {
        { "retired with the pool", "", false },
        { "crashed on the file", "crash", false, RefusalKind::decoderFailed },
        { "ran past its time", "hang", false, RefusalKind::tooSlow },
        { "its host killed mid-decode", "hang", true },
        // A pool's first server, started before any decode.
        { "its host killed before it asked anything", "", true },
    };
    const auto file = wav (1, 64, 48000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CountedProgram program (folder, c.fault, true);
        const ProgramChoice choice (program.path);
        if (! c.hostKilled)
        {
            const ServerPoolHandle pool;
            const auto result = decodeInChild (file.data(), file.size(), stereoBounds (1));
            EXPECT_EQ (result.kind, c.kind) << result.refusal;
        }
        else
        {
            const pid_t host = fork();
            ASSERT_GE (host, 0);
            if (host == 0)
            {
                setTimeBounds ({ 60.0, 600.0 });
                const ServerPoolHandle pool;
                if (c.fault[0] != '\0')
                    decodeInChild (file.data(), file.size(), stereoBounds (1));
                for (;;)
                    pause();
            }
            for (int i = 0; i < 2000 && program.helper() < 0; ++i)
                usleep (5000);
            usleep (100000); // into the decode
            kill (host, SIGKILL);
            ASSERT_EQ (waitpid (host, nullptr, 0), host);
        }
        const pid_t helper = program.helper();
        ASSERT_GT (helper, 0) << "the program did not start";
        EXPECT_TRUE (diedSoon (helper)) << "a process the decoder started outlived it";
        kill (helper, SIGKILL);
    }
    EXPECT_TRUE (children().empty());
}

TEST (DecoderProcess, AFileWithinTheBoundsDecodesBesideBusyThreadsOnItsCore)
{
    // 32 MiB of 16-bit stereo at 96 kHz, within every bound; the decoder
    // program is started from this thread and shares its one core with six
    // threads that never yield it.
    const auto file = wav (2, 8 << 20, 96000);
    ASSERT_GT (file.size(), std::size_t (32) << 20);
    auto bounds = stereoBounds (2);
    bounds.maxFrames = 1 << 24;
    const auto expected = decodeInProcess (file.data(), file.size(), bounds);
    ASSERT_TRUE (expected.decoded()) << expected.refusal;

    cpu_set_t before;
    ASSERT_EQ (sched_getaffinity (0, sizeof (before), &before), 0);
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET ((std::size_t) std::max (0, sched_getcpu()), &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof (one), &one), 0);
    std::atomic<bool> done { false };
    std::vector<std::thread> busy;
    for (int i = 0; i < 6; ++i)
        busy.emplace_back ([&] {
            sched_setaffinity (0, sizeof (one), &one);
            while (! done.load (std::memory_order_relaxed)) {}
        });
    const auto result = decodeInChild (file.data(), file.size(), bounds);
    done = true;
    for (auto& thread : busy)
        thread.join();
    sched_setaffinity (0, sizeof (before), &before);
    ASSERT_TRUE (result.decoded()) << result.refusal;
    EXPECT_EQ (result.samples, expected.samples);
}

namespace
{
// A serving stand-in started on a socket of its own, spoken to directly.
struct DirectServer
{
    pid_t pid = -1;
    int socket = -1;

    DirectServer()
    {
        int ends[2];
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2 (ends[1], 0);
            dup2 (ends[1], 1);
            execl (GRIVO_STAND_IN_DECODER, GRIVO_STAND_IN_DECODER, "--serve", (char*) nullptr);
            _exit (127);
        }
        close (ends[1]);
        socket = ends[0];
    }
    ~DirectServer()
    {
        if (socket >= 0)
            close (socket);
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
    void send (const std::vector<std::uint8_t>& file, double cpuSeconds)
    {
        Request request;
        request.bounds = stereoBounds (1);
        request.bytes = file.data();
        request.size = file.size();
        request.cpuSeconds = cpuSeconds;
        auto bytes = encodeRequestHeader (request);
        bytes.insert (bytes.end(), file.begin(), file.end());
        ASSERT_EQ (::send (socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t) bytes.size());
    }
    // Waits a bounded while for its end; its status and CPU time, or -1.
    int ended (double& cpuSeconds, double seconds = 20.0)
    {
        for (int i = 0; i < (int) (seconds * 100); ++i)
        {
            int status = 0;
            rusage usage {};
            if (wait4 (pid, &status, WNOHANG, &usage) == pid)
            {
                pid = -1;
                cpuSeconds = (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
                           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
                return status;
            }
            usleep (10000);
        }
        return -1;
    }
};
} // namespace

// Whatever the host does or fails to do: a decode that runs on ends its
// server a little past the host's CPU bound, and a server whose host lets
// go of its socket ends, even in the middle of a decode.
TEST (DecoderServers, AServerEndsItselfPastItsOwnTimeOrWhenItsHostIsGone)
{
    const auto hang = wav (1, 64, 48000, "stand-in:hang");
    {
        DirectServer server;
        ASSERT_GT (server.pid, 0);
        server.send (hang, 0.2); // and never read nor closed
        double cpu = 0.0;
        const int status = server.ended (cpu);
        ASSERT_TRUE (WIFEXITED (status)) << status;
        EXPECT_EQ (WEXITSTATUS (status), exitedForTime);
        EXPECT_GE (cpu, 0.2);
        EXPECT_LT (cpu, ownCpuSeconds (0.2) + 0.3);
    }
    {
        DirectServer server;
        ASSERT_GT (server.pid, 0);
        server.send (hang, 0.0); // no bound of its own
        usleep (100000);
        close (server.socket);
        server.socket = -1;
        double cpu = 0.0;
        const int status = server.ended (cpu, 3.0);
        ASSERT_NE (status, -1) << "the server outlived its host's socket";
        EXPECT_TRUE (WIFEXITED (status)) << status;
    }
}

namespace
{
// The descriptors of this process that lead to its decoder servers: the
// host's ends of their sockets and their process descriptors, with what
// /proc names each.
std::vector<std::pair<int, std::string>> serverDescriptors()
{
    const auto servers = children();
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        const int fd = std::atoi (entry.path().filename().c_str());
        std::error_code error;
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();
        ucred peer {};
        socklen_t length = sizeof (peer);
        const bool toAServer = target.rfind ("socket:", 0) == 0 && getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
                            && servers.count (peer.pid) > 0;
        if (toAServer || target == "anon_inode:[pidfd]")
            found.emplace_back (fd, target);
    }
    return found;
}
} // namespace

// Right after a fork, before it decodes anything, the child holds none of
// its parent's servers' descriptors: a server whose host ends must see its
// socket close, whatever the host's children do.
TEST (DecoderServers, AForkedChildHoldsNoneOfItsParentsServersRightAfterTheFork)
{
    const ServerPoolHandle pool;
    std::vector<std::thread> decoding;
    for (int t = 0; t < 3; ++t)
        decoding.emplace_back ([] { expectPlainDecode(); });
    for (auto& thread : decoding)
        thread.join();
    const auto held = serverDescriptors();
    ASSERT_GE (held.size(), 1u) << "no server to leave";
    int report[2];
    ASSERT_EQ (pipe (report), 0);
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only calls a forked child may make: readlink and write.
        int still = 0;
        for (const auto& [fd, target] : held)
        {
            char path[64], link[256];
            std::snprintf (path, sizeof (path), "/proc/self/fd/%d", fd);
            const auto n = readlink (path, link, sizeof (link));
            still += n > 0 && target.compare (0, target.size(), link, (std::size_t) n) == 0 && (std::size_t) n == target.size() ? 1 : 0;
        }
        (void) ! write (report[1], &still, sizeof (still));
        _exit (0);
    }
    close (report[1]);
    int still = -1;
    EXPECT_EQ (read (report[0], &still, sizeof (still)), (ssize_t) sizeof (still));
    close (report[0]);
    ASSERT_EQ (waitpid (child, nullptr, 0), child);
    EXPECT_EQ (still, 0) << "of " << held.size() << " descriptors of the parent's servers";
    // And the parent's servers serve on.
    EXPECT_EQ (serverDescriptors().size(), held.size());
    expectPlainDecode();
}

// A child the host forks decodes its own files with servers of its own and
// leaves its parent's servers alone, while both decode at once.
TEST (DecoderServers, AForkedHostDecodesItsOwnFilesWithServersOfItsOwn)
{
    const ServerPoolHandle pool;
    expectPlainDecode();
    const pid_t parentServer = theServer();
    const auto decodesOwn = [] (const std::vector<std::uint8_t>& file, int rounds) {
        const auto expected = decodeInProcess (file.data(), file.size(), stereoBounds (2)).samples;
        int wrong = 0;
        for (int r = 0; r < rounds; ++r)
        {
            const auto result = decodeInChild (file.data(), file.size(), stereoBounds (2));
            wrong += result.decoded() && result.samples == expected ? 0 : 1;
        }
        return wrong;
    };
    const auto ours = wav (2, 3000, 48000), theirs = wav (1, 1234, 44100);
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const int wrong = decodesOwn (theirs, 40);
        // Its server is its own child.
        _exit (wrong == 0 && children().size() == 1 ? 0 : 1);
    }
    EXPECT_EQ (decodesOwn (ours, 40), 0);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    EXPECT_EQ (theServer(), parentServer);
    expectPlainDecode();
}

// A host forks while another of its threads reads or sets the decoder's
// path: the child, which reads the path to decode, must not inherit the
// path's lock held by a thread it does not have (it waited for ever).
TEST (DecoderServers, AForkedChildReadsTheDecodersPathWhileTheParentsThreadsUseIt)
{
    const auto path = grivo::decoder::programPath();
    std::atomic<bool> forking { true };
    std::thread reading ([&] {
        while (forking.load())
        {
            grivo::decoder::setProgramPath (path);
            (void) grivo::decoder::timeBounds();
        }
    });
    int stuck = 0;
    for (int round = 0; round < 200; ++round)
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // A healthy child is done in microseconds; the alarm only ends
            // one that waits for a lock nobody in it holds.
            alarm (30);
            grivo::decoder::setProgramPath (path);
            _exit (grivo::decoder::programPath() == path ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        stuck += WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 0 : 1;
        if (stuck > 0)
            break;
    }
    forking = false;
    reading.join();
    EXPECT_EQ (stuck, 0) << "a child waited for its parent's hold of the path";
}
} // namespace decoder_client_test
