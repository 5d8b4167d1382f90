/*
 * Checks what a host relies on to recognise and use the built plug-in. Two tests load an instance
 * and look at its description, its MIDI flags and its program lists. The factory test reads the
 * binary's class table without loading an instance, then confirms that the bundle points to that
 * same binary. The tests share no state, so they can run in any order.
 */
#include "tests/host/HostFixture.h"

using namespace grivo::hosttest;

TEST (HostIdentity, DescriptionSeenByTheHost)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    const auto& d = loaded->description();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "GRIVO");
    EXPECT_EQ (d.manufacturerName, "Studio Velmora");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_EQ (d.version, "1.9.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (loaded->plugin().getName(), "GRIVO");
}

TEST (HostIdentity, FactoryHoldsTheProcessorAndControllerClasses)
{
    // Each identifier is {0xABCDEF01, a class word, 'Grvo', 'Gv25'}; a host
    // that stored a session finds the plug-in again only under these ids.
    struct Expected
    {
        const char* cid;
        const char* category;
    };
    const Expected expected[] = {
        { "ABCDEF019182FAEB4772766F47763235", "Audio Module Class" },
        { "ABCDEF011234ABCD4772766F47763235", "Component Controller Class" },
    };

    grivo::host::FactoryInfo info;
    juce::String error;
    ASSERT_TRUE (grivo::host::readFactory (juce::File (GRIVO_VST3_BINARY), info, error)) << error;
    EXPECT_EQ (info.vendor, "Studio Velmora");
    // The loop below indexes expected by the factory's class count, so a mismatch must stop the
    // test here. Order counts too: the processor class comes first.
    ASSERT_EQ (info.classes.size(), std::size (expected));
    for (size_t i = 0; i < info.classes.size(); ++i)
    {
        SCOPED_TRACE (info.classes[i].category);
        EXPECT_EQ (info.classes[i].cid, expected[i].cid);
        EXPECT_EQ (info.classes[i].category, expected[i].category);
        EXPECT_EQ (info.classes[i].name, "GRIVO");
    }
    EXPECT_EQ (grivo::host::moduleBinaryOf (builtBundle()).getFullPathName(),
               juce::File (GRIVO_VST3_BINARY).getFullPathName());
}

TEST (HostIdentity, OneProgramAndNoMidiEitherWay)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto& plugin = loaded->plugin();
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_FALSE (plugin.isMidiEffect());

    const auto lists = grivo::host::readProgramLists (plugin);
    // Stops the test before lists[0] is read from an empty result.
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_EQ (lists[0].programs.size(), 1u);
}
