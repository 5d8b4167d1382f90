// The standalone application's state files as the player meets them after
// an update: the settings an older version wrote, and files of other
// programs that carry the framework's wrapper.
#include "app/StateFiles.h"
#include "text/Localisation.h"

#include "support/EditorFixture.h"
#include "support/MessagePump.h"
#include "support/ScopedLanguage.h"

namespace state_files_test
{
namespace
{
// Bytes in the framework's binary wrapper around XML (what
// getStateInformation writes, and what other programs built on the same
// framework write for their own state).
juce::MemoryBlock wrapped (const juce::XmlElement& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (xml, bytes);
    return bytes;
}
} // namespace

struct StateFiles : EditorTest
{
    void SetUp() override
    {
        EditorTest::SetUp();
        folder = juce::File::createTempFile ("grivo-state-files");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        EditorTest::TearDown();
    }
    juce::File folder;
};

// The settings of versions that kept whatever the chooser had picked as the
// last state file: a recording there is never proposed to be saved over, its
// folder is; a state file is proposed whole; a place that has gone, or a
// path that names no place, gives the home folder.
TEST_F (StateFiles, SaveChooserFromOlderSettingsProposesOnlyAStateFile)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto recording = folder.getChildFile ("take 3.wav"), state = folder.getChildFile ("gig.dat");
    ASSERT_TRUE (recording.replaceWithText ("RIFF") && state.replaceWithText ("state"));
    const auto gone = folder.getChildFile ("gone").getChildFile ("take.wav");
    const struct { const char* name; juce::String last; juce::File folder; juce::String proposed; } cases[] = {
        { "a recording", recording.getFullPathName(), folder, standalone::StateFiles::defaultName },
        { "a recording without an extension", folder.getChildFile ("take").getFullPathName(), folder, standalone::StateFiles::defaultName },
        { "a state file", state.getFullPathName(), folder, state.getFileName() },
        { "a recording in a folder that has gone", gone.getFullPathName(), home, standalone::StateFiles::defaultName },
        { "a relative path", "take.wav", home, standalone::StateFiles::defaultName },
    };
    auto& window = open();
    std::vector<grivo::ChooserRequest> asked;
    window.chooseFile = [&] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)>)
    {
        asked.push_back (request);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("lastStateFile", c.last);
        standalone::StateFiles files (&settings);
        asked.clear();
        files.askToSave (*processor, window);
        ASSERT_EQ (asked.size(), 1u);
        EXPECT_TRUE (asked[0].saving);
        EXPECT_EQ (asked[0].proposedName, c.proposed);
        EXPECT_EQ (files.proposedFile (*processor), c.folder.getChildFile (c.proposed));
        if (c.folder == folder)
        {
            EXPECT_EQ (asked[0].startFolder, folder);
        }
    }
    EXPECT_EQ (recording.loadFileAsString(), "RIFF");
}

// A file in the framework's wrapper is a saved GRIVO state only when its XML
// is GRIVO's tree: another program's state is refused with the word that
// says so (not the word for a GRIVO that is still starting), and a GRIVO
// state loads, with nothing to tell.
TEST_F (StateFiles, WrappedXmlOfAnotherProgramIsRefusedAndAGrivoStateLoads)
{
    juce::MemoryBlock ours;
    processor->getStateInformation (ours);
    juce::XmlElement other ("PLUGIN_STATE");
    other.setAttribute ("gain", 0.5);
    other.createNewChildElement ("PARAM")->setAttribute ("id", "drive");
    juce::XmlElement nearly ("GrivoPreset");
    nearly.setAttribute ("version", 1);
    auto grivoCapitals = processor->parameters.copyState().createXml();
    grivoCapitals->setTagName ("GRIVO");

    const struct { const char* name; juce::MemoryBlock bytes; bool loads; } cases[] = {
        { "another program's state", wrapped (other), false },
        { "a root that only begins like ours", wrapped (nearly), false },
        { "a GRIVO state", ours, true },
        { "a GRIVO state with its root in capitals", wrapped (*grivoCapitals), true },
    };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == grivo::lang::japanese ? " ja" : " en"));
            ScopedLanguage language (mode);
            auto& window = open();
            std::vector<juce::MessageBoxOptions> told;
            window.showAlert = [&told] (const juce::MessageBoxOptions& options, std::function<void (int)>)
            {
                told.push_back (options);
            };
            const auto file = folder.getChildFile ("picked.dat");
            ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
            const int loadsBefore = processor->stateLoadCount.load();

            const auto result = standalone::StateFiles::load (*processor, file, window);
            EXPECT_EQ (result.wasOk(), c.loads);
            EXPECT_EQ (processor->stateLoadCount.load(), loadsBefore + (c.loads ? 1 : 0));
            if (c.loads)
            {
                EXPECT_TRUE (told.empty());
            }
            else
            {
                ASSERT_EQ (told.size(), 1u);
                EXPECT_EQ (told[0].getTitle(), grivo::tr ("Could not load the state"));
                EXPECT_EQ (told[0].getMessage(), grivo::tr ("This file is not a saved GRIVO state."));
            }
        }
}
} // namespace state_files_test
