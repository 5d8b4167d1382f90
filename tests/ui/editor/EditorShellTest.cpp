// The editor's shell without a display: size and UiSettings.xml, the layout in
// design units at two scales, the amplifier and preset lists, pages and mute,
// the amplifier panel's rebuild, and what paint draws at computed points.
#include "support/DotProbe.h"
#include "support/EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/MessagePump.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include "text/UiFont.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/StompView.h"
#include "ui/pages/TunerView.h"

#include <cmath>

namespace
{
// Writes the text as it stands, so a case can store a malformed file as easily as a good one. It
// has to run before the editor is opened, because the stored scale decides the size the new window
// starts with.
void writeUiSettings (const juce::String& text)
{
    GrivoEditor::uiSettingsFile().replaceWithText (text);
}
} // namespace

// Each case opens an editor on its own settings file and compares the window with 1100 by 540
// times the scale. The limits are 0.6 and 2.0: 0.3 is raised to 0.6 (660 by 324) and 7 is lowered
// to 2.0 (2200 by 1080). A missing file, a missing attribute, text that doesn't parse and a scale
// that isn't a number fall back to 1.0.
TEST_F (EditorTest, WindowSizeFollowsStoredScaleClampedToLimits)
{
    struct Case { const char* file; int width, height; };
    const Case cases[] = {
        { nullptr, 1100, 540 },
        { "<UiSettings scale=\"2.0\"/>", 2200, 1080 },
        { "<UiSettings scale=\"0.6\"/>", 660, 324 },
        { "<UiSettings scale=\"0.3\"/>", 660, 324 },
        { "<UiSettings scale=\"7\"/>", 2200, 1080 },
        { "<Whatever scale=\"1.5\"/>", 1650, 810 },   // any root name
        { "<UiSettings/>", 1100, 540 },
        { "not xml at all", 1100, 540 },
        { "<UiSettings scale=\"nan\"/>", 1100, 540 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file != nullptr ? c.file : "no file");
        // Closing an editor writes its scale to this same file, so anything left there has to go
        // first. The case without a file would otherwise read a leftover scale instead of the
        // default.
        GrivoEditor::uiSettingsFile().deleteFile();
        if (c.file != nullptr)
            writeUiSettings (c.file);
        // No display here: the stored scale is only clamped.
        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        // The window is closed inside the pass, so that the scale it writes on closing is there
        // before the next pass deletes the file, and can't replace that pass's own text.
        editor.reset();
    }
}

// The fit leaves 20 pixels of the area's width free: for a wish of 3.0 on 1920 pixels it gives
// (1920 - 20) / 1100, about 1.727, and the height follows as 540 * 1.727, rounded to 933. The
// lower limit outranks the fit: 600 pixels would allow 580 / 1100, about 0.53, yet the result is
// 0.6, a window of 660 that is wider than the area. A scale that already fits comes back
// unchanged, not enlarged.
TEST_F (EditorTest, ScaleIsFittedToTheDisplaysUserArea)
{
    const juce::Rectangle<int> fullHd (0, 0, 1920, 1080);
    const auto fitted = GrivoEditor::fitScale (3.0f, &fullHd);
    EXPECT_FLOAT_EQ (fitted, 1900.0f / 1100.0f);
    EXPECT_EQ (juce::roundToInt (1100 * fitted), 1900);
    EXPECT_EQ (juce::roundToInt (540 * fitted), 933);
    const juce::Rectangle<int> small (0, 0, 600, 400);
    EXPECT_FLOAT_EQ (GrivoEditor::fitScale (1.0f, &small), 0.6f);
    EXPECT_FLOAT_EQ (GrivoEditor::fitScale (1.0f, &fullHd), 1.0f);
}

TEST_F (EditorTest, ClosingWritesTheScaleAndTheNextWindowReadsIt)
{
    // 1650 / 1100 and 810 / 540 are both 1.5, the value expected in the file. Nothing is written
    // by hand here: the resize and the close have to produce the file between them.
    open().setSize (1650, 810);
    editor.reset();
    const auto file = GrivoEditor::uiSettingsFile();
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "UiSettings");
    // The scale is the one attribute expected, so storing a further setting in this file means
    // changing this count too.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("scale"), 1.5f);
    // This second window has nothing but the file to take 1650 from, which closes the round trip.
    EXPECT_EQ (open().getWidth(), 1650);
}

