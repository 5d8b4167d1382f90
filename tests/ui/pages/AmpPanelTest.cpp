#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/AmpPanel.h"

#include "processor/GrivoProcessor.h"
#include "support/GestureRecorder.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace grivo::test;

namespace
{
constexpr int pageWidth = 1068, pageHeight = 358;

struct Panels : ::testing::Test
{
    GrivoProcessor processor;
    AmpLookAndFeel look;

    int indexOf (const juce::String& id) const
    {
        for (size_t i = 0; i < processor.ampInfos.size(); ++i)
            if (processor.ampInfos[i].id == id)
                return (int) i;
        ADD_FAILURE() << "no amplifier " << id;
        return 0;
    }

    std::unique_ptr<AmpPanel> build (const juce::String& id, int width = pageWidth, int height = pageHeight)
    {
        auto panel = std::make_unique<AmpPanel> (processor, indexOf (id));
        panel->setLookAndFeel (&look);
        panel->setSize (width, height);
        return panel;
    }

    void TearDown() override {}
};

// The kinds of a panel's columns: K a knob, N a stepped knob, S<n> n switches.
juce::String columnKinds (const AmpPanel& panel)
{
    juce::StringArray kinds;
    for (const auto& knob : panel.knobs)
    {
        if (knob.slider != nullptr)
            kinds.add (knob.slider->getProperties().contains ("steps") ? "N" : "K");
        else
            kinds.add ("S" + juce::String ((int) knob.switches.size()));
    }
    return kinds.joinIntoString (" ");
}

juce::String rect (juce::Rectangle<int> r) { return r.toString(); }

//==============================================================================
TEST_F (Panels, EveryAmplifierGetsItsColumnsAndGeometry)
{
    // Columns in layout order, the choice row, and the bounds of a few
    // controls at the page size, for all fifteen panels.
    struct Case
    {
        const char* id;
        const char* kinds;
        int choices;
        const char* firstCell;    // x y w h
        const char* firstSlider;  // the first knob column's slider
        const char* face;
    };
    const Case cases[] = {
        { "black65", "K K K K K K", 0, "30 78 168 254", "30 105 168 168", "16 68 1036 274" },
        { "chime30", "K K K K", 1, "30 84 252 182", "100 126 112 128", "16 68 1036 274" },
        { "super59", "K K K K K K", 1, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "superbass70", "K K K K K K", 1, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "crystal120", "K K K K K K K K N", 1, "30 92 112 174", "30 130 112 128", "16 68 1036 274" },
        { "lead2203", "K K K K K K", 1, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "superbass80", "K K K K K K", 1, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "jubilee", "K K K K K K K", 2, "30 78 144 202", "46 130 112 128", "16 68 1036 274" },
        { "hot100", "K K K K K K", 1, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "dual100", "K K K K K K", 2, "30 78 168 202", "58 130 112 128", "16 68 1036 274" },
        { "block120", "K S2 K K K K K K K K", 1, "30 92 100 174", "30 130 100 128", "16 68 1036 274" },
        { "bass300", "K S2 K K N K K", 0, "30 78 144 254", "32 140 140 160", "16 68 1036 274" },
        { "bass800", "K S3 K K K K K K", 0, "52 92 120 226", "52 140 120 160", "38 68 992 274" },
        { "rackdi", "K K K K K K K", 0, "52 78 137 254", "52 140 137 160", "38 68 992 274" },
        { "nam", "K K K K K", 0, "30 78 201 202", "60 114 140 160", "16 68 1036 274" },
    };
    ASSERT_EQ (processor.ampInfos.size(), std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto panel = build (c.id);
        EXPECT_EQ (columnKinds (*panel), c.kinds);
        EXPECT_EQ ((int) panel->choices.size(), c.choices);
        EXPECT_EQ (rect (panel->bypassButton.getBounds()), "940 16 108 32");
        EXPECT_EQ (rect (panel->faceArea), c.face);
        ASSERT_EQ (panel->cells.size(), panel->knobs.size());
        EXPECT_EQ (rect (panel->cells.front()), c.firstCell);
        EXPECT_EQ (rect (panel->knobs.front().slider->getBounds()), c.firstSlider);

        // Equal columns side by side over the inner width.
        for (size_t j = 1; j < panel->cells.size(); ++j)
            EXPECT_EQ (panel->cells[j].getX(), panel->cells[0].getX() + (int) j * panel->cells[0].getWidth());
        EXPECT_EQ (panel->loadModelButton != nullptr, juce::String (c.id) == "nam");
    }
}

TEST_F (Panels, EveryParameterHasAControlThatDrivesIt)
{
    GestureRecorder gestures (processor);
    for (const auto& info : processor.ampInfos)
    {
        SCOPED_TRACE (info.id);
        const auto panel = build (info.id);
        gestures.clear();

        for (auto& knob : panel->knobs)
        {
            if (knob.slider != nullptr)
                knob.slider->setValue (knob.slider->getValue() == knob.slider->getMaximum() ? knob.slider->getMinimum()
                                                                                             : knob.slider->getMaximum(),
                                       juce::sendNotificationSync);
            for (auto& sw : knob.switches)
                pressAt (*sw, { 5.0f, 5.0f });
        }
        for (auto& [label, choice] : panel->choices)
            pressAt (*choice, { choice->toggle || choice->selected > 0 ? 1.0f : (float) choice->getWidth() - 1.0f, 5.0f });

        std::set<juce::String> driven;
        for (const auto& e : gestures.events)
            if (e.kind == GestureRecorder::Kind::value)
                driven.insert (e.id);
        std::set<juce::String> expected;
        for (const auto& spec : info.params)
            expected.insert (info.id + "." + juce::String (spec.id));
        EXPECT_EQ (driven, expected);
    }
}

TEST_F (Panels, KnobsCarryTheThemeForThePainter)
{
    for (const auto& info : processor.ampInfos)
    {
        SCOPED_TRACE (info.id);
        const auto panel = build (info.id);
        size_t spec = 0;
        for (const auto& knob : panel->knobs)
        {
            if (knob.slider == nullptr)
                continue;
            const auto& p = knob.slider->getProperties();
            EXPECT_EQ (p["style"].toString(), "amp");
            EXPECT_EQ ((int) p["kstyle"], info.theme.kstyle);
            EXPECT_EQ ((int) p["numbers"], info.theme.numbers);
            EXPECT_EQ ((juce::int64) p["cap"], (juce::int64) info.theme.cap);
            EXPECT_EQ (knob.slider->getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
            EXPECT_EQ (knob.slider->getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
            EXPECT_TRUE (knob.slider->getRotaryParameters().stopAtEnd);
            ++spec;
        }
        EXPECT_GT (spec, 0u);
    }
}

TEST_F (Panels, SteppedKnobsShowTheirOptions)
{
    struct Case { const char* id; int column; int steps; const char* text; };
    for (const auto c : { Case { "crystal120", 8, 3, "CHORUS" }, Case { "bass300", 4, 5, "450" } })
    {
        SCOPED_TRACE (c.id);
        const auto panel = build (c.id);
        auto& slider = *panel->knobs[(size_t) c.column].slider;
        EXPECT_EQ ((int) slider.getProperties()["steps"], c.steps);
        EXPECT_EQ (slider.getTextBoxWidth(), 84);
        EXPECT_EQ (slider.getTextBoxHeight(), 18);
        EXPECT_TRUE (slider.isTextBoxEditable() == false);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text);
    }
    // A continuous knob keeps the narrow box; value pop-up themes have none.
    EXPECT_EQ (build ("crystal120")->knobs[0].slider->getTextBoxWidth(), 50);
    EXPECT_EQ (build ("black65")->knobs[0].slider->getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (Panels, SwitchColumnsStackOrStandSideBySide)
{
    // Two stacked switches 26 units apart on block120; bass800's three keys
    // one above the other, 54 units apart: their captions, at a size that
    // reads, are wider than a third of the column.
    const auto block = build ("block120");
    const auto& stack = block->knobs[1].switches;
    ASSERT_EQ (stack.size(), 2u);
    EXPECT_EQ (rect (stack[0]->getBounds()), "130 159 100 22");
    EXPECT_EQ (rect (stack[1]->getBounds()), "130 185 100 22");
    EXPECT_FALSE (stack[0]->keyLook);
    EXPECT_EQ (stack[0]->label, "BRIGHT");
    EXPECT_EQ (stack[0]->labelColour, juce::Colour (0xff111111));

    const auto bass = build ("bass800");
    const auto& keys = bass->knobs[1].switches;
    ASSERT_EQ (keys.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rect (keys[(size_t) i]->getBounds()), "178 " + juce::String (124 + 54 * i) + " 108 52");
        EXPECT_TRUE (keys[(size_t) i]->keyLook);
    }

    const auto ampeg = build ("bass300");
    EXPECT_EQ (rect (ampeg->knobs[1].switches[0]->getBounds()), "196 185 100 22");
    EXPECT_EQ (rect (ampeg->knobs[1].switches[1]->getBounds()), "196 211 100 22");
}

TEST_F (Panels, ChoiceRowScalesDownToNoLessThanFourTenths)
{
    const auto wide = build ("dual100");
    EXPECT_EQ (rect (wide->choices[0].first->getBounds()), "30 292 64 30");
    EXPECT_EQ (rect (wide->choices[0].second->getBounds()), "102 290 208 34");
    EXPECT_EQ (rect (wide->choices[1].first->getBounds()), "330 292 64 30");
    EXPECT_EQ (rect (wide->choices[1].second->getBounds()), "402 290 208 34");

    // Inner width 340: (340 - 2 x 92) / 520 is below 0.4, so 0.4 holds.
    const auto narrow = build ("jubilee", 400);
    EXPECT_EQ (narrow->choices[0].second->getWidth(), 125);
    EXPECT_EQ (narrow->choices[1].second->getWidth(), 83);
    // In between the row just fits: (600 - 184) / 520 = 0.8.
    const auto middle = build ("jubilee", 660);
    EXPECT_EQ (middle->choices[0].second->getWidth(), juce::roundToInt (0.8f * 312));
}

TEST_F (Panels, GroupTitlesAndColours)
{
    // A single-control group titled like its control takes the caption.
    const auto bass = build ("bass800");
    EXPECT_EQ (bass->knobs[0].label->getText(), "");
    EXPECT_EQ (bass->knobs[7].label->getText(), "MASTER");   // "MASTER VOLUME" differs
    EXPECT_EQ (bass->knobs[6].label->getText(), "LEVEL");

    const auto block = build ("block120");
    EXPECT_EQ (block->knobs[2].label->getText(), "PRE GAIN ");

    // The chorus group's colour reaches captions, knob markings and value texts.
    const auto crystal = build ("crystal120");
    const juce::Colour chorus (0xffc8b478);
    for (int j = 6; j <= 8; ++j)
    {
        const auto& knob = crystal->knobs[(size_t) j];
        EXPECT_EQ (knob.label->findColour (juce::Label::textColourId), chorus) << j;
        EXPECT_EQ ((juce::int64) knob.slider->getProperties()["ink"], (juce::int64) 0xffc8b478) << j;
        EXPECT_EQ (knob.slider->findColour (juce::Slider::textBoxTextColourId), chorus.withAlpha ((juce::uint8) 0xd9));
    }
    EXPECT_EQ ((juce::int64) crystal->knobs[5].slider->getProperties()["ink"], (juce::int64) 0xfff1f2f3);
}

// Capitals a player reads at the window's scale 1 stand at least 7 pixels
// high, and the push keys' captions read at 4.5:1 (Bass 800's LO CUT, MID
// CONTOUR and HI BOOST had capitals of 5 pixels).
TEST_F (Panels, CaptionCapitalsStandSevenPixelsHighAtScaleOne)
{
    // Ink on a box's top row or its first or last column: a caption cut by
    // its edges, or broken into more lines than it has room for.
    const auto cut = [] (const juce::Image& image, juce::Rectangle<int> box)
    {
        const auto background = dominantColourIn (image, box);
        const auto ink = [&] (int x, int y) { return contrastRatio (image.getPixelAt (x, y), background) >= 2.0; };
        for (int y = box.getY(); y < box.getBottom(); ++y)
            if (ink (box.getX(), y) || ink (box.getRight() - 1, y))
                return true;
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (ink (x, box.getY()))
                return true;
        return false;
    };
    // From the leftmost ink to the rightmost in a box: a word broken over
    // two lines is narrower than the word.
    const auto inkWidth = [] (const juce::Image& image, juce::Rectangle<int> box)
    {
        const auto background = dominantColourIn (image, box);
        int left = box.getRight(), right = box.getX() - 1;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (contrastRatio (image.getPixelAt (x, y), background) >= 2.0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        return juce::jmax (0, right - left + 1);
    };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        for (const auto& info : processor.ampInfos)
        {
            SCOPED_TRACE (info.id + (mode == grivo::lang::japanese ? " in Japanese" : ""));
            ScopedLanguage language (mode);
            const auto panel = build (info.id);
            const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
            const auto sharp = panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f);
            for (const auto& knob : panel->knobs)
            {
                if (knob.label != nullptr && knob.label->getText().trim().isNotEmpty())
                {
                    const auto font = knob.label->getFont();
                    // The rows the text stands in, at the label's top or bottom.
                    const auto box = knob.label->getBounds().withSizeKeepingCentre (
                        juce::roundToInt (font.getStringWidthFloat (knob.label->getText().trim())) + 2, knob.label->getHeight());
                    const auto rows = (int) font.getHeight() + 2;
                    const bool top = knob.label->getJustificationType().testFlags (juce::Justification::top);
                    EXPECT_GE (firstLineHeight (image, top ? box.withHeight (rows) : box.withTrimmedTop (box.getHeight() - rows)), 7)
                        << knob.label->getText();
                }
                for (const auto& sw : knob.switches)
                {
                    // A key's caption stands over it; a slide switch's beside it.
                    const auto caption = sw->keyLook ? sw->getBounds().withHeight (26)
                                                     : sw->getBounds().withTrimmedLeft (22).withWidth (
                                                           (int) uiFont (11.0f, true).getStringWidthFloat (sw->label) + 2);
                    EXPECT_GE (firstLineHeight (image, caption), 7) << sw->label;
                    if (sw->keyLook)
                    {
                        EXPECT_FALSE (cut (image, caption)) << sw->label;
                        juce::StringArray words;
                        words.addTokens (sw->label, " ", "");
                        float widest = 0.0f;
                        for (const auto& word : words)
                            widest = juce::jmax (widest, uiFont (SegmentedChoice::keyCaptionHeight, true).getStringWidthFloat (word));
                        EXPECT_GE ((float) inkWidth (image, caption), widest - 3.0f) << sw->label << ": no word broken";
                        EXPECT_GE (textContrastIn (sharp, caption * 2), 4.5) << sw->label;
                        EXPECT_TRUE (panel->getLocalBounds().contains (sw->getBounds())) << sw->label;
                    }
                }
            }
        }
    }
}

TEST_F (Panels, BodyTextReadsOnEveryPanel)
{
    // Captions, value texts and switch captions stand out from the face
    // behind them by at least 4.5 to 1, on every amplifier (the chorus
    // group's gold on the dark stereo combo among them), and none is set
    // below 8 units.
    for (const auto& info : processor.ampInfos)
    {
        SCOPED_TRACE (info.id);
        const auto panel = build (info.id);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f);
        const auto contrastOf = [&image] (juce::Rectangle<int> r) { return textContrastIn (image, r * 2); };
        for (size_t j = 0; j < panel->knobs.size(); ++j)
        {
            SCOPED_TRACE (j);
            const auto& knob = panel->knobs[j];
            if (knob.label != nullptr && knob.label->getText().trim().isNotEmpty())
            {
                const auto font = knob.label->getFont();
                const auto textWidth = juce::roundToInt (font.getStringWidthFloat (knob.label->getText().trim()));
                const auto box = knob.label->getBounds().withSizeKeepingCentre (textWidth + 2, knob.label->getHeight());
                const auto rows = (int) font.getHeight() + 2;
                const bool top = knob.label->getJustificationType().testFlags (juce::Justification::top);
                EXPECT_GE (contrastOf (top ? box.withHeight (rows) : box.withTrimmedTop (box.getHeight() - rows)), 4.5) << "caption";
            }
            if (knob.slider != nullptr && ! info.theme.valuePopup)
            {
                const auto s = knob.slider->getBounds();
                const auto boxWidth = knob.slider->getTextBoxWidth();
                EXPECT_GE (contrastOf ({ s.getCentreX() - boxWidth / 2 + 8, s.getBottom() - 17, boxWidth - 16, 16 }), 4.5) << "value";
            }
            for (const auto& sw : knob.switches)
                if (! sw->keyLook)
                {
                    EXPECT_GE (contrastOf (sw->getBounds().withTrimmedLeft (22).withWidth (
                                   (int) uiFont (11.0f, true).getStringWidthFloat (sw->label) + 2)),
                               4.5)
                        << sw->label;
                }
        }
        EXPECT_GE (smallestText (*panel).smallest, 8.0f);
    }
}

TEST_F (Panels, TreadPlateHeaderPrintsOnASmoothPlate)
{
    // On the tread plate the name and description stand on a plate of their
    // own, clear of the bars and of the tread plate's lower edge, at every scale.
    const auto panel = build ("dual100");
    const auto plateBottom = (float) panel->faceArea.getY() - 6.0f;
    const auto nameplate = panel->titlePlateArea ({ 26, 10, 400, 32 }, { 26, 37, 900, 16 });
    EXPECT_LE (nameplate.getBottom(), plateBottom - 4.0f);
    EXPECT_GE (nameplate.getY(), 6.0f);
    EXPECT_GE (nameplate.getRight(), 26.0f + uiFont (13.0f, false).getStringWidthFloat (panel->description));

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
        // Under the description, along the plate: the plate's smooth finish
        // all the way, no bar breaking it.
        const auto y = (int) ((nameplate.getBottom() - 2.0f) * scale);
        const auto x0 = (int) ((nameplate.getX() + 8.0f) * scale);
        const auto finish = image.getPixelAt (x0, y);
        int broken = 0;
        for (int x = x0; x < (int) ((nameplate.getRight() - 8.0f) * scale); ++x)
            if (colourDistance (image.getPixelAt (x, y), finish) > 12)
                ++broken;
        EXPECT_EQ (broken, 0);
        // And the tread plate's lower edge shows below it, unbroken.
        EXPECT_LT (image.getPixelAt ((int) (200 * scale), (int) (plateBottom * scale)).getBrightness(), 0.75f);
    }
}

