// Outside audio reaches the built bundle's decoder program, never the host's
// process: a state whose embedded response was found to hang the decoder
// library is refused within the decoder's time bound, through the real
// bundle (loaded in this process and through the command-line host), and
// the host plays on with nothing lost. A host that dies in the middle of a
// decode leaves no decoder behind. Whatever stands in the decoder program's
// place, a restored response is kept for later when that says nothing of
// the response, and dropped, with the reason's kind, only when the decode
// itself ended it.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include "decoder/DecoderClient.h"
#include "support/ProcessorTime.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bundle_decoding_test
{
namespace
{
using namespace grivo::hosttest;

void le (juce::MemoryOutputStream& out, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.writeByte ((char) (v >> (8 * i)));
}

// A LIST chunk whose one sub-chunk claims 0xFFFFFFF4 bytes, which a LIST
// parser adding the size to a 32-bit count wraps back to the start of the
// list.
void wrappingList (juce::MemoryOutputStream& out)
{
    out.write ("LIST", 4);
    le (out, 12);
    out.write ("INFOISFT", 8);
    le (out, 0xFFFFFFF4u);
}

// The smallest such file: 32 bytes, no format chunk.
juce::MemoryBlock wrappingListAlone()
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    le (out, 24);
    out.write ("WAVE", 4);
    wrappingList (out);
    return out.getMemoryBlock();
}

struct Hostile
{
    const char* name;
    juce::MemoryBlock bytes;
};

std::vector<Hostile> hostileResponses()
{
    return { { "32-byte WAV", wrappingListAlone() } };
}

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

// What /proc says of a process: whether it is there and not a zombie, its
// parent, name and CPU time in clock ticks.
struct ProcessFacts
{
    bool alive = false;
    pid_t parent = 0;
    std::string name;
    long long ticks = 0;
};

ProcessFacts factsOf (pid_t pid)
{
    ProcessFacts facts;
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    if (! std::getline (stat, line))
        return facts;
    const auto open = line.find ('('), close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos)
        return facts;
    facts.name = line.substr (open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    unsigned long long user = 0, system = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf (line.c_str() + close + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &parent,
                     &user, &system) != 4)
        return facts;
    facts.alive = state != 'Z' && state != 'X';
    facts.parent = parent;
    facts.ticks = (long long) (user + system);
    return facts;
}

// The decoder processes whose parent is `host`.
std::set<pid_t> decodersOf (pid_t host)
{
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const pid_t pid = (pid_t) std::atoi (entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        const auto facts = factsOf (pid);
        if (facts.alive && facts.parent == host && facts.name == "grivo-decoder")
            found.insert (pid);
    }
    return found;
}

// A WAV file that the stand-in decoder's library runs on for ever.
juce::MemoryBlock runsOnInTheLibrary()
{
    juce::MemoryOutputStream out;
    const char marker[] = "stand-in:hang";
    out.write ("RIFF", 4);
    le (out, 4 + 8 + 14 + 8 + 16 + 8 + 4);
    out.write ("WAVEjunk", 8);
    le (out, 14);
    out.write (marker, 14);
    out.write ("fmt ", 4);
    le (out, 16);
    for (const juce::uint32 v : { 0x00010001u, 48000u, 96000u, 0x00100002u })
        le (out, v);
    out.write ("data", 4);
    le (out, 4);
    le (out, 0);
    return out.getMemoryBlock();
}
// Packed at another level than the plug-in packs: a copy that comes back
// unchanged was kept, not decoded and packed anew.
juce::String packedAtLevelOne (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 1);
        zip.write (bytes.getData(), bytes.getSize());
    }
    return out.getMemoryBlock().toBase64Encoding();
}

void writeScript (const std::filesystem::path& path, const std::string& lines)
{
    std::ofstream (path) << "#!/bin/sh\n" << lines;
    chmod (path.c_str(), 0755);
}

// The stand-in decoder, failing every file the given way.
std::string standInFailing (const char* fault)
{
    return std::string ("exec /usr/bin/env GRIVO_STAND_IN_FAULT=") + fault + " '" + GRIVO_STAND_IN_DECODER + "' \"$@\"\n";
}
} // namespace