// Children keep their bounds in design units, on a window of 1100 by 540, and a transform on each
// child brings them to window pixels. At scale 2 the amplifier list still reports x 156 but is
// drawn from pixel 312. Code that uses getBounds() must therefore not multiply the scale in a
// second time when it works in design units.
TEST_F (EditorTest, LayoutInDesignUnitsIsTheSameAtEveryScale)
{
    auto& e = open();
    struct Box { const char* what; juce::Component* component; juce::Rectangle<int> bounds; };
    // The component pointers are taken once and used after each setSize below, so a resize must
    // keep the amplifier panel and the page views it has, not build new ones.
    const std::vector<Box> boxes = {
        { "amp list", &e.ampBox, { 156, 12, 184, 34 } },
        { "preset list", &e.presetBox, { 356, 12, 184, 34 } },
        { "Save", &e.saveButton, { 546, 12, 62, 34 } },
        { "Delete", &e.deleteButton, { 614, 12, 70, 34 } },
        { "gear", &e.gearButton, { 746, 12, 34, 34 } },
        { "STOMP", &e.stompButton, { 788, 12, 84, 34 } },
        { "AMP", &e.ampButton, { 872, 12, 64, 34 } },
        { "CAB", &e.cabButton, { 936, 12, 64, 34 } },
        { "TUNER", &e.tunerButton, { 1000, 12, 84, 34 } },
        { "amp panel", e.ampPanel.get(), { 16, 58, 1068, 358 } },
        { "tuner page", e.tunerView.get(), { 16, 58, 1068, 358 } },
        { "cab page", e.cabView.get(), { 16, 58, 1068, 358 } },
        { "stomp page", e.stompView.get(), { 16, 58, 1068, 358 } },
        { "banner", &e.updateBanner, { 230, 370, 640, 38 } },
        { "Input label", &e.inputLabel, { 32, 442, 140, 22 } },
        { "Noise Gate label", &e.gateLabel, { 186, 442, 140, 22 } },
        { "Output label", &e.outputLabel, { 340, 442, 140, 22 } },
        { "Input knob", &e.inputKnob, { 32, 466, 130, 50 } },
        { "Noise Gate knob", &e.gateKnob, { 186, 466, 130, 50 } },
        { "Output knob", &e.outputKnob, { 340, 466, 130, 50 } },
        { "Cabinet label", &e.cabinetLabel, { 494, 442, 80, 22 } },
        { "cabinet list", &e.cabBox, { 494, 473, 196, 36 } },
        { "Load IR", &e.loadIrButton, { 698, 473, 96, 36 } },
        { "Limiter", &e.limiterToggle, { 810, 464, 104, 24 } },
        { "Dual Mono", &e.dualMonoToggle, { 810, 494, 104, 24 } },
    };
    for (const float scale : { 1.0f, 2.0f, 0.6f })
    {
        e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
        SCOPED_TRACE (scale);
        for (const auto& box : boxes)
        {
            SCOPED_TRACE (box.what);
            ASSERT_NE (box.component, nullptr);
            EXPECT_EQ (box.component->getBounds(), box.bounds);
            // The expected factor comes from the window's real width and not from the loop's
            // scale, because the size was rounded to whole pixels first. The comparison is exact,
            // so the layout has to derive its factor with the same float division.
            EXPECT_TRUE (box.component->getTransform() == juce::AffineTransform::scale ((float) e.getWidth() / 1100.0f));
        }
        EXPECT_EQ (e.irNameArea, juce::Rectangle<int> (574, 442, 220, 22));
        EXPECT_EQ (e.meterArea, juce::Rectangle<int> (938, 458, 130, 60));
        EXPECT_EQ (e.bottomStrip, juce::Rectangle<int> (16, 432, 1068, 96));

        // Auto gain and the gate lamp sit after their labels' texts.
        const auto inputWidth = (int) uiFont (14.0f, true).getStringWidthFloat ("Input");
        EXPECT_EQ (e.autoGainButton.getBounds(), juce::Rectangle<int> (32 + inputWidth + 10, 443, 104, 20));
        const auto gateWidth = (int) uiFont (14.0f, true).getStringWidthFloat ("Noise Gate");
        EXPECT_EQ (e.gateLampArea, juce::Rectangle<int> (186 + gateWidth + 12, 448, 11, 11));
    }
    // The resize corner stays in window pixels, on top.
    ASSERT_NE (e.getChildComponent (e.getNumChildComponents() - 1), nullptr);
}

// The button is a member of the editor whether or not there is MIDI control, so being invisible
// isn't enough: it must not have been added to a parent either. The gear's x of 746 is the one in
// the layout table, so the absent button doesn't move it.
TEST_F (EditorTest, WithoutMidiControlTheMidiButtonIsNeverShownAndTheGearStays)
{
    auto& e = open();
    ASSERT_EQ (processor->midiControl, nullptr);
    EXPECT_FALSE (e.midiButton.isVisible());
    EXPECT_EQ (e.midiButton.getParentComponent(), nullptr);
    EXPECT_EQ (e.gearButton.getBounds().getX(), 746);
}

TEST_F (EditorTest, NeighbouringButtonsKeepApart)
{
    // Buttons side by side keep six units between them, so that none reads
    // as part of the next: along the top bar with the standalone's MIDI
    // button shown, and the strip's two switches one above the other.
    auto& e = open();
    // The test's processor has no MIDI control, so the button is added by hand, and the layout is
    // run again to give it its place in the row.
    e.addAndMakeVisible (e.midiButton);
    e.resized();
    // The order is left to right, since the loop compares each entry with the one before it. A new
    // button in the bar belongs at its place in this array, or the gaps beside it go unmeasured.
    const juce::Component* row[] = { &e.ampBox, &e.presetBox, &e.saveButton, &e.deleteButton, &e.midiButton, &e.gearButton,
                                     &e.stompButton };
    for (size_t i = 1; i < std::size (row); ++i)
        EXPECT_GE (row[i]->getX() - row[i - 1]->getRight(), 6) << row[i - 1]->getName() << " | " << row[i]->getName() << " " << i;
    // The limits are met exactly or nearly so: the Limiter ends at 464 + 24 = 488 and Dual Mono
    // starts at 494, which is just the six units. Dual Mono ends at 518, and the strip at 432 + 96
    // = 528, less 8, allows 520. Making either switch taller breaks one of the two checks.
    EXPECT_GE (e.dualMonoToggle.getY() - e.limiterToggle.getBottom(), 6);
    EXPECT_LE (e.dualMonoToggle.getBottom(), e.bottomStrip.getBottom() - 8) << "inside the strip's content";
}

