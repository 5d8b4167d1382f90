// The editor's menus and what the dialogs do with an answer, without a
// display: the settings menu's items and actions, quality changes, preset
// save and delete (with the names that must not reach a path), auto gain,
// the file choosers' results and the About text.
#include "support/AudioFileFixtures.h"
#include "support/EditorFixture.h"
#include "support/FullDisk.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include "decoder/DecoderClient.h"
#include "files/UserFiles.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// Builds the path on each call and does not need the file to exist, so a test can delete it or
// fill it with other contents first.
juce::File settingsFile() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }

// Copies of the item fields the tests compare. They own their text, so a list stays usable after
// the temporary menu it was read from has gone.
struct SeenItem
{
    int id;
    juce::String text;
    bool header, separator, ticked, enabled;
};

// Keeps the menu's order and includes headers and separators, so an index into the result is the
// row the player sees. The iterator is left at its default and does not go down into submenus.
std::vector<SeenItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<SeenItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isSectionHeader, i.isSeparator, i.isTicked, i.isEnabled });
    }
    return items;
}

// The result points into the menu passed in, so it is good only while that menu lives. A temporary
// menu lasts to the end of the full expression, long enough for an action called in the same
// statement. An id that is not there gives nullptr, which most callers here do not test for.
const juce::PopupMenu::Item* itemWithId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id && ! it.getItem().isSectionHeader)
            return &it.getItem();
    return nullptr;
}
} // namespace

// Drives a real editor but keeps its message boxes instead of showing them, so a test can read
// what the window would have said and give the player's answer itself.
class EditorMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        reopen();
    }

    // A new window (the old one, if any, closes first), whose alerts are kept.
    void reopen()
    {
        editor.reset();
        open();
        // The hook belongs to the editor object, so a new window needs it set again. It returns
        // without answering, as an asynchronous box does: nothing happens until a test calls the
        // stored callback with a button result.
        editor->showAlert = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
        {
            alerts.push_back (options);
            callbacks.push_back (std::move (callback));
        };
    }

    // Filled together with callbacks. Several tests clear this list alone, and from then on an
    // index here no longer matches the same index there.
    std::vector<juce::MessageBoxOptions> alerts;
    std::vector<std::function<void (int)>> callbacks;
};

TEST_F (EditorMenuTest, SettingsMenuListsQualityLanguageUpdatesAndAbout)
{
    processor->quality = 2;
    const auto menu = editor->settingsMenu.build();
    const auto items = itemsOf (menu);
    // The language and update ticks depend on the settings the run starts with, so they are read
    // first and put into the expected rows instead of being fixed.
    const int mode = grivo::lang::getMode();
    const bool checking = editor->updateCheck->isEnabled();
    // Each row is id, text and tick; headers and the separator carry id 0. The quality ids run
    // against the quality values: item 1 is High, stored as quality 2, and item 2 is Eco, stored
    // as quality 1. The language ids are 20 plus the mode, so Japanese, mode 2, is item 22.
    const std::vector<std::tuple<int, juce::String, bool>> expected = {
        { 0, "QUALITY", false },
        { 1, "High (4x oversampling)", true },
        { 2, "Eco (2x oversampling, less CPU)", false },
        { 0, "LANGUAGE", false },
        { 20, "Automatic (system language)", mode == 0 },
        { 21, "English", mode == 1 },
        { 22, juce::String::fromUTF8 ("日本語"), mode == 2 },
        { 0, "", false },
        { 10, "Check for updates", checking },
        { 11, "About GRIVO...", false },
    };
    // Asserted, not merely expected, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[i].id, std::get<0> (expected[i]));
        EXPECT_EQ (items[i].text, std::get<1> (expected[i]));
        EXPECT_EQ (items[i].ticked, std::get<2> (expected[i]));
    }
    // The expected rows hold no kind, so the two headings and the separator are checked here by
    // position.
    EXPECT_TRUE (items[0].header && items[3].header && items[7].separator);

    processor->quality = 1;
    // The ticks are taken from the processor when the menu is built, so a changed quality shows
    // only in a newly built menu.
    const auto eco = editor->settingsMenu.build();
    EXPECT_FALSE (itemWithId (eco, 1)->isTicked);
    EXPECT_TRUE (itemWithId (eco, 2)->isTicked);

    // Without a checker the update item is unticked and does nothing.
    editor->updateCheck.reset();
    const auto without = editor->settingsMenu.build();
    EXPECT_FALSE (itemWithId (without, 10)->isTicked);
    // The item must keep a callable action even here, since calling an empty std::function throws.
    itemWithId (without, 10)->action();
}

