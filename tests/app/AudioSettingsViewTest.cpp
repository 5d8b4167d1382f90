// The standalone application's audio settings in the window's palette and
// words, and the feedback bar that follows the input-mute switch.
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "app/AudioSettingsView.h"
#include "app/StandaloneChrome.h"
#include "ui/look/AmpLookAndFeel.h"

#include "support/MessagePump.h"
#include "support/ScopedLanguage.h"
#include "support/StandInAudioDevices.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace audio_settings_view_test
{
namespace
{
template <typename Kind>
std::vector<Kind*> allOf (juce::Component& root)
{
    std::vector<Kind*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<Kind*> (child))
            found.push_back (match);
        for (auto* below : allOf<Kind> (*child))
            found.push_back (below);
    }
    return found;
}

juce::StringArray labelTexts (juce::Component& root)
{
    juce::StringArray texts;
    for (auto* label : allOf<juce::Label> (root))
        texts.add (label->getText());
    for (auto* button : allOf<juce::Button> (root))
        texts.add (button->getButtonText());
    return texts;
}

// A device manager showing the ALSA type's controls (its output and input
// boxes), with or without a card on the machine.
struct Devices
{
    Devices()
    {
        devices.getAvailableDeviceTypes(); // the types are found on first asking
        devices.setCurrentAudioDeviceType ("ALSA", true);
    }
    juce::AudioDeviceManager devices;
};
} // namespace

// The framework builds its controls with English words and a slate-blue
// palette: the view shows the table's words for the window's language, and
// gives the framework's words back as they were once it has gone.
TEST (AudioSettingsView, ShowsTheWindowsWordsAndGivesTheFrameworksBack)
{
    const char* const shownKeys[] = { "Audio device type:", "Output:", "Input:", "Active MIDI inputs:", "Feedback Loop:",
                                      "Audio input is muted" };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        Devices devices;
        juce::Value muted (true);
        {
            AudioSettingsView view (devices.devices, 2, 2, &muted);
            const auto texts = labelTexts (view);
            for (const char* key : shownKeys)
            {
                EXPECT_TRUE (texts.contains (grivo::tr (key))) << key << " among " << texts.joinIntoString (" | ");
                if (mode == grivo::lang::japanese)
                {
                    EXPECT_TRUE (grivo::hasCjk (grivo::tr (key))) << key;
                }
            }
            if (mode == grivo::lang::japanese)
            {
                for (const auto& text : texts)
                    EXPECT_FALSE (juce::StringArray ({ "Output:", "Input:", "Audio device type:" }).contains (text)) << text;
            }
        }
        EXPECT_EQ (TRANS ("Output:"), "Output:") << "the framework's words after the view has gone";
    }
}

// The buffer sizes are the framework's English ("256 samples (5.3 ms)")
// unless the view words them, and the framework words them again each time
// the devices change; the type box shows the type chosen, also when its
// device did not open.
TEST (AudioSettingsView, BufferSizesAndTheTypeInTheWindowsWords)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<testsupport::StandInType> ("Busy", juce::StringArray { "Interface" }, "in use"));
        devices.addAudioDeviceType (std::make_unique<testsupport::StandInType> ("Working", juce::StringArray { "Card" }, ""));
        const auto bufferTexts = [] (AudioSettingsView& view)
        {
            juce::StringArray texts;
            for (auto* box : allOf<juce::ComboBox> (view))
                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i).contains ("ms"))
                        texts.add (box->getItemText (i));
            return texts;
        };
        const juce::StringArray expected { grivo::trf ("%1 samples (%2 ms)", "128", "2.7"),
                                           grivo::trf ("%1 samples (%2 ms)", "256", "5.3") };
        if (mode == grivo::lang::japanese)
        {
            EXPECT_TRUE (grivo::hasCjk (expected[0]));
        }

        devices.setCurrentAudioDeviceType ("Working", true);
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        AudioSettingsView view (devices, 1, 2, nullptr);
        EXPECT_EQ (bufferTexts (view), expected);
        auto shown = labelTexts (view);
        for (auto* box : allOf<juce::ComboBox> (view))
            shown.add (box->getText());
        EXPECT_TRUE (shown.contains (expected[1])) << "the size chosen, as shown: " << shown.joinIntoString (" | ");

        // The framework builds its boxes again on a change of the devices.
        auto setup = devices.getAudioDeviceSetup();
        setup.bufferSize = 128;
        devices.setAudioDeviceSetup (setup, true);
        testsupport::pump (60);
        EXPECT_EQ (bufferTexts (view), expected) << "worded again";

        devices.setCurrentAudioDeviceType ("Busy", true);
        testsupport::pump (60);
        ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);
        juce::StringArray boxes;
        for (auto* box : allOf<juce::ComboBox> (view))
            boxes.add (box->getText());
        EXPECT_TRUE (boxes.contains ("Busy")) << "the type that failed: " << boxes.joinIntoString (" | ");
    }
}

