// Hostile session states through the VST3 host path: a state nesting 100,000
// empty elements inside its root killed the host on restore, and states that
// embed a capture asking for minutes of prewarm or gigabytes of parse held its
// loading thread or aborted it. The plug-in refuses each and keeps playing.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <nlohmann/json.hpp>

#include "support/nam/ArchitectureDocuments.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace hostile_state_test
{

using namespace grivo::hosttest;

namespace
{
// The host state with the plug-in's text replaced by `text`; the plug-in
// framework's trailer after the text travels on unchanged.
juce::MemoryBlock withStateText (const juce::MemoryBlock& hostState, const std::string& text)
{
    const auto component = grivo::host::componentStateOf (hostState);
    const auto oldLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    if (8 + oldLength + 1 < component.getSize())
        out.write (static_cast<const char*> (component.getData()) + 8 + oldLength + 1, component.getSize() - (8 + oldLength + 1));
    return grivo::host::withComponentState (hostState, out.getMemoryBlock());
}

// The plug-in's text with `levels` nested empty elements before its first parameter.
std::string deeplyNested (const juce::MemoryBlock& hostState, int levels)
{
    auto text = stateDocument (hostState)->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    std::string nest;
    nest.reserve (7 * (size_t) levels);
    for (int i = 0; i < levels; ++i)
        nest += "<a>";
    for (int i = 0; i < levels; ++i)
        nest += "</a>";
    return text.insert (text.find ("<PARAM"), nest);
}

// An embedded file as the state format packs it: zlib, then the framework's base 64.
juce::String packed (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (bytes.data(), bytes.size());
    }
    return out.getMemoryBlock().toBase64Encoding();
}

std::string oneUnitLstmAt (double rate)
{
    namtest::LstmShape shape;
    shape.hidden_size = 1;
    return namtest::lstmDocument (shape, 1, rate).dump();
}

float peak (const juce::AudioBuffer<float>& a)
{
    float p = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        p = std::max (p, a.getMagnitude (ch, 0, a.getNumSamples()));
    return p;
}
} // namespace

TEST (HostHostileState, RefusedStatesLeaveTheSessionPlaying)
{
    auto loaded = loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (loaded, nullptr);
    loaded->prepare();
    juce::String error;
    ASSERT_TRUE (loaded->setParameter ("gate", "-55", error)) << error;
    const auto saved = loaded->saveState();
    const auto gateBefore = loaded->findParameter ("gate")->getValue();

    const struct { const char* name; juce::MemoryBlock state; } cases[] = {
        { "100,000 nested elements", withStateText (saved, deeplyNested (saved, 100000)) },
        { "a capture at 1e300 Hz", withRootAttributes (saved, { { "namPath", "/nowhere/Hostile.nam" },
                                                                { "namEmbed", packed (oneUnitLstmAt (1e300)) } }) },
        { "32 MB of brackets", withRootAttributes (saved, { { "namPath", "/nowhere/Brackets.nam" },
                                                            { "namEmbed", packed (std::string (32 << 20, '[')) } }) },
    };
    for (const auto& c : cases)
    {
        ASSERT_GT (c.state.getSize(), 1000u) << c.name;
        loaded->restoreState (c.state);
        EXPECT_EQ (loaded->findParameter ("gate")->getValue(), gateBefore) << c.name;
        const auto doc = stateDocument (loaded->saveState());
        ASSERT_NE (doc, nullptr) << c.name;
        EXPECT_FALSE (doc->hasAttribute ("namEmbed")) << c.name << ": a capture was loaded";

        auto audio = grivo::host::synthesiseGuitar (48000.0, 0.5, 2, 0.5f);
        loaded->process (audio);
        EXPECT_TRUE (grivo::host::allFinite (audio)) << c.name;
        EXPECT_GT (peak (audio), 0.01f) << c.name << ": the session went silent";
    }

    // The nesting within the bound restores like any state.
    loaded->restoreState (withStateText (saved, deeplyNested (saved, 3)));
    EXPECT_EQ (loaded->findParameter ("gate")->getValue(), gateBefore);
}
} // namespace hostile_state_test
