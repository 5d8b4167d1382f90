// Host states of a few kilobytes embedding audio files made to hurt a reader
// (lying chunk sizes, counts of 2^31 - 1, sample sizes of no whole byte,
// XML nested far past the stack, Ogg chains whose links change channel
// count): each once hung, crashed or fooled the host through the framework's
// readers. Restored through the VST3 bundle in a child process of its own,
// under an address-space limit and an alarm, each is refused, with the
// response that played before still playing, or played; at once, and the
// host alive. The same files, picked from disk, fare the same.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include "support/AddressSpaceLimit.h"
#include "support/HostileAudio.h"
#include "support/ProcessorTime.h"

#include <cctype>
#include <cstdio>
#include <string>

#if ! JUCE_WINDOWS
 #include <sys/resource.h>
 #include <time.h>
 #include <unistd.h>
#endif

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace hostile_audio_state_test
{

using namespace grivo::hosttest;
namespace hostile = testsupport::hostile;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const std::vector<hostile::NamedFile>& hostileFiles()
{
    static const auto files = hostile::faultFiles();
    return files;
}

juce::MemoryBlock blockOf (const hostile::Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

#if GRIVO_ADDRESS_LIMIT_TESTS
// The child's verdicts, as its exit code.
enum Verdict { fine = 0, noPlugin = 10, roomNotPlaying, tooSlow, notPlaying, neitherResponse };

[[noreturn]] void verdict (Verdict v, const char* what)
{
    if (v != fine)
        std::fprintf (stderr, "%s\n", what);
    std::_Exit (v);
}

// Restores the session (which plays the room from its file), then the
// hostile state, or names the hostile file on disk; each is refused or
// played at once, and the session still plays.
[[noreturn]] void restoreHostile (const hostile::NamedFile& hostileFile, bool fromDisk)
{
    // A hang ends the child, which the parent reports.
    alarm (120);
    const auto folder = freshFolder ("hostile-audio");
    const auto room = writeImpulseResponse (folder);
    juce::MemoryBlock roomBytes;
    room.loadFileAsData (roomBytes);
    auto loaded = loadBuiltPlugin (rate, blockSize);
    if (loaded == nullptr)
        verdict (noPlugin, "the plug-in does not load");
    loaded->prepare();
    juce::String error;
    loaded->setParameter ("cab", "Custom IR", error);
    loaded->restoreState (withRootAttributes (loaded->saveState(), { { "irPath", room.getFullPathName() } }));
    const auto session = loaded->saveState();
    if (unpack (stateDocument (session)->getStringAttribute ("irEmbed")) != roomBytes)
        verdict (roomNotPlaying, "the room did not load");

    const auto bytes = blockOf (hostileFile.bytes);
    juce::MemoryBlock state;
    if (fromDisk)
    {
        const auto file = folder.getChildFile (hostileFile.name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        state = withRootAttributes (session, { { "irPath", file.getFullPathName() }, { "irEmbed", {} } });
    }
    else
        state = withRootAttributes (session, { { "irEmbed", packed (bytes) } });

    // The decoder's reads of what the file claims (gigabytes) fail under
    // this limit, as they would on a host short of memory.
    rlimit limit {};
    getrlimit (RLIMIT_AS, &limit);
    limit.rlim_cur = (rlim_t) (grivo::test::addressSpaceBytes() + (1024ll << 20));
    setrlimit (RLIMIT_AS, &limit);

    // "At once" is the work the restore does, in processor time, wherever it
    // runs (this process's threads or a helper process it waits for); the
    // wall clock only catches a restore that waits on something for long,
    // with room for a machine whose cores are all busy with other work.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const double startedWork = grivo::test::processorSecondsWithChildren();
    loaded->restoreState (state);
    if (grivo::test::processorSecondsWithChildren() - startedWork > 5.0)
        verdict (tooSlow, "the restore took more than five seconds of processor time");
    if (juce::Time::getMillisecondCounterHiRes() - started > 40000.0)
        verdict (tooSlow, "the restore took more than forty seconds");

    // The response's engine is made on a thread of its own, which on a
    // machine whose cores are all busy may deliver it well after the
    // restore: the session plays once it arrives, and one that has not
    // played within a generous bound does not play.
    for (const auto waitedFrom = juce::Time::getMillisecondCounterHiRes();;)
    {
        auto audio = grivo::host::synthesiseGuitar (rate, 0.5, 2, 0.5f);
        loaded->process (audio);
        if (! grivo::host::allFinite (audio))
            verdict (notPlaying, "the session plays a signal that is not finite");
        if (peak (audio) >= 1.0e-3f)
            break;
        if (juce::Time::getMillisecondCounterHiRes() - waitedFrom > 30000.0)
            verdict (notPlaying, "the session does not play");
        juce::Thread::sleep (20);
    }
    const auto kept = unpack (stateDocument (loaded->saveState())->getStringAttribute ("irEmbed"));
    if (kept != roomBytes && kept != bytes)
        verdict (neitherResponse, "the session holds neither the room nor the hostile file");
    verdict (fine, "");
}
#endif

std::string caseName (const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name;
    for (const char c : hostileFiles()[info.param].name)
        name += std::isalnum ((unsigned char) c) ? c : '_';
    return name;
}
} // namespace

struct HostileAudioState : ::testing::TestWithParam<std::size_t>
{
};

TEST_P (HostileAudioState, IsRefusedOrPlayedAtOnceAndTheSessionPlaysOn)
{
    const auto& file = hostileFiles()[GetParam()];
    // What a host session carries: a few kilobytes.
    EXPECT_LT (packed (blockOf (file.bytes)).length(), 20000) << file.name;
#if GRIVO_ADDRESS_LIMIT_TESTS
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (restoreHostile (file, false), ::testing::ExitedWithCode (0), "") << file.name << " embedded in a state";
    EXPECT_EXIT (restoreHostile (file, true), ::testing::ExitedWithCode (0), "") << file.name << " named by a state's path";
#endif
}

INSTANTIATE_TEST_SUITE_P (FaultFiles, HostileAudioState, ::testing::Range<std::size_t> (0, hostileFiles().size()), caseName);

// 12-bit PCM sits at the top of 16-bit containers: decoded, it is the same
// response as the 16-bit file of the same bytes, and sounds the same.
TEST (HostHostileAudio, TwelveBitResponsesPlayAsTheirSixteenBitTwins)
{
    const auto twins = [] (bool aiff)
    {
        auto twelve = aiff ? hostile::aiff (1, rate, 12, 2400) : hostile::wav (1, (int) rate, 12, 2400);
        auto sixteen = twelve;
        if (aiff)
            sixteen.chunks.front().body = hostile::commBody (1, 2400, 16, rate);
        else
            sixteen.chunks.front().body = hostile::fmtBody (1, 1, (int) rate, 16);
        return std::pair { blockOf (hostile::serialise (twelve)), blockOf (hostile::serialise (sixteen)) };
    };
    auto base = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (base, nullptr);
    juce::String error;
    ASSERT_TRUE (base->setParameter ("cab", "Custom IR", error)) << error;
    const auto session = base->saveState();
    const auto played = [&session] (const juce::MemoryBlock& response)
    {
        auto plugin = loadBuiltPlugin (rate, blockSize);
        plugin->restoreState (withRootAttributes (session, { { "irPath", "/nowhere/Room.wav" }, { "irEmbed", packed (response) } }));
        EXPECT_EQ (unpack (stateDocument (plugin->saveState())->getStringAttribute ("irEmbed")), response) << "refused";
        return render (*plugin, rate, blockSize);
    };
    for (const bool aiff : { false, true })
    {
        SCOPED_TRACE (aiff ? "AIFF" : "WAV");
        const auto [twelve, sixteen] = twins (aiff);
        const auto expected = played (sixteen);
        ASSERT_GT (peak (expected), 1.0e-3f);
        EXPECT_LT (largestDifference (played (twelve), expected), 1.0e-3f * peak (expected)) << "it sounds different";
    }
}
} // namespace hostile_audio_state_test