TEST_F (Panels, HeaderOrnamentsBelongToTheirThemes)
{
    const auto probe = [&] (const char* id)
    {
        const auto panel = build (id);
        const auto image = snapshot (*panel);
        const auto& theme = panel->theme;
        struct Seen { bool title = false, word = false; } seen;
        for (int y = 14; y < 44; ++y)
            for (int x = 28; x < 200; ++x)
                if (colourDistance (image.getPixelAt (x, y), juce::Colour (theme.titleInk)) < 8)
                    seen.title = true;
        // The outlined word sits 330 units left of the plate's right edge.
        const auto plateRight = pageWidth - 8, baseline = 8 + (68 - 14) - 8;
        for (int y = baseline - 20; y < baseline; ++y)
            for (int x = plateRight - 330; x < plateRight - 240; ++x)
                if (colourDistance (image.getPixelAt (x, y), juce::Colour (0xffd0d2d4)) < 12)
                    seen.word = true;
        return seen;
    };

    // Every panel shows its model's name: the badge and grille headers on a
    // name plate at their left end.
    const auto badge = probe ("block120");
    EXPECT_TRUE (badge.title);
    EXPECT_TRUE (badge.word);
    const auto grille = probe ("hot100");
    EXPECT_TRUE (grille.title);
    EXPECT_FALSE (grille.word);
    for (const char* id : { "black65", "bass800", "nam" })
    {
        const auto plain = probe (id);
        EXPECT_TRUE (plain.title) << id;
        EXPECT_FALSE (plain.word) << id;
    }
    EXPECT_TRUE (probe ("dual100").title);   // its tread plate is too light for the word probe
}