TEST_F (EditorTest, AmplifierListIsGroupedByFamilyWithHeadings)
{
    auto& e = open();
    // Rebuild the list as the user sees it: headings and items in menu order.
    juce::StringArray expected;
    const char* headings[] = { "GUITAR AMPS", "BASS AMPS", "CAPTURES" };
    std::vector<int> expectedIds;
    // One pass per family keeps the amplifiers of a family in the order of ampInfos, while their
    // ids still come from the position in the whole list. A family outside 0 to 2 is clamped, so a
    // 5 would be listed under the captures. A heading is added with its family's first amplifier,
    // so an empty family gets none.
    for (int family = 0; family < 3; ++family)
    {
        bool headed = false;
        for (size_t i = 0; i < processor->ampInfos.size(); ++i)
            if (juce::jlimit (0, 2, processor->ampInfos[i].family) == family)
            {
                if (! headed)
                    expected.add (juce::String ("# ") + headings[family]);
                headed = true;
                expected.add (processor->ampInfos[i].name);
                // The id is the index plus one, because a ComboBox uses id 0 for no selection. The
                // grouping changes the order in the menu but not the ids, so the ids may jump from
                // one family to the next.
                expectedIds.push_back ((int) i + 1);
            }
    }
    juce::StringArray seen;
    std::vector<int> ids;
    // The iterator doesn't enter submenus, so the amplifiers have to be items of the root menu
    // itself to be found here. Separators are skipped below, which leaves their number and place
    // open.
    for (juce::PopupMenu::MenuItemIterator it (*e.ampBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            seen.add ("# " + item.text);
        else if (! item.isSeparator)
        {
            seen.add (item.text);
            ids.push_back (item.itemID);
        }
    }
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (ids, expectedIds);
    // The comparison above would also pass if both lists lacked a family. These two lines make
    // sure that the amplifiers under test do include basses and captures.
    EXPECT_TRUE (expected.contains ("# BASS AMPS"));
    EXPECT_TRUE (expected.contains ("# CAPTURES"));
}

TEST_F (EditorTest, AmplifierChoiceIsOneGestureAndParameterSelectsWithoutCallback)
{
    auto& e = open();
    ASSERT_GE (processor->ampInfos.size(), 3u);
    GestureRecorder gestures (*processor);
    // The notification is synchronous, so the gesture has been recorded and the parameter set by
    // the next line. Id 3 stands for index 2.
    e.ampBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (gestures.oneGesture ("amp"));
    EXPECT_EQ ((int) raw ("amp"), 2);

    gestures.clear();
    int changes = 0;
    // The counter goes in after the user's choice has been tested, since it replaces any handler
    // that onChange held. From here on the change comes from the parameter: value 1 must select id
    // 2, and a callback would mean that the editor answers an automated change as though the user
    // had made it.
    e.ampBox.onChange = [&changes] { ++changes; };
    setRaw ("amp", 1.0f);
    EXPECT_EQ (e.ampBox.getSelectedId(), 2);
    EXPECT_EQ (changes, 0);
}

TEST_F (EditorTest, StripControlsAreBoundToTheirParametersAsGestures)
{
    auto& e = open();
    GestureRecorder gestures (*processor);

    // Written as index plus one, like the amplifier ids: cabinet 12 has id 13.
    e.cabBox.setSelectedId (12 + 1, juce::sendNotificationSync);
    EXPECT_TRUE (gestures.oneGesture ("cab"));
    EXPECT_EQ ((int) raw ("cab"), 12);

    const bool limiterWas = raw ("limiter") > 0.5f;
    e.limiterToggle.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the toggle and its
    // parameter change. The starting state is read beforehand, which keeps the check independent
    // of the limiter's default.
    testsupport::pump (30);
    EXPECT_TRUE (gestures.oneGesture ("limiter"));
    EXPECT_EQ (raw ("limiter") > 0.5f, ! limiterWas);

    // A knob drag from press to release is one gesture.
    const auto before = raw ("input");
    // Builds the events by hand, with the same press point of (30, 25) in each one, as a real drag
    // reports it. The four calls below move the pointer up by 20 units, from y 25 to y 5, which
    // must raise the value, and the two drag steps must not split the gesture.
    auto mouse = [&e] (juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &e.inputKnob,
                                 &e.inputKnob, now, { 30.0f, 25.0f }, now, 1, false);
    };
    e.inputKnob.mouseDown (mouse ({ 30.0f, 25.0f }));
    e.inputKnob.mouseDrag (mouse ({ 30.0f, 15.0f }));
    e.inputKnob.mouseDrag (mouse ({ 30.0f, 5.0f }));
    e.inputKnob.mouseUp (mouse ({ 30.0f, 5.0f }));
    EXPECT_TRUE (gestures.oneGesture ("input"));
    EXPECT_GT (raw ("input"), before);

    // The other direction: the parameter is set and the knob has to follow. The tolerance leaves
    // room for the knob's own rounding of the value.
    setRaw ("output", -3.0f);
    EXPECT_NEAR (e.outputKnob.getValue(), -3.0, 0.05);
    // JUCE measures rotary angles clockwise from the top, so 1.25 pi, or 225 degrees, starts the
    // knob at the lower left.
    EXPECT_EQ (e.inputKnob.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
    EXPECT_EQ (e.inputKnob.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (e.inputKnob.isTextBoxEditable() == false);
}

TEST_F (EditorTest, PagesShowOneAtATimeAndOnlyTheTunerWithMuteOnMutes)
{
    auto& e = open();
    EXPECT_EQ (e.currentPage, 1);
    EXPECT_TRUE (e.ampButton.getToggleState());
    EXPECT_TRUE (e.ampPanel->isVisible());
    EXPECT_FALSE (e.tunerView->isVisible() || e.cabView->isVisible() || e.stompView->isVisible());
    EXPECT_FALSE (processor->muted.load());

    struct Case { int page; bool muteSwitch; bool muted; };
    // Muted must equal page 3 together with the switch being on. The tuner is muted again before
    // each of the pages 0, 2 and 1, so that leaving it for any of them is seen to unmute. The row
    // { 3, false, false } shows that the page alone doesn't mute.
    const Case cases[] = { { 3, true, true }, { 0, true, false }, { 3, false, false }, { 3, true, true },
                           { 2, true, false }, { 3, true, true }, { 1, true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // Set without a notification, so that the switch's own callback plays no part and showPage
        // has to read the state for itself.
        e.tunerView->muteToggle.setToggleState (c.muteSwitch, juce::dontSendNotification);
        e.showPage (c.page);
        EXPECT_EQ (e.currentPage, c.page);
        EXPECT_EQ (e.stompView->isVisible(), c.page == 0);
        EXPECT_EQ (e.ampPanel->isVisible(), c.page == 1);
        EXPECT_EQ (e.cabView->isVisible(), c.page == 2);
        EXPECT_EQ (e.tunerView->isVisible(), c.page == 3);
        EXPECT_EQ (processor->muted.load(), c.muted);
    }

    // A click on a page button shows its page; closing the window unmutes.
    e.tunerButton.triggerClick();
    // The click is posted, so the page changes while messages are pumped. The last case left the
    // mute switch on, which is why the tuner page mutes here, and the window is then closed in
    // that state.
    testsupport::pump (30);
    EXPECT_EQ (e.currentPage, 3);
    EXPECT_TRUE (processor->muted.load());
    editor.reset();
    EXPECT_FALSE (processor->muted.load());
}

TEST_F (EditorTest, PresetListSelectsTheCurrentNameAndEnablesDeleteOnlyForAStoredOne)
{
    struct Case { std::vector<const char*> stored; const char* current; int id; bool deleteEnabled; const char* text; };
    // The id is the position in the sorted list plus one. In natural order 9 Clean comes before 10
    // Lead, so 10 Lead has id 2; sorted character by character it would be first. A current name
    // without a stored preset gives id 0, empty text and a disabled Delete button.
    const Case cases[] = {
        { { "A", "b" }, "B", 0, false, "" },      // names compare case-sensitively
        { { "A", "b" }, "b", 2, true, "b" },
        { { "10 Lead", "9 Clean", "A" }, "10 Lead", 2, true, "10 Lead" }, // natural order
        { {}, "", 0, false, "" },
        { { "A" }, "", 0, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        // The folder outlives the window, so presets stored by the previous case would otherwise
        // add to this one's count and shift its ids.
        presetsFolder().deleteRecursively();
        for (auto* name : c.stored)
            storePreset (name);
        // The name is written straight into the state, without loading a preset, which allows a
        // name that has no stored preset behind it. It has to be there before the window opens, as
        // nothing later in the pass selects an entry.
        processor->parameters.state.setProperty ("presetName", c.current, nullptr);
        auto& e = open();
        EXPECT_EQ (e.presetBox.getSelectedId(), c.id);
        EXPECT_EQ (e.presetBox.getText(), juce::String (c.text));
        EXPECT_EQ (e.deleteButton.isEnabled(), c.deleteEnabled);
        EXPECT_EQ (e.presetBox.getNumItems(), (int) c.stored.size());
        EXPECT_EQ (e.presetBox.getTextWhenNothingSelected(), "No preset");
        EXPECT_EQ (e.presetBox.getTextWhenNoChoicesAvailable(), "No saved presets");
        editor.reset();
    }
}

TEST_F (EditorTest, ChoosingAPresetLoadsItAndChoosingTheCurrentOneDoesNot)
{
    // The preset is stored at -6 dB and the parameter then moved to 0, so that a load shows in the
    // value as well as in the counter.
    setRaw ("output", -6.0f);
    storePreset ("Quiet");
    setRaw ("output", 0.0f);
    auto& e = open();
    const int loadsBefore = processor->stateLoadCount.load();
    e.presetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->stateLoadCount.load(), loadsBefore + 1);
    EXPECT_NEAR (raw ("output"), -6.0f, 0.01f);
    EXPECT_EQ (processor->getCurrentPresetName(), "Quiet");
    EXPECT_TRUE (e.deleteButton.isEnabled());

    // Picking the id that is already selected must leave the counter alone. A reload here would
    // throw away changes made since the preset was loaded.
    e.presetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->stateLoadCount.load(), loadsBefore + 1);
}

TEST_F (EditorTest, AmplifierPanelIsBuiltForTheParameterWithinTheList)
{
    auto& e = open();
    const int count = (int) processor->ampInfos.size();
    // The capture amplifier is found by its id string, so the test doesn't depend on its place in
    // the list.
    int namIndex = -1;
    for (int i = 0; i < count; ++i)
        if (processor->ampInfos[(size_t) i].id == "nam")
            namIndex = i;
    ASSERT_GE (namIndex, 0);

    struct Case { float raw; int shown; };
    // The capture comes last on purpose: the checks after the loop look at the panel that the
    // final pass leaves behind.
    for (const auto& c : { Case { (float) (count - 1), count - 1 }, Case { 0.0f, 0 }, Case { (float) namIndex, namIndex } })
    {
        // Storing into the raw value goes round the parameter's listeners and range, so nothing
        // rebuilds the panel by itself and rebuildAmp is called directly. It is also the way the
        // values below get outside the list.
        processor->parameters.getRawParameterValue ("amp")->store (c.raw);
        e.rebuildAmp();
        EXPECT_EQ (e.shownAmp, c.shown);
    }
    // The capture's panel asks the editor for a model file.
    ASSERT_NE (e.ampPanel->loadModelButton, nullptr);
    EXPECT_TRUE ((bool) e.ampPanel->onLoadModel);

    // A raw value out of the list's range (a host can store anything).
    processor->parameters.getRawParameterValue ("amp")->store ((float) count + 5.0f);
    // The index is clamped before it is used: with 10 amplifiers, a raw value of 15 shows index 9,
    // and -3 shows index 0. Without that, ampInfos would be read outside its bounds.
    e.rebuildAmp();
    EXPECT_EQ (e.shownAmp, count - 1);
    processor->parameters.getRawParameterValue ("amp")->store (-3.0f);
    e.rebuildAmp();
    EXPECT_EQ (e.shownAmp, 0);

    // Rebuilt while another page shows: the new panel stays hidden.
    e.showPage (2);
    // The rebuild replaces the panel, so the new one has to take its visibility from the current
    // page and its bounds from the layout. Otherwise it would cover the cabinet page, or have no
    // size when the user returns, as no resize follows here.
    e.rebuildAmp();
    EXPECT_FALSE (e.ampPanel->isVisible());
    EXPECT_TRUE (e.cabView->isVisible());
    EXPECT_EQ (e.ampPanel->getBounds(), juce::Rectangle<int> (16, 58, 1068, 358));
}

//==============================================================================
// What paint draws, probed at points computed from the layout.
class EditorPaintTest : public EditorTest
{
protected:
    // Centre of the lamp ellipse of a meter row, and a point inside its bar
    // at a fraction of the bar's width.
    struct Row { juce::Rectangle<float> area; };
    // Repeats the geometry of paint in design units, so the two have to change together. From the
    // meter area (938, 458, 130, 60) the IN row starts at y 461 and the OUT row at y 491, each 24
    // high. The editor must be open, here and in the two functions below.
    juce::Rectangle<float> row (bool out) const
    {
        const auto m = editor->meterArea.toFloat();
        const auto half = m.getHeight() * 0.5f;
        return out ? juce::Rectangle<float> (m.getX(), m.getY() + half + 3.0f, m.getWidth(), m.getHeight() - half - 6.0f)
                   : juce::Rectangle<float> (m.getX(), m.getY() + 3.0f, m.getWidth(), half - 6.0f);
    }
    // The first 30 units of a row belong to its caption, which leaves 100. The lamp is a square of
    // the row's height at the right end, inset by 1: for IN, x is 938 + 30 + 100 - 24 + 1 + 11 =
    // 1056 and y is 473.
    juce::Point<float> lampCentre (bool out) const
    {
        const auto r = row (out);
        const auto w2 = r.getWidth() - 30.0f;
        const auto u = juce::jmin (w2, r.getHeight());
        return { r.getX() + 30.0f + w2 - u + 1.0f + (u - 2.0f) / 2.0f, r.getCentreY() };
    }
    // The bar takes what caption, lamp and a gap of up to 6 leave over: 100 - 24 - 6 = 70 units,
    // from x 968 to 1038. A fraction of 0.5 probes x 1003.
    juce::Point<float> barPoint (bool out, float fraction) const
    {
        const auto r = row (out);
        const auto w2 = r.getWidth() - 30.0f;
        const auto u = juce::jmin (w2, r.getHeight());
        const auto bar = w2 - u - juce::jmin (w2 - u, 6.0f);
        return { r.getX() + 30.0f + bar * fraction, r.getCentreY() };
    }
    // Compares each channel on its own and ignores alpha. The channels are bytes that are promoted
    // to int before the subtraction, so a negative difference doesn't wrap round.
    static bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
};

TEST_F (EditorPaintTest, MeterBarFillsToTheLevelAndTheClipLampLightsAndClearsOnClick)
{
    auto& e = open();
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
        // The test plays the audio side by filling the processor's values, and timerCallback then
        // carries them into the editor. Without that call the picture would still show the old
        // levels.
        processor->inputPeak.store (1.0f);
        processor->outputPeak.store (std::pow (10.0f, -48.0f / 20.0f));
        processor->inputClipped.store (true);
        e.timerCallback();
        auto image = snapshot();

        // Full scale: the fill reaches the bar's right end, ending near the lamp colour.
        EXPECT_TRUE (near (pixelAt (image, barPoint (false, 0.97f).x, barPoint (false, 0.97f).y), col::lamp, 40));
        EXPECT_TRUE (near (pixelAt (image, barPoint (false, 0.03f).x, barPoint (false, 0.03f).y), juce::Colour (0xff6fd36f), 40));
        // -48 dB: only the bar's background.
        EXPECT_TRUE (near (pixelAt (image, barPoint (true, 0.5f).x, barPoint (true, 0.5f).y), juce::Colour (0xff242327)));
        // IN lamp lit, OUT lamp dark.
        EXPECT_TRUE (near (pixelAt (image, lampCentre (false).x, lampCentre (false).y), col::lamp));
        EXPECT_TRUE (near (pixelAt (image, lampCentre (true).x, lampCentre (true).y), juce::Colour (0xff3a2a2a)));

        // Still lit just before 2000 ms, out after.
        clock += 1999;
        // The lamp lasts 2000 ms from the timer call that saw the clip. The test doesn't call the
        // timer again between the two clock steps, at 1999 and 2001 ms, so the picture itself has
        // to depend on the clock.
        image = snapshot();
        EXPECT_TRUE (near (pixelAt (image, lampCentre (false).x, lampCentre (false).y), col::lamp));
        clock += 2;
        image = snapshot();
        EXPECT_TRUE (near (pixelAt (image, lampCentre (false).x, lampCentre (false).y), juce::Colour (0xff3a2a2a)));

        // A click on the meters puts a lit lamp out at once.
        processor->inputClipped.store (true);
        e.timerCallback();
        const auto s = (float) e.getWidth() / 1100.0f;
        // lampCentre is in design units, but the event goes to the editor, which works in window
        // pixels. At scale 2 the point (1056, 473) becomes (2112, 946), so mouseDown has to
        // convert it back before it tests the meter area.
        const juce::Point<float> click (lampCentre (false) * s);
        const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), click,
                                     juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &e, &e,
                                     juce::Time::getCurrentTime(), click, juce::Time::getCurrentTime(), 1, false);
        e.mouseDown (down);
        // A deadline of 0 stands for an unlit lamp. The clock hasn't moved since the lamp was lit
        // again, so the click alone has put it out.
        EXPECT_EQ (e.inClipUntil, 0u);
        image = snapshot();
        EXPECT_TRUE (near (pixelAt (image, lampCentre (false).x, lampCentre (false).y), juce::Colour (0xff3a2a2a)));
    }
}

