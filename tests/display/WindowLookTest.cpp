// The editor's menus, alerts and MIDI dialog as real windows, in Japanese:
// each is a window of its own on the desktop, which takes no look-and-feel
// from the editor by itself. Each must draw in the editor's look and face,
// whose glyphs include the kanji the framework's default face lacks.
#include "support/EditorFixture.h"
#include "support/ModalWindows.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include "text/Localisation.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/dialogs/MidiSettingsView.h"
#include "ui/pages/StompView.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace window_look_test
{

using namespace testsupport;

namespace
{
using grivo::test::differingPixels;

// The framework draws a character its face lacks as the face's one
// missing-glyph shape: two kanji drawn alike are boxes.
int kanjiDifference (const std::function<void (juce::Graphics&, const juce::String&)>& draw)
{
    auto render = [&draw] (const char* utf8)
    {
        juce::Image image (juce::Image::ARGB, 160, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        draw (g, juce::String::fromUTF8 (utf8));
        return image;
    };
    return differingPixels (render ("保"), render ("存"));
}

int kanjiDifferenceIn (const juce::Font& font)
{
    return kanjiDifference ([&font] (juce::Graphics& g, const juce::String& text)
                            {
                                g.setColour (juce::Colours::white);
                                g.setFont (font);
                                g.drawText (text, 0, 0, 160, 40, juce::Justification::centred, false);
                            });
}
} // namespace

class WindowLookTest : public EditorTest
{
protected:
    void TearDown() override
    {
        closeAllModal();
        EditorTest::TearDown();
    }

    GrivoEditor& openOnDesktop()
    {
        auto& e = open();
        e.addToDesktop (0);
        e.setVisible (true);
        pump (100);
        return e;
    }

    // The window draws in the editor's look-and-feel, and its items, title,
    // message and button captions in a face with kanji.
    void expectWindowLook (juce::Component& window, bool menu, const char* what)
    {
        auto& lf = window.getLookAndFeel();
        EXPECT_EQ (&lf, &editor->getLookAndFeel());
        EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff222125u);
        // The window itself, drawn as the screen shows it.
        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        EXPECT_GT (image.getWidth(), 40);
        // GRIVO_WINDOW_SHOTS=FOLDER keeps the pictures, for looking at them.
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("GRIVO_WINDOW_SHOTS", {}); folder.isNotEmpty())
            grivo::test::writePng (image, juce::File (folder).getChildFile (juce::String (what) + ".png"));

        if (menu)
        {
            EXPECT_GT (kanjiDifference ([&lf] (juce::Graphics& g, const juce::String& text)
                                        { lf.drawPopupMenuItem (g, { 0, 0, 160, 40 }, false, true, false, false, false,
                                                                text, {}, nullptr, nullptr); }),
                       20) << "menu item";
            EXPECT_GT (kanjiDifference ([&lf] (juce::Graphics& g, const juce::String& text)
                                        { lf.drawPopupMenuSectionHeader (g, { 0, 0, 160, 40 }, text); }),
                       20) << "menu section header";
            return;
        }
        EXPECT_GT (kanjiDifferenceIn (lf.getAlertWindowTitleFont()), 20) << "alert title";
        EXPECT_GT (kanjiDifferenceIn (lf.getAlertWindowMessageFont()), 20) << "alert message";
        int buttons = 0;
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                ++buttons;
                EXPECT_EQ (&button->getLookAndFeel(), &lf);
                EXPECT_GT (kanjiDifferenceIn (lf.getTextButtonFont (*button, button->getHeight())), 20)
                    << button->getButtonText();
            }
        EXPECT_GT (buttons, 0);
    }
};

TEST_F (WindowLookTest, MenusDrawInTheWindowsLookAndFace)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    auto& e = openOnDesktop();
    ASSERT_EQ (kanjiDifferenceIn (juce::LookAndFeel_V4().getPopupMenuFont()), 0)
        << "the framework's menu face has no kanji: the premise of this test";

    struct Case { const char* menu; std::function<void()> open; };
    const Case cases[] {
        { "settings", [&e] { e.showSettingsMenu(); } },
        { "auto gain", [&e, this] { processor->autoGainMode.store (2); e.autoGainClicked(); } },
        { "pedal", [&e]
          {
              e.stompButton.setToggleState (true, juce::dontSendNotification);
              e.showPage (0);
              pump (50);
              e.stompView->slots[1]->addButton.triggerClick();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        c.open();
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        expectWindowLook (*menu, true, c.menu);
        answer (*menu, 0);
    }
}

TEST_F (WindowLookTest, AlertsDrawInTheWindowsLookAndFace)
{
    storePreset ("Crunch");
    processor->parameters.state.setProperty ("presetName", "Crunch", nullptr);
    ScopedLanguage japanese (grivo::lang::japanese);
    auto& e = openOnDesktop();

    struct Case { const char* alert; std::function<void()> open; };
    const Case cases[] {
        { "save", [&e] { e.savePresetDialog(); } },
        { "delete", [&e] { e.deletePresetDialog(); } },
        { "about", [&e] { e.showAbout(); } },
        { "model", [&e] { e.fileChoosers.loadChosenModel (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                 .getChildFile (juce::String::fromUTF8 ("無い.nam"))); } },
        // The note comes in the language chosen: English before, Japanese after.
        { "language", [&e]
          {
              grivo::lang::setMode (grivo::lang::english);
              e.settingsMenu.changeLanguage (grivo::lang::japanese, grivo::lang::english);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alert);
        c.open();
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_TRUE (grivo::lang::isJapanese());
        expectWindowLook (*alert, false, c.alert);
        answer (*alert, 0);
    }
}

TEST_F (WindowLookTest, AlertsOpenAfterTheWindowClosedFallBackToTheFrameworksLook)
{
    auto& e = openOnDesktop();
    e.showAbout();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> open (alert);
    editor.reset();
    ASSERT_NE (open.getComponent(), nullptr);
    EXPECT_EQ (&open->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    open->repaint();
    pump (50);
    answer (*open, 0);
}

// A preset named in Japanese, asked about in an English window: the alert
// sets its title, message and field in the face with the kanji, or the name
// is boxes. Two names of different kanji draw two different alerts.
TEST_F (WindowLookTest, JapaneseNamesInAnEnglishWindowsAlertsDrawAsGlyphs)
{
    ScopedLanguage english (grivo::lang::english);
    auto& e = openOnDesktop();
    auto alertImage = [this, &e] (const char* utf8, bool save)
    {
        const auto name = juce::String::fromUTF8 (utf8);
        storePreset (name);
        processor->parameters.state.setProperty ("presetName", name, nullptr);
        if (save)
            e.savePresetDialog();
        else
            e.deletePresetDialog();
        auto* alert = waitForAlert();
        EXPECT_NE (alert, nullptr);
        if (alert == nullptr)
            return juce::Image();
        const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
        answer (*alert, 0);
        return image;
    };
    for (const bool save : { false, true })
    {
        SCOPED_TRACE (save ? "save" : "delete");
        const auto a = alertImage ("保", save), b = alertImage ("存", save);
        ASSERT_EQ (a.getBounds(), b.getBounds());
        EXPECT_GT (differingPixels (a, b), 20);
    }
    EXPECT_EQ (&e.lookAndFeel.alertLookFor ("Delete \"Clean\"?"), &e.lookAndFeel) << "Latin texts keep the window's look";
}
} // namespace window_look_test