TEST_F (Panels, SideHandlesFlankTheRackFace)
{
    for (const char* id : { "bass800", "rackdi" })
    {
        SCOPED_TRACE (id);
        const auto panel = build (id);
        ASSERT_TRUE (panel->theme.sideHandles);
        const auto with = snapshot (*panel);
        panel->theme.sideHandles = false;
        panel->resized();
        const auto without = snapshot (*panel);

        // The handle bars, 16 wide from x = 4 + 30 - 6 - 8 on the left and
        // x = 4 + 1060 - 30 + 6 - 8 on the right, 0.42 of the height; their
        // bodies shade from 0xff3a3b3e to 0xff060607 along the diagonal.
        const auto midY = 4 + (pageHeight - 8) / 2;
        for (const int x : { 28, 1040 })
        {
            EXPECT_LT (colourDistance (with.getPixelAt (x, midY), juce::Colour (0xff3a3b3e).interpolatedWith (juce::Colour (0xff060607), 0.5f)), 20) << x;
            EXPECT_NE (with.getPixelAt (x, midY), without.getPixelAt (x, midY)) << x;
        }
        // Above and below the bars only the brackets remain.
        EXPECT_EQ (with.getPixelAt (28, 30), without.getPixelAt (28, 30));
    }
}

TEST_F (Panels, CentreMarkersUnderCutBoostCaptions)
{
    const auto panel = build ("nam");
    const auto image = snapshot (*panel);
    const juce::Colour ink (panel->theme.ink);
    for (size_t j = 0; j < panel->knobs.size(); ++j)
    {
        const auto& knob = panel->knobs[j];
        const auto b = knob.label->getBounds();
        // The left arrow's middle: 5 below the caption, 5 left of its centre.
        const juce::Point<float> arrow ((float) b.getCentreX() - 5.0f, (float) b.getBottom() + 5.0f);
        EXPECT_EQ (colourNear (image, arrow, ink, 0, 40), knob.marker) << j;
    }
    EXPECT_FALSE (panel->knobs[0].marker);
    EXPECT_TRUE (panel->knobs[1].marker);
}

