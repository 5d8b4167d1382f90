// The standalone application's audio settings and state files as real
// windows: the dialog at the window's scale beside it, in its palette and
// words; a state saved through the writer, and a failed save that keeps the
// old file and tells the player in the window's look.
#include "files/FileWriting.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "app/AudioSettingsView.h"
#include "app/EditorWindow.h"
#include "app/StandaloneChrome.h"
#include "app/StateFiles.h"
#include "app/WindowContent.h"

#include "support/EditorFixture.h"
#include "support/ModalWindows.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <X11/Xlib.h>
#undef KeyPress // Xlib's event number, not the framework's key

#include <optional>

namespace standalone_dialogs_test
{
using namespace testsupport;

const juce::Colour alertBackground { 0xff222125 };

// The longest a wait below sits out for what must come: each ends as soon as
// it comes, and this stands far above what a machine busy with four
// processes per core takes to deliver a few messages and timer ticks.
constexpr int longestWaitMs = 30000;

namespace
{
// The size the display gives a window, in its own pixels.
juce::Point<int> pixelSize (juce::Component& c)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, (Window) (juce::pointer_sized_uint) c.getWindowHandle(), &attributes);
    XCloseDisplay (display);
    return { attributes.width, attributes.height };
}
} // namespace

struct StandaloneDialogs : EditorTest
{
    GrivoEditor& openAt (float scale)
    {
        auto& e = open();
        e.setSize (juce::roundToInt (GrivoEditor::designWidth * scale), juce::roundToInt (GrivoEditor::designHeight * scale));
        e.addToDesktop (0);
        e.setVisible (true);
        pump (100);
        // The window takes the keyboard from the display server before a
        // test hands it to a part: the server's word that it has it comes as
        // an event, on a busy machine late, and the framework then gives the
        // keyboard to the window's first part, away from the part a test (or
        // a chooser) gave it to meanwhile.
        if (auto* peer = e.getPeer())
            peer->grabFocus();
        for (int waited = 0; waited < longestWaitMs && ! e.hasKeyboardFocus (true); waited += 20)
            pump (20);
        return e;
    }

    void TearDown() override
    {
        standalone::StateFiles::setChooserForTests (nullptr);
        while (auto* alert = topAlert())
            answer (*alert, 0);
        EditorTest::TearDown();
    }
};

// The framework's dialog kept 502 pixels in a window of 2200, a postage
// stamp in its middle: the dialog keeps its share of the window's width at
// every scale, its title bar in the window's panel and its title in the
// window's language.
TEST_F (StandaloneDialogs, AudioSettingsStandBesideTheWindowAtItsScale)
{
    std::optional<double> shareAtOne;
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        int heightAtOne = 0;
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (scale) + (mode == grivo::lang::japanese ? " ja" : " en"));
            ScopedLanguage language (mode);
            auto& window = openAt (scale);
            juce::AudioDeviceManager devices;
            devices.getAvailableDeviceTypes();
            devices.setCurrentAudioDeviceType ("ALSA", true);
            juce::Value muted (true);
            juce::Component::SafePointer<juce::DialogWindow> dialog (
                AudioSettingsView::launch (devices, 2, 2, &muted, window, scale));
            pump (150);
            ASSERT_NE (dialog.getComponent(), nullptr);

            const auto dialogPixels = pixelSize (*dialog), windowPixels = pixelSize (window);
            ASSERT_GT (windowPixels.x, 0);
            EXPECT_NEAR (dialogPixels.x, (AudioSettingsView::width + 2) * scale, 2.0f * scale) << "the content and its border";
            const auto share = (double) dialogPixels.x / windowPixels.x;
            if (! shareAtOne)
                shareAtOne = share;
            EXPECT_NEAR (share, *shareAtOne, 0.01) << "its share of the window's width";
            if (scale == 1.0f)
                heightAtOne = dialogPixels.y;
            EXPECT_NEAR (dialogPixels.y, (float) heightAtOne * scale, 2.0f * scale) << "the height grows with the window too";
            EXPECT_GT (dialogPixels.y, 200 * scale);
            // Centred over the window.
            EXPECT_NEAR (dialog->getScreenBounds().getCentreX(), window.getScreenBounds().getCentreX(), 4);

            EXPECT_EQ (dialog->getName(), grivo::tr ("Audio/MIDI Settings"));
            EXPECT_EQ (dialog->getTitleBarHeight(), standalone::titleBarHeight);
            const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
            const auto titleY = dialog->getTitleBarHeight() / 2;
            for (const int x : { 6, dialog->getWidth() / 5 })
                EXPECT_EQ (image.getPixelAt (x, titleY), col::panel) << "title bar at " << x;
            EXPECT_EQ (image.getPixelAt (dialog->getWidth() / 2, dialog->getHeight() - 6), col::panel) << "the content's panel";

            delete dialog.getComponent();
            editor.reset();
            pump (50);
        }
    }
}

