/*
 * Builds the MIDI settings view on a real processor and MidiControl with fake devices, then checks
 * its texts, layout, painting and button actions. A test usually sets up the control, calls
 * open(), and then calls a button's onClick or feeds in a controller message. It compares three
 * places: the row widgets, the control's cc, learnIndex and toggleMode, and the settings file.
 * Mapping and learning live in the control, so they outlive a view. The control's timer is
 * stopped, so a test that changes the control behind the view must run the view's timerCallback
 * before reading its labels.
 */
#include "midi/MidiControl.h"
#include "processor/GrivoProcessor.h"
#include "ui/dialogs/MidiSettingsView.h"

#include "support/FakeMidiDevices.h"
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

#include <gtest/gtest.h>

namespace
{
// The control is built on p and devices, and the view on the control, so the members are declared
// in that order: destruction runs backwards and each user goes before what it uses.
struct MidiDialog : ::testing::Test
{
    GrivoProcessor p;
    FakeMidiDevices devices;
    std::unique_ptr<MidiControl> control;
    std::unique_ptr<MidiSettingsView> view;

    void SetUp() override
    {
        // Most tests compare literal English captions. Setting the language here also covers a
        // Japanese test that left early on a failed ASSERT, before its own line that switches
        // back.
        grivo::lang::setMode (grivo::lang::english);
        // Deleted before the control exists, so a mapping left by an earlier test or run cannot
        // reach it. Tests that check for the file also count on it being absent at the start.
        MidiControl::settingsFile().deleteFile();
        control = std::make_unique<MidiControl> (p, devices.source());
        // With the timer stopped, the control's periodic work happens only when a test calls it,
        // so results don't depend on timing.
        control->stopTimer();
    }

    void TearDown() override
    {
        // The view was built with a reference to the control, so it has to go first.
        view.reset();
        control.reset();
        MidiControl::settingsFile().deleteFile();
    }

    MidiSettingsView& open()
    {
        // The new view is constructed before the assignment destroys the old one. A test that
        // means to close and reopen therefore calls view.reset() first, or two views would briefly
        // share the control.
        view = std::make_unique<MidiSettingsView> (*control);
        return *view;
    }

    // No range check: i must be 0 to 7, the eight rows that the first test asserts.
    MidiSettingsView::Row& row (int i) { return *view->rows[(size_t) i]; }

    // Plays one controller message on channel 1 through to the labels. The order matters: the
    // control gets the message, its timer step runs, and only then does the view refresh from the
    // result.
    void press (int number, int value)
    {
        control->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, number, value));
        control->timerCallback();
        view->timerCallback();
    }
};

TEST_F (MidiDialog, ShowsTheMappingAndTheFixedTexts)
{
    // -1 means no number is assigned. Set before opening, it must show as "-" in row 4, while the
    // other rows show the numbers the control has without a settings file.
    control->cc[4] = -1;
    open();
    ASSERT_EQ (view->rows.size(), 8u);
    const char* names[] = { "Next preset", "Previous preset", "Pedal 1 on/off", "Pedal 2 on/off",
                            "Pedal 3 on/off", "Pedal 4 on/off", "Tuner", "Wah pedal (expression)" };
    const char* numbers[] = { "CC 86", "CC 85", "CC 80", "CC 81", "-", "CC 83", "CC 84", "CC 11" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (row (i).nameLabel.getText(), names[i]);
        EXPECT_EQ (row (i).ccLabel.getText(), numbers[i]);
        EXPECT_EQ (row (i).ccLabel.findColour (juce::Label::textColourId), col::ink);
        EXPECT_EQ (row (i).learnButton.getButtonText(), "Learn");
        EXPECT_EQ (row (i).clearButton.getButtonText(), "Clear");
        // Learn shows its state by its caption, Learn or Cancel, so neither button may latch when
        // clicked.
        EXPECT_FALSE (row (i).learnButton.getClickingTogglesState());
        EXPECT_FALSE (row (i).clearButton.getClickingTogglesState());
        EXPECT_EQ (row (i).ccLabel.getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (row (i).ccLabel.getFont().isBold());
        EXPECT_FALSE (row (i).nameLabel.getFont().isBold());
        EXPECT_FLOAT_EQ (row (i).nameLabel.getFont().getHeight(), 14.0f);
    }
    EXPECT_EQ (view->toggleButton.getButtonText(), "My footswitch alternates 127 / 0 (toggle type)");
    EXPECT_TRUE (view->toggleButton.getClickingTogglesState());
    EXPECT_EQ (view->helpLabel.getText(),
               "Program Change 1, 2, 3... loads your presets in name order (name them \"01 Clean\", "
               "\"02 Crunch\"... to choose the order). Click Learn, then press the footswitch (or move "
               "the expression pedal).");
    EXPECT_EQ (view->helpLabel.getJustificationType(), juce::Justification::topLeft);
    for (auto* label : { &view->helpLabel, &view->inputsLabel, &view->lastLabel })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), col::mute);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    }
    EXPECT_EQ (view->inputsLabel.getText(), "MIDI inputs: none found (plug in your controller)");
    EXPECT_EQ (view->lastLabel.getText(), "Last message: -");
}

