// Outside input when memory runs out: under an address-space limit a little
// above what the process holds, a host state whose text or embedded files
// need more than that must leave the running state as it was (or applied as
// a whole), never end the host. Each case runs in a child process of its
// own, so that the limit touches nothing else.
#include "processor/GrivoProcessor.h"
#include "support/AddressSpaceLimit.h"
#include "support/nam/ModelDocuments.h"

#include <gtest/gtest.h>

#include <string>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace allocation_failure_test
{

#if GRIVO_ADDRESS_LIMIT_TESTS
namespace
{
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
                    testsupport::limitAddressSpace (headroomMb << 20);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                    const float now = gate (p);
                    std::_Exit (now == -60.0f || now == -44.0f ? 0 : 1);
                },
                ::testing::ExitedWithCode (0), "")
                << "kind " << kind << ", " << headroomMb << " MB above the process";
}
#endif
} // namespace allocation_failure_test
