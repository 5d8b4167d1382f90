// Outside audio reaches the built bundle's decoder program, never the host's
// process: a state whose embedded response was found to hang the decoder
// library is refused within the decoder's time bound, through the real
// bundle (loaded in this process and through the command-line host), and
// the host plays on with nothing lost.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include "decoder/DecoderClient.h"

#include <gtest/gtest.h>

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
            const auto started = juce::Time::getMillisecondCounterHiRes();
            loaded->restoreState (withRootAttributes (initial, { { "irPath", path }, { "irEmbed", packed (hostile.bytes) } }));
            EXPECT_LT (millisecondsSince (started), 1000.0 * (grivo::decoder::decodeSeconds + 1.5));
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
                EXPECT_EQ (unpack (document->getStringAttribute ("irEmbed")), room);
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
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (host.start (juce::StringArray { GRIVO_HOST_BINARY, "render", "--plugin", builtBundle().getFullPathName(),
                                                     "--state", state.getFullPathName(), "--in", input.getFullPathName(),
                                                     "--out", out.getFullPathName() }));
        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (30000)) << output;
        EXPECT_EQ (host.getExitCode(), 0u) << output;
        EXPECT_LT (millisecondsSince (started), 1000.0 * (grivo::decoder::decodeSeconds + 8.0)) << output;
        // The input went through the host's decoder program, the output was written.
        EXPECT_GT (out.getSize(), 1000) << output;
    }
}
} // namespace bundle_decoding_test
