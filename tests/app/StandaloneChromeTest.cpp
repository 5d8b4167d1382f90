// The standalone application's chrome in the window's look: the bar that
// says the input is muted against a feedback loop, and the Options menu, in
// the window's words and at its scale.
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "app/StandaloneChrome.h"

#include "support/MessagePump.h"
#include "support/StandInAudioDevices.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace standalone_chrome_test
{
using testsupport::StandInDevice;
using testsupport::StandInType;

// With JACK chosen and no server, or a device the system will not open, the
// window opened in silence: the bar says no device is open and why, with
// the way to the settings, before the input's mute; it goes when a device
// opens.
TEST (StandaloneChrome, BarSaysWhenNoAudioDeviceIsOpenAndGoesWhenOneOpens)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Busy", juce::StringArray { "Interface" },
                                                                   "The device is in use by another program"));
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Server", juce::StringArray(), ""));
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Working", juce::StringArray { "Card" }, ""));

        const struct { const char* type; juce::String reason; } cases[] = {
            { "Busy", "The device is in use by another program" },
            { "Server", grivo::trf ("no %1 device was found", "Server", {}) },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.type);
            devices.setCurrentAudioDeviceType (c.type, true);
            ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr) << "the premise";
            const auto problem = standalone::deviceProblem (devices, true);
            EXPECT_EQ (problem, c.reason) << "the framework's reason, heard again";

            juce::Value muted (true);
            bool opened = false;
            standalone::FeedbackNotice bar ([&opened] { opened = true; });
            juce::Array<bool> heard;
            bar.onShownChanged = [&heard] (bool shown) { heard.add (shown); };
            bar.follow (muted);
            bar.followDevices (devices, problem);
            ASSERT_TRUE (bar.isVisible());
            EXPECT_EQ (bar.message.getText(), grivo::trf ("No audio device is open: %1", c.reason, {})) << "before the mute";
            if (mode == grivo::lang::japanese)
            {
                EXPECT_TRUE (grivo::hasCjk (bar.message.getText()));
            }
            bar.settingsButton.onClick();
            EXPECT_TRUE (opened) << "Settings... beside it";

            // A device opens: the bar says what still holds, then goes.
            devices.setCurrentAudioDeviceType ("Working", true);
            ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
            testsupport::pump (60);
            EXPECT_EQ (bar.message.getText(), grivo::tr ("Audio input is muted to avoid feedback loop"));
            EXPECT_TRUE (bar.isVisible());
            muted = false;
            testsupport::pump (60);
            EXPECT_FALSE (bar.isVisible());
            EXPECT_EQ (heard, juce::Array<bool> ({ true, false }));

            // And it goes again: the bar comes back with what can be told.
            devices.setCurrentAudioDeviceType ("Server", true);
            testsupport::pump (60);
            EXPECT_TRUE (bar.isVisible());
            EXPECT_EQ (bar.message.getText(), grivo::trf ("No audio device is open: %1",
                                                          grivo::trf ("no %1 device was found", "Server", {}), {}));
        }
    }
}

// A device that plays and then stops (the JACK server gone), fails with a
// reason of the framework's, or leaves the list (a card unplugged): the bar
// says so, naming the device's type, with "Settings..." beside it, and goes
// when a device plays again. Through a real device manager and the
// framework's own device callbacks.
TEST (StandaloneChrome, BarSaysWhenARunningDeviceStopsAndGoesWhenOneOpensAgain)
{
    enum class Way { serverGone, stopped, failure, unplugged };
    const struct { const char* name; Way way; const char* expected; const char* reason; } cases[] = {
        { "the server goes", Way::serverGone, "The %1 audio device stopped", "" },
        { "the device stops and stays open", Way::stopped, "The %1 audio device stopped", "" },
        { "the device fails", Way::failure, "The %1 audio device stopped: %2", "The interface stopped answering" },
        { "the card is unplugged", Way::unplugged, "No audio device is open: %1", "" },
    };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == grivo::lang::japanese ? " ja" : " en"));
            ScopedLanguage language (mode);
            juce::AudioDeviceManager devices;
            auto server = std::make_unique<StandInType> ("Server", juce::StringArray { "system" }, "");
            auto* type = server.get();
            devices.addAudioDeviceType (std::move (server));
            devices.setCurrentAudioDeviceType ("Server", true);
            ASSERT_NE (type->last, nullptr);
            ASSERT_TRUE (type->last->isPlaying()) << "the premise";

            bool opened = false;
            standalone::FeedbackNotice bar ([&opened] { opened = true; });
            bar.followDevices (devices, {});
            testsupport::pump (30);
            EXPECT_FALSE (bar.isVisible()) << "a device plays";

            if (c.way == Way::serverGone)
                type->last->serverGone();
            else if (c.way == Way::stopped)
                type->last->stop();
            else if (c.way == Way::failure)
                type->last->fail (c.reason);
            else
                type->unplug();
            testsupport::pump (60);
            ASSERT_TRUE (bar.isVisible()) << "the sound stopped";
            const auto expected = c.way == Way::unplugged
                                      ? grivo::trf (c.expected, grivo::trf ("no %1 device was found", "Server", {}), {})
                                      : grivo::trf (c.expected, "Server", c.reason);
            EXPECT_EQ (bar.message.getText(), expected);
            if (mode == grivo::lang::japanese)
            {
                EXPECT_TRUE (grivo::hasCjk (bar.message.getText()));
            }
            ASSERT_TRUE (bar.settingsButton.isVisible());
            bar.settingsButton.onClick();
            EXPECT_TRUE (opened) << "Settings... beside it";

            // The server back, the card plugged in again.
            type->outputs = type->inputs = juce::StringArray { "system" };
            devices.closeAudioDevice();
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = setup.inputDeviceName = "system";
            devices.setAudioDeviceSetup (setup, true);
            ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
            testsupport::pump (60);
            EXPECT_FALSE (bar.isVisible()) << "a device plays again";
        }
}

