/*
 * Drives the cabinet page without a window and checks its layout, mouse handling, painted pixels
 * and texts. Each test builds its own CabPage, which ties a real processor to a view and to
 * recorders of gestures and selections. Parameters are set straight on the processor or through
 * simulated clicks and drags, and the results are read back from the parameters, the view's fields
 * or a snapshot. Mouse positions are computed from the speaker's own geometry, so they are local
 * to the speaker; looking the same spot up in a picture of the whole page takes an offset of 16 px
 * each way. Where a test changes the cabinet or the blend and then looks at the page, it calls
 * update() first.
 */
#include "ui/pages/CabView.h"

#include "processor/GrivoProcessor.h"
#include "support/DotProbe.h"
#include "support/GestureRecorder.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"
#include "text/UiFont.h"
#include "ui/widgets/SegmentedChoice.h"

#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace cab_view_test
{

namespace
{
using grivo::test::clickAt;
using grivo::test::dragFromTo;
using grivo::test::mouseEventAt;
using grivo::test::pressAt;

// Takes the value in the parameter's own units, such as 11 for "cab" or 50 for "mic.blend", and
// normalises it because setValueNotifyingHost expects 0 to 1. The id has to name an existing
// parameter, since the result is used straight away. No change gesture is begun or ended here, so
// gestures a test counts come from the view.
void setRaw (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Reads the value back in the same units setRaw takes, not normalised, so the two can be compared
// directly.
float rawOf (GrivoProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// The page at the size the editor gives it.
struct CabPage
{
    CabPage()
    {
        view.setBounds (0, 0, 1068, 358);
        // Logs the microphone passed with each selection callback, so a test can tell a change of
        // selection from a click that left it alone. The lambda holds this, so a CabPage has to
        // stay where it was built.
        view.speaker.onSelect = [this] (int mic)
        {
            selections.push_back (mic);
            view.repaint();
        };
    }

    // Worked out afresh from the speaker's current size on each call; a copy kept by a test goes
    // stale once the view is resized.
    SpeakerGeometry geometry() const { return { (float) view.speaker.getWidth(), (float) view.speaker.getHeight() }; }
    // Uses the positions the speaker holds at that moment, so ask again after a click or a
    // parameter change instead of reusing an earlier point.
    juce::Point<float> marker (int mic) const { return geometry().marker (mic, mic == 0 ? view.speaker.posA : view.speaker.posB); }

    // Declared first because the view and the recorder are built from a reference to it; members
    // are destroyed in reverse order, so it also outlives both.
    GrivoProcessor processor;
    CabView view { processor };
    GestureRecorder gestures { processor };
    std::vector<int> selections;
};

// A point at distance dA from a and dB from b (on the side away from the centre).
juce::Point<float> pointAtDistances (juce::Point<float> a, juce::Point<float> b, float dA, float dB)
{
    const float d = a.getDistanceFrom (b);
    const float along = (dA * dA - dB * dB + d * d) / (2.0f * d);
    // The clamp keeps the root real when dA and dB are too short to meet. The point then misses
    // the requested distances, which the caller's ASSERT_NEAR checks would catch.
    const float across = std::sqrt (juce::jmax (0.0f, dA * dA - along * along));
    const auto unit = (b - a) / d;
    return a + unit * along + juce::Point<float> (unit.y, -unit.x) * across;
}

TEST (CabPage, LayoutAtTheEditorsSize)
{
    CabPage page;
    // The widths add up to the page: 16 + 396, a gap of 20, 236, a gap of 14, 236, a gap of 14,
    // 120 and a margin of 16 make 1068. A change to one of them shifts the expected boxes to its
    // right.
    EXPECT_EQ (page.view.speaker.getBounds(), juce::Rectangle<int> (16, 16, 396, 326));
    EXPECT_EQ (page.view.columns[0].box, juce::Rectangle<int> (432, 16, 236, 326));
    EXPECT_EQ (page.view.columns[1].box, juce::Rectangle<int> (682, 16, 236, 326));
    EXPECT_EQ (page.view.blendBox, juce::Rectangle<int> (932, 16, 120, 326));
    EXPECT_EQ (page.view.columns[1].typeChoice->getBounds(), juce::Rectangle<int> (696, 56, 208, 34));
    // Both knobs sit symmetrically in the first box: 20 px in from its left edge at 432, 12 px
    // between them, and 20 px left before its right edge at 668.
    EXPECT_EQ (page.view.columns[0].positionKnob.getBounds(), juce::Rectangle<int> (452, 161, 92, 130));
    EXPECT_EQ (page.view.columns[0].distanceKnob.getBounds(), juce::Rectangle<int> (556, 161, 92, 130));
    EXPECT_EQ (page.view.blend.getBounds(), juce::Rectangle<int> (942, 109, 100, 130));
    EXPECT_EQ (page.view.blendHint.getBounds(), juce::Rectangle<int> (942, 296, 100, 34));

    const auto s = page.geometry();
    EXPECT_NEAR (s.R, 120.52f, 0.01f);
    EXPECT_NEAR (s.cy, 134.16f, 0.01f);
    EXPECT_NEAR (s.buttonY, 272.32f, 0.01f);

    // Tiny and empty sizes lay out and paint without trouble.
    for (const int size : { 0, 1, 5, 8, 40 })
    {
        page.view.setBounds (0, 0, size, size);
        page.view.update();
        EXPECT_EQ (page.view.createComponentSnapshot (page.view.getLocalBounds()).getWidth(), size);
    }
}

TEST (CabPage, MicsActOnTheBuiltInCabinetsOnly)
{
    struct Case { int cab; bool irLoaded; bool enabled; };
    // Cabinets 0, 3 and 10 keep the microphones whatever the IR flag says, 11 loses them only once
    // an IR is loaded, and 12 has none either way. One page runs through the whole list, so the
    // closing cab 3 also proves that the controls come back after being disabled.
    const Case cases[] { { 0, false, true }, { 10, true, true }, { 11, false, true }, { 11, true, false },
                         { 12, false, false }, { 12, true, false }, { 3, false, true } };
    CabPage page;
    for (const auto& c : cases)
    {
        setRaw (page.processor, "cab", (float) c.cab);
        page.processor.irLoaded.store (c.irLoaded);
        page.view.update();
        SCOPED_TRACE (testing::Message() << "cab " << c.cab << ", IR loaded " << c.irLoaded);
        EXPECT_EQ (page.view.micsEnabled, c.enabled);
        EXPECT_EQ (page.view.speaker.placementEnabled, c.enabled);
        for (auto& column : page.view.columns)
        {
            EXPECT_EQ (column.typeChoice->isEnabled(), c.enabled);
            EXPECT_EQ (column.positionKnob.isEnabled(), c.enabled);
            EXPECT_EQ (column.distanceKnob.isEnabled(), c.enabled);
        }
        EXPECT_EQ (page.view.blend.isEnabled(), c.enabled);
    }

    // While disabled the speaker takes no clicks.
    setRaw (page.processor, "cab", 12.0f);
    page.view.update();
    // Drops whatever the parameter changes above left in the recorder, so that an empty list
    // speaks for the mouse actions alone.
    page.gestures.clear();
    const auto s = page.geometry();
    clickAt (page.view.speaker, s.button (1).getCentre());
    clickAt (page.view.speaker, page.marker (1));
    // Would move A to about 0.92 (100 / 108.47) on an enabled speaker, so silence here means the
    // drag was really refused.
    dragFromTo (page.view.speaker, page.marker (0), { s.cx + 100.0f, s.cy });
    EXPECT_TRUE (page.gestures.events.empty());
    EXPECT_EQ (page.view.speaker.selectedMic, 0);
}

TEST (CabPage, DisabledPageGreysTheSpeakerAndSaysWhy)
{
    CabPage page;
    const auto s = page.geometry();
    // A point on the upper right diagonal, about 0.85 R from the centre, in page coordinates: 16
    // is the speaker's offset in the page.
    const juce::Point<float> cone (16.0f + s.cx + 0.6f * s.R, 16.0f + s.cy - 0.6f * s.R);
    const auto boxesBefore = std::pair { page.view.columns[0].box, page.view.columns[1].box };
    EXPECT_TRUE (page.view.noticeArea.isEmpty()) << "no notice while the mics apply";
    // Taken before the cabinet changes, as this picture is the reference for the notice, the
    // dimming and the final return to the first state.
    const auto enabled = grivo::test::snapshot (page.view);
    setRaw (page.processor, "cab", 11.0f);
    page.processor.irLoaded.store (true);
    page.view.update();
    const auto disabled = grivo::test::snapshot (page.view);
    const auto notice = page.view.noticeArea;

    // The notice stands in a band of its own under the two microphone
    // boxes, which end above it, and inside the page.
    ASSERT_FALSE (notice.isEmpty());
    EXPECT_TRUE (page.view.getLocalBounds().contains (notice));
    for (const auto& column : page.view.columns)
    {
        EXPECT_FALSE (column.box.intersects (notice));
        EXPECT_GE (notice.getY() - column.box.getBottom(), 4);
        EXPECT_GE (column.box.getBottom(), column.positionKnob.getBottom()) << "the knobs stay inside their box";
    }
    // The notice is rendered alone at scale 2, so the area to measure starts at the origin and is
    // doubled to match.
    EXPECT_GE (grivo::test::textContrastIn (page.view.createComponentSnapshot (notice, true, 2.0f),
                                            notice.withZeroOrigin() * 2),
               4.5);

    // Pixels of the notice's band that differ between two pictures.
    const auto noticeDifference = [&] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = notice.getY(); y < notice.getBottom(); ++y)
            for (int x = notice.getX(); x < notice.getRight(); ++x)
                if (grivo::test::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 40)
                    ++count;
        return count;
    };
    EXPECT_GT (noticeDifference (enabled, disabled), 100) << "the notice under the columns";

    // The controls that do nothing look inactive: their brightest parts
    // (the knobs' lit arcs, the texts) plainly fainter.
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<int> r)
    {
        float best = 0.0f;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getPerceivedBrightness());
        return best;
    };
    for (const auto& column : page.view.columns)
        for (const auto* control : { (const juce::Component*) &column.positionKnob, (const juce::Component*) column.typeChoice.get(),
                                     (const juce::Component*) &column.titleLabel })
        {
            // The title is left out of this check: it has to look faint like the rest but need not
            // be a disabled component.
            EXPECT_FALSE (control != &column.titleLabel && control->isEnabled());
            EXPECT_LT (brightest (disabled, control->getBounds()), 0.6f * brightest (enabled, control->getBounds()))
                << control->getBounds().toString();
        }

    // The IR flag stays set here, so the page has to recover from the change of cabinet alone.
    setRaw (page.processor, "cab", 0.0f);
    page.view.update();
    const auto again = grivo::test::snapshot (page.view);
    EXPECT_EQ (noticeDifference (enabled, again), 0) << "gone with a built-in cabinet";
    EXPECT_EQ (std::pair (page.view.columns[0].box, page.view.columns[1].box), boxesBefore);
    EXPECT_TRUE (grivo::test::samePixels (enabled, again)) << "the controls back in full colour";
    const auto before = enabled.getPixelAt ((int) cone.x, (int) cone.y), after = disabled.getPixelAt ((int) cone.x, (int) cone.y);
    EXPECT_LT (after.getBrightness(), before.getBrightness() * 0.6f) << "the cone is dimmed";
}

