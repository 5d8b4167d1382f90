/*
 * Renders knobs, toggle buttons, combo boxes and faders through AmpLookAndFeel and checks the
 * pixels that come out. The knob tests share a fixture that holds one look and one 120 x 120
 * slider: a test sets the slider's component properties, renders it at a position and samples the
 * image at a radius and angle from the centre. The properties choose the drawing, so a test has to
 * set them before it renders. The other controls are painted either by calling the look's draw
 * method on an image or through a snapshot of the component, and their colours are read at fixed
 * points.
 */
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace grivo::test;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// JUCE measures rotary angles clockwise from twelve o'clock, so the sweep is 1.5 pi and position
// 0.5 lands on 1.25 pi + 0.75 pi = 2 pi, straight up. Several tests use 2 pi as the pointer's
// angle for that reason.
constexpr float startAngle = 1.25f * pi, endAngle = 2.75f * pi;

struct KnobLook : ::testing::Test
{
    // Declared before the slider and so destroyed after it; the slider refers to the look without
    // owning it.
    AmpLookAndFeel look;
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };

    // A 120 x 120 knob: usable square 112, centre (60, 60), r = 56.
    static constexpr float s = 112.0f, r = 56.0f;
    const juce::Point<float> centre { 60.0f, 60.0f };

    KnobLook()
    {
        slider.setLookAndFeel (&look);
        // With a range of 0 to 1 a slider value is also its position along the sweep, which lets
        // at() pass positions straight to setValue.
        slider.setRange (0.0, 1.0);
        slider.setRotaryParameters (startAngle, endAngle, true);
        slider.setSize (120, 120);
    }
    ~KnobLook() override { slider.setLookAndFeel (nullptr); }

    // Touches just these two properties. Others set earlier, such as "cap", "numbers" or "steps",
    // stay in force until they are overwritten or cleared.
    void setAmp (int kstyle)
    {
        slider.getProperties().set ("style", "amp");
        slider.getProperties().set ("kstyle", kstyle);
    }

    juce::Image at (double position)
    {
        slider.setValue (position, juce::dontSendNotification);
        return snapshot (slider);
    }

    juce::Point<float> polar (float radius, float angle) const { return centre.getPointOnCircumference (radius, angle); }
};

TEST_F (KnobLook, PointerStandsAtTheKnobAngleInEveryStyle)
{
    // Each style's pointer: its colour and the radius of its middle.
    struct Case { const char* name; int kstyle; juce::uint32 cap; juce::Colour pointer; float radius; };
    // A kstyle of -100 is a marker for this table: the "style" property is then left unset and the
    // plain knob is drawn. The chicken-head row has a dark cap because its stripe colour depends
    // on the cap.
    const Case cases[] = {
        { "plain", -100, 0xffd9dadd, col::ink, 30.8f },
        { "chicken-head stripe", 2, 0xff202020, juce::Colour (0xffd9dadc), 33.6f },
        { "fluted", 3, 0xffd9dadd, juce::Colour (0xfff4f2ec), 34.0f },
        { "knurled", 4, 0xffd9dadd, juce::Colour (0xff111113), 23.0f },
        { "smooth black", 5, 0xffd9dadd, juce::Colour (0xfff2f2ee), 27.8f },
        { "pointer knob", 6, 0xffd9dadd, juce::Colour (0xfff2f2ee), 31.4f },
        { "clear acrylic", 7, 0xffd9dadd, juce::Colours::white.withAlpha ((juce::uint8) 0xf2), 30.0f },
        { "number ring", 8, 0xffd9dadd, juce::Colour (0xff141416), 23.7f },
        { "default", 0, 0xffd9dadd, juce::Colour (0xfff4f2ec), 36.7f },
    };

    for (const auto& c : cases)
    {
        // Drops what the previous case set; otherwise the "amp" style would carry over from one
        // row to the next.
        slider.getProperties().clear();
        if (c.kstyle != -100)
            setAmp (c.kstyle);
        // An opaque ARGB value has its top bit set and does not fit a signed 32-bit int, so it is
        // stored as a 64-bit one and stays positive.
        slider.getProperties().set ("cap", (juce::int64) c.cap);

        for (const double position : { 0.0, 0.3, 0.5, 1.0 })
        {
            const auto image = at (position);
            // Linear in the position: 0.3 gives 1.25 pi + 0.3 * 1.5 pi = 1.7 pi.
            const auto angle = startAngle + (float) position * (endAngle - startAngle);
            EXPECT_TRUE (colourNear (image, polar (c.radius, angle), c.pointer, 1, 30))
                << c.name << " at " << position << ": " << image.getPixelAt ((int) polar (c.radius, angle).x,
                                                                            (int) polar (c.radius, angle).y).toDisplayString (true);
            // The point straight across the centre must not match, so a cap that merely has the
            // pointer's colour all over cannot pass.
            EXPECT_FALSE (colourNear (image, polar (c.radius, angle + pi), c.pointer, 1, 30)) << c.name << " at " << position;
        }
    }
}

