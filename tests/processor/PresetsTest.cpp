// Presets, the last preset and Settings.xml in the data folder (HOME points
// at a temporary folder for every test run).
#include "processor/GrivoProcessor.h"
#include "support/EditorFixture.h"
#include "files/UserFiles.h"

#include <gtest/gtest.h>

#include <cstring>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace presets_test
{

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
// Presets written through the editor's own save and delete operations.
using PresetCycle = EditorTest;
using SettingsFile = CleanDataFolder;

float gate (GrivoProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }

void setGate (GrivoProcessor& p, float db)
{
    auto* param = p.parameters.getParameter ("gate");
    param->setValueNotifyingHost (param->convertTo0to1 (db));
}

juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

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

// The factory-default preset with one entry written with a repeated value
// whose first copy has trailing letters: the parameter takes its default, and
// the state saved afterwards restores to itself.
TEST_F (PresetCycle, ARepeatedValueIsReadOneWayAndTheStateRoundTrips)
{
    ASSERT_TRUE (open().presetActions.savePresetAs ("Factory"));
    auto text = presets().getChildFile ("Factory.grivopreset").loadFileAsString();
    const auto document = juce::parseXML (text);
    ASSERT_NE (document, nullptr);
    auto* stored = document->getChildByAttribute ("id", "micA.distance");
    ASSERT_NE (stored, nullptr);
    const auto entry = R"(<PARAM id="micA.distance" value=")" + stored->getStringAttribute ("value") + "\"/>";
    ASSERT_TRUE (text.contains (entry)) << entry;
    writePreset ("Repeated", text.replace (entry, R"(<PARAM id="micA.distance" value="0.1meter" value="5"/>)"));

    GrivoProcessor p;
    auto* distance = p.parameters.getParameter ("micA.distance");
    distance->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (p.loadPreset ("Repeated"));
    EXPECT_FLOAT_EQ (distance->getValue(), distance->getDefaultValue());

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    EXPECT_EQ (first, second);
}

TEST_F (Presets, RefusedPresetsChangeNothing)
{
    writePreset ("Other", "<Other><PARAM id=\"gate\" value=\"-33\"/></Other>");
    writePreset ("Broken", "not xml at all");
    writePreset ("Looping", "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-33\"/><?x?>text</Grivo>");
    GrivoProcessor::getDataFolder().getChildFile ("Outside.grivopreset").replaceWithText ("<Grivo/>");
    presets().getChildFile ("Sub").createDirectory();
    presets().getChildFile ("Sub/Inner.grivopreset").replaceWithText ("<Grivo/>");

    GrivoProcessor p;
    p.rememberLastPreset ("Before");
    for (auto name : { "Missing", "Other", "Broken", "Looping", "../Outside", "Sub/Inner", "Sub\\Inner", ".", "..", "" })
    {
        EXPECT_FALSE (p.loadPreset (name)) << name;
        EXPECT_EQ (p.stateLoadCount.load(), 0) << name;
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Before") << name;
        EXPECT_EQ (p.getCurrentPresetName(), "") << name;
    }
}