// Save current state goes through the writer: each way a disk fails leaves
// the old file whole, and the player reads why in an alert of the window's
// look and language. Driven through the menu's own call, with the chooser's
// answer given.
TEST_F (StandaloneDialogs, AFailedStateSaveKeepsTheOldFileAndTellsThePlayer)
{
    const auto folder = juce::File::createTempFile ("grivo-states");
    ASSERT_TRUE (folder.createDirectory());
    const juce::MemoryBlock old ("old state, whole", 16);

    const struct { const char* name; std::optional<grivo::FileWriteStep> step; bool folderGone; } cases[] = {
        { "a full disk", grivo::FileWriteStep::write, false },
        { "a flush the disk refuses", grivo::FileWriteStep::flush, false },
        { "a rename the folder refuses", grivo::FileWriteStep::rename, false },
        { "a folder that has gone", std::nullopt, true },
    };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ScopedLanguage language (mode);
            auto& window = openAt (1.0f);
            const auto target = c.folderGone ? folder.getChildFile ("gone").getChildFile ("state.dat")
                                             : folder.getChildFile ("state.dat");
            if (! c.folderGone)
            {
                ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
            }
            juce::File proposed;
            standalone::StateFiles::setChooserForTests ([&] (bool saving, const juce::File& offered)
                                                        {
                                                            EXPECT_TRUE (saving);
                                                            proposed = offered;
                                                            return target;
                                                        });
            standalone::StateFiles files (nullptr);
            {
                std::optional<grivo::ScopedFileWriteFailure> failure;
                if (c.step)
                    failure.emplace (*c.step);
                files.askToSave (*processor, window);
            }
            EXPECT_NE (proposed.getFileName(), "Documents");

            auto* alert = waitForAlert();
            ASSERT_NE (alert, nullptr) << "the player is told";
            EXPECT_EQ (alert->getName(), grivo::tr ("Could not save the state"));
            if (mode == grivo::lang::japanese)
            {
                EXPECT_TRUE (grivo::hasCjk (alert->getName()));
            }
            const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getPixelAt (10, image.getHeight() / 2), alertBackground) << "the window's look";
            answer (*alert, 0);

            if (c.folderGone)
            {
                EXPECT_FALSE (target.getParentDirectory().exists());
            }
            else
            {
                juce::MemoryBlock now;
                ASSERT_TRUE (target.loadFileAsData (now));
                EXPECT_TRUE (now == old) << "the old file whole";
            }
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                       c.folderGone ? 0 : 1) << "no file left behind";
            EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file";
            target.deleteFile();
            editor.reset();
        }
    folder.deleteRecursively();
}