// The page's small bold texts with an i, in each language (the Japanese
// window keeps the captions in Latin letters) at scale 1 and 2: every dot
// has a row of background between it and its stem.
TEST (CabPage, SmallBoldTextsKeepTheDotsOfTheirIsClear)
{
    using grivo::test::probeDots;
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const float scale : { 1.0f, 2.0f })
        {
            // Has to come before the page, whose texts are taken up in the language in force when
            // it is built.
            ScopedLanguage language (mode);
            CabPage page;
            SCOPED_TRACE (testing::Message() << (mode == grivo::lang::japanese ? "Japanese" : "English") << " at scale " << scale);
            // Comparing the count first matters: if no dot were found, the loop would check
            // nothing and the test would pass unnoticed.
            const auto check = [] (const std::vector<grivo::test::DotProbe>& probes, size_t expected, const char* text)
            {
                EXPECT_EQ (probes.size(), expected) << text;
                for (const auto& probe : probes)
                    EXPECT_TRUE (probe.clear()) << text << ": " << probe.where();
            };

            auto image = grivo::test::snapshot (page.view, scale);
            for (auto& column : page.view.columns)
                for (auto* caption : { &column.positionLabel, &column.distanceLabel })
                    check (probeDots (image, grivo::test::labelGlyphs (*caption), caption->getPosition().toFloat(), scale,
                                      caption->findColour (juce::Label::textColourId)),
                           caption == &column.positionLabel ? 2 : 1, caption->getText().toRawUTF8());

            if (mode == grivo::lang::japanese)
                continue; // the notice is all kana and kanji
            setRaw (page.processor, "cab", 11.0f);
            page.processor.irLoaded.store (true);
            page.view.update();
            image = grivo::test::snapshot (page.view, scale);
            const auto& speaker = page.view.speaker;
            // Lays the text out again with the font, box, justification and line limit given here;
            // these must match what the speaker paints, or the probes look in the wrong places.
            // The five dots are in Mic, with, built, in and cabinets.
            const auto notice = grivo::test::fittedGlyphs (uiFont (14.0f, true), grivo::tr ("Mic placement works with\nthe built-in cabinets"),
                                                          speaker.noticeArea(), juce::Justification::centred, 2);
            check (probeDots (image, notice, speaker.getPosition().toFloat(), scale, col::ink), 5, "the speaker's notice");
        }
}