TEST_F (MidiDialog, LaysOutTheRowsAndLinesBelowThem)
{
    open();
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 520, 482));
    for (int i : { 0, 3, 7 })
    {
        // Rows are 28 high at a pitch of 34, leaving gaps of 6. Row 7 starts at 44 + 34 * 7 = 282
        // and ends at 310, 12 above the toggle button at 322. The 24 high buttons sit 2 lower to
        // be centred in the row.
        const int y = 44 + 34 * i;
        EXPECT_EQ (row (i).nameLabel.getBounds(), juce::Rectangle<int> (20, y, 180, 28)) << i;
        EXPECT_EQ (row (i).ccLabel.getBounds(), juce::Rectangle<int> (204, y, 130, 28)) << i;
        EXPECT_EQ (row (i).learnButton.getBounds(), juce::Rectangle<int> (340, y + 2, 80, 24)) << i;
        EXPECT_EQ (row (i).clearButton.getBounds(), juce::Rectangle<int> (426, y + 2, 70, 24)) << i;
    }
    EXPECT_EQ (view->toggleButton.getBounds(), juce::Rectangle<int> (16, 322, 480, 26));
    EXPECT_EQ (view->helpLabel.getBounds(), juce::Rectangle<int> (20, 354, 480, 52));
    EXPECT_EQ (view->inputsLabel.getBounds(), juce::Rectangle<int> (20, 408, 480, 20));
    EXPECT_EQ (view->lastLabel.getBounds(), juce::Rectangle<int> (20, 430, 480, 20));
    for (auto* c : view->getChildren())
        EXPECT_TRUE (c->isVisible());
}

// The panel colour fills the view and the heading's ink lies where the
// heading is drawn, not below it in the first row's gap.
TEST_F (MidiDialog, PaintsThePanelAndTheHeading)
{
    open();
    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    // x = 510 is to the right of the rows and labels, which end at 500 at most, so only the
    // background can show here.
    EXPECT_EQ (image.getPixelAt (510, 5), col::panel);
    EXPECT_EQ (image.getPixelAt (510, 470), col::panel);
    int inkInHeading = 0;
    for (int y = 14; y < 36; ++y)
        for (int x = 20; x < 260; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.7f)
                ++inkInHeading;
    EXPECT_GT (inkInHeading, 50);
    // y = 40 lies between the heading band, which ends at 35, and the first row at 44. A heading
    // drawn too low would leave ink on this line.
    for (int x = 0; x < 520; ++x)
        EXPECT_EQ (image.getPixelAt (x, 40), col::panel) << x;
}