TEST_F (EditorMenuTest, ChoosingTheActiveQualityRewritesSettingsWithoutPreparingAgain)
{
    // The other two attributes are there to be kept: writing the quality must change its own
    // attribute and not replace the whole file.
    settingsFile().replaceWithText ("<GrivoSettings autoGain=\"1\" language=\"1\" quality=\"2\"/>");
    processor->prepareToPlay (48000.0, 512);
    // The oversampler's address and the latency are noted before the choice. The same address
    // afterwards shows that choosing the quality already in use did not replace the object.
    const auto* oversamplerBefore = processor->chain.oversampling.get();
    const int latencyBefore = processor->getLatencySamples();
    // The premise: item 1 stands for quality 2, so it is the active choice only if the processor
    // is already there.
    ASSERT_EQ (processor->quality, 2);

    itemWithId (editor->settingsMenu.build(), 1)->action();
    EXPECT_EQ (processor->chain.oversampling.get(), oversamplerBefore);
    auto xml = grivo::readUserXmlFile (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("quality"), 2);
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1);
    EXPECT_EQ (xml->getIntAttribute ("language"), 1);

    // Eco prepares again at the last rate and block size.
    itemWithId (editor->settingsMenu.build(), 2)->action();
    EXPECT_EQ (processor->quality, 1);
    // The 2x and 4x oversamplers delay the signal by different amounts, so a changed latency shows
    // that Eco really was prepared and not just recorded.
    EXPECT_NE (processor->getLatencySamples(), latencyBefore);
    // A processor left suspended after the change would stay silent, so processing must be allowed
    // again by the time the action returns.
    EXPECT_FALSE (processor->isSuspended());
    xml = grivo::readUserXmlFile (settingsFile());
    EXPECT_EQ (xml->getIntAttribute ("quality"), 1);
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1);
}

TEST_F (EditorMenuTest, QualityChangeBeforeAnyPreparationOnlyRecordsTheQuality)
{
    // A last block size of 0 means that nothing has been prepared yet, so there is no rate or
    // block size to prepare with again.
    ASSERT_EQ (processor->lastBlockSize, 0);
    // Contents that do not parse must not stop the setting from being stored: the file is expected
    // to come back as a fresh GrivoSettings element.
    settingsFile().replaceWithText ("not xml");
    editor->settingsMenu.setQuality (1);
    EXPECT_EQ (processor->quality, 1);
    EXPECT_EQ (processor->lastBlockSize, 0);
    const auto xml = grivo::readUserXmlFile (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GrivoSettings");
    EXPECT_EQ (xml->getIntAttribute ("quality"), 1);
}

TEST_F (EditorMenuTest, ChoosingTheCurrentLanguageShowsAndWritesNothing)
{
    // With the file gone first, a write of any kind would show as the file existing again.
    settingsFile().deleteFile();
    const int mode = grivo::lang::getMode();
    editor->settingsMenu.changeLanguage (mode, mode);
    EXPECT_TRUE (alerts.empty());
    EXPECT_FALSE (settingsFile().exists());
}

// Switching the language keeps the open window whole in the language and
// face it opened with (what a menu or the note covered repainted in the new
// one, the rest stayed); only the note reads in the new language, and all of
// the window switches when it opens again.
TEST_F (EditorMenuTest, SwitchingTheLanguageKeepsTheOpenWindowInItsOwnUntilItOpensAgain)
{
    // Both directions are run, because the texts and the typeface differ between them and a fault
    // could show in one alone. Each case sets its own starting language, and the last one leaves
    // the mode at English.
    struct Case { grivo::lang::Mode from, to; int itemId; };
    for (const auto& c : { Case { grivo::lang::english, grivo::lang::japanese, 22 },
                           Case { grivo::lang::japanese, grivo::lang::english, 21 } })
    {
        const bool fromJapanese = c.from == grivo::lang::japanese;
        SCOPED_TRACE (fromJapanese ? "from Japanese" : "from English");
        // The mode has to be set before the window opens, since the window keeps the language it
        // opened with.
        grivo::lang::setMode (c.from);
        reopen();
        editor->showPage (0); // the pedal page: slot captions drawn as they paint
        // The timer's work is called by hand, so the picture does not depend on when a timer would
        // have fired.
        editor->timerCallback();

        // Gathers texts from several places that ask for their language at different moments:
        // menus built on demand, tooltips, a button caption and the typeface name. One of them
        // following the new mode too early makes the lists differ.
        auto windowTexts = [this]
        {
            juce::StringArray texts;
            for (const auto& item : itemsOf (editor->settingsMenu.build()))
                texts.add (item.text);
            for (const auto& item : itemsOf (editor->autoGainActions.buildMenu()))
                texts.add (item.text);
            texts.add (editor->gearButton.getTooltip());
            texts.add (editor->autoGainButton.getTooltip());
            texts.add (editor->loadIrButton.getButtonText());
            texts.add (grivo::uiTypefaceName());
            return texts;
        };
        // The texts and the picture must both be taken before the switch, as they are what the
        // open window is held to afterwards.
        const auto textsBefore = windowTexts();
        const auto pictureBefore = snapshot();
        // The second argument of tr chooses Japanese when true. Finding the Japanese item text
        // exactly when the window is Japanese shows that the list can tell the two languages
        // apart.
        ASSERT_EQ (textsBefore.contains (grivo::tr ("Check for updates", true)), fromJapanese) << "the premise";

        // Chosen from the open menu, as the player does.
        const auto menu = editor->settingsMenu.build();
        // The item points into the menu, so the menu is kept in a local variable until the action
        // has run.
        const auto* item = itemWithId (menu, c.itemId);
        ASSERT_NE (item, nullptr);
        alerts.clear();
        item->action();

        // The note in the window's language, which the player chose the
        // window in, then in the new one; nothing else changes.
        ASSERT_EQ (alerts.size(), 1u);
        const char* note = "The new language is used the next time the GRIVO window opens (in the standalone app: "
                           "after a restart).";
        EXPECT_EQ (alerts[0].getTitle(), grivo::tr ("Language", fromJapanese));
        // For a window opened in English this is the English text, an empty line, then the
        // Japanese one; for a Japanese window the two change places.
        EXPECT_EQ (alerts[0].getMessage(), grivo::tr (note, fromJapanese) + "\n\n" + grivo::tr (note, ! fromJapanese));
        // Were both texts the same, the check above would pass whichever came first.
        EXPECT_NE (grivo::tr (note, true), grivo::tr (note, false)) << "the premise: two texts";

        editor->timerCallback();
        EXPECT_EQ (windowTexts(), textsBefore);
        EXPECT_TRUE (grivo::test::samePixels (snapshot(), pictureBefore)) << "the open window repainted otherwise";
        // The round ends on page 0, the page in the first picture, so the two pictures can be
        // compared pixel for pixel.
        for (int page : { 1, 2, 0 })
        {
            editor->showPage (page);
            editor->timerCallback();
        }
        EXPECT_TRUE (grivo::test::samePixels (snapshot(), pictureBefore)) << "a page shown after the switch changed";

        // Opened again: all of it in the new language.
        reopen();
        editor->showPage (0);
        editor->timerCallback();
        const auto textsAfter = windowTexts();
        EXPECT_EQ (textsAfter.contains (grivo::tr ("Check for updates", true)), ! fromJapanese);
        // A Japanese window names a typeface of its own, while an English one leaves the name
        // empty.
        EXPECT_EQ (grivo::uiTypefaceName().isNotEmpty(), ! fromJapanese);
        EXPECT_FALSE (grivo::test::samePixels (snapshot(), pictureBefore));
    }
}

TEST_F (EditorMenuTest, SavingCleansTheTypedNameAndWritesTheTreeUnderIt)
{
    struct Case { const char* typed; const char* file; };
    // The second name loses its outer spaces, the slash and the colon but keeps the space inside,
    // giving AB test. The third loses its backslash, so neither kind of separator can start a
    // subfolder.
    const Case cases[] = {
        { "My Sound", "My Sound" },
        { "  A/B: test  ", "AB test" },
        { "Lead\\Solo", "LeadSolo" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_TRUE (editor->presetActions.savePresetAs (c.typed));
        const auto file = presetsFolder().getChildFile (juce::String (c.file) + ".grivopreset");
        ASSERT_TRUE (file.existsAsFile());
        // Had a separator survived the cleaning, the file would lie in another folder than this
        // one.
        EXPECT_EQ (file.getParentDirectory(), presetsFolder());
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "Grivo");
        EXPECT_EQ (xml->getStringAttribute ("presetName"), c.file);
        // Auto gain is kept in Settings.xml and not in a preset, so loading a sound does not bring
        // along the level set for another guitar.
        EXPECT_FALSE (xml->hasAttribute ("autoGain") || xml->hasAttribute ("autoGainDb"));
        // One child element per parameter: a parameter left out of the saved tree shows up in this
        // count.
        EXPECT_EQ (xml->getNumChildElements(), (int) processor->getParameters().size());
        // LastPreset.txt holds the cleaned name alone, without folder or extension.
        EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), c.file);
        EXPECT_EQ (processor->getCurrentPresetName(), c.file);
        EXPECT_EQ (editor->presetBox.getText(), c.file);
        EXPECT_TRUE (editor->deleteButton.isEnabled());
    }

    // Nothing left after cleaning: nothing written, nothing said.
    const auto before = presetsFolder().findChildFiles (juce::File::findFiles, false).size();
    // "." and ".." would be stored but could never be loaded again.
    for (const char* typed : { "", "   ", "///", "\\\\", ".", "..", " .. " })
    {
        SCOPED_TRACE (typed);
        EXPECT_FALSE (editor->presetActions.savePresetAs (typed));
    }
    // The count would also catch a file written under some unexpected name, such as an extension
    // with nothing before it.
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), before);
    EXPECT_TRUE (alerts.empty());
}