//==============================================================================
TEST_F (Panels, NeuralCapturePanelLoadsAndReportsItsModel)
{
    const auto panel = build ("nam");
    ASSERT_NE (panel->loadModelButton, nullptr);
    EXPECT_EQ (panel->loadModelButton->getButtonText(), grivo::tr ("LOAD MODEL..."));
    EXPECT_EQ (panel->loadModelButton->getTooltip(), grivo::tr ("Load a neural amp capture (.nam)"));
    EXPECT_EQ (rect (panel->loadModelButton->getBounds()), "30 289 150 34");
    EXPECT_EQ (rect (panel->statusArea), "196 289 842 34");

    // Without a handler the button does nothing; with one, one call per click.
    clickAt (*panel->loadModelButton, { 10, 10 });
    int calls = 0;
    panel->onLoadModel = [&] { ++calls; };
    clickAt (*panel->loadModelButton, { 10, 10 });
    EXPECT_EQ (calls, 1);

    const auto s = panel->statusArea;
    const juce::Colour ink (panel->theme.ink);
    const auto textPixels = [&] (juce::Colour colour)
    {
        const auto image = snapshot (*panel);
        int count = 0;
        for (int y = s.getY() + 4; y < s.getBottom() - 4; ++y)
            for (int x = s.getX() + 12; x < s.getX() + 300; ++x)
                if (colourDistance (image.getPixelAt (x, y), colour) < 16)
                    ++count;
        return count;
    };
    const auto pausedTint = [&]
    {
        const auto px = snapshot (*panel).getPixelAt (s.getRight() - 5, s.getCentreY());
        return px.getRed() - px.getGreen();
    };

    // No model: the dimmed hint only; a name: the name at full ink.
    EXPECT_EQ (textPixels (ink), 0);
    panel->modelName = "Plexi crunch";
    EXPECT_GT (textPixels (ink), 20);
    EXPECT_LT (pausedTint(), 20);

    // Paused: the red box and its text replace the line.
    panel->modelPaused = true;
    EXPECT_GT (pausedTint(), 20);
    EXPECT_EQ (textPixels (ink), 0);
    EXPECT_GT (textPixels (juce::Colour (0xffffd9d6)), 20);
}