TEST_F (KnobLook, PlainKnobShowsTheValueArcUpToItsAngle)
{
    const auto image = at (0.5);
    // The lamp arc at radius r - 3 runs from the start to the pointer, the
    // dark track beyond it.
    EXPECT_TRUE (colourNear (image, polar (r - 3.0f, startAngle + 0.3f), col::lamp, 1, 30));
    EXPECT_TRUE (colourNear (image, polar (r - 3.0f, 2.0f * pi - 0.2f), col::lamp, 1, 30));
    EXPECT_FALSE (colourNear (image, polar (r - 3.0f, 2.0f * pi + 0.4f), col::lamp, 1, 60));
    EXPECT_TRUE (colourNear (image, polar (r - 3.0f, endAngle - 0.3f), juce::Colour (0xff2d2c31), 1, 30));
}

TEST_F (KnobLook, StyleDispatchAndFallbacks)
{
    // Each test gets a fresh fixture, so no property is set yet and this is the plain knob, the
    // reference for the comparisons below.
    const auto plain = at (0.7);

    // Only the exact text "amp" selects the themed knobs.
    slider.getProperties().set ("style", "Amp");
    EXPECT_TRUE (samePixels (at (0.7), plain));

    // "amp" alone: the default knob with its dot scale in the default ink.
    slider.getProperties().set ("style", "amp");
    // "kstyle" is still unset here; the loop over out-of-range styles must reproduce this image
    // exactly.
    const auto defaults = at (0.7);
    EXPECT_FALSE (samePixels (defaults, plain));
    EXPECT_TRUE (colourNear (defaults, polar (r - 3.0f, startAngle), juce::Colour (0xff151515).withAlpha ((juce::uint8) 0xd9), 0, 12));
    EXPECT_TRUE (colourNear (defaults, polar (r - 3.0f, endAngle), juce::Colour (0xff151515).withAlpha ((juce::uint8) 0xd9), 0, 12));

    // Styles outside 1..8 draw the default knob.
    for (const int kstyle : { 0, 9, -1, 1000 })
    {
        setAmp (kstyle);
        EXPECT_TRUE (samePixels (at (0.7), defaults)) << kstyle;
    }
    // Every style in 1..8 draws something of its own.
    std::vector<juce::Image> seen { defaults, plain };
    for (int kstyle = 1; kstyle <= 8; ++kstyle)
    {
        setAmp (kstyle);
        const auto image = at (0.7);
        // Since each image joins the list after its check, the styles are compared with one
        // another as well as with the default and plain knobs.
        for (const auto& other : seen)
            EXPECT_FALSE (samePixels (image, other)) << kstyle;
        seen.push_back (image);
    }
}

TEST_F (KnobLook, DefaultKnobScales)
{
    setAmp (0);
    slider.getProperties().set ("ink", (juce::int64) 0xffffffff);
    // Dots at radius r - 3 (numbers 0), no marks there with the number scales.
    struct Case { int numbers; bool dotAtStart; bool tickAtOne; };
    // 0 gives dots, 2 gives neither dot nor tick, and 1 gives ticks; 7 must match 1 at both
    // sampled points. The tick of 1 lies a tenth of the way along the sweep, 0.15 pi past the
    // start.
    for (const auto c : { Case { 0, true, false }, Case { 2, false, false }, Case { 1, false, true }, Case { 7, false, true } })
    {
        slider.getProperties().set ("numbers", c.numbers);
        const auto image = at (0.0);
        EXPECT_EQ (colourNear (image, polar (r - 3.0f, startAngle), juce::Colours::white.withAlpha ((juce::uint8) 0xd9), 0, 12),
                   c.dotAtStart) << c.numbers;
        // Numbers with ticks: the tick of 1 between radius r - 10 and r - 4.
        EXPECT_EQ (colourNear (image, polar (r - 7.0f, startAngle + 0.15f * pi), juce::Colours::white, 1, 60), c.tickAtOne)
            << c.numbers;
    }
}