TEST_F (EditorMenuTest, SavingUnderAnExistingNameReplacesItSilently)
{
    setRaw ("output", -4.0f);
    ASSERT_TRUE (editor->presetActions.savePresetAs ("Same"));
    setRaw ("output", -8.0f);
    ASSERT_TRUE (editor->presetActions.savePresetAs ("Same"));
    // The value is moved away from both saved ones before loading, so the -8 read below can have
    // come only from the file, and from its second version.
    setRaw ("output", 0.0f);
    ASSERT_TRUE (processor->loadPreset ("Same"));
    EXPECT_NEAR (raw ("output"), -8.0f, 0.01f);
    EXPECT_TRUE (alerts.empty());
}

TEST_F (EditorMenuTest, UnwritablePresetsFolderWritesNoFileAndNoLastPreset)
{
    presetsFolder().deleteRecursively();
    // A plain file in the folder's place makes writing below it fail without changing permissions,
    // which would not hold back a privileged user.
    presetsFolder().replaceWithText ("a file where the folder should be");
    EXPECT_FALSE (editor->presetActions.savePresetAs ("Lost"));
    // The last preset must not name a sound that was never stored, or the next start would look
    // for a missing file.
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
    EXPECT_EQ (processor->getCurrentPresetName(), "") << "the name is taken only once the file is written";
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].getMessage(), "The preset could not be saved.");
}

