// Host states, presets, the settings files and LastPreset.txt as hostile
// input: texts nesting far deeper than anything this system writes, and a
// last-preset file that is a pipe or a device. The framework's XML reader
// recursed once per element and took the host down at about 36,000 levels.
#include "processor/GrivoProcessor.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace outside_xml_test
{

namespace
{
std::string deepXml (const std::string& root, int levels)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " layout=\"8\">";
    text.reserve (text.size() + 7 * (size_t) levels + 16);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</" + root + ">\n";
}

// The framework's state wrapper around a text, built by hand: the framework's
// own writer cannot hold a tree this deep either.
juce::MemoryBlock wrappedState (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

float gate (GrivoProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }

void setGate (GrivoProcessor& p, float db)
{
    auto* param = p.parameters.getParameter ("gate");
    param->setValueNotifyingHost (param->convertTo0to1 (db));
}

juce::File dataFile (const char* name) { return GrivoProcessor::getDataFolder().getChildFile (name); }

struct OutsideXml : ::testing::Test
{
    void SetUp() override
    {
        GrivoProcessor::getDataFolder().deleteRecursively();
        GrivoProcessor::getDataFolder().getChildFile ("Presets").createDirectory();
    }
    void TearDown() override { GrivoProcessor::getDataFolder().deleteRecursively(); }
};

TEST_F (OutsideXml, AStateOfAHundredThousandNestedElementsIsIgnored)
{
    const auto state = wrappedState (deepXml ("Grivo", 100000));
    ASSERT_GT (state.getSize(), 700000u);
    GrivoProcessor p;
    setGate (p, -50.0f);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.stateLoadCount.load(), 0);
    EXPECT_FLOAT_EQ (gate (p), -50.0f);

    // The same text within the bound is a state like any other.
    const auto shallow = wrappedState (deepXml ("Grivo", 3));
    p.setStateInformation (shallow.getData(), (int) shallow.getSize());
    EXPECT_EQ (p.stateLoadCount.load(), 1);
}

TEST_F (OutsideXml, DeepSettingsAndPresetFilesLeaveANewProcessorAtItsDefaults)
{
    ASSERT_TRUE (dataFile ("Settings.xml").replaceWithText (deepXml ("GrivoSettings", 50000)));
    ASSERT_TRUE (dataFile ("Presets").getChildFile ("Deep.grivopreset").replaceWithText (deepXml ("Grivo", 50000)));
    ASSERT_TRUE (GrivoProcessor::lastPresetFile().replaceWithText ("Deep"));
    {
        GrivoProcessor p;
        EXPECT_EQ (p.quality, 2);
        EXPECT_EQ (p.autoGainMode.load(), 0);
        EXPECT_EQ (p.stateLoadCount.load(), 0);
        EXPECT_EQ (p.getCurrentPresetName(), "");
        EXPECT_FALSE (p.loadPreset ("Deep"));
    }
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists()) << "a preset that cannot load is forgotten";
    EXPECT_TRUE (dataFile ("Presets").getChildFile ("Deep.grivopreset").existsAsFile());
}

#if ! JUCE_WINDOWS
// The constructor used to read LastPreset.txt outside the guarded reader: as a
// pipe it blocked for ever, as a link to /dev/zero it grew until it aborted.
TEST_F (OutsideXml, ALastPresetFileThatIsAPipeOrADeviceIsNotRead)
{
    const auto last = GrivoProcessor::lastPresetFile();
    ASSERT_TRUE (dataFile ("Presets").getChildFile ("Lead.grivopreset").replaceWithText ("<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-44\"/></Grivo>"));
    for (const bool pipe : { true, false })
    {
        last.deleteFile();
        ASSERT_EQ (pipe ? mkfifo (last.getFullPathName().toRawUTF8(), 0600) : symlink ("/dev/zero", last.getFullPathName().toRawUTF8()), 0);
        GrivoProcessor p;
        EXPECT_EQ (p.stateLoadCount.load(), 0) << pipe;
        EXPECT_FLOAT_EQ (gate (p), -90.0f) << pipe;
    }

    // A name within the cap still comes back; one past it is not read.
    last.deleteFile();
    ASSERT_TRUE (last.replaceWithText ("Lead"));
    {
        GrivoProcessor p;
        EXPECT_FLOAT_EQ (gate (p), -44.0f);
    }
    ASSERT_TRUE (last.replaceWithText ("Lead" + juce::String::repeatedString (" ", 5000)));
    {
        GrivoProcessor p;
        EXPECT_EQ (p.stateLoadCount.load(), 0);
    }
}
#endif
} // namespace
} // namespace outside_xml_test