TEST_F (KnobLook, SteppedScaleHasOneMarkPerStep)
{
    setAmp (5);
    slider.getProperties().set ("ink", (juce::int64) 0xffffffff);

    // Walks along the scale at radius 52 and counts the runs of mark pixels.
    const auto countMarks = [&] (const juce::Image& image, float& lastAngle)
    {
        int runs = 0;
        bool inMark = false;
        // Starts before and ends after the sweep, so the marks at both ends are crossed whole. A
        // step of 0.002 is about 0.1 pixel at radius 52, too fine to jump over a mark.
        for (float a = startAngle - 0.2f; a <= endAngle + 0.2f; a += 0.002f)
        {
            const bool mark = colourNear (image, polar (52.0f, a), juce::Colours::white, 1, 0x70);
            // Counts only the change from background to mark, so a mark many samples wide adds
            // one.
            if (mark && ! inMark)
                ++runs;
            // Keeps moving while inside a mark, so it ends at the far edge of the last one and not
            // at its middle.
            if (mark)
                lastAngle = a;
            inMark = mark;
        }
        return runs;
    };

    struct Case { int steps, marks; };
    // Step counts of 0 and 1 fall back to the scale of 11 marks; from 2 upwards there is one mark
    // per step.
    for (const auto c : { Case { 0, 11 }, Case { 1, 11 }, Case { 2, 2 }, Case { 4, 4 }, Case { 6, 6 } })
    {
        slider.getProperties().set ("steps", c.steps);
        // If no mark is found this stays 0, far from endAngle, and the check on the last angle
        // fails too.
        float last = 0.0f;
        EXPECT_EQ (countMarks (at (0.5), last), c.marks) << c.steps;
        // Allows 0.04 radians, about 2 pixels at radius 52, because the angle is that of the
        // mark's far edge.
        EXPECT_NEAR (last, endAngle, 0.04f) << c.steps;
    }
}

TEST_F (KnobLook, NumberedSkirtShowsTheSettingUnderTheIndex)
{
    setAmp (1);
    // Number n sits under the index at position n/10; at the start nothing does.
    const auto numberUnderIndex = [&] (double position)
    {
        const auto image = at (position);
        // A window around x = 60 near the top of the knob, 38 to 48 pixels above the centre. One
        // pixel close to the number's colour is enough.
        for (int y = 12; y <= 22; ++y)
            for (int x = 54; x <= 66; ++x)
                if (colourDistance (image.getPixelAt (x, y), juce::Colour (0xfff2efe6)) < 40)
                    return true;
        return false;
    };
    EXPECT_FALSE (numberUnderIndex (0.0));
    // Halfway between two numbers the window has to be empty, which shows that the skirt turns
    // with the value.
    EXPECT_FALSE (numberUnderIndex (0.05));
    EXPECT_TRUE (numberUnderIndex (0.1));
    EXPECT_TRUE (numberUnderIndex (0.5));
    EXPECT_TRUE (numberUnderIndex (1.0));
}

TEST_F (KnobLook, ChickenHeadStripeContrastsWithItsCap)
{
    setAmp (2);
    // Position 0.5 points straight up, so the stripe is sampled at (60, 26.4).
    const auto stripe = polar (33.6f, 2.0f * pi);
    slider.getProperties().set ("cap", (juce::int64) 0xff202020);
    EXPECT_TRUE (colourNear (at (0.5), stripe, juce::Colour (0xffd9dadc), 0, 30));
    slider.getProperties().set ("cap", (juce::int64) 0xffd9dadd);
    // On a light cap the stripe has to turn dark; only its brightness is checked, not an exact
    // colour.
    EXPECT_LT (at (0.5).getPixelAt ((int) stripe.x, (int) stripe.y).getBrightness(), 0.5f);
}

