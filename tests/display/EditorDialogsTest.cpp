// The editor's dialogs, alerts and menus as real windows on a (virtual)
// display: what they show, what their answers do, and that an answer given
// after the window has closed does nothing.
#include "support/EditorFixture.h"
#include "support/ModalWindows.h"

using namespace testsupport;

// Drives the editor's save, delete and about dialogs and its two popup menus through real windows.
// Each dialog test opens a dialog on the editor, waits for its alert, checks the name and buttons,
// then answers with a result number and looks at the presets folder, the processor or the editor
// for the effect. The editor and processor come from the fixture and are shared within a test, so
// a test can destroy the editor with a dialog still open and then open another.
class EditorDialogTest : public EditorTest
{
protected:
    void TearDown() override
    {
        // Alerts go first, while the fixture they were opened from is still whole; a failed ASSERT
        // can leave one open.
        closeAllModal();
        EditorTest::TearDown();
    }
};

TEST_F (EditorDialogTest, SaveDialogOffersTheCurrentNameAndSavesTheCleanedTypedName)
{
    auto& e = open();
    e.savePresetDialog();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save preset");
    EXPECT_EQ (buttonTexts (*alert), juce::StringArray ({ "Save", "Cancel" }));
    ASSERT_NE (alert->getTextEditor ("name"), nullptr);
    EXPECT_EQ (alert->getTextEditorContents ("name"), "My Sound");

    // The slash and colon are dropped and the outer spaces trimmed, while the inner space stays:
    // "AB test".
    alert->getTextEditor ("name")->setText ("  A/B: test  ");
    answer (*alert, 1);
    EXPECT_TRUE (presetsFolder().getChildFile ("AB test.grivopreset").existsAsFile());
    EXPECT_EQ (processor->getCurrentPresetName(), "AB test");
    EXPECT_EQ (e.presetBox.getText(), "AB test");

    // The next dialog offers the name now current; Cancel writes nothing.
    e.savePresetDialog();
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTextEditorContents ("name"), "AB test");
    alert->getTextEditor ("name")->setText ("Other");
    answer (*alert, 0);
    EXPECT_FALSE (presetsFolder().getChildFile ("Other.grivopreset").exists());
}

TEST_F (EditorDialogTest, AnswersAfterTheWindowClosedDoNothing)
{
    open().savePresetDialog();
    auto* save = waitForAlert();
    ASSERT_NE (save, nullptr);
    // Destroying the editor may take the alert with it. The safe pointer turns null in that case,
    // so the answer is sent only to an alert that still exists.
    juce::Component::SafePointer<juce::AlertWindow> saveAlert (save);
    editor.reset();
    if (saveAlert != nullptr)
        answer (*saveAlert, 1);
    // "My Sound" is the name the dialog offers, so a save that still went through would create
    // this file.
    EXPECT_FALSE (presetsFolder().getChildFile ("My Sound.grivopreset").exists());

    storePreset ("Keep");
    // Makes the stored preset the current one, which is the preset the delete dialog acts on.
    processor->parameters.state.setProperty ("presetName", "Keep", nullptr);
    open().deletePresetDialog();
    auto* remove = waitForAlert();
    ASSERT_NE (remove, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> removeAlert (remove);
    editor.reset();
    if (removeAlert != nullptr)
        answer (*removeAlert, 1);
    EXPECT_TRUE (presetsFolder().getChildFile ("Keep.grivopreset").existsAsFile());
}

TEST_F (EditorDialogTest, DeleteDialogAsksByNameAndDeletesOnDelete)
{
    storePreset ("Crunch");
    processor->parameters.state.setProperty ("presetName", "Crunch", nullptr);
    auto& e = open();
    e.deletePresetDialog();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete preset");
    EXPECT_EQ (buttonTexts (*alert), juce::StringArray ({ "Delete", "Cancel" }));
    answer (*alert, 0);
    EXPECT_TRUE (presetsFolder().getChildFile ("Crunch.grivopreset").existsAsFile());

    e.deletePresetDialog();
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    answer (*alert, 1);
    EXPECT_FALSE (presetsFolder().getChildFile ("Crunch.grivopreset").exists());
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    EXPECT_FALSE (e.deleteButton.isEnabled());
}

TEST_F (EditorDialogTest, AboutBoxOffersTheSourcePageAndTheUpdateSwitch)
{
    auto& e = open();
    juce::StringArray opened;
    e.openUrl = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };
    e.showAbout();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "GRIVO 1.9.0");
    // The switch's label depends on the current setting, so it is read here rather than assumed.
    const bool on = e.updateCheck->isEnabled();
    EXPECT_EQ (buttonTexts (*alert),
               juce::StringArray ({ "Source code", on ? "Turn off update check" : "Turn on update check", "OK" }));
    // The numbers are the buttons' results, not their positions: 1 is "Source code", the first
    // button, and 0 is "OK", the last.
    answer (*alert, 1);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].startsWith ("https://"));

    e.showAbout();
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    answer (*alert, 0);
    EXPECT_EQ (opened.size(), 1);
}

TEST_F (EditorDialogTest, GearAndAutoGainMenusOpenOverTheirButtons)
{
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    pump (100);

    e.showSettingsMenu();
    pump (200);
    // Returns true only if a menu was open to dismiss, so this also proves that the menu appeared.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump (50);

    processor->autoGainMode.store (2);
    e.autoGainClicked();
    pump (200);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump (50);
    // Dismissed without a choice: the mode stays.
    EXPECT_EQ (processor->autoGainMode.load(), 2);
    e.removeFromDesktop();
}