TEST_F (MidiDialog, LearnMovesBetweenRowsAndCancels)
{
    open();
    row (3).learnButton.onClick();
    EXPECT_EQ (control->learnIndex, 3);
    EXPECT_EQ (row (3).learnButton.getButtonText(), "Cancel");
    EXPECT_EQ (row (3).ccLabel.getText(), "press a switch...");
    EXPECT_EQ (row (3).ccLabel.findColour (juce::Label::textColourId), col::lamp);

    // There is one learnIndex for all rows, so starting on row 5 must also put row 3's caption,
    // number and colour back.
    row (5).learnButton.onClick();
    EXPECT_EQ (control->learnIndex, 5);
    EXPECT_EQ (row (3).learnButton.getButtonText(), "Learn");
    EXPECT_EQ (row (3).ccLabel.getText(), "CC 81");
    EXPECT_EQ (row (3).ccLabel.findColour (juce::Label::textColourId), col::ink);
    EXPECT_EQ (row (5).learnButton.getButtonText(), "Cancel");

    row (5).learnButton.onClick();
    EXPECT_EQ (control->learnIndex, -1);
    EXPECT_EQ (row (5).learnButton.getButtonText(), "Learn");
    EXPECT_FALSE (MidiControl::settingsFile().exists()); // learning alone saves nothing
}

// A learned switch shows on the next refresh; the row that had the number
// before shows it is free. Closing the dialog does not end learning.
TEST_F (MidiDialog, ALearnedSwitchShowsAndTheOldHolderIsCleared)
{
    open();
    row (0).learnButton.onClick();
    view.reset();
    open();
    // This view is new, so it can only know about the learning from the control's learnIndex.
    EXPECT_EQ (row (0).learnButton.getButtonText(), "Cancel");

    press (83, 127); // pedal 4's number
    EXPECT_EQ (row (0).ccLabel.getText(), "CC 83");
    // A number belongs to one row at a time: row 5 held 83 until row 0 learned it.
    EXPECT_EQ (row (5).ccLabel.getText(), "-");
    EXPECT_EQ (row (0).learnButton.getButtonText(), "Learn");
    EXPECT_EQ (view->lastLabel.getText(), "Last message: CC 83 = 127 (ch 1)");
}

TEST_F (MidiDialog, ClearWritesTheFileEvenWhenAlreadyClear)
{
    open();
    EXPECT_FALSE (MidiControl::settingsFile().exists()); // opening writes nothing

    row (2).clearButton.onClick();
    EXPECT_EQ (control->cc[2], -1);
    EXPECT_EQ (row (2).ccLabel.getText(), "-");
    auto xml = juce::parseXML (MidiControl::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("cc2"), -1);

    // Removing the file makes a second write visible. cc[2] is already -1, so a save made only on
    // change would leave the file missing.
    MidiControl::settingsFile().deleteFile();
    row (2).clearButton.onClick();
    EXPECT_TRUE (MidiControl::settingsFile().existsAsFile());
}

TEST_F (MidiDialog, ToggleSwitchMirrorsAndStoresTheMode)
{
    // Set on the control directly, which saves nothing, so the missing file below shows that
    // opening doesn't write either.
    control->toggleMode = true;
    open();
    EXPECT_TRUE (view->toggleButton.getToggleState());
    EXPECT_FALSE (MidiControl::settingsFile().exists());

    // Changes the state without running onClick, which is then called by hand once. The handler
    // thus finds the new state already in place, as after a real click.
    view->toggleButton.setToggleState (false, juce::dontSendNotification);
    view->toggleButton.onClick();
    EXPECT_FALSE (control->toggleMode);
    auto xml = juce::parseXML (MidiControl::settingsFile());
    ASSERT_NE (xml, nullptr);
    // Compared as text because a missing attribute reads as an empty string, whereas
    // getIntAttribute would give 0 for both missing and "0".
    EXPECT_EQ (xml->getStringAttribute ("toggleMode"), "0");
}

TEST_F (MidiDialog, InputsLineFollowsTheDevices)
{
    open();
    EXPECT_EQ (view->inputsLabel.getText(), "MIDI inputs: none found (plug in your controller)");
    devices.add ("Pedal A", "a");
    // Added with false, this device must stay out of the line, while the two around it keep their
    // order.
    devices.add ("Busy", "busy", false);
    devices.add ("Pedal B", "b");
    control->rescanDevices();
    view->timerCallback();
    EXPECT_EQ (view->inputsLabel.getText(), "MIDI inputs: Pedal A, Pedal B");
}