// Save, list, load and delete as the editor drives them, with typed names
// that need the legal-file-name treatment. A name that cannot be a file name
// in the folder never reaches a file outside it, and refused names change
// nothing.
// The whole cycle through the editor's own save and delete operations.
TEST_F (PresetCycle, SaveListLoadDeleteThroughTheEditor)
{
    // A preset whose root is spelled in lower case: after loading it the tree
    // is still "Grivo", and so is every preset saved from it.
    writePreset ("old", "<grivo layout=\"8\"><PARAM id=\"gate\" value=\"-50\"/></grivo>");
    ASSERT_TRUE (processor->loadPreset ("old"));
    open();
    setGate (*processor, -60.0f);
    ASSERT_TRUE (editor->presetActions.savePresetAs ("  Lead: Solo/2 "));
    EXPECT_EQ (processor->getCurrentPresetName(), "Lead Solo2");
    setGate (*processor, -35.0f);
    ASSERT_TRUE (editor->presetActions.savePresetAs ("Clean"));
    ASSERT_TRUE (editor->presetActions.savePresetAs ("../../Escape"));
    EXPECT_EQ (processor->getCurrentPresetName(), "....Escape");
    EXPECT_FALSE (editor->presetActions.savePresetAs (" \t "));
    EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "....Escape");
    EXPECT_EQ (processor->getPresetNames(), juce::StringArray ({ "....Escape", "Clean", "Lead Solo2", "old" }));

    const auto onDisk = filesUnder (GrivoProcessor::getDataFolder());
    for (auto expected : { "LastPreset.txt", "Presets/....Escape.grivopreset", "Presets/Clean.grivopreset",
                           "Presets/Lead Solo2.grivopreset", "Presets/old.grivopreset" })
        EXPECT_TRUE (onDisk.contains (expected)) << expected;
    EXPECT_FALSE (GrivoProcessor::getDataFolder().getParentDirectory().getChildFile ("Escape.grivopreset").exists());

    const auto saved = juce::parseXML (presets().getChildFile ("Lead Solo2.grivopreset"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Grivo");
    EXPECT_EQ (saved->getIntAttribute ("layout"), 8);
    EXPECT_EQ (saved->getStringAttribute ("presetName"), "Lead Solo2");

    {
        GrivoProcessor fresh; // comes back with the last preset saved
        EXPECT_EQ (fresh.getCurrentPresetName(), "....Escape");
        EXPECT_FLOAT_EQ (gate (fresh), -35.0f);
    }
    ASSERT_TRUE (processor->loadPreset ("Lead Solo2"));
    EXPECT_FLOAT_EQ (gate (*processor), -60.0f);

    // The typed forms are no preset names: refused, and nothing moves.
    for (auto typed : { "  Lead: Solo/2 ", "../../Escape", "Lead Solo2.grivopreset", "Presets/Clean" })
    {
        EXPECT_FALSE (processor->loadPreset (typed)) << typed;
        EXPECT_FLOAT_EQ (gate (*processor), -60.0f);
        EXPECT_EQ (processor->getCurrentPresetName(), "Lead Solo2");
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Lead Solo2");
    }
    EXPECT_EQ (filesUnder (GrivoProcessor::getDataFolder()), onDisk);

    // Deleting the current preset forgets it everywhere and keeps the others.
    ASSERT_TRUE (editor->presetActions.deletePreset (processor->getCurrentPresetName()));
    EXPECT_EQ (processor->getPresetNames(), juce::StringArray ({ "....Escape", "Clean", "old" }));
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
    EXPECT_FALSE (processor->loadPreset ("Lead Solo2"));
    EXPECT_FLOAT_EQ (gate (*processor), -60.0f) << "the running setting stays";
    EXPECT_FALSE (editor->presetActions.deletePreset (processor->getCurrentPresetName())); // no current preset: nothing happens
    EXPECT_EQ (processor->getPresetNames().size(), 3);

    ASSERT_TRUE (processor->loadPreset ("Clean"));
    EXPECT_FLOAT_EQ (gate (*processor), -35.0f);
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

// Settings files that the framework's XML reader would loop on are treated as
// absent: the processor starts, and the auto-gain default starts a new file.
TEST_F (SettingsFile, FilesTheReaderWouldLoopOnAreTreatedAsAbsent)
{
    GrivoProcessor::getDataFolder().createDirectory();
    settingsFile().replaceWithText ("<GrivoSettings autoGain=\"1\"><?x?>text</GrivoSettings>");
    GrivoProcessor::getDataFolder().getChildFile ("MidiSettings.xml")
        .replaceWithText ("<MidiSettings toggleMode=\"1\"><?x?>text</MidiSettings>");
    {
        GrivoProcessor p;
        EXPECT_EQ (p.autoGainMode.load(), 0);
    }
    GrivoProcessor::saveAutoGainDefault (true, 1.0f);
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GrivoSettings");
}

// A name that begins with a blank or holds a line break (a file put into the
// folder by hand) was loaded, then forgotten by the next start: the file
// holds the name's bytes exactly, and the name is compared exactly. Files of
// the older writers (a line break written as CR LF, blanks or a line end
// around the name) still name their preset.
TEST_F (Presets, TheLastPresetIsStoredAndComparedExactly)
{
    const struct { const char* preset; const char* stored; } cases[] = {
        { " Lead", nullptr },
        { "Lead ", nullptr },
        { "  ", nullptr },
#if ! JUCE_WINDOWS // no line break in a Windows file name
        { "Two\nLines", nullptr },
        { "Two\nLines", "Two\r\nLines" },
        { "\nLead", nullptr },
#endif
        { "Lead 1", "  Lead 1 \n" },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor::getDataFolder().deleteRecursively();
        writePreset (c.preset, "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-44\"/></Grivo>");
        if (c.stored != nullptr)
        {
            GrivoProcessor::getDataFolder().createDirectory();
            GrivoProcessor::lastPresetFile().replaceWithData (c.stored, std::strlen (c.stored));
        }
        else
        {
            GrivoProcessor p;
            ASSERT_TRUE (p.loadPreset (c.preset)) << c.preset;
            juce::MemoryBlock stored;
            ASSERT_TRUE (GrivoProcessor::lastPresetFile().loadFileAsData (stored));
            EXPECT_EQ (stored.toString(), c.preset);
        }
        EXPECT_EQ (grivo::rememberedPresetName (GrivoProcessor::lastPresetFile(), presets()), c.preset);
        GrivoProcessor p;
        EXPECT_EQ (p.getCurrentPresetName(), c.preset) << "[" << c.preset << "]";
        EXPECT_FLOAT_EQ (gate (p), -44.0f) << "[" << c.preset << "]";
    }

    // The exact name wins over a trimmed one when both presets exist.
    GrivoProcessor::getDataFolder().deleteRecursively();
    writePreset ("Lead", "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-50\"/></Grivo>");
    writePreset (" Lead", "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-44\"/></Grivo>");
    GrivoProcessor::lastPresetFile().replaceWithData (" Lead", 5);
    GrivoProcessor p;
    EXPECT_EQ (p.getCurrentPresetName(), " Lead");
    EXPECT_FLOAT_EQ (gate (p), -44.0f);
}

// Settings files have a size bound: a 60 MB Settings.xml took 6 s to build
// the processor. One of exactly the bound is read; one byte more is treated
// as absent, and the processor starts at its defaults.
TEST_F (SettingsFile, SettingsFilesAreReadUpToTheirSizeBound)
{
    GrivoProcessor::getDataFolder().createDirectory();
    const std::string head = "<GrivoSettings autoGain=\"1\" autoGainDb=\"-6\"/>";
    for (const auto& [size, read] : { std::pair<juce::int64, bool> { grivo::maxSettingsFileBytes, true },
                                      { grivo::maxSettingsFileBytes + 1, false },
                                      { 60 << 20, false } })
    {
        const auto text = head + std::string ((size_t) size - head.size(), ' ');
        ASSERT_TRUE (settingsFile().replaceWithData (text.data(), text.size()));
        EXPECT_EQ (grivo::readSettingsXmlFile (settingsFile()) != nullptr, read) << size;
        GrivoProcessor p;
        EXPECT_EQ (p.autoGainMode.load(), read ? 2 : 0) << size;
        EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), read ? -6.0f : 0.0f) << size;
    }
}
} // namespace
} // namespace presets_test