// Every file of the data folder that the window and its processor write, on
// a disk that fails the write: the old file stays whole, and a preset that
// could not be saved says so and keeps the running preset's name.
TEST_F (EditorMenuTest, AFullDiskKeepsEveryFileOfTheDataFolder)
{
    // Gives the second case a preset that it can load, which is what makes the processor write
    // LastPreset.txt.
    storePreset ("Clean");
    const auto lead = presetsFolder().getChildFile ("Lead.grivopreset");
    const auto uiSettings = dataFolder().getChildFile ("UiSettings.xml");
    // Each case pairs a file and its old contents with the action that writes it. A null alert
    // means that only the file is checked and the window's messages are not.
    const struct
    {
        const char* name;
        juce::File file;
        juce::String old;
        std::function<void()> write;
        const char* alert; // what the window says when the write fails, if anything
    } cases[] = {
        { "a preset saved over", lead, "<Grivo layout=\"8\"/>",
          [&] { setRaw ("output", -5.0f); editor->presetActions.savePresetAs ("Lead"); }, "The preset could not be saved." },
        { "the last preset on loading one", GrivoProcessor::lastPresetFile(), "Lead",
          [&] { processor->loadPreset ("Clean"); }, nullptr },
        { "Settings.xml from the quality menu", settingsFile(), "<GrivoSettings quality=\"2\"/>",
          [&] { editor->settingsMenu.setQuality (1); }, nullptr },
        { "Settings.xml from the language menu", settingsFile(), "<GrivoSettings language=\"1\"/>",
          [&] { editor->settingsMenu.changeLanguage (grivo::lang::japanese, grivo::lang::english); }, nullptr },
        { "Settings.xml from the auto-gain default", settingsFile(), "<GrivoSettings autoGain=\"0\"/>",
          [&] { GrivoProcessor::saveAutoGainDefault (true, -3.4f); }, nullptr },
        { "UiSettings.xml as the window closes", uiSettings, "<UiSettings scale=\"1.5\"/>",
          [&] { reopen(); }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Read anew for each case, since earlier cases save and load presets and so change the
        // running name.
        const auto remembered = processor->getCurrentPresetName();
        int run = 0; // the first on the failing disk
        // The helper runs this writer more than once. Run 0 meets the failing disk and must raise
        // one alert and keep the name; the later runs succeed and must raise none, which is why
        // the alerts are cleared at the start of each run.
        const auto write = [&]
        {
            alerts.clear();
            c.write();
            if (c.alert != nullptr)
            {
                // Only the failed write says so, and only a saved preset's
                // name becomes the running one.
                ASSERT_EQ (alerts.size(), run == 0 ? 1u : 0u);
                if (run == 0)
                {
                    EXPECT_EQ (alerts[0].getMessage(), c.alert);
                    EXPECT_EQ (processor->getCurrentPresetName(), remembered);
                }
            }
            ++run;
        };
        EXPECT_TRUE (grivo::test::keepsTheOldFile (c.file, c.old, write));
        // The language case may leave another mode behind, and the expected messages are in
        // English.
        grivo::lang::setMode (grivo::lang::english);
    }
}

#if ! JUCE_WINDOWS
// The data folder's files kept elsewhere and linked to (as a configuration
// manager keeps them), each of a closed mode: every writer of the window and
// its processor, and a saved state, writes the file the link leads to, and
// the link, the mode and the folders stay as they were.
TEST_F (EditorMenuTest, EveryFileBehindALinkIsWrittenWhereItLeadsAndKeepsItsMode)
{
    storePreset ("Clean");
    // The folder lies beside the data folder, so the links lead out of it. It is emptied first in
    // case an earlier run stopped before its own cleanup.
    const auto kept = dataFolder().getSiblingFile ("GRIVO-dotfiles");
    kept.deleteRecursively();
    ASSERT_TRUE (kept.createDirectory());
    const auto state = dataFolder().getChildFile ("Session.state");
    // The modes 0400 and 0444 deny writing even to the owner. The contents must still change, and
    // the mode must be the same afterwards, neither widened to the usual default nor left as that
    // of a temporary file.
    const struct
    {
        const char* name;
        juce::File file;
        juce::String old;
        mode_t mode;
        std::function<void()> write;
    } cases[] = {
        { "a preset saved over", presetsFolder().getChildFile ("Lead.grivopreset"), "<Grivo layout=\"8\"/>", 0600,
          [&] { setRaw ("output", -5.0f); editor->presetActions.savePresetAs ("Lead"); } },
        { "the last preset on loading one", GrivoProcessor::lastPresetFile(), "Lead", 0600,
          [&] { processor->loadPreset ("Clean"); } },
        { "Settings.xml from the quality menu", settingsFile(), "<GrivoSettings quality=\"2\"/>", 0400,
          [&] { editor->settingsMenu.setQuality (1); } },
        { "a saved state", state, "an older state", 0444, [&] {
              juce::MemoryBlock bytes;
              processor->getStateInformation (bytes);
              ASSERT_TRUE (grivo::writeFileReplacing (state, bytes).wasOk()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = kept.getChildFile (c.file.getFileName());
        // The old contents go in before chmod, because a mode such as 0400 could refuse them
        // afterwards.
        ASSERT_TRUE (target.replaceWithText (c.old));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);
        // symlink fails if the name is already taken, so whatever an earlier step left there is
        // removed first.
        c.file.deleteFile();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), c.file.getFullPathName().toRawUTF8()), 0);
        // The names are listed after the link is made and before the write, so a temporary file
        // left behind in either folder shows as a difference.
        const auto namesBeside = grivo::test::namesIn (c.file.getParentDirectory());
        const auto namesKept = grivo::test::namesIn (kept);

        c.write();
        EXPECT_TRUE (c.file.isSymbolicLink());
        EXPECT_EQ (c.file.getLinkedTarget(), target);
        // Changed contents in the target, with the link still in place, show that the write went
        // through the link and did not replace it.
        EXPECT_NE (target.loadFileAsString(), c.old);
        struct stat status {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits. A
        // failure prints the mode in octal.
        EXPECT_EQ (status.st_mode & 07777, c.mode) << std::oct << (status.st_mode & 07777);
        EXPECT_EQ (grivo::test::namesIn (c.file.getParentDirectory()), namesBeside);
        EXPECT_EQ (grivo::test::namesIn (kept), namesKept);
        // Removes the link and not its target, so that later cases do not write through it.
        c.file.deleteFile();
    }
    // It is outside the data folder, so the test removes it itself.
    kept.deleteRecursively();
}
#endif

TEST_F (EditorMenuTest, ReservedDeviceNamesAreRecognised)
{
    // Case does not matter, nor does an extension or a trailing space: CON.x and a NUL followed by
    // a space still mean the device on Windows.
    for (const char* name : { "CON", "con", "NUL", "Aux", "PRN", "COM1", "com9", "LPT3", "CON.x", "NUL ", "conin$" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (PresetActions::isReservedDeviceName (name));
    }
    // Near misses that are ordinary names. The digit must be there and be a single one from 1 to
    // 9, so COM0, COM10 and a bare LPT pass, and A.CON passes because the part before the dot is
    // what counts.
    for (const char* name : { "CONSOLE", "COM0", "COM10", "LPT", "My CON", "NULL", "A.CON", "" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (PresetActions::isReservedDeviceName (name));
    }
}

TEST_F (EditorMenuTest, DeletingRemovesTheStoredPresetAndTheLastPresetNamingIt)
{
    storePreset ("One");
    storePreset ("Two");
    // The name is set straight on the state, which makes One the running preset without loading
    // it.
    processor->parameters.state.setProperty ("presetName", "One", nullptr);
    processor->rememberLastPreset ("One");
    // The presets were stored without the window's help, so its list has to be read again before
    // the counts below mean anything.
    editor->refreshPresetList();

    ASSERT_TRUE (editor->presetActions.deletePreset ("One"));
    EXPECT_FALSE (presetsFolder().getChildFile ("One.grivopreset").exists());
    EXPECT_FALSE (GrivoProcessor::lastPresetFile().exists());
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    // Two is the one left. With no running preset there is nothing to delete, so the button goes
    // off as well.
    EXPECT_EQ (editor->presetBox.getNumItems(), 1);
    EXPECT_FALSE (editor->deleteButton.isEnabled());

    // Another preset than the last one: LastPreset.txt stays.
    storePreset ("Three");
    processor->rememberLastPreset ("Three");
    ASSERT_TRUE (editor->presetActions.deletePreset ("Two"));
    EXPECT_EQ (GrivoProcessor::lastPresetFile().loadFileAsString(), "Three");

    // Already gone: nothing changes.
    EXPECT_FALSE (editor->presetActions.deletePreset ("Two"));
}

TEST_F (EditorMenuTest, DeleteRefusesNamesThatAreNotStoredPresets)
{
    // Files a crafted name could reach from the presets folder.
    const auto outside = dataFolder().getChildFile ("outside.grivopreset");
    // With the extension added, ../outside would lead from the presets folder to exactly this
    // file.
    outside.replaceWithText ("<Grivo/>");
    const auto settings = settingsFile();
    settings.replaceWithText ("<GrivoSettings quality=\"2\"/>");
    storePreset ("Kept");

    // Besides paths with either separator, the list holds kept, which a file system that ignores
    // case would find as Kept, and a name that already has the extension. A name must match a
    // stored preset exactly.
    for (const char* name : { "../outside", "..\\outside", "../Settings", "..", ".", "", "kept", "Kept.grivopreset",
                              "/etc/passwd" })
    {
        SCOPED_TRACE (name);
        // The name is made the running one too, so a refusal cannot come merely from its not being
        // the current preset.
        processor->parameters.state.setProperty ("presetName", name, nullptr);
        EXPECT_FALSE (editor->presetActions.deletePreset (name));
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (presetsFolder().getChildFile ("Kept.grivopreset").existsAsFile());
}

TEST_F (EditorMenuTest, AutoGainClickStartsCancelsAndTheMenuTurnsItOff)
{
    auto& p = *processor;
    // Off: a measurement starts, returning to off if it fails.
    p.autoGainMode = 0;
    // Leftovers of an earlier measurement, which a new one must clear: otherwise the button would
    // start with an old failure or an old percentage.
    p.autoGainFailed = true;
    p.autoGainProgress = 0.7f;
    editor->autoGainClicked();
    EXPECT_EQ (p.autoGainMode.load(), 1);
    // The modes are 0 for off, 1 for measuring and 2 for applied. The pending mode is the one to
    // go back to if the measurement fails or is cancelled.
    EXPECT_EQ (p.autoGainPendingMode.load(), 0);
    EXPECT_FALSE (p.autoGainFailed.load());
    EXPECT_EQ (p.autoGainProgress.load(), 0.0f);
    EXPECT_TRUE (p.autoGainRestart.load());
    EXPECT_EQ (editor->autoGainButton.getButtonText(), "MEASURING");

    // Measuring: a click cancels back to the mode before.
    p.autoGainPendingMode = 2;
    p.autoGainProgress = 0.5f;
    editor->autoGainClicked();
    EXPECT_EQ (p.autoGainMode.load(), 2);
    EXPECT_EQ (p.autoGainProgress.load(), 0.0f);

    // Applied: the menu offers learning again or turning off.
    const auto items = itemsOf (editor->autoGainActions.buildMenu());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Learn again (play for a few seconds)");
    EXPECT_EQ (items[1].id, 2);
    EXPECT_EQ (items[1].text, "Turn Auto Gain off");

    // Cleared by hand because the first click left it set; without this the check below would pass
    // even if learning again asked for no restart.
    p.autoGainRestart = false;
    editor->autoGainActions.menuResult (1);
    EXPECT_EQ (p.autoGainMode.load(), 1);
    EXPECT_EQ (p.autoGainPendingMode.load(), 2);  // a failed relearn keeps the offset
    EXPECT_TRUE (p.autoGainRestart.load());

    p.autoGainMode = 2;
    p.autoGainOffsetDb = 3.5f;
    p.autoGainProgress = 0.3f;
    // A popup menu gives 0 when it is closed without a choice, so 0 must leave the mode alone.
    editor->autoGainActions.menuResult (0);  // dismissed
    EXPECT_EQ (p.autoGainMode.load(), 2);
    editor->autoGainActions.menuResult (2);
    EXPECT_EQ (p.autoGainMode.load(), 0);
    EXPECT_EQ (p.autoGainProgress.load(), 0.0f);
    const auto xml = grivo::readUserXmlFile (settingsFile());
    ASSERT_NE (xml, nullptr);
    // The default of -1 tells a stored 0 from an attribute that is not there.
    EXPECT_EQ (xml->getIntAttribute ("autoGain", -1), 0);
    // The measured offset is stored even though the mode is now off, so turning it off does not
    // lose the value.
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("autoGainDb"), 3.5f);
    EXPECT_EQ (editor->autoGainButton.getButtonText(), "AUTO ON");
}

TEST_F (EditorMenuTest, AutoGainCaptionsByPriority)
{
    auto& p = *processor;
    struct Case { int mode; float progress; float offset; const char* caption; bool toggled; };
    // The edges are here: a progress of 0.004 is under one percent and shows no number, a negative
    // zero must read +0.0 dB and not -0.0 dB, and an offset of 5 is not shown while the mode is
    // off. The toggle is lit only in mode 2.
    const Case cases[] = {
        { 1, 0.42f, 0.0f, "MEASURING 42%", false },
        { 1, 0.0f, 0.0f, "MEASURING", false },
        { 1, 0.004f, 0.0f, "MEASURING", false },
        { 2, 0.0f, 3.5f, "+3.5 dB", true },
        { 2, 0.0f, -2.0f, "-2.0 dB", true },
        { 2, 0.0f, 0.0f, "+0.0 dB", true },
        { 2, 0.0f, -0.0f, "+0.0 dB", true },
        { 0, 0.0f, 5.0f, "AUTO ON", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        p.autoGainMode = c.mode;
        p.autoGainProgress = c.progress;
        p.autoGainOffsetDb = c.offset;
        editor->updateAutoGainButton();
        EXPECT_EQ (editor->autoGainButton.getButtonText(), c.caption);
        EXPECT_EQ (editor->autoGainButton.getToggleState(), c.toggled);
        EXPECT_TRUE (editor->autoGainButton.getTooltip().isNotEmpty());
    }
    p.autoGainMode = 0;
    editor->updateAutoGainButton();
    EXPECT_EQ (editor->autoGainButton.getTooltip(),
               "Auto Gain: click, then play for a few seconds. GRIVO sets the input level for your guitar and interface.");

    // A measurement that heard too little: NO SIGNAL for 3000 ms, over the applied offset.
    p.autoGainMode = 2;
    p.autoGainOffsetDb = 1.0f;
    p.autoGainFailed = true;
    editor->updateAutoGainButton();
    // The update takes the failure flag and clears it. From then on the message lasts by the clock
    // and not by the flag, so later updates do not start it afresh.
    EXPECT_FALSE (p.autoGainFailed.load());
    EXPECT_EQ (editor->autoGainButton.getButtonText(), "NO SIGNAL");
    EXPECT_EQ (editor->autoGainButton.getTooltip(), "Auto Gain heard too little playing. Check the input and try again.");
    // The fixture's own clock is moved, so nothing waits. At 2999 ms the message still stands, and
    // one more millisecond reaches 3000 and gives way to the offset.
    clock += 2999;
    editor->updateAutoGainButton();
    EXPECT_EQ (editor->autoGainButton.getButtonText(), "NO SIGNAL");
    clock += 1;
    editor->updateAutoGainButton();
    EXPECT_EQ (editor->autoGainButton.getButtonText(), "+1.0 dB");
}

TEST_F (EditorMenuTest, ImpulseResponseChooserLoadsOnlyARealFile)
{
    const int cabBefore = (int) raw ("cab");
    // An empty File is what a chooser gives when it is cancelled. That, a folder and a missing
    // file must all leave the cabinet and the loaded response as they were.
    editor->fileChoosers.onIrChosen (juce::File());
    editor->fileChoosers.onIrChosen (dataFolder());
    editor->fileChoosers.onIrChosen (dataFolder().getChildFile ("missing.wav"));
    EXPECT_EQ ((int) raw ("cab"), cabBefore);
    EXPECT_FALSE (processor->irLoaded.load());

    const auto wav = dataFolder().getChildFile ("room.wav");
    const auto bytes = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 2048), 48000);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
    editor->fileChoosers.onIrChosen (wav);
    EXPECT_TRUE (processor->irLoaded.load());
    // Loading a response also moves the cab parameter to 11, the choice that plays the loaded
    // file, so the player need not select it.
    EXPECT_EQ ((int) raw ("cab"), 11);
    EXPECT_EQ (processor->irDisplayName, "room");
    EXPECT_TRUE (alerts.empty());
}

TEST_F (EditorMenuTest, ModelChooserShowsTheLoadersMessageAndKeepsTheModel)
{
    editor->fileChoosers.onNamChosen (juce::File());
    // A cancelled choice or a folder is passed over without a word; only a file that was really
    // tried may raise an alert.
    editor->fileChoosers.onNamChosen (dataFolder());
    EXPECT_TRUE (alerts.empty());

    const auto broken = dataFolder().getChildFile ("broken.nam");
    broken.replaceWithText ("{ this is not json");
    // Kept to show that a failed load leaves the previous model's name in place.
    const auto nameBefore = processor->namDisplayName;
    editor->fileChoosers.onNamChosen (broken);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].getTitle(), "NAM Capture");
    EXPECT_EQ (alerts[0].getMessage(), "Could not read this model.");
    EXPECT_EQ (alerts[0].getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alerts[0].getNumButtons(), 1);
    EXPECT_EQ (alerts[0].getButtonText (0), "OK");
    // Over the window, in its look and face (a path may hold any script).
    EXPECT_EQ (alerts[0].getAssociatedComponent(), editor.get());
    EXPECT_EQ (processor->namDisplayName, nameBefore);

    // Gone between the choice and the reading.
    const auto gone = dataFolder().getChildFile ("gone.nam");
    // Goes in at the reading step, past the chooser's own checks, as happens when a file vanishes
    // after it was picked.
    editor->fileChoosers.loadChosenModel (gone);
    ASSERT_EQ (alerts.size(), 2u);
    EXPECT_EQ (alerts[1].getMessage(), "File not found: " + gone.getFullPathName());
}