TEST_F (EditorPaintTest, GateLampColourFollowsTheShownGateValue)
{
    auto& e = open();
    struct Case { float shown; juce::Colour colour; };
    // Between 0 and 1 the colour runs from red to green: 0.5 gives about 173, 136, 77. Above 1 it
    // stays green, and a negative value shows the dark lamp instead of being clamped to red.
    const Case cases[] = { { 0.0f, juce::Colour (0xffff3b2f) }, { 1.0f, juce::Colour (0xff5bd66b) },
                           { 2.0f, juce::Colour (0xff5bd66b) }, { -1.0f, juce::Colour (0xff2b2a2e) },
                           { 0.5f, juce::Colour (0xffff3b2f).interpolatedWith (juce::Colour (0xff5bd66b), 0.5f) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        // Set directly and painted without a timer call, which could replace the value with the
        // processor's own.
        e.gateShown = c.shown;
        const auto centre = e.gateLampArea.toFloat().getCentre();
        EXPECT_TRUE (near (pixelAt (snapshot(), centre.x, centre.y), c.colour));
    }
}

TEST_F (EditorPaintTest, MutedShowsWhiteTextInTheOutBarOnlyWhileMuted)
{
    auto& e = open();
    // A silent output leaves the bar empty, so bright pixels can't come from the level's fill.
    processor->outputPeak.store (0.0f);
    auto whitePixels = [this]
    {
        const auto image = snapshot();
        const auto r = row (true);
        int count = 0;
        // Covers the OUT bar, from the caption's end at x 968 to 1068 - 24 - 6 = 1038, which
        // leaves out the caption and the lamp. The steps are half a design unit, so the count is
        // of samples and not of whole units.
        for (float x = r.getX() + 30.0f; x < r.getRight() - r.getHeight() - 6.0f; x += 0.5f)
            for (float y = r.getY(); y < r.getBottom(); y += 0.5f)
                if (pixelAt (image, x, y).getBrightness() > 0.9f)
                    ++count;
        return count;
    };
    e.timerCallback();
    EXPECT_EQ (whitePixels(), 0);
    processor->muted.store (true);
    EXPECT_GT (whitePixels(), 10);
}

TEST_F (EditorPaintTest, BypassIsTaggedOnTheAmpPageButtonOnEveryPage)
{
    // A bypassed amplifier changes what every page sounds like: the AMP page
    // button carries an amber tag while it is, whatever page shows, and
    // never the red that marks a selection.
    auto& e = open();
    for (const float scale : { 1.0f, 2.0f })
        for (int page = 0; page < 4; ++page)
        {
            SCOPED_TRACE (juce::String (page) + " at " + juce::String (scale));
            e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
            e.showPage (page);
            const auto tag = e.bypassTagArea().toFloat();
            ASSERT_TRUE (tag.intersects (e.ampButton.getBounds().toFloat()));
            // Three units in from the tag's lower left corner, to meet its ground rather than its
            // rim.
            const juce::Point<float> probe (tag.getX() + 3.0f, tag.getBottom() - 3.0f);

            setRaw ("bypass", 1.0f);
            e.timerCallback();
            const auto engaged = pixelAt (snapshot(), probe.x, probe.y);
            EXPECT_TRUE (near (engaged, col::caution, 12));
            EXPECT_GT (grivo::test::colourDistance (engaged, col::lamp), 100);
            // The image has twice the window's pixels, so the tag goes from design units to image
            // pixels by scale * 2: at window scale 2 that is a factor of 4. The rectangle is then
            // reduced by 2 to keep the surroundings out of the measurement. 4.5 is the usual
            // minimum contrast for normal text in WCAG.
            EXPECT_GE (grivo::test::textContrastIn (e.createComponentSnapshot (e.getLocalBounds(), true, 2.0f),
                                                    (tag * scale * 2.0f).toNearestInt().reduced (2)),
                       4.5);

            setRaw ("bypass", 0.0f);
            e.timerCallback();
            // For a colour that must be absent, the wider tolerance is the stricter test: at least
            // one channel has to differ from amber by more than 40.
            EXPECT_FALSE (near (pixelAt (snapshot(), probe.x, probe.y), col::caution, 40));
        }
}

TEST_F (EditorPaintTest, BypassTagStaysUnderTheWindowsChooser)
{
    // The window's own chooser covers the window, the AMP page button with
    // it: no tag over it, whether the amplifier was bypassed while it was
    // open or before it opened; closed, the tag shows again. What the tag's
    // place shows with the chooser open is what it shows unbypassed.
    auto& e = open();
    // The alert is replaced by a function that does nothing, so the test can't stop at a message
    // box, and its callback is not run.
    e.showAlert = [] (const juce::MessageBoxOptions&, std::function<void (int)>) {};
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
        e.showPage (1);
        const auto tag = e.bypassTagArea().toFloat();
        // The tag's place in window pixels, grown to whole pixels and by one more on each side, so
        // that a soft edge of the tag drawn over the chooser would be caught too.
        const auto pixels = (tag * scale).getSmallestIntegerContainer().expanded (1);
        const juce::Point<float> probe (tag.getX() + 3.0f, tag.getBottom() - 3.0f);

        setRaw ("bypass", 0.0f);
        e.timerCallback();
        e.chooseNamModel();
        ASSERT_NE (e.openChooser(), nullptr);
        e.timerCallback();
        // The reference picture: chooser open and amplifier not bypassed. Both later pictures have
        // to match it pixel for pixel, so it has to be taken before bypass is switched on.
        const auto covered = snapshot().getClippedImage (pixels);

        setRaw ("bypass", 1.0f);
        e.timerCallback();
        EXPECT_EQ (grivo::test::differingPixels (snapshot().getClippedImage (pixels), covered), 0) << "bypassed while open";

        e.openChooser()->cancel();
        // The tag returns with the timer call after the chooser has closed, while bypass is still
        // on. That also proves that the missing tag above was due to the chooser and not to a
        // bypass that never arrived.
        e.timerCallback();
        EXPECT_TRUE (near (pixelAt (snapshot(), probe.x, probe.y), col::caution, 12)) << "closed: the tag is back";

        // Opened a second time with bypass already on, which is the other order of the two events.
        e.chooseNamModel();
        ASSERT_NE (e.openChooser(), nullptr);
        e.timerCallback();
        EXPECT_EQ (grivo::test::differingPixels (snapshot().getClippedImage (pixels), covered), 0) << "bypassed before it opened";
        e.openChooser()->cancel();
    }
    // Delivers what closing the choosers may have left queued while the editor still exists.
    testsupport::deliverQueued();
}