TEST_F (Panels, BypassButtonIsOneGesture)
{
    GestureRecorder gestures (processor);
    const auto panel = build ("black65");
    clickAt (panel->bypassButton, { 20, 10 });
    EXPECT_TRUE (gestures.oneGesture ("bypass"));
    EXPECT_GT (processor.parameters.getRawParameterValue ("bypass")->load(), 0.5f);
    EXPECT_TRUE (panel->bypassButton.getToggleState());
}

TEST_F (Panels, BypassButtonLabelReadsOnAndOff)
{
    // The BYPASS label against its own button, dark while the amplifier
    // plays and amber while it is bypassed, at 4.5 to 1 or more on every
    // panel: probed inside the button, clear of its outline and corners.
    auto* bypass = processor.parameters.getParameter ("bypass");
    ASSERT_NE (bypass, nullptr);
    for (const auto& info : processor.ampInfos)
    {
        SCOPED_TRACE (info.id);
        const auto panel = build (info.id);
        const auto& button = panel->bypassButton;
        for (const bool on : { false, true })
        {
            bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
            ASSERT_EQ (button.getToggleState(), on) << "the premise: the button follows the parameter";
            const auto image = panel->createComponentSnapshot (button.getBounds(), true, 2.0f);
            EXPECT_GE (textContrastIn (image, image.getBounds().reduced (2 * 6, 2 * 4)), 4.5) << (on ? "bypassed" : "playing");
        }
    }
    bypass->setValueNotifyingHost (0.0f);
}