TEST (CabPage, ClickPicksTheNearerMarkerAndTiesGoToA)
{
    struct Case { float dA, dB; int picked; };
    // The markers sit 0.4 R (48 px) apart at one position: both within 26 px.
    const Case cases[] { { 25.0f, 24.0f, 1 }, { 24.0f, 25.0f, 0 }, { 24.5f, 24.5f, 0 }, { 20.0f, 30.0f, 0 }, { 30.0f, 20.0f, 1 } };
    for (const auto& c : cases)
    {
        CabPage page;
        setRaw (page.processor, "micA.position", 0.5f);
        setRaw (page.processor, "micB.position", 0.5f);
        page.gestures.clear();
        // Read after both positions are set to 0.5, which puts one marker straight above the
        // other.
        const auto a = page.marker (0), b = page.marker (1);
        const auto at = pointAtDistances (a, b, c.dA, c.dB);
        ASSERT_NEAR (at.getDistanceFrom (a), c.dA, 0.05f);
        ASSERT_NEAR (at.getDistanceFrom (b), c.dB, 0.05f);
        clickAt (page.view.speaker, at);
        EXPECT_EQ (page.view.speaker.selectedMic, c.picked) << c.dA << " / " << c.dB;
        // A is selected from the start, so picking it again must not call onSelect; only the
        // change to B is logged.
        EXPECT_EQ (page.selections, c.picked == 1 ? std::vector<int> { 1 } : std::vector<int> {});
        // The click also moves the picked microphone to its x, as one gesture.
        const auto id = c.picked == 0 ? "micA.position" : "micB.position";
        EXPECT_NEAR (rawOf (page.processor, id), page.geometry().positionAt (at.x), 0.006f); // the parameter steps by 0.01
        EXPECT_TRUE (page.gestures.oneGesture (id));
    }
}