// "MUTED" reads on its own backing whatever the OUT bar shows under it
// (white on the bar's green to red read at 2.4 to 3.7:1), and stays inside
// the bar; the preset box's "No preset" reads on the box (the framework's
// half-faded ink read at 4.2:1), in both languages, at scale 1 and 2.
TEST_F (EditorPaintTest, MutedAndNoPresetReadOnWhatLiesUnderThem)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        // Has to come before open(), so that the window is built with this language's texts, and
        // stays in force until the end of the pass.
        ScopedLanguage language (mode);
        auto& e = open();
        processor->muted.store (true);
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (mode) + " at scale " + juce::String (scale));
            e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
            // The area alone, at twice the window's pixels, so that strokes
            // reach their ink.
            const auto contrastIn = [&e] (juce::Rectangle<int> pixels)
            {
                const auto image = e.createComponentSnapshot (pixels, true, 2.0f);
                return grivo::test::textContrastIn (image, image.getBounds());
            };
            // The levels change what lies under the word: at -60 dB the bar's dark ground, at 0 dB
            // the fill along its whole length, and in between a fill that ends part of the way
            // along.
            for (const float db : { -60.0f, -9.0f, -3.0f, 0.0f })
            {
                SCOPED_TRACE (juce::String (db) + " dB");
                processor->outputPeak.store (juce::Decibels::decibelsToGain (db));
                e.timerCallback();
                const auto word = e.mutedWordArea();
                EXPECT_TRUE (row (true).contains (word));
                // The word's area is in design units and is brought to window pixels here;
                // contrastIn then doubles the resolution itself. Rounding outwards keeps the
                // letters' edges in the picture.
                EXPECT_GE (contrastIn ((word * ((float) e.getWidth() / 1100.0f)).getSmallestIntegerContainer()), 4.5) << "MUTED";
            }

            // The box's text is empty although words are drawn, so what is measured below is the
            // text for no selection, not the name of a preset.
            EXPECT_EQ (e.presetBox.getText(), juce::String());
            juce::Component* field = nullptr;
            // ComboBox doesn't hand out its text field, so the field is looked up among the
            // children by its type.
            for (auto* child : e.presetBox.getChildren())
                if (dynamic_cast<juce::Label*> (child) != nullptr)
                    field = child;
            ASSERT_NE (field, nullptr);
            // getLocalArea already applies the box's transform and gives window pixels, so the
            // scale must not be multiplied in again, unlike for the word above.
            EXPECT_GE (contrastIn (e.getLocalArea (field, field->getLocalBounds())), 4.5) << "No preset";
        }
    }
}