TEST_F (EditorMenuTest, AboutTextNamesTheSourcePageAndTheUpdateCheckState)
{
    const bool on = editor->updateCheck->isEnabled();
    const auto text = editor->aboutBox.message();
    // fromTokens splits at single characters, so each empty line is first turned into one control
    // character that the text does not use. Splitting at the newline itself would also cut inside
    // a paragraph.
    const auto paragraphs = juce::StringArray::fromTokens (text.replace ("\n\n", "\x01"), "\x01", "");
    ASSERT_EQ (paragraphs.size(), 4);
    EXPECT_EQ (paragraphs[0], "Guitar amp simulator");
    EXPECT_TRUE (paragraphs[1].startsWith ("Source code: https://"));
    EXPECT_TRUE (paragraphs[2].endsWith (on ? "It is on." : "It is off."));
    EXPECT_TRUE (paragraphs[3].startsWith ("Built with JUCE."));

    editor->updateCheck.reset();
    EXPECT_TRUE (editor->aboutBox.message().contains ("It is off."));

    juce::StringArray opened;
    // Catches the address instead of starting a browser, so the test can see which page would have
    // opened.
    editor->openUrl = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };
    editor->aboutBox.answer (0);
    editor->aboutBox.answer (2);  // no checker: nothing
    EXPECT_TRUE (opened.isEmpty());
    editor->aboutBox.answer (1);
    ASSERT_EQ (opened.size(), 1);
    // The address that opens must be the very one printed in the text, so the two cannot drift
    // apart.
    EXPECT_EQ ("Source code: " + opened[0], paragraphs[1]);
}