// A saved state loads back through the menu's other call, and the next
// chooser proposes the file last used; a file that is no state is refused
// with a word to the player and changes nothing.
TEST_F (StandaloneDialogs, AStateSavedLoadsBackAndTheChooserRemembersIt)
{
    const auto folder = juce::File::createTempFile ("grivo-states");
    ASSERT_TRUE (folder.createDirectory());
    auto& window = openAt (1.0f);
    juce::PropertySet settings;
    standalone::StateFiles files (&settings);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Never the framework's "Documents": the preset's name, or the program's.
    const struct { const char* preset; juce::String name; } names[] = {
        { "", standalone::StateFiles::defaultName },
        { "Crunch Lead", "Crunch Lead state.dat" },
        { "AC/DC: Back?", juce::File::createLegalFileName ("AC/DC: Back?") + " state.dat" },
    };
    for (const auto& n : names)
    {
        processor->parameters.state.setProperty ("presetName", n.preset, nullptr);
        EXPECT_EQ (files.proposedFile (*processor), home.getChildFile (n.name)) << n.preset;
    }
    processor->parameters.state.setProperty ("presetName", "", nullptr);

    auto& gain = *processor->getParameters()[0];
    gain.setValueNotifyingHost (0.75f);
    const auto saved = gain.getValue();
    const auto target = folder.getChildFile ("mine.dat");
    juce::File offered;
    standalone::StateFiles::setChooserForTests ([&] (bool, const juce::File& proposed)
                                                {
                                                    offered = proposed;
                                                    return target;
                                                });
    files.askToSave (*processor, window);
    pump (50);
    EXPECT_EQ (topAlert(), nullptr);
    juce::MemoryBlock written, expected;
    ASSERT_TRUE (target.loadFileAsData (written));
    processor->getStateInformation (expected);
    EXPECT_TRUE (written == expected);

    gain.setValueNotifyingHost (0.1f);
    files.askToLoad (*processor, window);
    pump (50);
    EXPECT_EQ (offered, target) << "the file last used is proposed";
    EXPECT_FLOAT_EQ (gain.getValue(), saved);

    const auto notState = folder.getChildFile ("empty.dat");
    ASSERT_TRUE (notState.create());
    standalone::StateFiles::setChooserForTests ([&] (bool, const juce::File&) { return notState; });
    gain.setValueNotifyingHost (0.3f);
    const auto before = gain.getValue();
    files.askToLoad (*processor, window);
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), grivo::tr ("Could not load the state"));
    answer (*alert, 0);
    EXPECT_FLOAT_EQ (gain.getValue(), before);
    folder.deleteRecursively();
}
} // namespace standalone_dialogs_test

namespace standalone_dialogs_test
{
// The state choosers are the window's own, in its language, proposing a name
// (never the framework's "Documents") in the home folder, and then the
// folder of the last state file.
TEST_F (StandaloneDialogs, StateChoosersAreTheWindowsOwn)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = openAt (1.0f);
        const auto folder = juce::File::createTempFile ("grivo-states");
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile ("mine.dat");
        std::vector<grivo::ChooserRequest> asked;
        window.chooseFile = [&] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
        {
            asked.push_back (request);
            onChosen (target);
        };
        juce::PropertySet settings;
        standalone::StateFiles files (&settings);
        files.askToSave (*processor, window);
        files.askToLoad (*processor, window);
        ASSERT_EQ (asked.size(), 2u);
        const struct { bool saving; const char* title; } expected[] = { { true, "Save current state" }, { false, "Load a saved state" } };
        for (size_t i = 0; i < asked.size(); ++i)
        {
            EXPECT_EQ (asked[i].kind, grivo::ChooserKind::state);
            EXPECT_EQ (asked[i].saving, expected[i].saving);
            EXPECT_EQ (asked[i].title, grivo::tr (expected[i].title));
            if (mode == grivo::lang::japanese)
            {
                EXPECT_TRUE (grivo::hasCjk (asked[i].title));
            }
        }
        EXPECT_EQ (asked[0].proposedName, standalone::StateFiles::defaultName);
        EXPECT_NE (asked[0].startFolder, juce::File::getCurrentWorkingDirectory());
        EXPECT_EQ (asked[1].startFolder, folder) << "the folder of the state just saved";
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (topAlert(), nullptr);
        editor.reset();
        folder.deleteRecursively();
    }
}
} // namespace standalone_dialogs_test

namespace standalone_dialogs_test
{
namespace
{
// The standalone window as the Options menu sees it: the processor, the
// state files and the editor the choosers and questions open over.
struct MenuTarget : standalone::OptionsTarget
{
    MenuTarget (juce::AudioProcessor& p, juce::PropertySet& settings, GrivoEditor& e) : audio (p), files (&settings), editor (e) {}
    juce::AudioProcessor& processor() override { return audio; }
    standalone::StateFiles& stateFiles() override { return files; }
    juce::Component& dialogOwner() override { return editor; }
    void showAudioSettings() override {}
    void resetToDefaultState() override { ++resets; }