TEST_F (Panels, PaintAtAnySizeAndScale)
{
    for (const auto& info : processor.ampInfos)
    {
        SCOPED_TRACE (info.id);
        for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (4, 4), juce::Point<int> (8, 8),
                                 juce::Point<int> (120, 60), juce::Point<int> (1068, 358) })
        {
            const auto panel = build (info.id, size.x, size.y);
            if (size.x > 0)
            {
                const auto once = snapshot (*panel, 2.0f);
                if (size.x == pageWidth)
                {
                    EXPECT_TRUE (samePixels (once, snapshot (*panel, 2.0f)));   // textures are deterministic
                }
            }
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (image);
            panel->paint (g);
        }
    }
}

// The face is drawn once into a picture: after a resize or a language
// change the panel paints what a panel built fresh paints.
TEST_F (Panels, CachedFaceFollowsSizeAndLanguage)
{
    ScopedLanguage english (grivo::lang::english);
    auto lived = build ("dual100");
    const auto before = snapshot (*lived, 2.0f);

    lived->setSize (900, 340);
    EXPECT_EQ (differingPixels (snapshot (*lived, 2.0f), snapshot (*build ("dual100", 900, 340), 2.0f)), 0);
    lived->setSize (pageWidth, pageHeight);
    EXPECT_EQ (differingPixels (snapshot (*lived, 2.0f), before), 0);

    if (grivo::firstInstalledJapaneseTypeface (juce::Font::findAllTypefaceNames()).isEmpty())
        GTEST_SKIP() << "no Japanese face installed";
    // The captions are labels that keep the face they were made with; the
    // title painted on the face takes the new one.
    ScopedLanguage japanese (grivo::lang::japanese);
    const juce::Rectangle<int> title (26 * 2, 12 * 2, 400 * 2, 32 * 2);
    const auto after = snapshot (*lived, 2.0f).getClippedImage (title);
    EXPECT_EQ (differingPixels (after, snapshot (*build ("dual100"), 2.0f).getClippedImage (title)), 0);
    EXPECT_GT (differingPixels (after, before.getClippedImage (title)), 0) << "the title is set in the Japanese face";
}