// The words name the type that failed: a type picked while no device is
// open has its own reason (picking JACK with no server left the bar at the
// reason ALSA had given), and a type with outputs but no inputs has a device
// to choose, not none found.
TEST (StandaloneChrome, BarNamesTheTypeThatFailed)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Busy", juce::StringArray { "Interface" }, "The device is in use"));
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Server", juce::StringArray(), ""));
        devices.addAudioDeviceType (std::make_unique<StandInType> ("Outputs", juce::StringArray { "Speakers" }, juce::StringArray(), ""));
        ASSERT_TRUE (devices.getCurrentAudioDeviceType().isEmpty()) << "no type chosen yet, as at a start where none opened";

        const auto atStart = standalone::deviceProblem (devices, true);
        EXPECT_EQ (atStart, "The device is in use") << "the first type's reason";
        EXPECT_EQ (devices.getCurrentAudioDeviceType(), "Busy") << "and that type is the one chosen, for the settings to show";

        standalone::FeedbackNotice bar ({});
        bar.followDevices (devices, atStart);
        EXPECT_EQ (bar.message.getText(), grivo::trf ("No audio device is open: %1", atStart, {}));

        const struct { const char* type; juce::String reason; } picks[] = {
            { "Server", grivo::trf ("no %1 device was found", "Server", {}) },
            { "Outputs", grivo::tr ("no device is chosen") },
        };
        for (const auto& pick : picks)
        {
            SCOPED_TRACE (pick.type);
            devices.setCurrentAudioDeviceType (pick.type, true);
            devices.closeAudioDevice();
            testsupport::pump (60);
            EXPECT_EQ (standalone::deviceProblem (devices, false), pick.reason);
            ASSERT_TRUE (bar.isVisible());
            EXPECT_EQ (bar.message.getText(), grivo::trf ("No audio device is open: %1", pick.reason, {}));
        }
    }
}

// The Options label was the window's smallest text (7 ink rows for its
// capitals against 10 to 12 for the other buttons): the bar's size.
TEST (StandaloneChrome, OptionsReadsAtTheBarsSize)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        AmpLookAndFeel look;
        look.useWindowColours();
        standalone::ChromeButton options;
        options.setLookAndFeel (&look);
        options.setButtonText (grivo::tr ("Options"));
        options.setBounds (standalone::optionsBounds);
        standalone::FeedbackNotice bar ({});
        bar.setLookAndFeel (&look);
        bar.place (1100, 1.0f);
        const auto button = grivo::test::smallestText (options), words = grivo::test::smallestText (bar);
        ASSERT_GT (button.glyphs, 0);
        // The face may set its glyphs larger than asked (the Japanese one):
        // the bar's size, whatever the face makes of it.
        EXPECT_GE (button.smallest, standalone::chromeTextHeight);
        EXPECT_FLOAT_EQ (button.smallest, words.smallest);
        // Whole inside its box.
        EXPECT_LE (uiFont (standalone::chromeTextHeight, false).getStringWidthFloat (options.getButtonText()),
                   (float) options.getWidth() - 8.0f);
        options.setLookAndFeel (nullptr);
        bar.setLookAndFeel (nullptr);
    }
}