    juce::AudioProcessor& audio;
    standalone::StateFiles files;
    GrivoEditor& editor;
    int resets = 0;
};

// Runs the menu's item as a click on it does.
void choose (standalone::OptionsTarget& target, juce::Component& window, int id)
{
    const auto menu = standalone::optionsMenu (target, window);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
        {
            ASSERT_TRUE (it.getItem().action);
            it.getItem().action();
        }
    pump (50);
}

// A short sound file, as a player's recordings are.
juce::MemoryBlock writeSound (const juce::File& file)
{
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone (1, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A player's recording, take.wav, alone in a new folder.
struct Recording
{
    Recording()
    {
        folder.createDirectory();
        bytes = writeSound (sound);
    }
    ~Recording() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("grivo-states");
    const juce::File sound = folder.getChildFile ("take.wav");
    juce::MemoryBlock bytes;
};
} // namespace

// Options, "Load a saved state...", a recording picked by mistake: the player
// is told, and neither the file nor its folder is remembered. "Save current
// state..." then proposes no such file; saved onto it all the same, it asks,
// and the recording stays whole until the player says yes. Through the
// menu's own items, the window's own chooser and real alerts.
TEST_F (StandaloneDialogs, AFilePickedByMistakeIsRefusedAndReplacedOnlyOnYes)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = openAt (1.0f);
        const Recording take;
        const auto& folder = take.folder;
        const auto& sound = take.sound;
        const auto& recording = take.bytes;
        ASSERT_GT (recording.getSize(), 1000u);

        juce::PropertySet settings;
        MenuTarget target (*processor, settings, window);
        std::vector<juce::MessageBoxOptions> told;
        window.showAlert = [&told] (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
        {
            told.push_back (options);
            juce::AlertWindow::showAsync (options, std::move (callback));
        };
        auto pick = [&] (bool saving, const juce::String& name)
        {
            auto* chooser = window.openChooser();
            if (chooser == nullptr)
                return false;
            EXPECT_EQ (chooser->request().saving, saving);
            chooser->browser().setRoot (folder);
            chooser->browser().setFileName (name);
            chooser->confirm();
            pump (50);
            return true;
        };

        choose (target, window, 3);
        ASSERT_TRUE (pick (false, sound.getFileName())) << "the window's own chooser";
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr) << "the player is told";
        ASSERT_FALSE (told.empty());
        EXPECT_EQ (told.back().getTitle(), grivo::tr ("Could not load the state"));
        EXPECT_EQ (told.back().getMessage(), grivo::tr ("This file is not a saved GRIVO state."));
        if (mode == grivo::lang::japanese)
        {
            EXPECT_TRUE (grivo::hasCjk (told.back().getMessage()));
        }
        answer (*alert, 0);
        EXPECT_FALSE (settings.containsKey ("lastStateFile"));
        EXPECT_NE (grivo::ChooserFolders::startFolder (grivo::ChooserKind::state), folder);

        choose (target, window, 2);
        auto* saver = window.openChooser();
        ASSERT_NE (saver, nullptr);
        EXPECT_EQ (saver->request().proposedName, standalone::StateFiles::defaultName) << "not the recording";
        EXPECT_NE (saver->request().startFolder, folder);
        told.clear();
        ASSERT_TRUE (pick (true, sound.getFileName()));
        alert = waitForAlert();
        ASSERT_NE (alert, nullptr) << "saving onto a file asks first";
        ASSERT_EQ (told.size(), 1u);
        EXPECT_EQ (told[0].getTitle(), grivo::tr ("Replace the file?"));
        EXPECT_TRUE (told[0].getMessage().contains (sound.getFileName()));
        EXPECT_TRUE (contentsOf (sound) == recording) << "untouched while the question is open";
        answer (*alert, 0);
        EXPECT_TRUE (contentsOf (sound) == recording) << "untouched on a no";
        ASSERT_EQ (window.openChooser(), saver) << "the chooser stays, for another name";

        saver->confirm();
        alert = waitForAlert();
        ASSERT_NE (alert, nullptr);
        answer (*alert, 1);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        EXPECT_TRUE (contentsOf (sound) == state) << "replaced on the yes";
        EXPECT_EQ (settings.getValue ("lastStateFile"), sound.getFullPathName());

        // A name typed without an extension takes the state files'; a new
        // file asks nothing.
        choose (target, window, 2);
        ASSERT_NE (window.openChooser(), nullptr);
        EXPECT_EQ (window.openChooser()->request().startFolder, folder) << "the folder of the state just saved";
        told.clear();
        ASSERT_TRUE (pick (true, "second"));
        EXPECT_TRUE (told.empty());
        EXPECT_TRUE (contentsOf (folder.getChildFile (juce::String ("second") + standalone::StateFiles::extension)) == state);

        editor.reset();
    }
}

// Reset throws the board and the loaded files away: only on the player's yes.
TEST_F (StandaloneDialogs, ResetAsksFirst)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = openAt (1.0f);
        juce::PropertySet settings;
        MenuTarget target (*processor, settings, window);
        for (const int reply : { 0, 1 })
        {
            choose (target, window, 4);
            auto* alert = waitForAlert();
            ASSERT_NE (alert, nullptr);
            EXPECT_EQ (alert->getName(), grivo::tr ("Reset to default state"));
            juce::StringArray buttons;
            buttons.add (grivo::tr ("Reset"));
            buttons.add (grivo::tr ("Cancel"));
            EXPECT_EQ (buttonTexts (*alert), buttons);
            EXPECT_EQ (target.resets, 0) << "not before the answer";
            answer (*alert, reply);
            EXPECT_EQ (target.resets, reply);
        }
        editor.reset();
    }
}