TEST_F (EditorMenuTest, DeleteDialogAsksWithTheNameAndActsOnlyOnDelete)
{
    editor->deletePresetDialog();  // no current name: nothing
    EXPECT_TRUE (alerts.empty());

    storePreset ("Clean");
    processor->parameters.state.setProperty ("presetName", "Clean", nullptr);
    editor->deletePresetDialog();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].getTitle(), "Delete preset");
    EXPECT_EQ (alerts[0].getMessage(), "Delete \"Clean\"?");
    EXPECT_EQ (alerts[0].getButtonText (0), "Delete");
    EXPECT_EQ (alerts[0].getButtonText (1), "Cancel");
    // The results do not follow the button order: Delete is button 0 but answers 1, and Cancel is
    // button 1 but answers 0, as does closing the box.
    callbacks[0] (0);
    EXPECT_TRUE (presetsFolder().getChildFile ("Clean.grivopreset").existsAsFile());
    callbacks[0] (1);
    EXPECT_FALSE (presetsFolder().getChildFile ("Clean.grivopreset").exists());

    // Answered after the window has gone: nothing.
    storePreset ("Clean");
    processor->parameters.state.setProperty ("presetName", "Clean", nullptr);
    editor->deletePresetDialog();
    // The box can outlive the window, so its callback must notice that the editor is gone before
    // using it. The preset is still there and still current, so only that check keeps the file.
    auto late = callbacks.back();
    editor.reset();
    late (1);
    EXPECT_TRUE (presetsFolder().getChildFile ("Clean.grivopreset").existsAsFile());
}