TEST (AudioSettingsView, KeepsItsDesignWidthAndMakesRoomForItsControls)
{
    Devices devices;
    for (const bool withSwitch : { false, true })
    {
        juce::Value muted (false);
        AudioSettingsView view (devices.devices, 2, 2, withSwitch ? &muted : nullptr);
        EXPECT_EQ (view.getWidth(), AudioSettingsView::width);
        EXPECT_EQ (view.muteButton.isVisible(), withSwitch);
        const auto selector = view.selector.getBounds();
        EXPECT_GE (view.getHeight(), selector.getBottom()) << "the selector's last control is inside";
        EXPECT_GT (selector.getHeight(), 4 * view.selector.getItemHeight());
        if (withSwitch)
        {
            EXPECT_LE (view.muteButton.getBottom(), selector.getY() + 15) << "the switch stands above the first box";
            EXPECT_FALSE (view.muteLabel.getBounds().intersects (view.muteButton.getBounds()));
        }
    }
}

// Pixel probes: the panel behind the controls, the window's boxes and lists,
// never the framework's slate blue (#263238, #323e44).
TEST (AudioSettingsView, DrawsTheWindowsPanelBoxesAndLists)
{
    Devices devices;
    juce::Value muted (true);
    AudioSettingsView view (devices.devices, 2, 2, &muted);
    const auto image = grivo::test::snapshot (view);
    const juce::Colour slate[] = { juce::Colour (0xff263238), juce::Colour (0xff323e44) };
    const juce::Colour field { 0xff29282c };

    const struct { const char* what; juce::Point<int> at; juce::Colour colour; } probes[] = {
        { "panel, top left", { 4, 4 }, col::panel },
        { "panel, bottom right", { view.getWidth() - 4, view.getHeight() - 4 }, col::panel },
    };
    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.at.x, p.at.y), p.colour) << p.what;

    auto centreOf = [&view] (juce::Component& c) { return view.getLocalArea (c.getParentComponent(), c.getBounds()); };
    const auto boxes = allOf<juce::ComboBox> (view);
    ASSERT_FALSE (boxes.empty());
    for (auto* box : boxes)
    {
        const auto area = centreOf (*box);
        EXPECT_TRUE (grivo::test::colourNear (image, area.toFloat().getCentre().translated ((float) -area.getWidth() * 0.3f, 0), field, 2, 6))
            << "box " << box->getText();
    }
    const auto lists = allOf<juce::ListBox> (view);
    ASSERT_FALSE (lists.empty()) << "the MIDI inputs' list";
    for (auto* list : lists)
    {
        const auto area = centreOf (*list);
        const auto inside = area.reduced (3).getTopLeft().toFloat();
        EXPECT_TRUE (grivo::test::colourNear (image, inside, field, 1, 6)) << "list at " << area.toString();
        for (const auto colour : slate)
            EXPECT_FALSE (grivo::test::colourNear (image, inside, colour, 1, 6));
    }
}

// The bar above the window follows the input-mute switch both ways while it
// is shown, whoever turns it: here the audio settings' switch, as the player
// clicks it, and the value set from outside.
TEST (FeedbackBar, FollowsTheInputMuteBothWaysAndIsDrawnSo)
{
    AmpLookAndFeel look;
    look.useWindowColours();
    Devices devices;
    juce::Value muted (true);

    juce::Component window;
    window.setSize (1100, 200);
    window.setOpaque (true);
    window.setLookAndFeel (&look);
    standalone::FeedbackNotice bar ({});
    juce::Array<bool> heard;
    bar.onShownChanged = [&heard] (bool shown) { heard.add (shown); };
    window.addChildComponent (bar);
    bar.place (1100, 1.0f);
    bar.follow (muted);
    ASSERT_TRUE (bar.isVisible()) << "muted when the window opens";

    AudioSettingsView settings (devices.devices, 2, 2, &muted);
    const juce::Point<float> lamp { 16.0f, (float) standalone::noticeHeight / 2.0f };
    auto barDrawn = [&]
    {
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (col::bg);
            window.paintEntireComponent (g, true);
        }
        return grivo::test::colourNear (image, lamp, col::lamp, 1, 8);
    };
    EXPECT_TRUE (barDrawn());

    const struct { const char* how; std::function<void()> change; bool shown; } steps[] = {
        { "the settings' switch turned off", [&] { settings.muteButton.triggerClick(); }, false },
        { "the settings' switch turned on", [&] { settings.muteButton.triggerClick(); }, true },
        { "set off from outside", [&] { muted = false; }, false },
        { "set on from outside", [&] { muted = true; }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.how);
        step.change();
        testsupport::pump (60);
        EXPECT_EQ ((bool) muted.getValue(), step.shown);
        EXPECT_EQ (bar.isVisible(), step.shown);
        EXPECT_EQ (barDrawn(), step.shown);
        // The switch says which state it is in, not only what a click does.
        EXPECT_EQ (settings.muteButton.getButtonText(), grivo::tr (step.shown ? "Audio input is muted" : "Audio input is on"));
        ASSERT_FALSE (heard.isEmpty());
        EXPECT_EQ (heard.getLast(), step.shown) << "the window hears it, to make or take back the bar's room";
    }
    EXPECT_EQ (heard, juce::Array<bool> ({ true, false, true, false, true })) << "once as it opens, then at each change";
    window.setLookAndFeel (nullptr);
}
} // namespace audio_settings_view_test