// The state chooser and the response chooser each open where the last file
// of their own kind came from, in a window opened afresh.
TEST_F (StandaloneDialogs, StateAndResponseChoosersKeepTheirOwnFolders)
{
    const auto root = juce::File::createTempFile ("grivo-folders");
    const auto responses = root.getChildFile ("responses"), states = root.getChildFile ("states");
    ASSERT_TRUE (responses.createDirectory() && states.createDirectory());
    // Not a response the processor takes, so that only the kept folder, not
    // the response in use, can say where its chooser opens.
    const auto notResponse = responses.getChildFile ("cab.wav");
    ASSERT_TRUE (notResponse.replaceWithText ("no sound"));

    juce::PropertySet settings;
    std::vector<grivo::ChooserRequest> asked;
    auto& first = open();
    first.showAlert = [] (const juce::MessageBoxOptions&, std::function<void (int)>) {};
    first.chooseFile = [&] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
    {
        asked.push_back (request);
        onChosen (request.kind == grivo::ChooserKind::state ? states.getChildFile ("mine.dat") : notResponse);
    };
    first.chooseImpulseResponse();
    standalone::StateFiles (nullptr).askToSave (*processor, first);
    ASSERT_TRUE (states.getChildFile ("mine.dat").existsAsFile());

    auto& second = open();
    second.chooseFile = [&] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)>)
    {
        asked.push_back (request);
    };
    second.chooseImpulseResponse();
    standalone::StateFiles (nullptr).askToLoad (*processor, second);
    ASSERT_EQ (asked.size(), 4u);
    EXPECT_EQ (asked[2].kind, grivo::ChooserKind::impulseResponse);
    EXPECT_EQ (asked[2].startFolder, responses);
    EXPECT_EQ (asked[3].kind, grivo::ChooserKind::state);
    EXPECT_EQ (asked[3].startFolder, states);
    editor.reset();
    root.deleteRecursively();
}
} // namespace standalone_dialogs_test

