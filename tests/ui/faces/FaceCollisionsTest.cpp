// Things a player would misread: value bubbles that a desktop without a
// compositor draws as black boxes, texts touching the edges of their
// segments, captions running into each other. Probed on snapshots at points
// computed from the layout.
#include "processor/GrivoProcessor.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/SlotView.h"
#include "ui/pages/StompView.h"
#include "ui/faces/PedalFaces.h"
#include "ui/widgets/SegmentedChoice.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace grivo::test;

namespace
{
struct Faces : ::testing::Test
{
    AmpLookAndFeel look;
    GrivoProcessor processor;

    Faces() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~Faces() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

// A knob's value bubble opens inside the pedalboard page, for the pedal the
// slot held when the page was built and for one chosen afterwards.
TEST_F (Faces, PedalValueBubblesOpenInsideThePage)
{
    set ("slot1.type", 3.0f);
    StompView page (processor);
    page.setSize (1068, 358);
    set ("slot1.type", 16.0f); // rebuilt with the slot already on the page

    auto& slot = *page.slots.front();
    ASSERT_GE (slot.knobs.size(), 2u);
    for (auto& knob : slot.knobs)
    {
        auto& slider = *knob.slider;
        SCOPED_TRACE (knob.label);
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        pressAt (slider, centre);
        auto* bubble = slider.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr);
        EXPECT_FALSE (bubble->isOnDesktop());
        EXPECT_EQ (bubble->getParentComponent(), &page);
        slider.mouseUp (mouseEventAt (slider, centre, centre));
    }
}

// No segment's text comes within the margin of the segment's edges: the
// columns next to each divider hold only the segment's own background.
TEST_F (Faces, SegmentTextsKeepClearOfTheDividers)
{
    CabView cabinet (processor);
    cabinet.setSize (1068, 358);
    auto& choice = *cabinet.columns[0].typeChoice;
    ASSERT_EQ (choice.options[2], "Condenser");

    for (const auto selected : { 0.0f, 2.0f }) // the lit segment draws its text in white
    {
        set ("micA.type", selected);
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = snapshot (choice, scale);
            const auto w = (float) choice.getWidth() - 1.0f;
            const auto s = w / (float) choice.options.size();
            for (int j = 0; j < choice.options.size(); ++j)
            {
                const auto left = 0.5f + (float) j * s;
                for (const auto edge : { left + 1.5f, left + s - 1.5f })
                    for (float x = edge - 1.0f; x <= edge + 1.0f; x += 1.0f)
                        for (float y = 6.0f; y < (float) choice.getHeight() - 6.0f; y += 0.5f)
                        {
                            const auto pixel = image.getPixelAt ((int) (x * scale), (int) (y * scale));
                            EXPECT_LT (pixel.getBrightness(), 0.45f)
                                << choice.options[j] << " at x " << x << " y " << y << " scale " << scale;
                        }
            }
        }
    }
}

// No face prints a text smaller than 8 units (pixels at scale 1): not the
// maker's line, MIN and MAX, CHECK, the rockers' positions or the scales.
TEST_F (Faces, NoPedalTextBelowEightUnits)
{
    for (int type = 1; type <= 24; ++type)
    {
        SCOPED_TRACE (type);
        set ("slot1.type", (float) type);
        SlotView view (processor, 0);
        view.setSize (247, 302);
        const juce::Image image (juce::Image::ARGB, 247, 302, true);
        TextHeightRecorder face (image);
        {
            juce::Graphics g (face);
            stompui::paintFace (g, view.faceState());
        }
        EXPECT_GT (face.glyphs, 0);
        EXPECT_GE (face.smallest, 8.0f);
        // The controls over the face (name strip, keys, meter) too.
        EXPECT_GE (smallestText (view).smallest, 8.0f);
    }
}
} // namespace