// The state's response file is still on disk: once the embedded copy is
// refused, the file plays as it did before. Where it is gone too, the
// instance plays on without a response of the user's.
TEST (DecoderInBundle, AWrappingListChunkIsRefusedInTimeAndNothingIsLost)
{
    ASSERT_EQ (wrappingListAlone().getSize(), 32u);

    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    juce::String error;
    ASSERT_TRUE (loaded->setParameter ("cab", "11", error)) << error;
    const auto roomFile = writeImpulseResponse (freshFolder ("room"));
    juce::MemoryBlock room;
    ASSERT_TRUE (roomFile.loadFileAsData (room));
    const auto initial = loaded->saveState();
    loaded->restoreState (withRootAttributes (initial, { { "irPath", roomFile.getFullPathName() }, { "irEmbed", packed (room) } }));
    const auto withRoom = render (*loaded, 48000.0, 256);
    ASSERT_GT (peak (withRoom), 1.0e-3f);

    for (const auto& hostile : hostileResponses())
        for (const bool fileKept : { true, false })
        {
            SCOPED_TRACE (juce::String (hostile.name) + (fileKept ? ", file on disk" : ", file gone"));
            const auto path = fileKept ? roomFile.getFullPathName() : juce::String ("/tmp/grivo-missing/Hang.wav");
            // In time is the work the restore does, here and in the decoder
            // it waits for: a machine busy with other work stretches the wall
            // clock's time for it, not the work. The wall clock only catches a
            // restore that waits on something for long.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto startedWork = grivo::test::processorSecondsWithChildren();
            loaded->restoreState (withRootAttributes (initial, { { "irPath", path }, { "irEmbed", packed (hostile.bytes) } }));
            EXPECT_LT (grivo::test::processorSecondsWithChildren() - startedWork, grivo::decoder::decodeSeconds + 1.5);
            EXPECT_LT (millisecondsSince (started), 40000.0);
            const auto after = render (*loaded, 48000.0, 256);
            EXPECT_TRUE (grivo::host::allFinite (after));
            if (fileKept)
                EXPECT_LT (largestDifference (after, withRoom), 1.0e-4f * peak (withRoom));
            else
                EXPECT_GT (peak (after), 1.0e-3f);
            // What the instance saves holds the response it plays, or none.
            const auto document = stateDocument (loaded->saveState());
            ASSERT_NE (document, nullptr);
            EXPECT_EQ (document->hasAttribute ("irEmbed"), fileKept);
            if (fileKept)
            {
                EXPECT_EQ (unpack (document->getStringAttribute ("irEmbed")), room);
            }
        }
}

TEST (DecoderInBundle, TheCommandLineHostRendersAStateWithAWrappingListChunk)
{
    const auto folder = freshFolder ("hanging-state");
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    juce::String error;
    ASSERT_TRUE (loaded->setParameter ("cab", "11", error)) << error;
    const auto initial = loaded->saveState();
    loaded.reset();

    const auto input = writeImpulseResponse (folder); // any audio file as the input to play
    for (const auto& hostile : hostileResponses())
    {
        SCOPED_TRACE (hostile.name);
        const auto state = folder.getChildFile ("hanging.state");
        const auto bytes = withRootAttributes (initial, { { "irPath", "/tmp/grivo-missing/Hang.wav" },
                                                          { "irEmbed", packed (hostile.bytes) } });
        ASSERT_TRUE (state.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto out = folder.getChildFile ("out.wav");
        out.deleteFile();
        juce::ChildProcess host;
        const auto startedWork = grivo::test::processorSecondsWithChildren();
        ASSERT_TRUE (host.start (juce::StringArray { GRIVO_HOST_BINARY, "render", "--plugin", builtBundle().getFullPathName(),
                                                     "--state", state.getFullPathName(), "--in", input.getFullPathName(),
                                                     "--out", out.getFullPathName() }));
        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (30000)) << output;
        EXPECT_EQ (host.getExitCode(), 0u) << output;
        EXPECT_LT (grivo::test::processorSecondsWithChildren() - startedWork, grivo::decoder::decodeSeconds + 8.0) << output;
        // The input went through the host's decoder program, the output was written.
        EXPECT_GT (out.getSize(), 1000) << output;
    }
}