namespace standalone_dialogs_test
{
// Opened from Options, the state choosers did not take the keyboard, and
// the file box (where the keys went once it was clicked) kept Escape to
// itself: Escape closes either chooser wherever the focus is inside it.
TEST_F (StandaloneDialogs, StateChoosersTakeTheKeyboardAndEscapeClosesThem)
{
    auto& window = openAt (1.0f);
    juce::PropertySet settings;
    MenuTarget target (*processor, settings, window);
    for (const int item : { 2, 3 })
        for (const bool inFileBox : { false, true })
        {
            SCOPED_TRACE (juce::String (item) + (inFileBox ? " in the file box" : ""));
            choose (target, window, item);
            auto* chooser = window.openChooser();
            ASSERT_NE (chooser, nullptr);
            pump (150);
            EXPECT_TRUE (chooser->hasKeyboardFocus (true)) << "the keyboard at once";
            if (inFileBox)
                for (auto* child : chooser->browser().getChildren())
                    if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                        box->grabKeyboardFocus();
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            pump (50);
            EXPECT_EQ (window.openChooser(), nullptr) << "Escape closes it";
        }
    editor.reset();
}
} // namespace standalone_dialogs_test

namespace standalone_dialogs_test
{
namespace
{
// Keys as the display delivers them: to the component with the keyboard
// inside the window (or alert) whose peer takes them.
void press (juce::Component& window, int keyCode, juce::juce_wchar character = 0)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys(), character));
    pump (60);
}

void type (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        press (window, (int) c, c);
}

juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }


// Waits for the answered alerts to go (a button's click arrives as a message).
bool alertsGone()
{
    for (int waited = 0; waited < longestWaitMs && topAlert() != nullptr; waited += 20)
        pump (20);
    return topAlert() == nullptr;
}

bool inside (juce::Component& owner, juce::Component* c)
{
    return c != nullptr && (c == &owner || owner.isParentOf (c));
}

// Waits for the keyboard to come back into a component (the chooser takes
// it again on a timer once a question has gone).
bool focusReturnsTo (juce::Component& target)
{
    for (int waited = 0; waited < longestWaitMs && focused() != &target; waited += 20)
        pump (20);
    return focused() == &target;
}

// The names in a folder, for a message.
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (", ");
}
} // namespace

// From the menu to the file, all at the keyboard, as a player does it: the
// file box has the keyboard with the proposed name selected, so typed
// letters replace it; Return asks before replacing a file that is there, and
// the question's Return and Escape both keep the file (pressed once, Return
// used to replace it: a recording turned into a state); the keyboard comes
// back to the chooser after each, and the next name saves.
TEST_F (StandaloneDialogs, AStateSavedFromTheKeyboardReplacesNothingByDefault)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = openAt (1.0f);
        const Recording take;
        const auto& folder = take.folder;
        const auto& sound = take.sound;
        const auto& recording = take.bytes;
        ASSERT_GT (recording.getSize(), 1000u);
        grivo::ChooserFolders::remember (grivo::ChooserKind::state, sound);
        juce::PropertySet settings;
        MenuTarget target (*processor, settings, window);

        choose (target, window, 2);
        auto* chooser = window.openChooser();
        ASSERT_NE (chooser, nullptr);
        ASSERT_EQ (chooser->browser().getRoot(), folder);
        auto& box = chooser->fileBox();
        ASSERT_TRUE (focusReturnsTo (box)) << "the keyboard in the file box at once";
        EXPECT_TRUE (box.getText().isNotEmpty());
        EXPECT_EQ (box.getHighlightedText(), box.getText()) << "the proposed name selected";
        type (window, "take.wav");
        EXPECT_EQ (box.getText(), "take.wav") << "typing replaced the proposal";
        // A player who takes a while: past the tries the chooser makes as it
        // opens to take the keyboard.
        pump (2200);

        for (const int answerKey : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
        {
            SCOPED_TRACE (answerKey == juce::KeyPress::returnKey ? "Return" : "Escape");
            press (window, juce::KeyPress::returnKey);
            auto* question = waitForAlert();
            ASSERT_NE (question, nullptr) << "Return in the file box saves, and the file is there: it asks";
            EXPECT_EQ (question->getName(), grivo::tr ("Replace the file?"));
            auto* safe = dynamic_cast<juce::TextButton*> (focused());
            ASSERT_NE (safe, nullptr) << "a button of the question holds the keyboard";
            EXPECT_TRUE (question->isParentOf (safe));
            EXPECT_EQ (safe->getButtonText(), grivo::tr ("Cancel"));

            press (*question, answerKey);
            EXPECT_TRUE (alertsGone()) << "answered";
            EXPECT_TRUE (contentsOf (sound) == recording) << "the recording untouched";
            ASSERT_EQ (window.openChooser(), chooser) << "the chooser stays, for another name";
            EXPECT_TRUE (focusReturnsTo (box)) << "and has the keyboard again";
            EXPECT_EQ (box.getHighlightedText(), box.getText()) << "the name selected, to be typed over";
        }

        type (window, "mine");
        press (window, juce::KeyPress::returnKey);
        EXPECT_EQ (topAlert(), nullptr) << "a new file asks nothing";
        EXPECT_EQ (window.openChooser(), nullptr);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        EXPECT_TRUE (contentsOf (folder.getChildFile (juce::String ("mine") + standalone::StateFiles::extension)) == state)
            << "the folder holds " << namesIn (folder);
        EXPECT_TRUE (contentsOf (sound) == recording);

        editor.reset();
    }
}