TEST_F (MidiDialog, ClosingLeavesLearningAsItWas)
{
    open();
    row (7).learnButton.onClick();
    view.reset();
    EXPECT_EQ (control->learnIndex, 7);
}

// The label broke the Japanese help only where its width ran out, inside
// words: "「02" / "Crunch」", "フットスイッ" / "チ".
TEST_F (MidiDialog, JapaneseHelpBreaksBetweenWordsWithinTheLabel)
{
    grivo::lang::setMode (grivo::lang::japanese);
    open();
    const auto original = grivo::tr ("Program Change 1, 2, 3... loads your presets in name order (name them \"01 Clean\", "
                                     "\"02 Crunch\"... to choose the order). Click Learn, then press the footswitch (or move "
                                     "the expression pedal).");
    ASSERT_TRUE (grivo::hasCjk (original));
    auto& label = view->helpLabel;
    const auto lines = juce::StringArray::fromLines (label.getText());
    const auto font = label.getFont();
    EXPECT_TRUE (grivo::hasCjk (font.getTypefaceName()) || font.getTypefaceName() == grivo::uiTypefaceName());
    // The text is drawn inside the label's border, so widths and line counts are measured against
    // this smaller area.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    // As many lines as the label draws: more, and it would break them again.
    EXPECT_GT (lines.size(), 1);
    // The cast drops a partial line: an area 50 high with a 13 high font holds 3 lines, not 3.8.
    EXPECT_LE (lines.size(), (int) ((float) area.getHeight() / font.getHeight()));

    const auto opportunities = grivo::lineBreakOpportunities (original);
    // Index into the unbroken translation where the next line should start. Walking it line by
    // line shows that breaking only replaced spaces or added line ends.
    int at = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        // Spaces at a break are dropped from the lines, so they are skipped here. Not before the
        // first line, which must match from the very start.
        while (i > 0 && original[at] == ' ')
            ++at;
        ASSERT_TRUE (original.substring (at).startsWith (lines[i])) << lines[i];
        if (i > 0)
        {
            EXPECT_TRUE (opportunities.contains (at)) << "starts inside a word or with a particle: " << lines[i];
        }
        EXPECT_LE (font.getStringWidthFloat (lines[i]), (float) area.getWidth()) << lines[i];
        at += lines[i].length();
    }
    // Ending exactly at the length proves that no text was lost after the last line.
    EXPECT_EQ (at, original.length());
    for (const char* whole : { "「02 Crunch」", "フットスイッチ", "エクスプレッションペダル" })
    {
        bool found = false;
        for (const auto& line : lines)
            found = found || line.contains (juce::String::fromUTF8 (whole));
        EXPECT_TRUE (found) << whole << " stays on one line";
    }
    grivo::lang::setMode (grivo::lang::english);
}

// For looking at the dialog: set GRIVO_SNAPSHOT_DIR to get PNGs of it in
// English and Japanese at scales 1 and 2.
TEST_F (MidiDialog, SnapshotsForLooking)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("GRIVO_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        GTEST_SKIP() << "GRIVO_SNAPSHOT_DIR not set";

    devices.add ("USB MIDI Footswitch", "a");
    devices.add ("Expression Pedal", "b");
    control->rescanDevices();
    control->cc[4] = -1;
    for (auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        grivo::lang::setMode (mode);
        view.reset();
        open();
        row (2).learnButton.onClick();
        // 80 is the number row 2 has by default, so learning it keeps the mapping and fills the
        // last message line. Row 5 is then left learning, so the picture shows both button
        // captions.
        press (80, 127);
        row (5).learnButton.onClick();
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, scale);
            juce::File file (dir + "/midi-dialog-" + (mode == grivo::lang::japanese ? "ja" : "en") + "-x"
                             + juce::String ((int) scale) + ".png");
            // FileOutputStream writes on at the end of an existing file, so an old picture has to
            // be removed first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        // Learning outlives the view, so it is ended here for the next language to start with no
        // row waiting.
        control->learnIndex = -1;
    }
    grivo::lang::setMode (grivo::lang::english);
}
} // namespace