// The numbers printed around the knobs, as drawn against the panel right
// behind them (7 to 8 pixels at scale 1, on the cream-to-gold faces they
// measured 3.3 to 3.75 to 1): the knob drawn with its ink and again with the
// ink made clear; the pixels that differ are the ink's, each measured
// against the same pixel without it. Each mark (a connected patch of ink)
// reaches 4.5 to 1 where its ink is strongest, as the window's other text is
// measured.
TEST_F (Panels, KnobNumbersReadOnTheirPanelAsDrawn)
{
    for (const char* id : { "super59", "superbass70" })
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (id) + " at scale " + juce::String (scale));
            const auto panel = build (id);
            const auto drawn = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
            int marks = 0;
            for (const auto& knob : panel->knobs)
            {
                if (knob.slider == nullptr)
                    continue;
                auto& properties = knob.slider->getProperties();
                ASSERT_EQ ((int) properties["numbers"], 2) << "the premise: the numbered scale";
                const auto ink = (juce::int64) properties["ink"];
                properties.set ("ink", (juce::int64) (juce::uint32) juce::Colour ((juce::uint32) ink).withAlpha (0.0f).getARGB());
                knob.slider->repaint();
                const auto bare = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
                properties.set ("ink", ink);
                knob.slider->repaint();

                const auto area = (knob.slider->getBounds().toFloat() * scale).getSmallestIntegerContainer()
                                      .getIntersection (drawn.getBounds());
                std::vector<int> patch (size_t (area.getWidth() * area.getHeight()), 0);
                auto index = [&area] (int x, int y) { return (size_t) ((y - area.getY()) * area.getWidth() + (x - area.getX())); };
                auto isInk = [&] (int x, int y) { return colourDistance (drawn.getPixelAt (x, y), bare.getPixelAt (x, y)) > 8; };
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                    {
                        if (patch[index (x, y)] != 0 || ! isInk (x, y))
                            continue;
                        // One mark: its pixels' contrasts against the bare panel.
                        std::vector<double> contrasts;
                        std::vector<juce::Point<int>> todo { { x, y } };
                        patch[index (x, y)] = 1;
                        while (! todo.empty())
                        {
                            const auto p = todo.back();
                            todo.pop_back();
                            contrasts.push_back (contrastRatio (drawn.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y)));
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx)
                                {
                                    const juce::Point<int> q (p.x + dx, p.y + dy);
                                    if (area.contains (q) && patch[index (q.x, q.y)] == 0 && isInk (q.x, q.y))
                                    {
                                        patch[index (q.x, q.y)] = 1;
                                        todo.push_back (q);
                                    }
                                }
                        }
                        if (contrasts.size() < 4)
                            continue; // a stray edge pixel
                        const auto strongest = *std::max_element (contrasts.begin(), contrasts.end());
                        EXPECT_GE (strongest, 4.5) << "a mark at " << x << "," << y << " of " << contrasts.size() << " pixels";
                        ++marks;
                    }
            }
            EXPECT_GE (marks, 6 * 6) << "the premise: six numbers around each knob were found";
        }
}
} // namespace