// The command-line host, killed while its decoder runs on in the library
// (a copy of the bundle whose decoder program is the stand-in), leaves no
// decoder process alive: every server ends with its host, however the host
// ended.
TEST (DecoderInBundle, AHostKilledDuringADecodeThatRunsOnLeavesNoDecoderBehind)
{
    namespace fs = std::filesystem;
    const auto folder = freshFolder ("killed-host");
    const fs::path bundle = folder.getChildFile (builtBundle().getFileName()).getFullPathName().toStdString();
    fs::copy (builtBundle().getFullPathName().toStdString(), bundle, fs::copy_options::recursive);
    int replaced = 0;
    for (const auto& entry : fs::recursive_directory_iterator (bundle))
        if (entry.path().filename() == "grivo-decoder")
        {
            fs::copy_file (GRIVO_STAND_IN_DECODER, entry.path(), fs::copy_options::overwrite_existing);
            ++replaced;
        }
    ASSERT_EQ (replaced, 1);

    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    const auto initial = loaded->saveState();
    loaded.reset();
    const auto state = folder.getChildFile ("runs-on.state");
    const auto bytes = withRootAttributes (initial, { { "irPath", "/tmp/grivo-missing/RunsOn.wav" },
                                                      { "irEmbed", packed (runsOnInTheLibrary()) } });
    ASSERT_TRUE (state.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto input = writeImpulseResponse (folder);
    const auto out = folder.getChildFile ("out.wav").getFullPathName().toStdString();

    const std::string plugin = bundle.string(), statePath = state.getFullPathName().toStdString(),
                      inputPath = input.getFullPathName().toStdString();
    std::vector<const char*> argv { GRIVO_HOST_BINARY, "render", "--plugin", plugin.c_str(), "--state", statePath.c_str(),
                                    "--in", inputPath.c_str(), "--out", out.c_str(), nullptr };
    pid_t host = -1;
    ASSERT_EQ (posix_spawn (&host, GRIVO_HOST_BINARY, nullptr, nullptr, const_cast<char* const*> (argv.data()), environ), 0);

    // Until one of its decoders has spent a tenth of a second on the file.
    std::set<pid_t> decoders;
    bool running = false;
    for (int i = 0; i < 3000 && ! running; ++i)
    {
        decoders = decodersOf (host);
        for (const pid_t pid : decoders)
            running = running || factsOf (pid).ticks >= sysconf (_SC_CLK_TCK) / 10;
        if (! running)
            usleep (10000);
    }
    decoders = decodersOf (host);
    kill (host, SIGKILL);
    int status = 0;
    ASSERT_EQ (waitpid (host, &status, 0), host);
    ASSERT_TRUE (running) << "no decoder of the host ran on";

    const auto killed = juce::Time::getMillisecondCounterHiRes();
    std::set<pid_t> left = decoders;
    // Each ends as soon as it sees its host gone; the bound only stops the
    // wait for one that does not, with room for a machine busy with other work.
    while (! left.empty() && millisecondsSince (killed) < 20000.0)
    {
        for (auto it = left.begin(); it != left.end();)
            it = factsOf (*it).alive ? std::next (it) : left.erase (it);
        usleep (10000);
    }
    EXPECT_TRUE (left.empty()) << left.size() << " of " << decoders.size() << " decoders outlived their host";
    for (const pid_t pid : left)
        kill (pid, SIGKILL);
}
// A copy of the bundle with each of these in its decoder program's place
// restores a state that embeds a response (its file gone). Where the end of
// the decode says nothing of the response (nothing to start, a program that
// does not run or does not serve this version, one that ends before it read
// the request), the instance keeps the session's copy as it came for the
// next save, and plays it once the real program is back, at the host's next
// preparation; where the decoder ended on the response itself (its refusal,
// a crash on every server, its CPU time), the copy goes, and the refusal
// says which of them.
TEST (DecoderInBundle, WhateverStandsInTheDecodersPlaceTheResponseIsKeptUnlessItsDecodeEndedIt)
{
    namespace fs = std::filesystem;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    using grivo::decoder::RefusalKind;
    const auto folder = freshFolder ("decoder-places");
    juce::MemoryBlock room;
    ASSERT_TRUE (writeImpulseResponse (folder).loadFileAsData (room));

    auto complete = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (complete, nullptr);
    juce::String error;
    ASSERT_TRUE (complete->setParameter ("cab", "Custom IR", error)) << error;
    const auto withoutRoom = complete->saveState();
    const auto embedded = packedAtLevelOne (room);
    ASSERT_NE (embedded, packed (room));
    const auto state = withRootAttributes (withoutRoom, { { "irPath", "/tmp/grivo-missing/Test Room.wav" }, { "irEmbed", embedded } });
    complete->restoreState (state);
    const auto withRoom = render (*complete, rate, blockSize);
    complete->restoreState (withoutRoom);
    const auto noRoom = render (*complete, rate, blockSize);
    ASSERT_GT (largestDifference (withRoom, noRoom), 0.1f * peak (withRoom)) << "the room cannot be heard";
    complete.reset();

    const fs::path bundle = folder.getChildFile (builtBundle().getFileName()).getFullPathName().toStdString();
    fs::copy (builtBundle().getFullPathName().toStdString(), bundle, fs::copy_options::recursive);
    fs::path program, realProgram;
    for (const auto& entry : fs::recursive_directory_iterator (bundle))
        if (entry.path().filename() == "grivo-decoder")
            program = entry.path();
    ASSERT_FALSE (program.empty()) << "the bundle holds no decoder program";
    realProgram = folder.getChildFile ("real-decoder").getFullPathName().toStdString();
    fs::copy_file (program, realProgram);

    struct Place
    {
        const char* name;
        std::function<void (const fs::path&)> put;
        RefusalKind kind; // none: of the file's own, as the decoding names it
        const char* says; // a part of the refusal
    };
    const Place places[] = {
        { "nothing", [] (const fs::path&) {}, RefusalKind::decoderMissing, "grivo-decoder is missing" },
        { "a program that may not be run", [&] (const fs::path& p) { fs::copy_file (realProgram, p); chmod (p.c_str(), 0644); },
          RefusalKind::decoderMissing, "grivo-decoder is missing" },
        { "a folder", [] (const fs::path& p) { fs::create_directory (p); }, RefusalKind::decoderMissing, "could not be started" },
        { "an empty file", [] (const fs::path& p) { writeScript (p, ""); fs::resize_file (p, 0); }, RefusalKind::decoderMissing, "could not be started" },
        { "the loader's status 127", [] (const fs::path& p) { writeScript (p, "exit 127\n"); }, RefusalKind::decoderNotRunning, "does not run" },
        { "a program whose library is missing", [] (const fs::path& p) { fs::copy_file (GRIVO_DECODER_WITHOUT_LIBRARY, p); },
          RefusalKind::decoderNotRunning, "grivo-decoder does not run: libgrivo-gone.so is missing" },
        // As the program of the previous request version does: it reads a
        // request's header, finds another version and ends with status 2.
        { "the previous request version", [] (const fs::path& p) { writeScript (p, "/usr/bin/head -c 76 > /dev/null\nexit 2\n"); },
          RefusalKind::decoderOtherVersion, "another version" },
        { "a program that ends at once", [] (const fs::path& p) { writeScript (p, "exit 3\n"); }, RefusalKind::decoderEnded, "exit status 3" },
        { "a program killed before it reads", [] (const fs::path& p) { writeScript (p, "kill -9 $$\n"); }, RefusalKind::decoderEnded, "signal 9" },
        { "a decoder that refuses the file", [] (const fs::path& p) { writeScript (p, standInFailing ("descriptors")); }, RefusalKind::none,
          "open descriptors" },
        { "a decoder that crashes on every file", [] (const fs::path& p) { writeScript (p, standInFailing ("crash")); },
          RefusalKind::decoderFailed, "signal 11" },
        { "a decoder that runs past its time", [] (const fs::path& p) { writeScript (p, standInFailing ("hang")); }, RefusalKind::tooSlow,
          "longer than its time" },
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE (place.name);
        fs::remove_all (program);
        place.put (program);
        const bool keeps = place.kind >= RefusalKind::decoderMissing;

        // What the decoder's client says of the response with it.
        grivo::decoder::setProgramPath (program.string());
        const auto decoded = grivo::decoder::decodeInChild (room.getData(), room.getSize(), grivo::decoder::Bounds {});
        grivo::decoder::setProgramPath ({});
        EXPECT_FALSE (decoded.decoded());
        EXPECT_EQ (decoded.transient, keeps) << decoded.refusal;
        if (place.kind != RefusalKind::none)
            EXPECT_EQ (decoded.kind, place.kind) << decoded.refusal;
        else
            EXPECT_TRUE (decoded.kind > RefusalKind::none && decoded.kind < RefusalKind::decoderMissing) << decoded.refusal;
        EXPECT_NE (decoded.refusal.find (place.says), std::string::npos) << decoded.refusal;
        EXPECT_EQ (decoded.refusal.find (bundle.string()), std::string::npos) << "the program's folder: " << decoded.refusal;

        juce::String loadError;
        auto there = grivo::host::LoadedPlugin::load (juce::File (bundle.string()), rate, blockSize, loadError);
        ASSERT_NE (there, nullptr) << loadError;
        there->restoreState (state);
        const auto document = stateDocument (there->saveState());
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->hasAttribute ("irEmbed"), keeps);
        if (! keeps)
            continue;
        EXPECT_EQ (document->getStringAttribute ("irEmbed"), embedded) << "the session's copy was changed";

        // The real program back (a new file, as an update writes it): the
        // next preparation plays the copy, and the save after holds it.
        fs::remove_all (program);
        fs::copy_file (realProgram, program);
        EXPECT_LT (largestDifference (render (*there, rate, blockSize), withRoom), 1.0e-4f * peak (withRoom)) << "the kept copy does not play";
        const auto after = stateDocument (there->saveState());
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (unpack (after->getStringAttribute ("irEmbed")), room);
    }
    fs::remove_all (program);
    fs::copy_file (realProgram, program);
}
} // namespace bundle_decoding_test