TEST_F (EditorPaintTest, NoIrLoadedIsReadableOnTheStrip)
{
    auto& e = open();
    e.timerCallback();
    ASSERT_FALSE (processor->irLoaded.load());
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 2.0f);
    // The window is at scale 1 and the image at twice that, so design units times 2 are image
    // pixels: (1148, 884, 440, 44). Taking 8 off the top and bottom leaves a band 28 high around
    // the line of text.
    EXPECT_GE (grivo::test::textContrastIn (image, (e.irNameArea * 2).reduced (0, 8)), 4.5);
}

TEST_F (EditorPaintTest, LogoIsDrawnAtTheTopLeftAndItsAreaTakesTheClick)
{
    auto& e = open();
    ASSERT_TRUE (e.logo.isValid());
    EXPECT_EQ (e.logo.getWidth(), 1290);
    EXPECT_EQ (e.logo.getHeight(), 380);
    EXPECT_TRUE (e.logo.hasAlphaChannel());
    const auto image = snapshot();
    // The logo is 36 high and keeps its proportions: 1290 * 36 / 380 is about 122.2, so it ends at
    // 140.2. The right edge is rounded up to 141, which makes the area 123 wide and leaves no part
    // of the logo outside it.
    const int width = (int) std::ceil (18.0f + 1290.0f * 36.0f / 380.0f) - 18;
    EXPECT_EQ (e.logoArea, juce::Rectangle<int> (18, 11, width, 36));

    // Some of the logo's own pixels differ from the plain background there.
    int drawn = 0;
    // Compares the row through the middle of the logo, y 29, with the bar above it at y 5 in the
    // same column, so a background that changes from left to right doesn't count as drawing.
    for (int x = e.logoArea.getX(); x < e.logoArea.getRight(); ++x)
        if (! near (pixelAt (image, (float) x, 29.0f), pixelAt (image, (float) x, 5.0f), 20))
            ++drawn;
    EXPECT_GT (drawn, 20);
}

