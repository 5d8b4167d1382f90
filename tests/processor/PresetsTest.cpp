// Presets, the last preset and Settings.xml in the data folder (HOME points
// at a temporary folder for every test run).
#include "processor/GrivoProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::File presets() { return GrivoProcessor::getDataFolder().getChildFile ("Presets"); }
juce::File settingsFile() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }

void writePreset (const juce::String& name, const juce::String& xml)
{
    presets().createDirectory();
    presets().getChildFile (name + ".grivopreset").replaceWithText (xml);
}

struct CleanDataFolder : ::testing::Test
{
    void SetUp() override { GrivoProcessor::getDataFolder().deleteRecursively(); }
    void TearDown() override { GrivoProcessor::getDataFolder().deleteRecursively(); }
};

using Presets = CleanDataFolder;
using SettingsFile = CleanDataFolder;

float gate (GrivoProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }
} // namespace

TEST_F (Presets, ListInNaturalOrderAndOnlyFilesOfTheFolder)
{
    for (auto name : { "Song 10", "song 2", "Alpha" })
        writePreset (name, "<Grivo/>");
    presets().getChildFile ("Folder.grivopreset").createDirectory();
    presets().getChildFile ("Sub").createDirectory();
    presets().getChildFile ("Sub/Hidden.grivopreset").replaceWithText ("<Grivo/>");
    presets().getChildFile ("notes.txt").replaceWithText ("x");

    GrivoProcessor p;
    EXPECT_EQ (p.getPresetNames(), juce::StringArray ({ "Alpha", "song 2", "Song 10" }));
}

TEST_F (Presets, LoadingAppliesTheFileAndRemembersIt)
{
    writePreset ("Clean", "<grivo layout=\"8\"><PARAM id=\"gate\" value=\"-33\"/><PARAM id=\"bypass\" value=\"1\"/></grivo>");
    GrivoProcessor p;
    ASSERT_TRUE (p.loadPreset ("Clean"));
    EXPECT_FLOAT_EQ (gate (p), -33.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("bypass")->load(), 0.0f) << "a preset keeps the bypass as it was";
    EXPECT_EQ (p.getCurrentPresetName(), "Clean");
    EXPECT_EQ (p.stateLoadCount.load(), 1);
    juce::MemoryBlock remembered;
    GrivoProcessor::lastPresetFile().loadFileAsData (remembered);
    EXPECT_EQ (remembered.toString(), "Clean");
    EXPECT_EQ (remembered.getSize(), 5u);
}

TEST_F (Presets, RefusedPresetsChangeNothing)
{
    writePreset ("Other", "<Other><PARAM id=\"gate\" value=\"-33\"/></Other>");
    writePreset ("Broken", "not xml at all");
    GrivoProcessor::getDataFolder().getChildFile ("Outside.grivopreset").replaceWithText ("<Grivo/>");
    presets().getChildFile ("Sub").createDirectory();
    presets().getChildFile ("Sub/Inner.grivopreset").replaceWithText ("<Grivo/>");

    GrivoProcessor p;
    p.rememberLastPreset ("Before");
    for (auto name : { "Missing", "Other", "Broken", "../Outside", "Sub/Inner", "Sub\\Inner", ".", "..", "" })
    {
        EXPECT_FALSE (p.loadPreset (name)) << name;
        EXPECT_EQ (p.stateLoadCount.load(), 0) << name;
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Before") << name;
        EXPECT_EQ (p.getCurrentPresetName(), "") << name;
    }
}

TEST_F (Presets, RememberingNothingRemovesTheFile)
{
    GrivoProcessor p;
    p.rememberLastPreset ("Lead 1");
    ASSERT_TRUE (GrivoProcessor::lastPresetFile().existsAsFile());
    p.rememberLastPreset ("");
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
    p.rememberLastPreset ("");
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
}

TEST_F (Presets, TheLastPresetComesBackWithANewProcessor)
{
    writePreset ("Lead 1", "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-44\"/></Grivo>");
    GrivoProcessor::lastPresetFile().replaceWithText ("  Lead 1 \n");
    {
        GrivoProcessor p;
        EXPECT_FLOAT_EQ (gate (p), -44.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Lead 1");
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Lead 1");
    }

    GrivoProcessor::lastPresetFile().replaceWithText ("   ");
    {
        GrivoProcessor p;
        EXPECT_EQ (p.stateLoadCount.load(), 0);
        EXPECT_TRUE (GrivoProcessor::lastPresetFile().existsAsFile()) << "a blank file stays";
    }

    GrivoProcessor::lastPresetFile().replaceWithText ("Gone");
    {
        GrivoProcessor p;
        EXPECT_FLOAT_EQ (gate (p), -90.0f);
        EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists()) << "a preset that cannot load is forgotten";
    }
}

TEST_F (SettingsFile, AutoGainDefaultKeepsTheOtherAttributes)
{
    GrivoProcessor::getDataFolder().createDirectory();
    settingsFile().replaceWithText ("<Custom language=\"2\"/>");
    GrivoProcessor::saveAutoGainDefault (true, -3.4f);

    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Custom");
    EXPECT_EQ (xml->getIntAttribute ("language"), 2);
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1);
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("autoGainDb"), -3.4f);

    GrivoProcessor::saveAutoGainDefault (false, -3.4f);
    xml = juce::parseXML (settingsFile());
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 0);
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("autoGainDb"), -3.4f);

    settingsFile().replaceWithText ("garbage");
    GrivoProcessor::saveAutoGainDefault (true, 1.0f);
    xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GrivoSettings");
}
