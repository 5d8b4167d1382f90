// The pictures the views keep of what does not move: drawn at the pixel scale
// they are shown at, and drawn again whenever what they show changes. A stale
// picture is caught by comparing a view that lived through the change with a
// view built fresh in the new state (same run, same fonts), and by probes at
// points computed from the layout.
#include "processor/GrivoProcessor.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/editor/GrivoEditor.h"
#include "ui/pages/SlotView.h"
#include "ui/faces/PedalFaces.h"
#include "ui/pages/TunerView.h"
#include "text/UiFont.h"
#include "ui/faces/CachedPicture.h"

#include "support/EditorFixture.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace cached_faces_test
{

using namespace grivo::test;

namespace
{
TEST (CachedPicture, PaintsOnlyWhenSizeScaleOrKeyChange)
{
    CachedPicture picture;
    int painted = 0;
    const auto painter = [&painted] (juce::Graphics& g)
    {
        ++painted;
        g.setColour (juce::Colours::white);
        g.fillRect (2, 2, 1, 6); // one unit wide
    };
    auto drawAt = [&] (float scale, int width, const juce::String& key)
    {
        juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt (10.0f * scale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        picture.draw (g, width, 10, key, painter);
        return target;
    };

    drawAt (1.0f, 10, "a");
    drawAt (1.0f, 10, "a");
    EXPECT_EQ (painted, 1) << "nothing changed: the picture is reused";
    drawAt (1.0f, 10, "b");
    EXPECT_EQ (painted, 2) << "a new key";
    drawAt (1.0f, 12, "b");
    EXPECT_EQ (painted, 3) << "a new size";

    // At scale 2 the picture is painted at twice the size: the one-unit line
    // covers exactly two device columns at full strength, with no blurred
    // neighbours as an enlarged scale-1 picture would have.
    const auto sharp = drawAt (2.0f, 12, "b");
    EXPECT_EQ (painted, 4) << "a new pixel scale";
    EXPECT_EQ (picture.renderCount(), 4);
    for (const int x : { 4, 5 })
        EXPECT_EQ (sharp.getPixelAt (x, 8).getAlpha(), 255) << x;
    for (const int x : { 3, 6 })
        EXPECT_EQ (sharp.getPixelAt (x, 8).getAlpha(), 0) << x;

    picture.invalidate();
    drawAt (2.0f, 12, "b");
    EXPECT_EQ (painted, 5);
}

//==============================================================================
constexpr int slotW = 247, slotH = 302;

struct CachedSlotFaces : ::testing::Test
{
    AmpLookAndFeel look;
    GrivoProcessor processor;

    CachedSlotFaces() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~CachedSlotFaces() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void set (const char* suffix, float value)
    {
        auto* p = processor.parameters.getParameter (juce::String ("slot1") + suffix);
        ASSERT_NE (p, nullptr) << suffix;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::unique_ptr<SlotView> freshSlot (int w = slotW, int h = slotH)
    {
        auto view = std::make_unique<SlotView> (processor, 0);
        view->setSize (w, h);
        return view;
    }
};

// Each change a face shows, made on a slot that has painted its face before:
// afterwards it paints exactly what a slot built in the new state paints,
// and not what it painted before.
TEST_F (CachedSlotFaces, FaceFollowsEveryChangeItShows)
{
    struct Case
    {
        const char* what;
        int type;
        std::function<void (CachedSlotFaces&, SlotView&)> change;
        int width = slotW, height = slotH;
    };
    const Case cases[] = {
        { "pedal type", 3, [] (CachedSlotFaces& f, SlotView&) { f.set (".type", 7.0f); } },
        { "removed pedal", 8, [] (CachedSlotFaces& f, SlotView&) { f.set (".type", 0.0f); } },
        { "switched off", 5, [] (CachedSlotFaces& f, SlotView&) { f.set (".on", 0.0f); } },
        { "wah treadle", 11, [] (CachedSlotFaces& f, SlotView&) { f.set (".k1", 9.5f); } },
        { "vibe foot control", 16, [] (CachedSlotFaces& f, SlotView&) { f.set (".k1", 0.5f); } },
        { "size", 6, [] (CachedSlotFaces&, SlotView& v) { v.setSize (slotW, slotH + 40); }, slotW, slotH + 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set (".k1", 2.0f);
        set (".on", 1.0f);
        set (".type", (float) c.type);
        auto lived = freshSlot();
        const auto before = snapshot (*lived, 2.0f);

        c.change (*this, *lived);
        const auto after = snapshot (*lived, 2.0f);
        auto fresh = freshSlot (c.width, c.height);
        const auto expected = snapshot (*fresh, 2.0f);

        ASSERT_EQ (after.getBounds(), expected.getBounds());
        EXPECT_EQ (differingPixels (after, expected), 0);
        if (after.getBounds() == before.getBounds())
        {
            EXPECT_GT (differingPixels (after, before), 100) << "the change shows";
        }
    }
}

// The LED at its computed centre, lit and unlit, on one slot whose face
// picture lives through both changes.
TEST_F (CachedSlotFaces, LedProbeFollowsTheSwitch)
{
    set (".on", 1.0f);
    set (".type", 5.0f); // a compact pedal: red LED at ledBounds
    auto view = freshSlot();
    const auto centre = view->ledBounds.getCentre();
    EXPECT_TRUE (colourNear (snapshot (*view), centre, juce::Colour (0xffff3b2a), 0, 8));
    set (".on", 0.0f);
    // Unlit, under the shade of a pedal that is off.
    const auto unlit = juce::Colour (0xff4a1612).overlaidWith (juce::Colours::black.withAlpha (stompui::offShadeAlpha));
    EXPECT_TRUE (colourNear (snapshot (*view), centre, unlit, 0, 8));
    set (".on", 1.0f);
    EXPECT_TRUE (colourNear (snapshot (*view), centre, juce::Colour (0xffff3b2a), 0, 8));
}

// Turning a knob repaints the knob's own picture, not the face behind it.
TEST_F (CachedSlotFaces, TurningAKnobKeepsTheFace)
{
    set (".type", 3.0f);
    auto view = freshSlot();
    snapshot (*view);
    const auto renders = view->facePicture.renderCount();
    set (".k2", 9.0f);
    snapshot (*view);
    EXPECT_EQ (view->facePicture.renderCount(), renders);
}

// The faces print in the window's typeface, which the language chooses.
TEST_F (CachedSlotFaces, FaceFollowsTheLanguage)
{
    if (grivo::firstInstalledJapaneseTypeface (juce::Font::findAllTypefaceNames()).isEmpty())
        GTEST_SKIP() << "no Japanese face installed";
    ScopedLanguage english (grivo::lang::english);
    set (".type", 10.0f); // the equaliser prints its scale in the window's face
    auto view = freshSlot();
    const auto before = snapshot (*view, 2.0f);
    {
        ScopedLanguage japanese (grivo::lang::japanese);
        const auto after = snapshot (*view, 2.0f);
        auto fresh = freshSlot();
        EXPECT_EQ (differingPixels (after, snapshot (*fresh, 2.0f)), 0);
        EXPECT_GT (differingPixels (after, before), 0);
    }
}

//==============================================================================
// The tuner page keeps a picture of its panel, heading, gauge and A4 box,
// the cabinet page one of its boxes and one of the speaker: a page that
// lived through a change paints what a page built fresh in the new state
// paints.
struct CachedPages : ::testing::Test
{
    AmpLookAndFeel look;
    GrivoProcessor processor;

    CachedPages() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~CachedPages() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    template <typename Page>
    std::unique_ptr<Page> page (int w = 1068, int h = 358)
    {
        auto view = std::make_unique<Page> (processor);
        view->setSize (w, h);
        return view;
    }

    void setRaw (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

TEST_F (CachedPages, TunerPageFollowsA4AndSize)
{
    struct Case
    {
        const char* what;
        std::function<void (TunerView&)> change;
        int width = 1068, height = 358;
    };
    const Case cases[] = {
        { "A4 up", [] (TunerView& v) { v.plusButton.onClick(); } },
        { "A4 down", [] (TunerView& v) { v.minusButton.onClick(); } },
        { "size", [] (TunerView& v) { v.setSize (900, 300); }, 900, 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lived = page<TunerView>();
        const auto before = snapshot (*lived, 2.0f);
        c.change (*lived);
        auto fresh = page<TunerView> (c.width, c.height);
        if (c.width == 1068)
            c.change (*fresh);
        const auto after = snapshot (*lived, 2.0f);
        EXPECT_EQ (differingPixels (after, snapshot (*fresh, 2.0f)), 0);
        if (after.getBounds() == before.getBounds())
        {
            EXPECT_GT (differingPixels (after, before), 50) << "the change shows";
        }
    }
}

TEST_F (CachedPages, CabPageFollowsTheSelectedMicTheCabinetAndTheSize)
{
    struct Case
    {
        const char* what;
        std::function<void (CachedPages&, CabView&)> change;
        int width = 1068, height = 358;
    };
    const Case cases[] = {
        { "mic B selected", [] (CachedPages&, CabView& v) { clickAt (v, v.columns[1].box.getCentre().toFloat()); } },
        { "line out greys the mics", [] (CachedPages& f, CabView& v) { f.setRaw ("cab", 12.0f); v.update(); } },
        { "size", [] (CachedPages&, CabView& v) { v.setSize (900, 340); }, 900, 340 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRaw ("cab", 0.0f);
        auto lived = page<CabView>();
        const auto before = snapshot (*lived, 2.0f);
        c.change (*this, *lived);
        auto fresh = page<CabView> (c.width, c.height);
        if (c.width == 1068)
            c.change (*this, *fresh);
        const auto after = snapshot (*lived, 2.0f);
        EXPECT_EQ (differingPixels (after, snapshot (*fresh, 2.0f)), 0);
        if (after.getBounds() == before.getBounds())
        {
            EXPECT_GT (differingPixels (after, before), 50) << "the change shows";
        }
    }
}

// Both pages print in the window's typeface, which the language chooses:
// the tuner's heading and the cabinet page's note on the greyed mics.
TEST_F (CachedPages, PagesFollowTheLanguage)
{
    if (grivo::firstInstalledJapaneseTypeface (juce::Font::findAllTypefaceNames()).isEmpty())
        GTEST_SKIP() << "no Japanese face installed";
    ScopedLanguage english (grivo::lang::english);
    setRaw ("cab", 12.0f);
    auto tuner = page<TunerView>();
    auto cab = page<CabView>();
    const juce::Rectangle<int> heading (24 * 2, 16 * 2, 200 * 2, 24 * 2), note (430 * 2, 332 * 2, 630 * 2, 26 * 2);
    const auto tunerBefore = snapshot (*tuner, 2.0f).getClippedImage (heading);
    const auto cabBefore = snapshot (*cab, 2.0f).getClippedImage (note);

    ScopedLanguage japanese (grivo::lang::japanese);
    const auto tunerAfter = snapshot (*tuner, 2.0f).getClippedImage (heading);
    const auto cabAfter = snapshot (*cab, 2.0f).getClippedImage (note);
    EXPECT_EQ (differingPixels (tunerAfter, snapshot (*page<TunerView>(), 2.0f).getClippedImage (heading)), 0);
    EXPECT_GT (differingPixels (tunerAfter, tunerBefore), 0);
    EXPECT_EQ (differingPixels (cabAfter, snapshot (*page<CabView>(), 2.0f).getClippedImage (note)), 0);
    EXPECT_GT (differingPixels (cabAfter, cabBefore), 0);
}

// A new amplifier is a new face: after the amplifier changes, the window's
// header band of the page shows the new model's header, and the window's
// background picture around it stays as it was.
struct CachedEditorFaces : EditorTest
{
};

TEST_F (CachedEditorFaces, AmplifierChangeShowsTheNewPanel)
{
    auto& window = open();
    window.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    window.timerCallback();
    const juce::Rectangle<int> header (16, 58, 1068, 60);
    const auto before = window.createComponentSnapshot (header, true, 1.0f);

    setRaw ("amp", (float) (((int) raw ("amp") + 1) % (int) processor->ampInfos.size()));
    window.timerCallback();
    const auto after = window.createComponentSnapshot (header, true, 1.0f);
    EXPECT_GT (differingPixels (before, after), 1000);

    // The strip's panel colour at a point below the first knob is the
    // background picture's, before and after.
    EXPECT_TRUE (colourNear (snapshot(), { 40.0f, 524.0f }, col::panel, 0, 2));
}
} // namespace
} // namespace cached_faces_test