TEST (CabPage, ClickInsideTheRimMovesTheSelectedMicOutsideDoesNothing)
{
    CabPage page;
    const auto s = page.geometry();
    clickAt (page.view.speaker, { 285.0f, 134.0f });
    // The scale runs from the centre at x = 198 to 0.9 R, or 108.47 px, on the right: 87 / 108.47
    // = 0.802.
    EXPECT_NEAR (rawOf (page.processor, "micA.position"), (285.0f - 198.0f) / (0.9f * s.R), 1e-3f);
    EXPECT_NEAR (rawOf (page.processor, "micA.position"), 0.802f, 1e-3f);
    EXPECT_TRUE (page.gestures.oneGesture ("micA.position"));
    EXPECT_TRUE (page.gestures.of ("micB.position").empty());

    page.gestures.clear();
    // The last point is the telling one: 0.72 of the rim in both directions is about 1.02 rims
    // from the centre, so it lies outside the circle yet inside the square around it.
    for (const auto p : { juce::Point<float> (s.cx + s.rim + 2.0f, s.cy), juce::Point<float> (3.0f, 3.0f),
                          juce::Point<float> (s.cx - s.rim * 0.72f, s.cy - s.rim * 0.72f) })
        clickAt (page.view.speaker, p);
    EXPECT_TRUE (page.gestures.events.empty());
}

