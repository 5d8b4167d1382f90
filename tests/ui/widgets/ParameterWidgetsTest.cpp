/*
 * Checks the small pedal widgets from both sides: a press must reach the bound parameter as one
 * host gesture, and a change by the host must reach the widget's state and picture. The
 * ParameterWidgets fixture gives each test a fresh WidgetHost and a GestureRecorder listening to
 * it. pressAt sends the clicks, and snapshot gives an image that is probed at places worked out
 * from the widget's size. Tests clear the recorder after their set-up, so that only the press that
 * follows is judged. VuMeter is not bound to a parameter here, so its tests set levelDb directly.
 */
#include "text/UiFont.h"
#include "ui/widgets/Footswitch.h"
#include "ui/widgets/PedalRocker.h"
#include "ui/widgets/SegmentedChoice.h"
#include "ui/widgets/StackButtons.h"
#include "ui/widgets/VuMeter.h"

#include "support/GestureRecorder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace grivo::test;

namespace
{
// The smallest host the widgets can be bound to: one parameter of each kind
// they drive.
struct WidgetHost : juce::AudioProcessor
{
    // addParameter() hands ownership to the processor; the members only keep typed pointers, which
    // are good for the life of the host. The starting values matter to the tests: switch off, knob
    // in the middle at 5, each choice at its first entry.
    WidgetHost()
    {
        addParameter (on = new juce::AudioParameterBool ({ "on", 1 }, "On", false));
        addParameter (knob = new juce::AudioParameterFloat ({ "knob", 1 }, "Knob", 0.0f, 10.0f, 5.0f));
        addParameter (ratio = new juce::AudioParameterChoice ({ "ratio", 1 }, "Ratio", { "4", "8", "12", "20", "ALL" }, 0));
        addParameter (mic = new juce::AudioParameterChoice ({ "mic", 1 }, "Mic", { "Dynamic", "Ribbon", "Condenser" }, 0));
        addParameter (sw = new juce::AudioParameterChoice ({ "sw", 1 }, "Switch", { "OFF", "ON" }, 0));
    }

