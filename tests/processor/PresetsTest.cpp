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

void setGate (GrivoProcessor& p, float db)
{
    auto* param = p.parameters.getParameter ("gate");
    param->setValueNotifyingHost (param->convertTo0to1 (db));
}

// What the editor's save dialog does with a typed name: trimmed, made a legal
// file name, then the tree written under it. Returns the name used.
juce::String saveAsTheEditorDoes (GrivoProcessor& p, const juce::String& typed)
{
    const auto name = juce::File::createLegalFileName (typed.trim());
    if (name.isEmpty())
        return {};
    p.parameters.state.setProperty ("presetName", name, nullptr);
    presets().createDirectory();
    const auto xml = p.parameters.copyState().createXml();
    if (xml->writeTo (presets().getChildFile (name + ".grivopreset")))
        p.rememberLastPreset (name);
    return name;
}

// What the editor's delete dialog does with the current preset.
void deleteAsTheEditorDoes (GrivoProcessor& p)
{
    const auto name = p.getCurrentPresetName();
    if (name.isEmpty() || ! presets().getChildFile (name + ".grivopreset").deleteFile())
        return;
    if (p.getCurrentPresetName() == name)
        p.parameters.state.setProperty ("presetName", "", nullptr);
    if (GrivoProcessor::lastPresetFile().loadFileAsString().trim() == name)
        p.rememberLastPreset ("");
}

juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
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

// The factory-default preset with one entry written with a repeated value
// whose first copy has trailing letters: the parameter takes its default, and
// the state saved afterwards restores to itself.
TEST_F (Presets, ARepeatedValueIsReadOneWayAndTheStateRoundTrips)
{
    GrivoProcessor fresh;
    ASSERT_EQ (saveAsTheEditorDoes (fresh, "Factory"), "Factory");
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
TEST_F (Presets, SaveListLoadDeleteCycle)
{
    // A preset whose root is spelled in lower case: after loading it the tree
    // is still "Grivo", and so is every preset saved from it.
    writePreset ("old", "<grivo layout=\"8\"><PARAM id=\"gate\" value=\"-50\"/></grivo>");
    {
        GrivoProcessor p;
        ASSERT_TRUE (p.loadPreset ("old"));
        setGate (p, -60.0f);
        EXPECT_EQ (saveAsTheEditorDoes (p, "  Lead: Solo/2 "), "Lead Solo2");
        setGate (p, -35.0f);
        EXPECT_EQ (saveAsTheEditorDoes (p, "Clean"), "Clean");
        EXPECT_EQ (saveAsTheEditorDoes (p, "../../Escape"), "....Escape");
        EXPECT_EQ (saveAsTheEditorDoes (p, " \t "), "");
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "....Escape");
        EXPECT_EQ (p.getPresetNames(), juce::StringArray ({ "....Escape", "Clean", "Lead Solo2", "old" }));
    }
    const auto onDisk = filesUnder (GrivoProcessor::getDataFolder());
    EXPECT_EQ (onDisk, juce::StringArray ({ "LastPreset.txt", "Presets/....Escape.grivopreset", "Presets/Clean.grivopreset",
                                            "Presets/Lead Solo2.grivopreset", "Presets/old.grivopreset" }));

    const auto saved = juce::parseXML (presets().getChildFile ("Lead Solo2.grivopreset"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Grivo");
    EXPECT_EQ (saved->getIntAttribute ("layout"), 8);
    EXPECT_EQ (saved->getStringAttribute ("presetName"), "Lead Solo2");

    GrivoProcessor p; // comes back with the last preset saved
    EXPECT_EQ (p.getCurrentPresetName(), "....Escape");
    EXPECT_FLOAT_EQ (gate (p), -35.0f);
    ASSERT_TRUE (p.loadPreset ("Lead Solo2"));
    EXPECT_FLOAT_EQ (gate (p), -60.0f);

    // The typed forms are no preset names: refused, and nothing moves.
    for (auto typed : { "  Lead: Solo/2 ", "../../Escape", "Lead Solo2.grivopreset", "Presets/Clean" })
    {
        EXPECT_FALSE (p.loadPreset (typed)) << typed;
        EXPECT_FLOAT_EQ (gate (p), -60.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Lead Solo2");
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Lead Solo2");
    }
    EXPECT_EQ (filesUnder (GrivoProcessor::getDataFolder()), onDisk);

    // Deleting the current preset forgets it everywhere and keeps the others.
    deleteAsTheEditorDoes (p);
    EXPECT_EQ (p.getPresetNames(), juce::StringArray ({ "....Escape", "Clean", "old" }));
    EXPECT_EQ (p.getCurrentPresetName(), "");
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
    EXPECT_FALSE (p.loadPreset ("Lead Solo2"));
    EXPECT_FLOAT_EQ (gate (p), -60.0f) << "the running setting stays";
    deleteAsTheEditorDoes (p); // no current preset: nothing happens
    EXPECT_EQ (p.getPresetNames().size(), 3);

    ASSERT_TRUE (p.loadPreset ("Clean"));
    EXPECT_FLOAT_EQ (gate (p), -35.0f);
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