TEST_F (EditorTest, LookAndFeelCarriesTheWindowColours)
{
    auto& lf = open().getLookAndFeel();
    struct Case { int id; juce::uint32 argb; const char* name; };
    // The alpha is compared too. The menu highlight is the lamp red at 0xcc, or 80 percent, and
    // the zero entries make the outline and ground of a slider's text box fully transparent.
    const Case cases[] {
        { juce::ComboBox::backgroundColourId, 0xff29282c, "combo background" },
        { juce::ComboBox::textColourId, 0xffecebe8, "combo text" },
        { juce::ComboBox::outlineColourId, 0xff47454b, "combo outline" },
        { juce::ComboBox::arrowColourId, 0xffa9a7a2, "combo arrow" },
        { juce::PopupMenu::backgroundColourId, 0xff222125, "menu background" },
        { juce::PopupMenu::textColourId, 0xffecebe8, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xccff3b2f, "menu highlight" },
        { juce::Label::textColourId, 0xffecebe8, "label text" },
        { juce::Slider::textBoxTextColourId, 0xffa9a7a2, "slider text" },
        { juce::Slider::textBoxOutlineColourId, 0x00000000, "slider text outline" },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000, "slider text background" },
        { juce::TextButton::buttonColourId, 0xff29282c, "button" },
        { juce::TextButton::buttonOnColourId, 0xffe8e6e1, "button on" },
        { juce::TextButton::textColourOffId, 0xffecebe8, "button text" },
        { juce::TextButton::textColourOnId, 0xff111111, "button text on" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << c.name;
}

// The strip's bold 14-pixel captions with an i (Noise Gate, Cabinet, the
// Limiter switch lit and dark; Latin in the Japanese window too), at scale 1
// and 2: every dot has a row of background between it and its stem.
TEST_F (EditorPaintTest, TheStripsCaptionsKeepTheDotsOfTheirIsClear)
{
    using grivo::test::probeDots;
    // The number of dots is checked first, because an empty list of probes would pass the loop
    // without testing anything. The counts are those of the letter i: one in Noise Gate, one in
    // Cabinet and two in Limiter.
    const auto check = [] (const std::vector<grivo::test::DotProbe>& probes, size_t expected, const juce::String& text)
    {
        EXPECT_EQ (probes.size(), expected) << text;
        for (const auto& probe : probes)
            EXPECT_TRUE (probe.clear()) << text << ": " << probe.where();
    };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        auto& e = open();
        for (const float scale : { 1.0f, 2.0f })
            for (const bool limiterOn : { true, false })
            {
                SCOPED_TRACE (testing::Message() << (mode == grivo::lang::japanese ? "Japanese" : "English") << " at scale "
                                                 << scale << ", limiter " << (limiterOn ? "on" : "off"));
                e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
                // Changes how the switch is drawn without a notification, so the limiter parameter
                // isn't touched by the test.
                e.limiterToggle.setToggleState (limiterOn, juce::dontSendNotification);
                const auto image = snapshot();
                for (auto* label : { &e.gateLabel, &e.cabinetLabel })
                    check (probeDots (image, grivo::test::labelGlyphs (*label), label->getPosition().toFloat(), scale, col::mute),
                           1, label->getText());
                auto& limiter = e.limiterToggle;
                // The caption's box is the switch's area less 1 unit on each side: 102 by 22 for a
                // switch of 104 by 24. It has to match the box in which the switch centres its
                // text, or the probes would look beside the dots.
                const juce::Rectangle<float> caption (1.0f, 1.0f, (float) limiter.getWidth() - 2.0f, (float) limiter.getHeight() - 2.0f);
                // The ink to look for depends on the state: dark on the lit switch, light on the
                // dark one.
                check (probeDots (image, grivo::test::textGlyphs (uiFont (14.0f, true), limiter.getButtonText(), caption,
                                                                  juce::Justification::centred),
                                  limiter.getPosition().toFloat(), scale, limiterOn ? juce::Colour (0xff111111) : col::ink),
                       2, limiter.getButtonText());
            }
    }
}