    // The value is in the parameter's own units, which for a choice is the index: ratio 4 of 0 to
    // 4 goes out as 1.0, and ratio 2 as 0.5.
    void set (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }
    // The inverse of set(): a choice comes back as its index and the bool as 0 or 1.
    float valueOf (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

    // From here to setStateInformation are the overrides AudioProcessor demands. No test plays
    // audio or stores state, so they can stay empty.
    const juce::String getName() const override { return "widgets"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioParameterBool* on;
    juce::AudioParameterFloat* knob;
    juce::AudioParameterChoice *ratio, *mic, *sw;
};

struct ParameterWidgets : ::testing::Test
{
    // Has to come before the recorder, which is built on it and must be destroyed first.
    WidgetHost host;
    GestureRecorder gestures { host };
};

//==============================================================================
TEST_F (ParameterWidgets, FootswitchClickIsOneGestureAndTheLookFollowsTheParameter)
{
    Footswitch sw (*host.on);
    sw.setSize (60, 60);
    int changes = 0;
    // Counts changes from either side, the user's press and the host's, as the owner has to hear
    // of both.
    sw.onChange = [&] { ++changes; };

    pressAt (sw, { 30, 30 });
    EXPECT_TRUE (gestures.oneGesture ("on"));
    EXPECT_EQ (host.valueOf (*host.on), 1.0f);
    EXPECT_TRUE (sw.on);
    EXPECT_EQ (changes, 1);

    // A host change reaches the switch and its owner as well.
    host.set (*host.on, 0.0f);
    // Read straight after the host's change with no message loop run in between, so the switch has
    // to take the new value at once.
    EXPECT_FALSE (sw.on);
    EXPECT_EQ (changes, 2);

    // Drops the first press and the host's change; otherwise oneGesture would see more than the
    // second press.
    gestures.clear();
    pressAt (sw, { 30, 30 });
    EXPECT_TRUE (gestures.oneGesture ("on"));
    EXPECT_TRUE (sw.on);
}

TEST_F (ParameterWidgets, HiddenFootswitchPaintsNothingYetToggles)
{
    Footswitch sw (*host.on);
    sw.setSize (60, 60);
    sw.hidden = true;
    sw.buttonLook = true;   // hidden wins over every other look
    EXPECT_TRUE (fullyTransparent (snapshot (sw)));

    // The flag stops the painting only. Unlike a component made invisible, the switch still gets
    // the mouse.
    pressAt (sw, { 30, 30 });
    EXPECT_TRUE (sw.on);
}

TEST_F (ParameterWidgets, FootswitchLooksAreChosenInOrder)
{
    Footswitch sw (*host.on);
    sw.setSize (80, 60);
    // The square button's cap is light, the rubber plate is dark and the
    // round switch leaves the corners empty.
    const juce::Point<float> centre { 40, 30 }, corner { 3, 57 };

    // With both flags set the button must win. The flags are then cleared one at a time, which
    // uncovers the plate and at last the round switch.
    sw.buttonLook = true;
    sw.plateLook = true;
    auto image = snapshot (sw);
    EXPECT_GT (image.getPixelAt (40, 30).getBrightness(), 0.75f);

    sw.buttonLook = false;
    image = snapshot (sw);
    EXPECT_LT (image.getPixelAt ((int) centre.x, 50).getBrightness(), 0.3f);
    // An opaque corner is what tells the plate from the round switch, whose corner is checked to
    // be fully clear below.
    EXPECT_GT (image.getPixelAt ((int) corner.x, (int) corner.y).getAlpha(), 200);

    sw.plateLook = false;
    image = snapshot (sw);
    EXPECT_EQ (image.getPixelAt ((int) corner.x, (int) corner.y).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (40, 30).getAlpha(), 200);
}

TEST_F (ParameterWidgets, RockerThrowsTheKnobToTheFarEnd)
{
    struct Case { float start, expected; };
    // The middle counts as the upper half: 5 goes down to 0, while 4.99 goes up to 10.
    for (const auto c : { Case { 5.0f, 0.0f }, Case { 4.99f, 10.0f }, Case { 10.0f, 0.0f }, Case { 0.0f, 10.0f } })
    {
        host.set (*host.knob, c.start);
        // Built after the knob is set, so it has to pick up the present value. The recorder is
        // cleared after that, as the set-up is not part of the press.
        PedalRocker rocker (*host.knob, juce::Colour (0xffb02020));
        rocker.setSize (40, 22);
        gestures.clear();
        // The press is at the same spot in the left half for every case, so the result depends on
        // the knob's value and not on the side that was hit.
        pressAt (rocker, { 10, 10 });
        EXPECT_TRUE (gestures.oneGesture ("knob")) << c.start;
        EXPECT_FLOAT_EQ (host.valueOf (*host.knob), c.expected) << c.start;
        // position is in the 0 to 1 range: a knob at 10 gives 1.
        EXPECT_FLOAT_EQ (rocker.position, c.expected / 10.0f);
    }
}

TEST_F (ParameterWidgets, RockerRaisesTheHalfOfItsPosition)
{
    const juce::Colour body (0xff2060d0);
    PedalRocker rocker (*host.knob, body);
    // Odd sizes give a middle pixel: x = 10 and x = 30 lie equally far from column 20, and y = 12
    // is the middle row.
    rocker.setSize (41, 25);
    // Raised halves are brighter than the body colour, pressed ones darker.
    const auto brightnessAt = [&] (int x) { return snapshot (rocker).getPixelAt (x, 12).getBrightness(); };

    // At full value the left half stands up, at zero the right one. Each probe takes a new
    // snapshot, so it sees the change just made.
    host.set (*host.knob, 10.0f);
    EXPECT_GT (brightnessAt (10), brightnessAt (30));
    host.set (*host.knob, 0.0f);
    EXPECT_LT (brightnessAt (10), brightnessAt (30));
}

//==============================================================================
TEST_F (ParameterWidgets, StackButtonsHitRowsAreAFullPitchTall)
{
    // The compressor's ratio column: 5 keys, the last one (ALL) set apart.
    StackButtons keys (*host.ratio, { "4", "8", "12", "20", "ALL" }, true);
    // Five rows of 13 plus a gap of 3 above the last key make up the height: 5 * 13 + 3 = 68.
    keys.setSize (26, 68);

    struct Case { float x, y; int key; };
    // Key k of the first four takes y from 13 * k up to, but not including, 13 * k + 13, so 12.5
    // is key 0, 26 is key 2 and 51.9 is still key 3. From 52 to 55 lies the gap, and the last key
    // runs from 55 to 68. Across, a hit needs x from 1 up to, but not including, 25.
    const Case cases[] = {
        { 13, 1, 0 }, { 13, 12.5f, 0 }, { 13, 13.5f, 1 }, { 13, 26, 2 }, { 13, 51.9f, 3 },
        { 13, 53, -1 },   // the extra gap above the set-apart key
        { 13, 55, 4 }, { 13, 67.9f, 4 }, { 13, 68, -1 },
        { 0.5f, 20, -1 }, { 1, 20, 1 }, { 24.9f, 20, 1 }, { 25, 20, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keys.keyAt ({ c.x, c.y }), c.key) << c.x << ", " << c.y;

    pressAt (keys, { 13, 60 });
    EXPECT_TRUE (gestures.oneGesture ("ratio"));
    EXPECT_EQ (keys.selected, 4);

    gestures.clear();
    // One press in the gap and one beyond the right edge. Neither may send even an empty begin and
    // end.
    pressAt (keys, { 13, 53 });
    pressAt (keys, { 26, 20 });
    EXPECT_TRUE (gestures.events.empty());
}

TEST_F (ParameterWidgets, StackButtonsLightTheSelectedKeyOrAll)
{
    StackButtons keys (*host.ratio, { "4", "8", "12", "20", "ALL" }, true);
    keys.setSize (26, 68);
    // Key tops 1, 14, 27, 40 and 56; probe beside the text near each top.
    const float tops[] = { 1, 14, 27, 40, 56 };
    // Gives one digit per key from the top, 1 for lit, so that a whole column compares as one
    // string. The probe is 3 units below each top and near the left edge, where the text does not
    // reach.
    const auto litKeys = [&]
    {
        const auto image = snapshot (keys);
        juce::String lit;
        for (auto top : tops)
            lit << (image.getPixelAt (3, (int) top + 3).getBrightness() > 0.8f ? "1" : "0");
        return lit;
    };

    EXPECT_EQ (litKeys(), "10000");
    // Index 4 is the set-apart key, and choosing it lights the whole column. Moving on to index 2
    // must put the others out again.
    host.set (*host.ratio, 4.0f);
    EXPECT_EQ (litKeys(), "11111");
    host.set (*host.ratio, 2.0f);
    EXPECT_EQ (litKeys(), "00100");

    // Without the set-apart flag the fifth key is a choice like the others, so selecting it must
    // leave the first key, probed at (3, 4), unlit.
    StackButtons plain (*host.ratio, { "4", "8", "12", "20", "ALL" }, false);
    plain.setSize (26, 68);
    host.set (*host.ratio, 4.0f);
    const auto image = snapshot (plain);
    EXPECT_LT (image.getPixelAt (3, 4).getBrightness(), 0.7f);
}

TEST_F (ParameterWidgets, StackButtonsWithoutOptionsPaintNothingAndIgnoreClicks)
{
    StackButtons keys (*host.ratio, {}, true);
    keys.setSize (26, 68);
    EXPECT_TRUE (fullyTransparent (snapshot (keys)));
    // With keys this point would hit the first one; with none it must not turn into an index for
    // the parameter.
    pressAt (keys, { 13, 10 });
    EXPECT_TRUE (gestures.events.empty());
}

//==============================================================================
TEST_F (ParameterWidgets, SegmentIndexIsClickXTimesCountOverWidth)
{
    SegmentedChoice choice (*host.mic, { "Dynamic", "Ribbon", "Condenser" }, false);
    choice.setSize (90, 30);

    // Each segment is 90 / 3 = 30 wide: x = 29 gives 29 * 3 / 90 = 0.97 and so segment 0, x = 30
    // gives exactly 1. At x = 90 the sum reaches 3, which is past the end, so it is held at 2;
    // negative x is held at 0.
    struct Case { int x, segment; };
    for (const auto c : { Case { 0, 0 }, Case { 29, 0 }, Case { 30, 1 }, Case { 59, 1 }, Case { 60, 2 },
                          Case { 89, 2 }, Case { 90, 2 }, Case { 400, 2 }, Case { -5, 0 } })
        EXPECT_EQ (choice.segmentAt (c.x), c.segment) << c.x;

    pressAt (choice, { 89, 15 });
    EXPECT_TRUE (gestures.oneGesture ("mic"));
    EXPECT_EQ (choice.selected, 2);

    // The selected segment again: no gesture at all.
    gestures.clear();
    // x = 75 is in segment 2 as well, which the press above selected.
    pressAt (choice, { 75, 15 });
    EXPECT_TRUE (gestures.events.empty());
}

TEST_F (ParameterWidgets, SegmentedChoiceMarksTheSelectedSegment)
{
    SegmentedChoice choice (*host.mic, { "Dynamic", "Ribbon", "Condenser" }, false);
    // One unit more than 180, so that half a unit on either side leaves three segments of 60.
    // Their centres are at 30.5, 90.5 and 150.5.
    choice.setSize (181, 34);
    host.set (*host.mic, 1.0f);
    const auto image = snapshot (choice);
    // The lamp bar runs along the bottom of the selected segment only.
    const auto s = 180.0f / 3.0f;
    EXPECT_TRUE (colourNear (image, { 0.5f + 1.5f * s, 32.0f }, col::lamp, 0, 8));
    EXPECT_FALSE (colourNear (image, { 0.5f + 0.5f * s, 32.0f }, col::lamp, 1, 60));
    EXPECT_FALSE (colourNear (image, { 0.5f + 2.5f * s, 32.0f }, col::lamp, 1, 60));
}

TEST_F (ParameterWidgets, ToggleFlipsBothWaysAndShowsItsState)
{
    SegmentedChoice toggle (*host.sw, { "OFF", "ON" }, true);
    toggle.setSize (100, 40);
    host.set (*host.sw, 1.0f);
    gestures.clear();

    // A toggle does not choose by position: the same point pressed twice gives OFF and then ON.
    pressAt (toggle, { 50, 20 });
    EXPECT_TRUE (gestures.oneGesture ("sw"));
    EXPECT_EQ (toggle.selected, 0);
    gestures.clear();
    pressAt (toggle, { 50, 20 });
    EXPECT_TRUE (gestures.oneGesture ("sw"));
    EXPECT_EQ (toggle.selected, 1);

    // Bat handle: the lever tip stands above the nut when on, below when off,
    // and the word ON is lit only when on.
    const juce::Point<float> tipUp { 18, 5 }, tipDown { 18, 35 };
    // The second press left the switch on. The two probes lie 15 units above and below the middle
    // of the 40 unit height.
    auto image = snapshot (toggle);
    EXPECT_TRUE (colourNear (image, tipUp, juce::Colour (0xffe9eaec), 1, 30));
    EXPECT_FALSE (colourNear (image, tipDown, juce::Colour (0xffe9eaec), 1, 30));
    host.set (*host.sw, 0.0f);
    image = snapshot (toggle);
    EXPECT_TRUE (colourNear (image, tipDown, juce::Colour (0xffe9eaec), 1, 30));
}

TEST_F (ParameterWidgets, ToggleLooksWithCaptions)
{
    SegmentedChoice toggle (*host.sw, { "OFF", "ON" }, true);
    host.set (*host.sw, 1.0f);

    // Push key (caption above): the lamp stripe shows only when pressed.
    toggle.keyLook = true;
    toggle.label = "BRIGHT";
    toggle.setSize (58, 52);
    // The key is 34 wide and centred in 58, so it starts at 29 - 17 = 12. The stripe's probe then
    // comes to x = 12 + 1.5 + 15.5 = 29 and y = 39.
    const auto kw = 34.0f, kx = 29.0f - kw / 2.0f;
    const juce::Point<float> stripe { kx + 1.5f + (kw - 3.0f) / 2.0f, 29.0f + 2.5f + 7.5f };
    EXPECT_TRUE (colourNear (snapshot (toggle), stripe, col::lamp, 0, 40));
    host.set (*host.sw, 0.0f);
    EXPECT_FALSE (colourNear (snapshot (toggle), stripe, col::lamp, 1, 80));

    // Slide switch, read at scale 1: the light cap stands in the upper half
    // of its black slot when on and in the lower half when off, and the lamp
    // after the caption is lit red only when on.
    toggle.keyLook = false;
    // With a caption but no keyLook the toggle is drawn as a slide switch; the bat handle of the
    // test before has no caption.
    toggle.setSize (100, 30);
    const auto lamp = toggle.slideLampArea().getCentre();
    // The bound is worked out from the measured width of the caption instead of a fixed number, as
    // that width depends on the font.
    EXPECT_GT (lamp.x, 22.0f + uiFont (11.0f, true).getStringWidthFloat ("BRIGHT")) << "the lamp sits after the caption";
    const juce::Point<float> upper { 9, 9 }, lower { 9, 21 };
    struct State { float value; juce::Point<float> cap, slot; bool lit; };
    // The two rows swap cap and slot, so each half of the slot is tested both covered and empty.
    // The probes at 9 and 21 lie evenly about the middle of the height, 15.
    for (const auto& state : { State { 1.0f, upper, lower, true }, State { 0.0f, lower, upper, false } })
    {
        SCOPED_TRACE (state.value);
        host.set (*host.sw, state.value);
        const auto image = snapshot (toggle);
        const auto at = [&image] (juce::Point<float> p) { return image.getPixelAt ((int) p.x, (int) p.y); };
        EXPECT_GT (at (state.cap).getBrightness() - at (state.slot).getBrightness(), 0.6f);
        EXPECT_EQ (colourNear (image, lamp, col::lamp, 0, 40), state.lit);
        if (! state.lit)
        {
            // Not being red is not enough: the unlit lamp also has to be dark.
            EXPECT_LT (at (lamp).getBrightness(), 0.3f);
        }
    }
}

TEST_F (ParameterWidgets, OnlyTogglesGetThePointingHand)
{
    // A toggle acts as one button over its whole area, while a press on segments depends on where
    // it lands.
    SegmentedChoice toggle (*host.sw, { "OFF", "ON" }, true);
    SegmentedChoice segments (*host.mic, { "Dynamic", "Ribbon", "Condenser" }, false);
    EXPECT_EQ (toggle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (segments.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

//==============================================================================
TEST (VuMeter, NeedleAnglesAndStops)
{
    // The angle is linear in amplitude, 10^(dB / 20), from -0.8 at -20 dB to 0.8 at +3 dB. For 0
    // dB the amplitude is 1, between 0.1 and 1.4125: 0.9 / 1.3125 = 0.6857 of the way, and -0.8 +
    // 1.6 * 0.6857 = 0.297.
    EXPECT_NEAR (VuMeter::angleFor (-20.0f), -0.8f, 1e-5f);
    EXPECT_NEAR (VuMeter::angleFor (0.0f), 0.29711145f, 1e-5f);
    EXPECT_NEAR (VuMeter::angleFor (3.0f), 0.8f, 1e-4f);
    // The needle has a stop at each end, reached by 3.5 dB at the top and by -22 dB at the bottom,
    // a little beyond the marks above.
    EXPECT_EQ (VuMeter::angleFor (10.0f), VuMeter::angleFor (3.5f));
    EXPECT_EQ (VuMeter::angleFor (-30.0f), VuMeter::angleFor (-22.0f));

    VuMeter meter;
    meter.setSize (120, 80);
    const auto at = [&] (float db) { meter.levelDb = db; return snapshot (meter); };
    // The same stops in the picture, so painting has to hold the level as angleFor does.
    EXPECT_TRUE (samePixels (at (10.0f), at (3.5f)));
    EXPECT_TRUE (samePixels (at (-30.0f), at (-22.0f)));
    // Without this the two checks above would also pass for a meter that never moves its needle.
    EXPECT_FALSE (samePixels (at (0.0f), at (-22.0f)));

    // The needle at 0 dB: dark pixels along its line inside the face, none on
    // the mirror line.
    const auto image = at (0.0f);
    // The face is the 120 by 80 meter less 3 units on each side.
    const float fx = 3, fy = 3, fw = 114, fh = 74;
    const juce::Point<float> pivot { fx + fw / 2.0f, fy + 1.55f * fh };
    const auto a = 0.29711145f;
    // The pivot is at (60, 117.7), below the meter's lower edge, and the needle is 1.22 * 74 =
    // 90.3 long. A point 20 short of the tip lies at about (80.6, 50.5), well inside the face; its
    // mirror image is at x = 39.4. Angles run clockwise from straight up, so a positive one leans
    // right.
    const auto onNeedle = pivot.getPointOnCircumference (1.22f * fh - 20.0f, a);
    const auto mirror = pivot.getPointOnCircumference (1.22f * fh - 20.0f, -a);
    EXPECT_TRUE (colourNear (image, onNeedle, juce::Colour (0xff111111), 1, 60));
    EXPECT_FALSE (colourNear (image, mirror, juce::Colour (0xff111111), 1, 60));
}

//==============================================================================
TEST_F (ParameterWidgets, TinySizesPaintWithoutFault)
{
    // The four switches share one parameter, as do the three toggles below, so a press on one also
    // changes the others while they are tiny.
    Footswitch round (*host.on), button (*host.on), plate (*host.on), hidden (*host.on);
    button.buttonLook = true;
    plate.plateLook = true;
    hidden.hidden = true;
    PedalRocker rocker (*host.knob, juce::Colours::red);
    StackButtons keys (*host.ratio, { "4", "8", "12", "20", "ALL" }, true);
    SegmentedChoice segments (*host.mic, { "Dynamic", "Ribbon", "Condenser" }, false);
    SegmentedChoice bat (*host.sw, { "OFF", "ON" }, true), slide (*host.sw, { "OFF", "ON" }, true),
        key (*host.sw, { "OFF", "ON" }, true);
    slide.label = "BRIGHT";
    key.label = "BRIGHT";
    key.keyLook = true;
    VuMeter meter;

    juce::Component* all[] = { &round, &button, &plate, &hidden, &rocker, &keys, &segments, &bat, &slide, &key, &meter };
    // Sizes smaller than a widget's own margins are the point: with 3 units off each side, a meter
    // of size 4 is left with a face of -2. Nothing is compared; the test passes if all of it runs
    // through.
    for (int size = 0; size <= 8; ++size)
        for (auto* c : all)
        {
            c->setSize (size, size);
            if (size > 0)
                snapshot (*c, 2.0f);
            // A component of size 0 would not be painted by JUCE, so paint() is called directly,
            // on an image that is never empty. This covers size 0, which the snapshot leaves out.
            juce::Image image (juce::Image::ARGB, 16, 16, true);
            juce::Graphics g (image);
            c->paint (g);
            // At size 0 this point is outside the widget, and code that divides by the width or
            // height meets a zero.
            pressAt (*c, { 0.0f, 0.0f });
        }
}
} // namespace