TEST (CabPage, DragMapsTheXToTheSameParameterTheKnobSets)
{
    struct Case { float toX; float position; const char* text; };
    // Targets left of the centre clamp to 0 and those past 0.9 R clamp to 1: x = 150 gives 0, and
    // x = 390 would give 1.77. In between, 220 gives 22 / 108.47 = 0.2028.
    const Case cases[] { { 150.0f, 0.0f, "Centre of cap" }, { 198.0f, 0.0f, "Centre of cap" }, { 220.0f, 0.2028f, "Cap edge" },
                         { 260.0f, 0.5716f, "Cone" }, { 300.0f, 0.9403f, "Cone edge" }, { 390.0f, 1.0f, "Cone edge" } };
    for (const int mic : { 0, 1 })
        for (const auto& c : cases)
        {
            CabPage page;
            const auto id = mic == 0 ? "micA.position" : "micB.position";
            auto& knob = page.view.columns[(size_t) mic].positionKnob;
            const auto from = page.marker (mic);
            // The release is 30 px lower than the press, which must make no difference, as only x
            // sets the position.
            dragFromTo (page.view.speaker, from, { c.toX, from.y + 30.0f });
            SCOPED_TRACE (testing::Message() << "mic " << mic << " to x " << c.toX);
            EXPECT_NEAR (rawOf (page.processor, id), c.position, 1e-3f);
            EXPECT_TRUE (page.gestures.oneGesture (id)) << "one begin at the press, one end at the release";
            // -1 stands for no drag in progress; the release has to restore it.
            EXPECT_EQ (page.view.speaker.draggedMic, -1);
            // The knob shows what the drag set, in the parameter's words.
            EXPECT_NEAR ((float) knob.getValue(), c.position, 1e-3f);
            EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.text);
            EXPECT_EQ (knob.getTextFromValue (knob.getValue()),
                       page.processor.parameters.getParameter (id)->getCurrentValueAsText());

            // And the knob moves the marker to where a drag would have put it.
            knob.setValue (0.45, juce::sendNotificationSync);
            const float shown = mic == 0 ? page.view.speaker.posA : page.view.speaker.posB;
            EXPECT_NEAR (shown, 0.45f, 1e-4f);
            EXPECT_NEAR (page.geometry().positionAt (page.marker (mic).x), 0.45f, 1e-4f);
        }
}