// The display's word that the window has the keyboard again (after a
// question over the chooser it comes as an event, on a busy machine late)
// gave the keyboard to the window itself: a letter typed before the
// chooser's next try was lost, and "mine" was saved as "mne". The chooser
// keeps it where the player left it, the letters typed so far kept: in the
// editor on its own (a host's view) and in the standalone application's
// window, whose frame takes the word.
TEST_F (StandaloneDialogs, TheDisplaysLateWordLeavesTheKeyboardInTheChooser)
{
    for (const bool inAppWindow : { false, true })
    {
        SCOPED_TRACE (inAppWindow ? "the application's window" : "the editor alone");
        std::unique_ptr<standalone::EditorWindow> appWindow;
        GrivoEditor* shown = nullptr;
        juce::Component* top = nullptr;
        if (inAppWindow)
        {
            editor.reset();
            appWindow = std::make_unique<standalone::EditorWindow> ("GRIVO", juce::Colours::black, true);
            appWindow->setWindowContent (std::make_unique<standalone::WindowContent> (*processor, [] {}));
            appWindow->setVisible (true);
            shown = dynamic_cast<GrivoEditor*> (appWindow->getWindowContent()->getEditor());
            top = appWindow.get();
            pump (100);
            if (auto* peer = top->getPeer())
                peer->grabFocus();
            for (int waited = 0; waited < longestWaitMs && ! top->hasKeyboardFocus (true); waited += 20)
                pump (20);
        }
        else
            top = shown = &openAt (1.0f);
        ASSERT_NE (shown, nullptr);

        juce::PropertySet settings;
        MenuTarget target (*processor, settings, *shown);
        choose (target, *shown, 2);
        auto* chooser = shown->openChooser();
        ASSERT_NE (chooser, nullptr);
        auto& box = chooser->fileBox();
        ASSERT_TRUE (focusReturnsTo (box));
        auto* peer = top->getPeer();
        ASSERT_NE (peer, nullptr);
        ASSERT_TRUE (peer->isFocused()) << "the window holds the display's keyboard, or the word changes nothing";

        type (*top, "mi");
        peer->handleFocusGain();
        EXPECT_EQ (focused(), &box);
        // The next letter at once, before any timer of the chooser's.
        peer->handleKeyPress (juce::KeyPress ('n', juce::ModifierKeys(), 'n'));
        type (*top, "e");
        EXPECT_EQ (box.getText(), "mine");
        press (*top, juce::KeyPress::escapeKey);
        appWindow.reset();
        editor.reset();
    }
}