TEST_F (KnobLook, DegenerateSizesPaintWithoutFault)
{
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setLookAndFeel (&look);
    juce::ToggleButton toggle ("ON");
    toggle.setLookAndFeel (&look);
    juce::ComboBox combo;
    combo.setLookAndFeel (&look);

    // Runs one past each end of the styles 1..8, so the fallback knob is also drawn at these
    // sizes.
    for (int kstyle = -1; kstyle <= 9; ++kstyle)
        for (int numbers = 0; numbers <= 2; ++numbers)
        {
            setAmp (kstyle);
            slider.getProperties().set ("numbers", numbers);
            slider.getProperties().set ("steps", kstyle == 5 ? 4 : 0);
            for (int size = 0; size <= 8; ++size)
            {
                slider.setSize (size, size);
                // The image keeps its 16 x 16 pixels whatever the knob's size, so even size 0 has
                // something valid to paint into.
                juce::Image image (juce::Image::ARGB, 16, 16, true);
                juce::Graphics g (image);
                look.drawRotarySlider (g, 0, 0, size, size, 0.5f, startAngle, endAngle, slider);
                // Size 0 is left to the direct call above, since a component without area gives no
                // image.
                if (size > 0)
                    snapshot (slider, 2.0f);
            }
        }

    for (const char* style : { "hidden", "fader", "" })
        for (int size = 0; size <= 8; ++size)
        {
            fader.getProperties().set ("style", style);
            fader.setSize (size, size);
            toggle.setSize (size, size);
            combo.setSize (size, size);
            for (juce::Component* c : { (juce::Component*) &fader, (juce::Component*) &toggle, (juce::Component*) &combo })
                if (size > 0)
                    snapshot (*c, 2.0f);
        }
    fader.setLookAndFeel (nullptr);
    toggle.setLookAndFeel (nullptr);
    combo.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (AmpLookAndFeel, ToggleButtonColours)
{
    AmpLookAndFeel look;
    juce::ToggleButton button ("HIGH");
    button.setLookAndFeel (&look);
    button.setSize (100, 30);

    // Calls the look directly, so the highlighted state can be chosen without a mouse over the
    // button.
    const auto bodyAt = [&] (bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        {
            // The inner scope ends the Graphics before the image is handed back and read.
            juce::Graphics g (image);
            look.drawToggleButton (g, button, highlighted, false);
        }
        return image;
    };
    const auto hasTextIn = [] (const juce::Image& image, juce::Colour text)
    {
        for (int y = 8; y < 22; ++y)
            for (int x = 30; x < 70; ++x)
                if (colourDistance (image.getPixelAt (x, y), text) < 20)
                    return true;
        return false;
    };

    // (50, 3) lies in the body above the text rows searched by hasTextIn, and (50, 1) below is on
    // the outline.
    EXPECT_TRUE (colourNear (bodyAt (false), { 50, 3 }, juce::Colour (0xff29282c), 0, 2));
    EXPECT_TRUE (colourNear (bodyAt (true), { 50, 3 }, juce::Colour (0xff34333a), 0, 2));
    EXPECT_TRUE (colourNear (bodyAt (false), { 50, 1 }, juce::Colour (0xff47454b), 0, 40));
    EXPECT_TRUE (hasTextIn (bodyAt (false), col::ink));

    button.setToggleState (true, juce::dontSendNotification);
    // Painted as highlighted on purpose: a button that is on shows its light body under the mouse
    // as well.
    EXPECT_TRUE (colourNear (bodyAt (true), { 50, 3 }, juce::Colour (0xffe8e6e1), 0, 2));
    EXPECT_TRUE (hasTextIn (bodyAt (false), juce::Colour (0xff111111)));
    button.setLookAndFeel (nullptr);
}

TEST (AmpLookAndFeel, ComboBoxBodyFromItsColoursArrowInMute)
{
    AmpLookAndFeel look;
    // Set on the look and not on the box, which finds them through the look it was given.
    look.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff29282c));
    look.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff47454b));
    look.setColour (juce::ComboBox::arrowColourId, juce::Colours::green);   // not used: the arrow is always mute
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (160, 30);

    juce::Image image (juce::Image::ARGB, 160, 30, true);
    {
        juce::Graphics g (image);
        look.drawComboBox (g, 160, 30, false, 0, 0, 160, 30, box);
    }
    EXPECT_TRUE (colourNear (image, { 60, 5 }, juce::Colour (0xff29282c), 0, 2));
    EXPECT_TRUE (colourNear (image, { 142, 14 }, col::mute, 0, 6));
    EXPECT_FALSE (colourNear (image, { 142, 14 }, juce::Colours::green, 2, 60));
    box.setLookAndFeel (nullptr);
}

TEST (AmpLookAndFeel, HiddenFaderPaintsNothingButTakesADrag)
{
    AmpLookAndFeel look;
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setLookAndFeel (&look);
    fader.setRange (0.0, 1.0);
    fader.setValue (0.2);
    fader.setSize (40, 200);
    fader.getProperties().set ("style", "hidden");

    EXPECT_TRUE (fullyTransparent (snapshot (fader)));
    // Dragging up raises a vertical slider. Ending at y = 30 of 200 comes to roughly 1 - 30 / 200
    // = 0.85, so 0.7 leaves room for margins at the ends of the travel.
    dragFromTo (fader, { 20, 150 }, { 20, 30 });
    EXPECT_GT (fader.getValue(), 0.7);

    // The fader look puts its cap's centre line on the value.
    fader.getProperties().set ("style", "fader");
    fader.setValue (0.5);
    const auto image = snapshot (fader);
    // Value 0.5 is half of the 200 pixel height, y = 100; 40 pixels higher the line must be
    // absent.
    EXPECT_TRUE (colourNear (image, { 20, 100 }, juce::Colour (0xfff2f2ee), 1, 20));
    EXPECT_FALSE (colourNear (image, { 20, 60 }, juce::Colour (0xfff2f2ee), 1, 20));
    fader.setLookAndFeel (nullptr);
}
} // namespace