TEST (CabPage, PresetButtonsJumpTheSelectedMicAndLightNearTheirPosition)
{
    CabPage page;
    const auto s = page.geometry();
    clickAt (page.view.speaker, s.button (1).getCentre());
    EXPECT_FLOAT_EQ (rawOf (page.processor, "micA.position"), 0.55f);
    EXPECT_TRUE (page.gestures.oneGesture ("micA.position"));
    page.gestures.clear();
    clickAt (page.view.speaker, s.button (1).getCentre());
    EXPECT_TRUE (page.gestures.events.empty()) << "already there: no gesture";

    clickAt (page.view.speaker, page.marker (1)); // select B, then EDGE moves B only
    // Forgets what the click that selected B may have recorded, so that the single gesture
    // expected below belongs to the button.
    page.gestures.clear();
    clickAt (page.view.speaker, s.button (2).getCentre());
    EXPECT_FLOAT_EQ (rawOf (page.processor, "micB.position"), 1.0f);
    EXPECT_TRUE (page.gestures.oneGesture ("micB.position"));
    EXPECT_TRUE (page.gestures.of ("micA.position").empty());

    // Lit: filled with the selected mic's colour instead of the plain key.
    const auto cone = s.button (1);
    // Five pixels in from the button's left edge at half its height, moved by 16 px into page
    // coordinates.
    const juce::Point<float> probe (16.0f + cone.getX() + 5.0f, 16.0f + cone.getCentreY());
    struct Case { float position; bool lit; };
    // A button is lit within 0.05 of its position, both ends included. A still stands at 0.55 from
    // the first click, so the dark cases at 0.49 and 0.61 also show that only the selected
    // microphone, B, counts.
    const Case cases[] { { 0.50f, true }, { 0.60f, true }, { 0.55f, true }, { 0.49f, false }, { 0.61f, false } };
    for (const auto& c : cases)
    {
        setRaw (page.processor, "micB.position", c.position);
        const auto image = grivo::test::snapshot (page.view);
        EXPECT_EQ (image.getPixelAt ((int) probe.x, (int) probe.y) == juce::Colour (0xff232226), ! c.lit) << c.position;
    }
}