// A preset name whose file or temporary file would pass the 255 bytes of one
// file name failed to save with no word while the window already showed it.
// The name is measured in bytes first and the dialog says why; the running
// setting takes the name only once the file is written.
TEST_F (EditorMenuTest, APresetThatCannotBeSavedSaysSoAndKeepsTheName)
{
    ASSERT_TRUE (editor->presetActions.savePresetAs ("Before"));
    const auto kanji = juce::String::fromUTF8 ("\xe9\x9f\xb3"); // 3 bytes
    // 75 kanji and two letters: the bound in bytes, in fewer characters than
    // the legal-file-name treatment keeps.
    const auto longest = juce::String::repeatedString (kanji, 75) + "ab";
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8"); // 4 bytes
    // The longest name is 75 times 3 plus 2, or 227 bytes, and one letter more is refused. Eighty
    // kanji are 240 bytes and with the 12 of the extension make 252, under 255, yet they are
    // refused because the temporary file needs a longer name. Sixty-four emoji pass 255 bytes by
    // themselves.
    const struct { juce::String name; bool saved; } cases[] = {
        { longest, true },
        { longest + "c", false },
        { juce::String::repeatedString (kanji, grivo::maxPresetNameBytes / 3), true },
        { juce::String::repeatedString (kanji, 80), false },
        { juce::String::repeatedString (emoji, 64), false },
    };
    for (const auto& c : cases)
    {
        alerts.clear();
        // Puts the running name back to a known one, so a refused save can be seen to leave it as
        // it was.
        ASSERT_TRUE (editor->presetActions.savePresetAs ("Before"));
        EXPECT_EQ (editor->presetActions.savePresetAs (c.name), c.saved) << c.name.getNumBytesAsUTF8();
        EXPECT_EQ (presetsFolder().getChildFile (c.name + ".grivopreset").existsAsFile(), c.saved);
        EXPECT_EQ (processor->getCurrentPresetName(), c.saved ? c.name : juce::String ("Before"));
        // The remembered name on disk must agree with the running one, or the next start would
        // open another preset than the window showed.
        EXPECT_EQ (grivo::rememberedPresetName (GrivoProcessor::lastPresetFile(), presetsFolder()), c.saved ? c.name : juce::String ("Before"));
        ASSERT_EQ (alerts.size(), c.saved ? 0u : 1u);
        if (! c.saved)
        {
            EXPECT_EQ (alerts[0].getMessage(), "This name is too long for a preset. Please choose a shorter name.");
        }
    }

    // In a window opened in Japanese.
    ScopedLanguage japanese (grivo::lang::japanese);
    // The window takes its language when it opens, so the mode alone would leave the message in
    // English.
    reopen();
    alerts.clear();
    EXPECT_FALSE (editor->presetActions.savePresetAs (juce::String::repeatedString (emoji, 64)));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].getMessage(), juce::String::fromUTF8 ("この名前はプリセットには長すぎます。短い名前にしてください。"));
}