TEST_F (EditorPaintTest, TheShownPagesButtonIsLightWithDarkTextTheOthersDark)
{
    auto& e = open();
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setSize (juce::roundToInt (1100 * scale), juce::roundToInt (540 * scale));
        for (int page : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (page);
            juce::TextButton* buttons[] { &e.stompButton, &e.ampButton, &e.cabButton, &e.tunerButton };
            // Puts on just the button of the page under test, so that the look is tested as a
            // result of the toggle state.
            for (int b = 0; b < 4; ++b)
                buttons[b]->setToggleState (b == page, juce::dontSendNotification);
            e.showPage (page);
            const auto image = snapshot();
            for (int b = 0; b < 4; ++b)
            {
                // Bounds in design units: away from the caption and the corners.
                const auto r = buttons[b]->getBounds().toFloat();
                const auto body = pixelAt (image, r.getX() + 6.0f, r.getY() + 6.0f);
                if (b == page)
                {
                    EXPECT_TRUE (near (body, juce::Colour (0xffe8e6e1), 10)) << body.toDisplayString (false);
                    // The caption's darkest pixel is the dark text colour.
                    float darkest = 1.0f;
                    // Scans the caption's centre line in half units and keeps the darkest sample.
                    // The light ground has a brightness of about 0.91 and the text colour
                    // 0xff111111 about 0.07, so the limit of 0.25 allows for smoothed strokes but
                    // not for light text.
                    for (float x = r.getX() + 4.0f; x < r.getRight() - 4.0f; x += 0.5f)
                        darkest = juce::jmin (darkest, pixelAt (image, x, r.getCentreY()).getBrightness());
                    EXPECT_LT (darkest, 0.25f);
                }
                else
                {
                    EXPECT_TRUE (near (body, juce::Colour (0xff29282c), 10)) << b << " " << body.toDisplayString (false);
                }
            }
        }
    }
}
