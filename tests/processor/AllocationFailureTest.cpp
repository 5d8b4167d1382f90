// Outside input when memory runs out: under an address-space limit a little
// above what the process holds, a host state whose text or embedded files
// need more than that must leave the running state as it was (or applied as
// a whole), never end the host. Each case runs in a child process of its
// own, so that the limit touches nothing else.
#include "processor/GrivoProcessor.h"
#include "support/AddressSpaceLimit.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace allocation_failure_test
{

#if GRIVO_ADDRESS_LIMIT_TESTS
namespace
{
using grivo::test::addressSpaceBytes;

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

float gate (GrivoProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }

// States that need memory at every step: a text of 48 MB in one attribute
// (decoded, then parsed), a model text that inflates to 32 MiB (decoded into
// a text, then parsed as a document), and a response that inflates to 32 MiB.
juce::MemoryBlock hostileState (int kind)
{
    juce::XmlElement xml ("Grivo");
    xml.setAttribute ("layout", 8);
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "gate");
    param->setAttribute ("value", -44);
    if (kind == 0)
        xml.setAttribute ("note", juce::String::repeatedString ("x", 48 << 20));
    else
    {
        const auto text = "{\"architecture\":\"Linear\",\"note\":\"" + std::string ((32 << 20) - 64, ' ') + "\"}";
        const auto packed = GrivoProcessor::packEmbedded (juce::MemoryBlock (text.data(), text.size()));
        xml.setAttribute (kind == 1 ? "namPath" : "irPath", kind == 1 ? "/nowhere/Big.nam" : "/nowhere/Big.wav");
        xml.setAttribute (kind == 1 ? "namEmbed" : "irEmbed", packed);
    }
    return blockOf (xml);
}
} // namespace

// Exit 0: the restore returned and the state is the old one or the new one;
// 1: it returned with a state of neither.
TEST (AllocationFailure, AHostStateNeedingMoreMemoryThanThereIsKeepsTheRunningState)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (int kind = 0; kind < 3; ++kind)
        for (const long long headroomMb : { 60, 90, 120, 150, 180 })
            EXPECT_EXIT (
                {
                    GrivoProcessor p;
                    auto* param = p.parameters.getParameter ("gate");
                    param->setValueNotifyingHost (param->convertTo0to1 (-60.0f));
                    const auto state = hostileState (kind);
                    rlimit limit {};
                    getrlimit (RLIMIT_AS, &limit);
                    limit.rlim_cur = (rlim_t) (addressSpaceBytes() + (headroomMb << 20));
                    setrlimit (RLIMIT_AS, &limit);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                    const float now = gate (p);
                    std::_Exit (now == -60.0f || now == -44.0f ? 0 : 1);
                },
                ::testing::ExitedWithCode (0), "")
                << "kind " << kind << ", " << headroomMb << " MB above the process";
}

// A response file loaded while memory runs out: the load either takes the
// new file as a whole (its bytes, names and path) or keeps the old one as a
// whole, at every point where the memory may end (the copy of the file's
// bytes, the decoder's buffers, the hand-over to the convolution).
TEST (AllocationFailure, AResponseLoadNeedingMoreMemoryThanThereIsKeepsTheOldResponse)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto old = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000, 16);
    // 6 MB of file, of which a tenth of a second's frames are decoded.
    const auto large = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 1500000), 48000, 16);
    const juce::File oldFile ("/tmp/grivo-test/Old.wav"), newFile ("/tmp/grivo-test/New.wav");
    for (const long long headroomKb : { 512, 1024, 2048, 4096, 6144, 8192, 12288, 16384, 32768 })
        EXPECT_EXIT (
            {
                // Unprepared, so that the convolution makes no engine on its
                // thread meanwhile: the transform library's planner ends the
                // process when an allocation fails there, which is no part of
                // the load.
                GrivoProcessor p;
                if (! p.loadImpulseResponseData (old, oldFile, true))
                    std::_Exit (2);
                rlimit limit {};
                getrlimit (RLIMIT_AS, &limit);
                limit.rlim_cur = (rlim_t) (addressSpaceBytes() + (headroomKb << 10));
                setrlimit (RLIMIT_AS, &limit);
                const bool loaded = p.loadImpulseResponseData (large, newFile, false);
                const auto& kept = loaded ? large : old;
                const auto& file = loaded ? newFile : oldFile;
                const bool whole = p.irLoaded.load() && p.irData == kept && p.irFile == file.getFullPathName()
                                && p.irDisplayName == file.getFileNameWithoutExtension()
                                && p.parameters.state.getProperty ("irPath").toString() == file.getFullPathName();
                std::_Exit (whole ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "")
            << headroomKb << " kB above the process";
}
#endif
} // namespace allocation_failure_test