TEST (StandaloneChrome, FeedbackBarSpeaksTheWindowsLanguageAndKeepsItsButton)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        bool opened = false;
        standalone::FeedbackNotice notice ([&opened] { opened = true; });
        EXPECT_EQ (notice.message.getText(), grivo::tr ("Audio input is muted to avoid feedback loop"));
        EXPECT_EQ (notice.settingsButton.getButtonText(), grivo::tr ("Settings..."));
        if (mode == grivo::lang::japanese)
        {
            EXPECT_TRUE (grivo::hasCjk (notice.message.getText()) && grivo::hasCjk (notice.settingsButton.getButtonText()));
        }
        ASSERT_TRUE (notice.settingsButton.onClick);
        notice.settingsButton.onClick();
        EXPECT_TRUE (opened) << "Settings... opens the audio settings, as the framework's bar did";

        struct Target : standalone::OptionsTarget
        {
            juce::AudioProcessor& processor() override { std::abort(); }
            standalone::StateFiles& stateFiles() override { std::abort(); }
            juce::Component& dialogOwner() override { return window; }
            void showAudioSettings() override { ++settingsShown; }
            void resetToDefaultState() override { ++resets; }
            juce::Component window;
            int settingsShown = 0, resets = 0;
        } target;
        const auto menu = standalone::optionsMenu (target, target.window);
        juce::StringArray items;
        juce::Array<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
            {
                items.add (it.getItem().text);
                ids.add (it.getItem().itemID);
            }
        EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4 }));
        juce::StringArray expected;
        for (const char* key : { "Audio/MIDI Settings...", "Save current state...", "Load a saved state...", "Reset to default state" })
            expected.add (grivo::tr (key));
        EXPECT_EQ (items, expected);
        if (mode == grivo::lang::japanese)
        {
            for (const auto& item : items)
                EXPECT_TRUE (grivo::hasCjk (item)) << item;
        }

        // Each item carries its action; once the window has gone, none acts.
        auto run = [] (const juce::PopupMenu& m, int id)
        {
            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
                if (it.getItem().itemID == id && it.getItem().action)
                    it.getItem().action();
        };
        run (menu, 1);
        EXPECT_EQ (target.settingsShown, 1);
        auto gone = std::make_unique<juce::Component>();
        const auto orphan = standalone::optionsMenu (target, *gone);
        gone.reset();
        run (orphan, 1);
        EXPECT_EQ (target.settingsShown, 1);
        EXPECT_EQ (target.resets, 0) << "a reset only on the player's yes";
    }
}

// At scale 0.6 the framework's fixed 30-pixel bar took a tenth of the window.
TEST (StandaloneChrome, FeedbackBarFollowsTheWindowsScaleAndPalette)
{
    AmpLookAndFeel look;
    look.useWindowColours();
    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int width = juce::roundToInt (1100 * scale);
        EXPECT_FLOAT_EQ (standalone::windowScale (width), (float) width / 1100.0f);
        standalone::FeedbackNotice notice ({});
        notice.setLookAndFeel (&look);
        notice.place (width, scale);
        const auto onScreen = notice.getBoundsInParent().toFloat(); // with its transform
        EXPECT_NEAR (onScreen.getWidth(), (float) width, 2.0f);
        EXPECT_NEAR (onScreen.getHeight(), standalone::noticeHeight * scale, 1.0f);
        // In design units inside: the button keeps its room whatever the scale.
        EXPECT_EQ (notice.getHeight(), standalone::noticeHeight);
        EXPECT_GT (notice.settingsButton.getWidth(), 60);
        EXPECT_FALSE (notice.settingsButton.getBounds().intersects (notice.message.getBounds()));

        const auto image = grivo::test::snapshot (notice);
        EXPECT_EQ (image.getPixelAt (notice.getWidth() / 2, 2), col::panel) << "the window's panel, not pale yellow";
        notice.setLookAndFeel (nullptr);
    }
}
// The framework draws the title bar and its buttons in slate blue and its
// title in a face without kanji: the window's panel, ink and face instead.
TEST (StandaloneChrome, TitleBarIsDrawnInTheWindowsPanelAndFace)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        AmpLookAndFeel look;
        look.useWindowColours();
        juce::DocumentWindow window (grivo::tr ("Audio/MIDI Settings"), col::panel,
                                     juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        window.setLookAndFeel (&look);
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (standalone::titleBarHeight);
        window.setSize (600, 200);
        const auto image = grivo::test::snapshot (window);
        const int y = standalone::titleBarHeight / 2;
        const struct { const char* what; int x; } probes[] = { { "left of the title", 40 }, { "right of the title", 420 } };
        for (const auto& p : probes)
            EXPECT_EQ (image.getPixelAt (p.x, y), col::panel) << p.what;
        // Some ink of the title, and of each button's glyph.
        int inked = 0;
        for (int x = 150; x < 450; ++x)
            for (int row = 4; row < standalone::titleBarHeight - 4; ++row)
                inked += grivo::test::colourDistance (image.getPixelAt (x, row), col::ink) < 60 ? 1 : 0;
        EXPECT_GT (inked, 20) << "the title is drawn";
        for (auto* button : { window.getCloseButton(), window.getMinimiseButton() })
        {
            ASSERT_NE (button, nullptr);
            const auto box = button->getBoundsInParent();
            EXPECT_EQ (image.getPixelAt (box.getX() + 1, box.getY() + 1), col::panel) << button->getName();
            int glyph = 0;
            for (int x = box.getX(); x < box.getRight(); ++x)
                for (int row = box.getY(); row < box.getBottom(); ++row)
                    glyph += grivo::test::colourDistance (image.getPixelAt (x, row), col::panel) > 80 ? 1 : 0;
            EXPECT_GT (glyph, 4) << button->getName() << " at " << box.toString();
        }
        window.setLookAndFeel (nullptr);
    }
}
} // namespace standalone_chrome_test