TEST (CabPage, ClickOnAColumnControlSelectsItsMic)
{
    CabPage page;
    auto& knob = page.view.columns[1].distanceKnob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Hands the page an event that originates in the knob, with coordinates local to the knob, so
    // the page has to work out for itself which column it belongs to.
    page.view.mouseDown (mouseEventAt (knob, centre, centre));
    EXPECT_EQ (page.view.speaker.selectedMic, 1);
    EXPECT_EQ (page.selections, std::vector<int> { 1 });

    // The highlight follows: B's box edge in its colour, A's plain.
    const auto image = grivo::test::snapshot (page.view);
    const juce::Colour fill (0xff151417);
    // Half the height of the boxes, which start at y = 16 and are 326 high; 682 and 432 are their
    // left edges.
    const int midY = 16 + 326 / 2;
    EXPECT_TRUE (grivo::test::colourNear (image, { 682.0f, (float) midY }, fill.overlaidWith (micui::colB.withAlpha ((juce::uint8) 0xb2)), 0, 10));
    EXPECT_TRUE (grivo::test::colourNear (image, { 432.0f, (float) midY }, fill.overlaidWith (col::line), 0, 10));

    auto& title = page.view.columns[0].titleLabel;
    page.view.mouseDown (mouseEventAt (title, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (page.view.speaker.selectedMic, 0);
    page.view.mouseDown (mouseEventAt (page.view, { 5.0f, 5.0f }, { 5.0f, 5.0f })); // outside both boxes
    EXPECT_EQ (page.view.speaker.selectedMic, 0);
    // Two entries for three clicks: the one outside the boxes neither changes the selection nor
    // reports one.
    EXPECT_EQ (page.selections, (std::vector<int> { 1, 0 }));
}

TEST (CabPage, MarkersFadeWithTheirShareOfTheBlend)
{
    CabPage page;
    const auto ringPixel = [&] (int mic, float blend)
    {
        setRaw (page.processor, "mic.blend", blend);
        page.view.update();
        const auto image = grivo::test::snapshot (page.view.speaker);
        const auto centre = page.marker (mic);
        // The ring shrinks as the distance grows: 17 px at 0, 13 px at 0.5. The probe needs the
        // exact radius to land on the line of the ring.
        const float r = 17.0f - 8.0f * rawOf (page.processor, mic == 0 ? "micA.distance" : "micB.distance");
        // The ring's left side, straight left of the centre.
        return image.getPixelAt (juce::roundToInt (centre.x - r), juce::roundToInt (centre.y));
    };
    // A blend of 0 is A alone and 100 is B alone, so each microphone is measured once at full
    // strength and once at its faintest.
    const auto aFull = ringPixel (0, 0.0f), bFaint = ringPixel (1, 0.0f);
    const auto aFaint = ringPixel (0, 100.0f), bFull = ringPixel (1, 100.0f);
    EXPECT_LT (aFaint.getBrightness(), aFull.getBrightness() - 0.2f);
    EXPECT_LT (bFaint.getBrightness(), bFull.getBrightness() - 0.2f);
    // Half the blend: both at 0.35 + 0.65 x 0.75 of their colour's strength.
    const auto aHalf = ringPixel (0, 50.0f), bHalf = ringPixel (1, 50.0f);
    // That strength is 0.8375, but only the order is checked: brighter than faint and dimmer than
    // full.
    EXPECT_GT (aHalf.getBrightness(), aFaint.getBrightness());
    EXPECT_LT (aHalf.getBrightness(), aFull.getBrightness());
    EXPECT_GT (bHalf.getBrightness(), bFaint.getBrightness());
    EXPECT_LT (bHalf.getBrightness(), bFull.getBrightness());
}

// The rings fade with the blend, the letters that name the microphones do
// not: each reads at 4.5:1 on the speaker at any blend, selected or not (B
// at a blend of 0 read at 2.2:1).
TEST (CabPage, MicrophoneLettersReadAtEveryBlend)
{
    CabPage page;
    for (const int selected : { 0, 1 })
        for (const float blend : { 0.0f, 50.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (selected == 0 ? "A" : "B") + " selected, blend " + juce::String (blend));
            setRaw (page.processor, "mic.blend", blend);
            page.view.update();
            clickAt (page.view.speaker, page.marker (selected));
            // Stops here if the click missed, since the contrasts below would then be measured for
            // the wrong selection.
            ASSERT_EQ (page.view.speaker.selectedMic, selected);
            const auto image = page.view.speaker.createComponentSnapshot (page.view.speaker.getLocalBounds(), true, 2.0f);
            for (const int mic : { 0, 1 })
            {
                const auto p = page.marker (mic);
                const float r = 17.0f - 8.0f * rawOf (page.processor, mic == 0 ? "micA.distance" : "micB.distance");
                // The letter's box, clear of the marker's ring and shadow.
                const float y = mic == 0 ? p.y - r - 12.0f : p.y + r + 12.0f;
                // A's letter stands above its ring and B's below, centred 12 px beyond it. The box
                // reaches 7 px each way, which leaves 5 px to the ring; it is doubled below for
                // the picture at scale 2.
                const juce::Rectangle<float> letter (p.x - 7.0f, y - 7.0f, 14.0f, 14.0f);
                EXPECT_GE (grivo::test::textContrastIn (image, (letter * 2.0f).toNearestInt()), 4.5) << (mic == 0 ? "A" : "B");
            }
        }
}

TEST (CabPage, TextsInEachLanguage)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        CabPage page;
        const bool ja = mode == grivo::lang::japanese;
        // The hint is broken into lines to fit its box: between words in
        // English, between phrases in Japanese, so only the breaks differ.
        const auto hint = page.view.blendHint.getText();
        // A break takes the place of a space in English, so it is turned back into one; in
        // Japanese it is added between characters and simply removed.
        EXPECT_EQ (ja ? hint.removeCharacters ("\n") : hint.replace ("\n", " "),
                   ja ? juce::String::fromUTF8 ("右に回すとマイクBを混ぜます") : "Turn right to mix in mic B");
        EXPECT_EQ (page.view.blendLabel.getText(), "BLEND");
        EXPECT_EQ (page.view.columns[0].titleLabel.getText(), "MIC A");
        EXPECT_EQ (page.view.columns[1].positionLabel.getText(), "Position");
        EXPECT_EQ (page.view.columns[1].typeChoice->options, (juce::StringArray { "Dynamic", "Ribbon", "Condenser" }));
        // The two ends and a value with a fraction, where a knob that rounded its text differently
        // from the parameter would show.
        for (const float blend : { 0.0f, 35.5f, 100.0f })
        {
            setRaw (page.processor, "mic.blend", blend);
            EXPECT_EQ (page.view.blend.getTextFromValue (page.view.blend.getValue()),
                       page.processor.parameters.getParameter ("mic.blend")->getCurrentValueAsText());
        }
    }
}
} // namespace
} // namespace cab_view_test