// Reset throws the player's work away: its Return and Escape both cancel,
// and only the Reset button's own click (or its letter) resets.
TEST_F (StandaloneDialogs, ResetsOnlyOnItsOwnButton)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = openAt (1.0f);
        juce::PropertySet settings;
        MenuTarget target (*processor, settings, window);
        for (const int key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
        {
            choose (target, window, 4);
            auto* question = waitForAlert();
            ASSERT_NE (question, nullptr);
            auto* safe = dynamic_cast<juce::TextButton*> (focused());
            ASSERT_NE (safe, nullptr);
            EXPECT_EQ (safe->getButtonText(), grivo::tr ("Cancel"));
            SCOPED_TRACE (key == juce::KeyPress::returnKey ? "Return" : "Escape");
            press (*question, key);
            EXPECT_TRUE (alertsGone());
            EXPECT_EQ (target.resets, 0);
        }
        choose (target, window, 4);
        auto* question = waitForAlert();
        ASSERT_NE (question, nullptr);
        if (mode == grivo::lang::english)
            press (*question, 'r', 'r');
        else
            for (auto* child : question->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == grivo::tr ("Reset"))
                    button->triggerClick();
        EXPECT_TRUE (alertsGone());
        EXPECT_EQ (target.resets, 1);
        editor.reset();
    }
}

// In the chooser the arrows move the list's selection from the file box,
// Tab goes from the file box through the list and the buttons before the
// folder box, and Escape closes it from the folder box's field too (it only
// undid the field's edit there).
TEST_F (StandaloneDialogs, ChooserKeysMoveThroughTheListAndEscapeClosesFromAnywhere)
{
    const auto folder = juce::File::createTempFile ("grivo-states");
    ASSERT_TRUE (folder.createDirectory());
    for (const char* name : { "a.dat", "b.dat", "c.dat" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not a state"));
    grivo::ChooserFolders::remember (grivo::ChooserKind::state, folder.getChildFile ("a.dat"));
    auto& window = openAt (1.0f);
    juce::PropertySet settings;
    MenuTarget target (*processor, settings, window);

    for (const int item : { 2, 3 })
    {
        SCOPED_TRACE (item == 2 ? "saving" : "loading");
        choose (target, window, item);
        auto* chooser = window.openChooser();
        ASSERT_NE (chooser, nullptr);
        auto& box = chooser->fileBox();
        ASSERT_TRUE (focusReturnsTo (box));
        for (int waited = 0; waited < longestWaitMs && chooser->fileList().getModel()->getNumRows() < 3; waited += 20)
            pump (20);

        const struct { int key; const char* name; } moves[] = {
            { juce::KeyPress::downKey, "a.dat" }, { juce::KeyPress::downKey, "b.dat" }, { juce::KeyPress::downKey, "c.dat" },
            { juce::KeyPress::downKey, "c.dat" }, { juce::KeyPress::upKey, "b.dat" },
        };
        for (const auto& m : moves)
        {
            press (window, m.key);
            EXPECT_EQ (chooser->browser().getHighlightedFile(), folder.getChildFile (m.name));
            EXPECT_EQ (box.getText(), m.name) << "the file box follows";
            EXPECT_EQ (box.getHighlightedText(), m.name) << "selected, to be typed over";
            EXPECT_EQ (focused(), &box) << "the keyboard stays in the file box";
        }

        const std::vector<juce::Component*> order { &chooser->fileList(), &chooser->confirmButton(), &chooser->cancelButton() };
        for (auto* next : order)
        {
            press (window, juce::KeyPress::tabKey);
            EXPECT_TRUE (inside (*next, focused())) << "Tab to " << next->getName() << " / " << next->getTitle();
        }
        press (window, juce::KeyPress::tabKey);
        EXPECT_TRUE (inside (chooser->folderBox(), focused())) << "the folder box after the buttons";
        EXPECT_NE (dynamic_cast<juce::TextEditor*> (focused()), nullptr) << "its field, editing";
        press (window, juce::KeyPress::escapeKey);
        EXPECT_EQ (window.openChooser(), nullptr) << "Escape closes it from the folder box";
        EXPECT_EQ (dynamic_cast<juce::Button*> (focused()), nullptr) << "no button of the window took the keyboard";
        press (window, juce::KeyPress::returnKey);
        EXPECT_FALSE (parameter ("bypass").getValue() > 0.5f) << "a Return after it closed presses nothing";
    }
    editor.reset();
    folder.deleteRecursively();
}
} // namespace standalone_dialogs_test