// A response the loader refuses is no longer passed over in silence; one of
// more than two channels says how many it has.
TEST_F (EditorMenuTest, ARefusedImpulseResponseSaysWhy)
{
    const auto folder = dataFolder().getChildFile ("Responses");
    folder.createDirectory();
    // A null message marks a response that must load. The 1000 channels are still counted and
    // named, while 1441 are more than the decoder opens, so that file gets the same general
    // message as bytes that are no audio at all.
    const struct { const char* file; juce::MemoryBlock bytes; const char* message; } cases[] = {
        { "Stereo.wav", testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 600), 48000), nullptr },
        { "Three.wav", testsupport::wavWithChannels (3, 16, 600), "This impulse response has 3 channels. GRIVO loads responses of one or two channels." },
        { "Wide.wav", testsupport::wavWithChannels (1000, 32, 1), "This impulse response has 1000 channels. GRIVO loads responses of one or two channels." },
        // More channels than the decoder opens at all: no audio file it reads.
        { "Wider.wav", testsupport::wavWithChannels (1441, 32, 1), "This file could not be loaded as an impulse response." },
        { "Noise.wav", juce::MemoryBlock ("not audio", 9), "This file could not be loaded as an impulse response." },
    };
    for (const auto& c : cases)
    {
        alerts.clear();
        const auto file = folder.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        editor->fileChoosers.onIrChosen (file);
        ASSERT_EQ (alerts.size(), c.message != nullptr ? 1u : 0u) << c.file;
        if (c.message != nullptr)
            EXPECT_EQ (alerts[0].getMessage(), c.message);
        else
            EXPECT_EQ (processor->irFile, file.getFullPathName());
    }
    // Without a decoder that runs, a sound file is not called bad: the alert
    // says why, naming the program by its file name, in the window's language.
    for (const bool japanese : { false, true })
    {
        ScopedLanguage language (japanese ? grivo::lang::japanese : grivo::lang::english);
        reopen();
        // No program can start from this path, so the failure lies with the decoder and not with
        // the sound file.
        grivo::decoder::setProgramPath ("/nowhere/at/all/grivo-decoder");
        alerts.clear();
        // The same file gave the message about three channels above; now nobody can count them, so
        // the alert must not blame the file.
        editor->fileChoosers.onIrChosen (folder.getChildFile ("Three.wav"));
        // Put back before the first assertion, since a failed ASSERT leaves the test at once and
        // later tests would be without a decoder.
        grivo::decoder::setProgramPath ("");
        ASSERT_EQ (alerts.size(), 1u);
        const auto message = alerts[0].getMessage();
        EXPECT_TRUE (message.startsWith (japanese ? juce::String::fromUTF8 ("このインパルスレスポンスは今は読み込めませんでした：")
                                                  : juce::String ("This impulse response was not loaded for now: ")))
            << message;
        EXPECT_TRUE (message.contains ("grivo-decoder")) << message;
        // The program's file name is enough for the player, and the folder it was looked for in
        // must stay out of the message.
        EXPECT_FALSE (message.contains ("/nowhere")) << message;
    }
}
