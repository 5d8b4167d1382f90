// The face painters on plain images: each test builds the few rectangles a
// face reads, paints it onto a transparent image and probes pixels at points
// computed from those rectangles.
#include "amp/pedals/PedalDefs.h"
#include "text/UiFont.h"
#include "ui/look/PedalLooks.h"
#include "ui/faces/PedalFaces.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace pedal_faces_test
{

using namespace grivo::test;
using stompui::FaceKnob;
using stompui::FaceState;
using stompui::FaceSwitch;

namespace
{
// A slot of the board's usual size; the enclosure fills it below the name strip.
constexpr float slotW = 247.0f, slotH = 302.0f;
const juce::Rectangle<float> fullFace { 8.0f, 28.0f, 231.0f, 270.0f };

FaceState stateFor (int type, juce::Rectangle<float> face = fullFace)
{
    FaceState s;
    s.type = type;
    s.bounds = { slotW, slotH };
    s.face = face;
    s.led = { face.getCentreX() - 6.0f, face.getY() + 12.0f, 12.0f, 12.0f };
    return s;
}

FaceKnob knobAt (float x, float y, float size, const char* label, double value = 5.0)
{
    return { juce::Rectangle<float> (x, y, size, size).toNearestInt(), label, value };
}

// A compact pedal as the slot lays it out: LED, knobs, seam and footswitch plate.
FaceState compact (int type, int knobs)
{
    auto s = stateFor (type);
    const auto f = s.face;
    s.led = { f.getCentreX() - 3.5f, f.getY() + 16.5f, 7.0f, 7.0f };
    s.seamY = f.getY() + 116.0f;
    s.footswitch = FaceSwitch { juce::Rectangle<float> (f.getX() + 14.0f, f.getY() + 182.0f, f.getWidth() - 28.0f, f.getHeight() - 194.0f).toNearestInt(), true };
    if (knobs == 3)
    {
        s.centreKnob = 1;
        s.knobs = { knobAt (f.getX() + 0.23f * f.getWidth() - 25.0f, f.getY() + 20.0f, 50.0f, "Level"),
                    knobAt (f.getCentreX() - 19.0f, f.getY() + 50.0f, 38.0f, "Tone"),
                    knobAt (f.getX() + 0.77f * f.getWidth() - 25.0f, f.getY() + 20.0f, 50.0f, "Drive") };
    }
    return s;
}

juce::Image render (const FaceState& s, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (s.bounds.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (s.bounds.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    stompui::paintFace (g, s);
    return image;
}

// Pixels of the region (slot units) within the tolerance of a colour.
int countNear (const juce::Image& image, juce::Rectangle<float> region, juce::Colour colour, int tolerance = 40, float scale = 1.0f)
{
    const auto r = (region * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}

// Pixels of the region (slot units) that differ between two paints.
int countDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> region)
{
    const auto r = region.getSmallestIntegerContainer().getIntersection (a.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24 ? 1 : 0;
    return n;
}

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// Pixels of the region darker than the given brightness: dark print on a
// light or coloured body, however thin its strokes.
int countDark (const juce::Image& image, juce::Rectangle<float> region, float below)
{
    const auto r = region.getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += brightness (image.getPixelAt (x, y)) < below ? 1 : 0;
    return n;
}
} // namespace

TEST (FaceTexts, TitlesComeFromEachPedalsKindAndName)
{
    // Compact faces print their kind in title case, smaller above ten
    // characters; hammertone faces print the name in lower case without its
    // colour word.
    struct Case { int type; const char* title; float height; };
    const Case compactTitles[] = {
        { 5, "Distortion", 25.0f },        { 9, "Analog Delay", 21.0f },     { 10, "Equalizer", 25.0f },
        { 12, "Octave", 25.0f },           { 13, "Chorus", 25.0f },          { 14, "Flanger", 25.0f },
        { 18, "Noise Suppressor", 21.0f }, { 19, "Overdrive", 25.0f },       { 20, "Overdrive", 25.0f },
        { 22, "Metal Distortion", 21.0f },
    };
    for (const auto& c : compactTitles)
    {
        const auto title = stompui::kindTitle (stompui::looks[(size_t) (c.type - 1)].kind);
        EXPECT_EQ (title, c.title) << c.type;
        EXPECT_EQ (stompui::kindTitleHeight (title), c.height) << c.type;
    }
    EXPECT_EQ (stompui::kindTitle ("DISTORTION / SUSTAINER"), "Distortion / Sustainer");

    struct Name { int type; const char* title; };
    for (const auto& c : { Name { 1, "squeeze" }, Name { 15, "phase" } })
        EXPECT_EQ (stompui::hammertoneTitle (pedalDefs()[(size_t) (c.type - 1)].name), c.title) << c.type;
}

TEST (PedalFaces, LedIsLitOnlyWhileTheFootswitchIsOn)
{
    // The LED's own colour at its centre, and the glow just outside it.
    struct Case { const char* name; int type; juce::uint32 lit, unlit; float glowReach; };
    const Case cases[] = {
        { "compact", 5, 0xffff3b2a, 0xff4a1612, 6.0f },
        { "box", 21, 0xffff3b2a, 0xff4a1612, 6.0f },
        { "gold", 7, 0xffff3b2a, 0xff4a1612, 6.0f },
        { "big distortion box", 8, 0xffff3b2a, 0xff4a1612, 6.0f },
        { "FET compressor", 6, 0xffff3b2a, 0xff4a1612, 5.0f },
        { "envelope filter (green)", 17, 0xff3ee870, 0xff12401f, 5.0f },
    };
    for (const auto& c : cases)
        for (const float scale : { 1.0f, 2.0f })
        {
            auto s = stateFor (c.type);
            s.led = { 60.0f, 70.0f, 12.0f, 12.0f };
            s.window = { 20.0f, 40.0f, 200.0f, 170.0f };
            const auto centre = s.led.getCentre() * scale;
            const juce::Point<float> glow { s.led.getCentreX(), s.led.getY() - 0.5f * c.glowReach };

            s.footswitch = FaceSwitch { { 100, 250, 40, 40 }, true };
            const auto on = render (s, scale);
            s.footswitch->on = false;
            const auto off = render (s, scale);
            s.footswitch.reset();
            const auto none = render (s, scale);

            EXPECT_TRUE (colourNear (on, centre, juce::Colour (c.lit), 0, 6)) << c.name << " at " << scale;
            EXPECT_TRUE (colourNear (off, centre, juce::Colour (c.unlit), 0, 6)) << c.name << " at " << scale;
            EXPECT_TRUE (colourNear (none, centre, juce::Colour (c.unlit), 0, 6)) << c.name << " without a switch";
            // The glow tints the face around a lit LED only.
            EXPECT_GT (colourDistance (on.getPixelAt ((int) (glow.x * scale), (int) (glow.y * scale)),
                                       off.getPixelAt ((int) (glow.x * scale), (int) (glow.y * scale))), 10)
                << c.name << " at " << scale;
        }
}

TEST (PedalFaces, TexturesStayInsideTheEnclosure)
{
    // The round fuzz: every pixel clear of the disc and of its shadow stays
    // transparent, though its speckle is scattered over the whole square.
    {
        auto s = stateFor (2, { 20.0f, 40.0f, 200.0f, 200.0f });
        const auto image = render (s);
        const auto centre = s.face.getCentre();
        const auto radius = s.face.getWidth() / 2.0f;
        int checked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
                if (p.getDistanceFrom (centre) < radius + 1.5f || p.getDistanceFrom (centre.translated (3.0f, 7.0f)) < radius + 1.5f)
                    continue;
                if (p.y < s.face.getY() - 1.0f || p.y > s.face.getBottom() + 8.0f || p.x < s.face.getX() - 1.0f
                    || p.x > s.face.getRight() + 4.0f)
                    continue; // beyond the enclosure's square: nothing to scatter there anyway
                ++checked;
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "fleck outside the disc at " << x << ", " << y;
            }
        EXPECT_GT (checked, 2000);
    }

    // The hammertone and vibe finishes: the strip of shadow just right of the
    // body shows the plain shadow, with no flecks spilling over the edge.
    struct Case { const char* name; int type; };
    for (const auto& c : { Case { "hammertone", 1 }, Case { "vibe console", 16 } })
    {
        auto s = stateFor (c.type);
        s.window = s.face.reduced (9.0f).withHeight (0.6f * s.face.getHeight() - 18.0f);
        const auto image = render (s);
        const auto body = c.type == 16 ? s.face.withHeight (0.6f * s.face.getHeight()) : s.face;
        const int x0 = (int) body.getRight();
        int shadowPixels = 0;
        for (int y = (int) body.getY() + 20; y < (int) body.getBottom() - 10; ++y)
            for (int x = x0 + 1; x < x0 + 3; ++x)
            {
                ++shadowPixels;
                ASSERT_LE (colourDistance (image.getPixelAt (x, y), juce::Colours::black.withAlpha ((juce::uint8) 0x80)), 2)
                    << c.name << " at " << x << ", " << y;
            }
        EXPECT_GT (shadowPixels, 200) << c.name;
    }
}

TEST (PedalFaces, EveryPaintIsTheSame)
{
    // Seeded textures and brushing: two paints of each face are pixel-identical.
    for (int type = 0; type <= 24; ++type)
    {
        auto s = compact (type, 3);
        s.treadle = { 20.0f, 40.0f, 100.0f, 240.0f };
        s.window = { 20.0f, 40.0f, 200.0f, 150.0f };
        s.logoY = 160.0f;
        s.plateTop = 140.0f;
        s.titleY = 120.0f;
        EXPECT_TRUE (samePixels (render (s), render (s))) << "type " << type;
    }
}

TEST (PedalFaces, DegenerateSizesDrawNothing)
{
    // Slots squeezed to nothing: no face drawn inside out, and no crash.
    for (int type = 0; type <= 25; ++type)
        for (const auto size : { juce::Rectangle<float>(), juce::Rectangle<float> (1.0f, 1.0f), juce::Rectangle<float> (12.0f, 7.0f) })
        {
            auto s = stateFor (type, {});
            s.bounds = size;
            s.led = {};
            s.knobs = { FaceKnob { { 0, 0, 0, 0 }, "Level", 5.0 }, FaceKnob {}, FaceKnob {} };
            s.rockers = { {}, {} };
            s.footswitch = FaceSwitch { {}, true };
            s.ratioButtons = s.meterButtons = juce::Rectangle<int>();
            s.centreKnob = 1;
            juce::Image image (juce::Image::ARGB, 16, 16, true);
            {
                juce::Graphics g (image);
                stompui::paintFace (g, s);
            }
            EXPECT_TRUE (fullyTransparent (image)) << "type " << type << " in " << size.toString();
        }

    // The painters themselves, handed a face of no size, stay quiet too.
    using Painter = void (*) (juce::Graphics&, const FaceState&);
    for (const Painter paint : { &stompui::paintCompact, &stompui::paintBox, &stompui::paintHammertone, &stompui::paintTs,
                                 &stompui::paintGold, &stompui::paintFuzzFace, &stompui::paintEp, &stompui::paintFet,
                                 &stompui::paintMuff, &stompui::paintWah, &stompui::paintVibe, &stompui::paintMutron })
    {
        auto s = stateFor (5, {});
        s.led = {};
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        paint (g, s);
    }
}

TEST (CompactFace, PrintsWhatItsPedalHas)
{
    // "CHECK" above the LED, except on the equaliser.
    const auto checkArea = [] (const FaceState& s)
    { return juce::Rectangle<float> (s.led.getX() - 16.0f, s.led.getY() - 11.0f, s.led.getWidth() + 32.0f, 10.0f); };
    const auto orange = compact (5, 0), white = compact (10, 0);
    EXPECT_GT (countDark (render (orange), checkArea (orange), 80.0f), 8);
    EXPECT_EQ (countDark (render (white), checkArea (white), 150.0f), 0);

    // The centre knob of three carries its caption above, the others below,
    // in the pedal's own print colour.
    const auto s = compact (12, 3);
    const auto image = render (s);
    const auto print = juce::Colour (stompui::looks[11].inkColour);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto k = s.knobs[i].bounds.toFloat();
        const juce::Rectangle<float> above (k.getX() - 10.0f, k.getY() - 11.0f, k.getWidth() + 20.0f, 10.0f);
        const juce::Rectangle<float> below (k.getX() - 10.0f, k.getBottom(), k.getWidth() + 20.0f, 10.0f);
        const bool centre = i == 1;
        EXPECT_EQ (countNear (image, above, print) > 8, centre) << "knob " << i;
        EXPECT_EQ (countNear (image, below, print) > 8, ! centre) << "knob " << i;
    }
}

TEST (CompactFace, EqualiserScaleNeedsAllEightFaders)
{
    auto s = compact (10, 0);
    s.eq = { s.face.getX() + 14.0f, s.face.getY() + 28.0f, s.face.getWidth() - 28.0f, 80.0f };
    const auto q = (s.eq.getWidth() - 24.0f) / 8.0f;
    for (int k = 0; k < 8; ++k)
        s.knobs.push_back (FaceKnob { juce::Rectangle<float> (s.eq.getX() + 18.0f + (float) k * q + (k == 7 ? 6.0f : 0.0f),
                                                              s.eq.getY() + 12.0f, q, 68.0f).toNearestInt(),
                                      "100", 5.0 });
    s.led = { (float) s.knobs[6].bounds.getRight(), s.eq.getY() + 14.0f, 6.0f, 6.0f };
    const auto top = (float) s.knobs[0].bounds.getY() + 4.0f;
    s.eqScaleY = { top, top + 30.0f, top + 60.0f };

    const auto separatorX = (float) (int) ((float) (s.knobs[6].bounds.getRight() + s.knobs[7].bounds.getX()) / 2.0f);
    const juce::Rectangle<float> separator (separatorX, s.led.getBottom() + 10.0f, 1.0f, 20.0f);
    const juce::Rectangle<float> zeroMark (s.eq.getX(), s.eqScaleY[1] - 5.0f, 18.0f, 10.0f);
    const juce::Rectangle<float> captionRow (s.eq.getX() + 18.0f, s.eq.getY(), s.eq.getWidth() - 18.0f, 11.0f);

    const auto eight = render (s);
    const auto body = eight.getPixelAt ((int) separatorX - 3, (int) separator.getCentreY());
    EXPECT_LT (brightness (eight.getPixelAt ((int) separatorX, (int) separator.getCentreY())), brightness (body) - 20.0f);
    EXPECT_GT (countDark (eight, zeroMark, 150.0f), 4);
    EXPECT_GT (countDark (eight, captionRow, 150.0f), 20);

    s.knobs.pop_back();
    const auto seven = render (s);
    EXPECT_NEAR (brightness (seven.getPixelAt ((int) separatorX, (int) separator.getCentreY())), brightness (body), 3.0f);
    EXPECT_EQ (countDark (seven, zeroMark, 150.0f), 0);
    EXPECT_EQ (countDark (seven, captionRow, 150.0f), 0);
}

TEST (PedalFaces, PrintOnlyForPartsThatExist)
{
    // Captions that belong to a knob, switch or rocker are left out with it:
    // adding the part changes the caption's area, and nothing else there.
    struct Case
    {
        const char* name;
        int type;
        std::function<void (FaceState&)> addPart;
        juce::Rectangle<float> caption;
    };
    const Case cases[] = {
        { "fuzz VOLUME under its first knob", 2,
          [] (FaceState& s) { s.knobs.push_back (knobAt (160, 110, 40, "Fuzz")); }, { 30, 146, 50, 12 } },
        { "FET RATIO above the ratio buttons", 6, [] (FaceState& s) { s.ratioButtons = juce::Rectangle<int> (150, 80, 26, 68); },
          { 146, 70, 34, 10 } },
        { "FET METER above the meter buttons", 6, [] (FaceState& s) { s.meterButtons = juce::Rectangle<int> (190, 80, 26, 45); },
          { 186, 70, 34, 10 } },
        { "envelope filter POWER under its third rocker", 17,
          [] (FaceState& s) { s.rockers.push_back ({ 150, 170, 40, 18 }); }, { 140, 189, 60, 13 } },
        { "vibe CHORUS beside its rocker", 16, [] (FaceState& s) { s.rockers = { { 100, 79, 34, 20 } }; }, { 76, 102, 44, 9 } },
        { "wah AUTO under its second knob", 11, [] (FaceState& s) { s.knobs.push_back (knobAt (185, 180, 30, "Auto")); },
          { 177, 209, 46, 10 } },
        { "box face kind, given no bright switch", 21, [] (FaceState& s) { s.brightChoice = false; }, { 8, 181, 231, 20 } },
    };
    for (const auto& c : cases)
    {
        auto s = stateFor (c.type, c.type == 2 ? juce::Rectangle<float> (8.0f, 40.0f, 231.0f, 231.0f)
                                   : c.type == 11 ? juce::Rectangle<float> (66.0f, 28.0f, 115.0f, 270.0f) : fullFace);
        s.led = { 210.0f, 36.0f, 8.0f, 8.0f };
        s.window = { 20.0f, 40.0f, 207.0f, 150.0f };
        if (c.type == 11)
            s.treadle = s.face.reduced (5.0f);
        s.brightChoice = c.type == 21;
        if (c.type == 17)
            s.rockers = { { 150, 100, 40, 18 }, { 150, 135, 40, 18 } };
        if (c.type == 2 || c.type == 11)
            s.knobs = { knobAt (40, 110, 40, "Volume", 3.0) };
        const auto without = render (s);
        c.addPart (s);
        const auto with = render (s);
        EXPECT_GT (countDiffering (with, without, c.caption), 6) << c.name;
    }

    // The box face's title sits 50 units above the footswitch once two rows
    // of knobs push it down; without a footswitch it keeps its place.
    const auto ink = juce::Colour (0xff141414);
    auto bass = stateFor (23);
    for (int k = 0; k < 6; ++k)
        bass.knobs.push_back (knobAt (30.0f + 70.0f * (float) (k % 3), k < 3 ? 40.0f : 90.0f, 40.0f, "Level"));
    const auto proportional = juce::Rectangle<float> (40.0f, bass.face.getY() + 0.47f * bass.face.getHeight(), 167.0f, 26.0f);
    const auto footswitchTop = (int) bass.face.getBottom() - 57;
    const auto aboveSwitch = juce::Rectangle<float> (40.0f, (float) footswitchTop - 50.0f, 167.0f, 26.0f);
    ASSERT_FALSE (proportional.intersects (aboveSwitch));
    const auto free = render (bass);
    bass.footswitch = FaceSwitch { { 98, footswitchTop, 50, 50 }, false };
    const auto pushed = render (bass);
    EXPECT_GT (countNear (free, proportional, ink), 30);
    EXPECT_EQ (countNear (free, aboveSwitch, ink), 0);
    EXPECT_GT (countNear (pushed, aboveSwitch, ink), 30);
    EXPECT_EQ (countNear (pushed, proportional, ink), 0);
}

TEST (PedalFaces, FetTextureBrightensEverySixthRow)
{
    // Lines every 2 units from one below the top; those on a row divisible
    // by 6 are brighter. With the face starting at 9 the lines fall on even rows.
    auto s = stateFor (6, { 8.0f, 9.0f, 231.0f, 280.0f });
    const auto image = render (s);
    const int x = 120;
    const auto at = [&] (int y) { return brightness (image.getPixelAt (x, y)); };
    for (const int row : { 120, 150, 180 })
    {
        ASSERT_EQ (row % 6, 0);
        EXPECT_GT (at (row), at (row + 2) + 2.0f) << row;   // bright line over a dim one
        EXPECT_GT (at (row + 2), at (row + 1) + 1.0f) << row; // a dim line over no line
        EXPECT_NEAR (at (row + 2), at (row + 4), 1.0f) << row;
    }
}

TEST (NameButton, ShowsNothingWithoutRoom)
{
    // Narrower than 13: no number, name or arrow.
    for (const float w : { 0.0f, 5.0f, 12.0f })
    {
        juce::Image image (juce::Image::ARGB, 40, 24, true);
        juce::Graphics g (image);
        stompui::paintNameButton (g, w, 24.0f, "16", "Orange Phase", false, false);
        EXPECT_TRUE (fullyTransparent (image)) << w;
    }

    // A long name ends before the arrow, which keeps the last 12 units.
    const float w = 120.0f, h = 24.0f;
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        stompui::paintNameButton (g, w, h, "3", "A pedal with a very long name indeed", false, false);
    }
    const float a = w - 13.0f, n = 18.0f, r = a - n;
    const float arrowLeft = 6.5f + n + (r - 12.0f);
    const float cx = arrowLeft + 6.0f, cy = (h - 2.0f) / 2.0f + 1.0f;
    EXPECT_TRUE (colourNear (image, { cx, cy - 1.0f }, col::mute, 0, 16));
    for (int x = (int) arrowLeft + 1; x < (int) (cx - 4.0f); ++x)
        for (int y = 0; y < (int) h; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "name reaches into the arrow's room at " << x;
    EXPECT_GT (countNear (image, { 6.5f + n, 1.0f, r - 12.0f, h - 2.0f }, juce::Colour (0xffd8d8dc), 60), 30);

    // Hover and press brighten the strip, a press more.
    const auto strip = [&] (bool highlighted, bool down)
    {
        juce::Image i (juce::Image::ARGB, 120, 24, true);
        juce::Graphics g (i);
        stompui::paintNameButton (g, w, h, "", "", highlighted, down);
        return i.getPixelAt (60, 12).getAlpha();
    };
    EXPECT_EQ (strip (false, false), 0);
    EXPECT_NEAR (strip (true, false), 0.07 * 255, 1.5);
    EXPECT_NEAR (strip (true, true), 0.12 * 255, 1.5);
}

TEST (DropHighlight, MarksTheSlotBelowItsNameStrip)
{
    const auto amber = juce::Colour (0xffffb547);
    const float w = 247.0f, h = 302.0f;
    const auto paint = [&] (int type, bool over)
    {
        juce::Image image (juce::Image::ARGB, (int) w, (int) h, true);
        juce::Graphics g (image);
        stompui::paintDropHighlight (g, w, h, type, over);
        return image;
    };

    EXPECT_TRUE (fullyTransparent (paint (7, false)));
    EXPECT_TRUE (fullyTransparent (paint (0, false)));

    // With a pedal the mark starts at 25, below the name strip; an empty
    // slot's at 1. Both end one unit above the bottom.
    struct Case { int type; int top; };
    for (const auto c : { Case { 7, 25 }, Case { 0, 1 } })
    {
        const auto image = paint (c.type, true);
        const int mid = (int) w / 2;
        EXPECT_TRUE (colourNear (image, { (float) mid, (float) c.top }, amber, 0, 40)) << c.type;
        EXPECT_TRUE (colourNear (image, { (float) mid, h - 1.0f }, amber, 0, 40)) << c.type;
        if (c.top > 3)
        {
            EXPECT_EQ (image.getPixelAt (mid, c.top - 3).getAlpha(), 0) << c.type;
        }
        // Inside, a faint amber wash.
        const auto inside = image.getPixelAt (mid, (int) h / 2);
        EXPECT_NEAR (inside.getAlpha(), 0x1f, 1) << c.type;
    }
}

TEST (WahFace, ShadesTheTreadleByItsPosition)
{
    // The end of the pad that is pressed down lies in shadow.
    auto s = stateFor (11, { 66.0f, 28.0f, 115.0f, 270.0f });
    s.treadle = { 71.0f, 32.0f, 105.0f, 260.0f };
    s.led = {};
    const juce::Rectangle<float> pad (s.treadle.getX() + 6.0f, s.treadle.getY() + 15.0f, s.treadle.getWidth() - 12.0f,
                                      s.treadle.getHeight() - 29.0f);
    const auto top = juce::Point<int> ((int) pad.getCentreX(), (int) pad.getY() + 3);
    const auto bottom = juce::Point<int> ((int) pad.getCentreX(), (int) pad.getBottom() - 5);

    struct Case { double value; float topMinusBottom; };
    for (const auto c : { Case { 0.0, 1.0f }, Case { 10.0, -1.0f }, Case { 5.0, 0.0f } })
    {
        s.knobs = { FaceKnob { s.treadle.toNearestInt(), "Pedal", c.value } };
        const auto image = render (s);
        const auto diff = brightness (image.getPixelAt (top.x, top.y)) - brightness (image.getPixelAt (bottom.x, bottom.y));
        if (c.topMinusBottom == 0.0f)
            EXPECT_NEAR (diff, 0.0f, 1.0f) << c.value;
        else
            EXPECT_GT (diff * c.topMinusBottom, 6.0f) << c.value;
    }
}

TEST (VibeFace, LeverAndLampFollowThePowerSwitch)
{
    auto s = stateFor (16);
    s.window = { 17.0f, 37.0f, 213.0f, 144.0f };
    s.led = { s.window.getRight() - 27.0f, s.window.getY() + 17.0f, 14.0f, 14.0f };
    const juce::Rectangle<int> f (170, 142, 26, 30);
    const auto c = f.toFloat().getCentre();
    const auto lever = juce::Colour (0xffe6e8ea);

    s.footswitch = FaceSwitch { f, true };
    const auto on = render (s);
    s.footswitch->on = false;
    const auto off = render (s);

    EXPECT_TRUE (colourNear (on, c.translated (0.0f, -9.0f), lever, 0, 12));
    EXPECT_FALSE (colourNear (on, c.translated (0.0f, 9.0f), lever, 0, 40));
    EXPECT_TRUE (colourNear (off, c.translated (0.0f, 9.0f), lever, 0, 12));
    EXPECT_FALSE (colourNear (off, c.translated (0.0f, -9.0f), lever, 0, 40));

    // The lamp glows beyond its bezel only when on.
    const juce::Point<int> glow ((int) s.led.getCentreX(), (int) s.led.getY() - 6);
    EXPECT_GT (on.getPixelAt (glow.x, glow.y).getRed() - off.getPixelAt (glow.x, glow.y).getRed(), 30);
    EXPECT_GT (brightness (on.getPixelAt ((int) s.led.getCentreX(), (int) s.led.getCentreY())),
               brightness (off.getPixelAt ((int) s.led.getCentreX(), (int) s.led.getCentreY())) + 40.0f);
}
} // namespace pedal_faces_test
