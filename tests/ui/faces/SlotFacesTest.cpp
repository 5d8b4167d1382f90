// The faces as the board shows them: real slot views laid out for each pedal
// type, snapshotted without a display and probed at points computed from the
// rectangles the slot hands its painters.
#include "processor/GrivoProcessor.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/look/PedalLooks.h"
#include "ui/pages/SlotView.h"
#include "ui/faces/PedalFaces.h"
#include "ui/widgets/PedalRocker.h"

#include "support/MessagePump.h"
#include "support/RepaintRecorder.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace slot_faces_test
{

using namespace grivo::test;

namespace
{
constexpr int slotW = 247, slotH = 302;

struct SlotFaces : ::testing::Test
{
    // The window's look: it paints the knobs and faders and leaves the
    // treadles' hidden sliders unpainted, as on the board.
    AmpLookAndFeel look;
    GrivoProcessor processor;

    SlotFaces() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~SlotFaces() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void set (int slot, const char* suffix, float value)
    {
        auto* p = processor.parameters.getParameter ("slot" + juce::String (slot + 1) + suffix);
        ASSERT_NE (p, nullptr) << suffix;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A slot of the board's usual size holding the pedal, switched on or off.
    std::unique_ptr<SlotView> slotWith (int type, bool on = true, int slot = 0)
    {
        set (slot, ".on", on ? 1.0f : 0.0f);
        set (slot, ".type", (float) type);
        auto view = std::make_unique<SlotView> (processor, slot);
        view->setSize (slotW, slotH);
        return view;
    }
};

// The colour a linear gradient from a (at p1) to b (at p2) gives at p.
juce::Colour gradientAt (juce::Colour a, juce::Point<float> p1, juce::Colour b, juce::Point<float> p2, juce::Point<float> p)
{
    const auto d = p2 - p1;
    const auto t = juce::jlimit (0.0f, 1.0f, ((p - p1).x * d.x + (p - p1).y * d.y) / (d.x * d.x + d.y * d.y));
    return a.interpolatedWith (b, t);
}

juce::Colour diagonalAt (juce::Rectangle<float> r, juce::Colour a, juce::Colour b, juce::Point<float> p)
{
    return gradientAt (a, r.getTopLeft(), b, r.getBottomRight(), p);
}

juce::Colour verticalAt (juce::Rectangle<float> r, juce::Colour a, juce::Colour b, juce::Point<float> p)
{
    return gradientAt (a, r.getTopLeft(), b, r.getBottomLeft(), p);
}

TEST_F (SlotFaces, EveryTypeShowsItsEnclosureColour)
{
    // A bare spot of each enclosure, clear of print and controls, shows the
    // face's own shading: the look table's body colour where the face takes
    // it from there, the fixed finish of the faces that have their own.
    struct Probe
    {
        juce::Point<float> at;
        juce::Colour expected;
        int tolerance;
    };
    const auto probeFor = [] (const SlotView& v) -> Probe
    {
        const auto f = v.faceBounds;
        const auto body = juce::Colour (stompui::looks[(size_t) (v.type - 1)].bodyColour);
        const juce::Point<float> lowerLeft (f.getX() + 4.5f, f.getBottom() - 20.5f);
        switch (v.type)
        {
            case 1: case 15: // hammertone: speckled
                return { lowerLeft, diagonalAt (f, body.brighter (0.12f), body.darker (0.2f), lowerLeft), 32 };
            case 2:
            {
                const auto d = f.getWidth() / 2.0f;
                const juce::Point<float> p (f.getCentreX() - 0.7f * d, f.getCentreY() + 0.35f * d);
                const auto c = juce::Colour (0xff7aa9ae);
                return { p, diagonalAt (f, c.brighter (0.2f), c.darker (0.35f), p), 32 };
            }
            case 3:
            {
                const juce::Point<float> p (f.getX() + 3.5f, f.getBottom() - 20.5f);
                const auto green = juce::Colour (0xff3fbf4e);
                return { p, diagonalAt (f, green.brighter (0.12f), green.darker (0.22f), p), 6 };
            }
            case 4:
            {
                const juce::Point<float> p (f.getX() + 4.5f, f.getCentreY());
                return { p, diagonalAt (f, juce::Colour (0xffd9dcdf), juce::Colour (0xff8f9499), p), 6 };
            }
            case 6:
            {
                const juce::Point<float> p (f.getX() + 4.5f, f.getCentreY());
                return { p, verticalAt (f, juce::Colour (0xff222327), juce::Colour (0xff0d0d0f), p), 12 };
            }
            case 7: // brushed gold
                return { lowerLeft, diagonalAt (f, juce::Colour (0xffe9cf86), juce::Colour (0xffa9842f), lowerLeft), 20 };
            case 8:
                return { lowerLeft, diagonalAt (f, juce::Colour (0xfff1f2f3), juce::Colour (0xffaeb1b6), lowerLeft), 6 };
            case 11:
            {
                const juce::Point<float> p (f.getX() + 3.0f, f.getY() + 30.5f);
                return { p, gradientAt (juce::Colour (0xff2b2c2f), f.getTopLeft(), juce::Colour (0xff111113), f.getTopRight(), p), 6 };
            }
            case 16:
            {
                const auto u = f.withHeight (0.6f * f.getHeight());
                const juce::Point<float> p (u.getX() + 4.5f, u.getCentreY());
                return { p, diagonalAt (u, juce::Colour (0xff5a6066), juce::Colour (0xff33373b), p), 16 };
            }
            case 17:
            {
                const juce::Point<float> p (f.getX() + 4.5f, f.getBottom() - 10.5f);
                return { p, diagonalAt (f, juce::Colour (0xffd2d5d9), juce::Colour (0xff9da2a8), p), 10 };
            }
            case 21: case 23: case 24: // box
            {
                const juce::Point<float> p (f.getX() + 6.5f, f.getBottom() - 24.5f);
                return { p, diagonalAt (f, body.brighter (0.18f), body.darker (0.3f), p), 6 };
            }
            default: // compact: the pedal plate
                return { lowerLeft, verticalAt (f, body.brighter (0.1f), body.darker (0.18f), lowerLeft), 6 };
        }
    };

    for (int type = 1; type <= 24; ++type)
    {
        const auto view = slotWith (type);
        ASSERT_FALSE (view->faceBounds.isEmpty()) << type;
        const auto probe = probeFor (*view);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = snapshot (*view, scale);
            const auto seen = image.getPixelAt ((int) (probe.at.x * scale), (int) (probe.at.y * scale));
            EXPECT_LE (colourDistance (seen, probe.expected), probe.tolerance)
                << "type " << type << " at scale " << scale << ": saw " << seen.toDisplayString (true)
                << ", expected " << probe.expected.toDisplayString (true);
        }
    }
}

TEST_F (SlotFaces, LedFollowsTheOnParameter)
{
    struct Case { int type; juce::uint32 lit, unlit; };
    const Case cases[] = {
        { 1, 0xffff3b2a, 0xff4a1612 },  { 2, 0xffff3b2a, 0xff4a1612 },  { 3, 0xffff3b2a, 0xff4a1612 },
        { 4, 0xffff3b2a, 0xff4a1612 },  { 5, 0xffff3b2a, 0xff4a1612 },  { 6, 0xffff3b2a, 0xff4a1612 },
        { 7, 0xffff3b2a, 0xff4a1612 },  { 8, 0xffff3b2a, 0xff4a1612 },  { 10, 0xffff3b2a, 0xff4a1612 },
        { 11, 0xffff3b2a, 0xff4a1612 }, { 17, 0xff3ee870, 0xff12401f }, { 21, 0xffff3b2a, 0xff4a1612 },
        { 24, 0xffff3b2a, 0xff4a1612 },
    };
    for (const auto& c : cases)
    {
        const auto view = slotWith (c.type, true);
        const auto centre = view->ledBounds.getCentre();
        for (const float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (colourNear (snapshot (*view, scale), centre * scale, juce::Colour (c.lit), 0, 8))
                << "type " << c.type << " on, scale " << scale;

        // Switched off through the parameter, as a host or the footswitch
        // would: the unlit LED, under the shade of an off pedal.
        set (0, ".on", 0.0f);
        const auto unlit = juce::Colour (c.unlit).overlaidWith (juce::Colours::black.withAlpha (stompui::offShadeAlpha));
        for (const float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (colourNear (snapshot (*view, scale), centre * scale, unlit, 0, 8))
                << "type " << c.type << " off, scale " << scale;
    }
}

TEST_F (SlotFaces, OffPedalsAreDimmedOnEveryFace)
{
    // A row of pedals reads at a glance: switched off, every face is
    // plainly darker all over (print, knobs and switches with it) and its
    // LED dark. Probed on a grid of points of the enclosure: those the pedal
    // switched on covers wholly (its shadow and the board behind let some
    // through), whatever outline the shade is drawn with.
    for (int type = 1; type <= 24; ++type)
    {
        SCOPED_TRACE (type);
        const auto view = slotWith (type, true);
        const auto on = snapshot (*view);

        std::vector<juce::Point<float>> probes;
        const auto f = view->faceBounds;
        for (int i = 1; i < 8; ++i)
            for (int j = 1; j < 8; ++j)
            {
                const juce::Point<float> p (f.getX() + f.getWidth() * (float) i / 8.0f, f.getY() + f.getHeight() * (float) j / 8.0f);
                if (on.getPixelAt ((int) p.x, (int) p.y).getAlpha() == 255 && ! view->ledBounds.expanded (8.0f).contains (p))
                    probes.push_back (p);
            }
        ASSERT_GE (probes.size(), 10u);

        const auto brightness = [&probes] (const juce::Image& image)
        {
            float sum = 0.0f;
            for (const auto p : probes)
                sum += image.getPixelAt ((int) p.x, (int) p.y).getPerceivedBrightness();
            return sum / (float) probes.size();
        };
        set (0, ".on", 0.0f);
        const auto off = snapshot (*view);
        EXPECT_LT (brightness (off), 0.7f * brightness (on));
        if (! view->ledBounds.isEmpty())
        {
            EXPECT_LT (off.getPixelAt ((int) view->ledBounds.getCentreX(), (int) view->ledBounds.getCentreY()).getPerceivedBrightness(),
                       0.2f);
        }

        // Switched back on, the face is as bright as before.
        set (0, ".on", 1.0f);
        EXPECT_TRUE (samePixels (snapshot (*view), on));
    }
}

TEST_F (SlotFaces, OffShadeStaysOnTheEnclosure)
{
    // Switched off, a pedal darkens only itself: around it the board (and
    // the pedal's own shadow) shows as with the pedal on. The points are the
    // face's geometry as the player sees it: just outside the enclosure's
    // rectangle all round, on the name strip, and for the round pedal on a
    // ring just outside its circle and in the rectangle's corners, which the
    // circle leaves bare. The pedal's own controls may stand beyond its
    // rectangle (the wah's auto knob on its rod) and are passed by.
    for (int type = 1; type <= 24; ++type)
    {
        SCOPED_TRACE (type);
        const auto view = slotWith (type, true);
        const auto f = view->faceBounds;
        ASSERT_FALSE (f.isEmpty());
        std::vector<juce::Point<float>> outside;
        for (int i = 0; i <= 8; ++i)
        {
            const auto t = (float) i / 8.0f;
            const auto x = f.getX() + t * f.getWidth(), y = f.getY() + t * f.getHeight();
            outside.insert (outside.end(), { { x, f.getY() - 2.5f }, { x, f.getBottom() + 2.5f },
                                             { f.getX() - 2.5f, y }, { f.getRight() + 2.5f, y } });
        }
        outside.push_back (view->nameButton.getBounds().toFloat().getCentre());
        if (type == 2)
        {
            const auto centre = f.getCentre();
            const auto radius = f.getWidth() / 2.0f;
            for (int i = 0; i < 36; ++i)
            {
                const auto angle = juce::MathConstants<float>::twoPi * (float) i / 36.0f;
                outside.push_back (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * (radius + 2.5f));
            }
            for (const auto corner : { f.getTopLeft(), f.getTopRight(), f.getBottomLeft(), f.getBottomRight() })
                outside.push_back (corner + (centre - corner) * 0.12f);
        }
        std::vector<juce::Rectangle<float>> controls;
        for (auto* child : view->getChildren())
            if (child != &view->nameButton && child != &view->removeButton && child != &view->addButton)
                controls.push_back (child->getBounds().toFloat().expanded (3.0f));
        const auto onControl = [&controls] (juce::Point<float> p)
        {
            return std::any_of (controls.begin(), controls.end(), [p] (const auto& r) { return r.contains (p); });
        };

        for (const float scale : { 1.0f, 2.0f })
        {
            set (0, ".on", 1.0f);
            const auto on = snapshot (*view, scale);
            set (0, ".on", 0.0f);
            const auto off = snapshot (*view, scale);
            int probed = 0;
            for (const auto p : outside)
            {
                if (onControl (p))
                    continue;
                const auto px = juce::roundToInt (p.x * scale - 0.5f), py = juce::roundToInt (p.y * scale - 0.5f);
                if (! on.getBounds().contains (px, py))
                    continue;
                ++probed;
                EXPECT_EQ (off.getPixelAt (px, py), on.getPixelAt (px, py))
                    << "at " << p.toString() << " (scale " << scale << ")";
            }
            EXPECT_GE (probed, type == 2 ? 60 : 24);
        }
    }
}

TEST_F (SlotFaces, RockersPrintThePositionTheyStandAtBrightOnTheScreen)
{
    // The vibe's mode rocker and the envelope filter's three rockers: the
    // printed word on the side the rocker stands at is bright, the other
    // faint, plainly apart at scale 1 (the power rocker's words too, on the
    // dimmed face of a pedal it switched off). Moved by the host (from its
    // own thread, or the message thread) or clicked, the slot asks for the
    // words to be repainted itself: the screen, which repaints only what was
    // asked, shows what a fresh picture of the slot shows.
    const auto brightestIn = [] (const juce::Image& image, juce::Rectangle<float> r)
    {
        float best = 0.0f;
        for (int y = (int) r.getY(); y < (int) r.getBottom(); ++y)
            for (int x = (int) r.getX(); x < (int) r.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getPerceivedBrightness());
        return best;
    };
    struct Case { int type; size_t rocker; const char* suffix; float high; bool below; };
    const Case cases[] = {
        { 16, 0, ".k4", 10.0f, true },  // CHORUS | VIBRATO under it
        { 17, 0, ".k4", 10.0f, false }, // LOW | HIGH either side
        { 17, 1, ".k5", 10.0f, false }, // DOWN | UP
        { 17, 2, ".on", 1.0f, false },  // OFF | ON
    };
    enum class Move { hostThread, messageThread, click };
    for (const auto& c : cases)
        for (const auto move : { Move::hostThread, Move::messageThread, Move::click })
        {
            SCOPED_TRACE (juce::String (c.type) + c.suffix + (move == Move::click ? " clicked" : move == Move::hostThread ? " by the host's thread" : " by the host"));
            set (0, c.suffix, 0.0f);
            const auto view = slotWith (c.type);
            ASSERT_GT (view->rockers.size(), c.rocker);
            auto& rocker = *view->rockers[c.rocker];
            const auto r = rocker.getBounds().toFloat();
            // Where a player reads each word: under the rocker, either side
            // of its middle; or level with it, either side of it.
            const auto left = c.below ? juce::Rectangle<float> (r.getCentreX() - 45.0f, r.getBottom() + 2.0f, 42.0f, 11.0f)
                                      : juce::Rectangle<float> (r.getX() - 30.0f, r.getY(), 28.0f, r.getHeight());
            const auto right = c.below ? juce::Rectangle<float> (r.getCentreX() + 3.0f, r.getBottom() + 2.0f, 42.0f, 11.0f)
                                       : juce::Rectangle<float> (r.getRight() + 2.0f, r.getY(), 28.0f, r.getHeight());
            RepaintRecorder window (*view);
            for (const bool high : { true, false })
                for (const float scale : { 1.0f, 2.0f })
                {
                    SCOPED_TRACE ((high ? "to high at " : "to low at ") + juce::String (scale));
                    set (0, c.suffix, high ? 0.0f : c.high);
                    const auto before = snapshot (*view, scale);
                    window.forget();
                    if (move == Move::click)
                    {
                        clickAt (rocker, rocker.getLocalBounds().getCentre().toFloat());
                    }
                    else
                    {
                        auto* p = processor.parameters.getParameter ("slot1" + juce::String (c.suffix));
                        const auto value = p->convertTo0to1 (high ? c.high : 0.0f);
                        if (move == Move::hostThread)
                            std::thread ([p, value] { p->setValueNotifyingHost (value); }).join();
                        else
                            p->setValueNotifyingHost (value);
                    }
                    testsupport::deliverQueued();
                    ASSERT_EQ (rocker.position >= 0.5f, high) << "the premise: the rocker moved";

                    const auto now = snapshot (*view, scale);
                    EXPECT_GT (brightestIn (now, (high ? right : left) * scale) - brightestIn (now, (high ? left : right) * scale), 0.2f);
                    const auto screen = window.screen (before, now, scale);
                    EXPECT_EQ (differingPixels (screen, now), 0) << "the screen kept the old words";
                }
        }
}

TEST_F (SlotFaces, PrintReadsOnItsEnclosure)
{
    // The compact boxes' and the green overdrive's print against the paint
    // under it: knob captions, the kind and the name at 4.5:1 or more.
    struct Case { int type; bool compact; };
    const Case cases[] = { { 3, false }, { 5, true }, { 9, true }, { 12, true }, { 13, true }, { 14, true },
                           { 18, true }, { 19, true }, { 20, true }, { 22, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto view = slotWith (c.type);
        const auto image = snapshot (*view, 2.0f);
        const auto f = view->faceBounds;
        std::vector<juce::Rectangle<float>> boxes;
        for (int i = 0; i < (int) view->knobs.size(); ++i)
        {
            const auto k = view->knobs[(size_t) i].slider->getBounds().toFloat();
            const bool above = c.compact ? i == view->centreKnob : i == 1;
            boxes.push_back (above ? juce::Rectangle<float> (k.getX() - 16.0f, k.getY() - 11.0f, k.getWidth() + 32.0f, 10.0f)
                                   : juce::Rectangle<float> (k.getX() - 16.0f, k.getBottom() + (c.compact ? -1.0f : -3.0f),
                                                             k.getWidth() + 32.0f, 10.0f));
        }
        if (c.compact)
        {
            boxes.push_back ({ f.getX() + 6.0f, view->seamY + 24.0f, f.getWidth() - 12.0f, 24.0f }); // the kind
            boxes.push_back ({ f.getX() + 20.0f, view->seamY + 46.0f, f.getWidth() - 40.0f, 14.0f }); // the name
        }
        else
        {
            boxes.push_back ({ f.getX() + 10.0f, view->plateTop + 2.0f, f.getWidth() - 20.0f, 26.0f }); // GREEN 808
        }
        for (const auto& box : boxes)
            EXPECT_GE (textContrastIn (image, (box * 2.0f).toNearestInt()), 4.5) << box.toString();
    }
}

TEST_F (SlotFaces, TreadlesShadeByTheirPedalParameter)
{
    // The wah pad and the vibe's foot control show where the first knob
    // stands: rocked to the toe, the top end darkens and the heel end clears.
    struct Case { int type; float topInset, bottomInset; };
    for (const auto c : { Case { 11, 18.0f, 19.0f }, Case { 16, 3.0f, 3.0f } })
    {
        const auto view = slotWith (c.type);
        const auto tr = view->treadleBounds;
        ASSERT_FALSE (tr.isEmpty()) << c.type;
        const juce::Point<int> top ((int) tr.getCentreX(), (int) (tr.getY() + c.topInset));
        const juce::Point<int> bottom ((int) tr.getCentreX(), (int) (tr.getBottom() - c.bottomInset));
        const auto brightnessAt = [] (const juce::Image& image, juce::Point<int> p)
        {
            const auto px = image.getPixelAt (p.x, p.y);
            return (px.getRed() + px.getGreen() + px.getBlue()) / 3;
        };

        set (0, ".k1", 0.0f);
        const auto heel = snapshot (*view);
        set (0, ".k1", 10.0f);
        const auto toe = snapshot (*view);
        EXPECT_LT (brightnessAt (toe, top) + 5, brightnessAt (heel, top)) << c.type;
        EXPECT_GT (brightnessAt (toe, bottom), brightnessAt (heel, bottom) + 5) << c.type;
    }
}

TEST_F (SlotFaces, EveryTypePaintsIdenticallyTwice)
{
    for (int type = 0; type <= 24; ++type)
    {
        const auto a = slotWith (type, true, 0);
        const auto b = slotWith (type, true, 5);
        for (const float scale : { 1.0f, 2.0f })
        {
            EXPECT_TRUE (samePixels (snapshot (*a, scale), snapshot (*a, scale))) << "type " << type << " at " << scale;
            // Another slot with the same pedal has the same face below its name strip.
            if (type > 0)
            {
                const auto area = a->getLocalBounds().withTrimmedTop (26);
                EXPECT_TRUE (samePixels (a->createComponentSnapshot (area, true, scale), b->createComponentSnapshot (area, true, scale)))
                    << "type " << type << " at " << scale;
            }
        }
    }
}

TEST_F (SlotFaces, TinySlotsPaintWithoutFault)
{
    for (int type = 0; type <= 24; ++type)
    {
        const auto view = slotWith (type);
        for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 6, 6 }, { 13, 25 }, { 20, 30 }, { 60, 40 }, { 100, 80 } })
        {
            view->setSize (size.x, size.y);
            juce::Image image (juce::Image::ARGB, 120, 100, true);
            juce::Graphics g (image);
            view->paintEntireComponent (g, true);
            view->nameButton.paintEntireComponent (g, true);
        }
    }
}

TEST_F (SlotFaces, EmptySlotShowsADashedOutlineAndItsNumber)
{
    const auto dash = col::line.brighter (0.4f);
    const auto caption = juce::Rectangle<int> (8, 4, slotW - 16, 40);

    const auto english = [&]
    {
        const auto view = slotWith (0, false, 6);
        return snapshot (*view);
    }();

    // Down the left edge the outline breaks into dashes.
    int onDash = 0, inGap = 0;
    for (int y = 40; y < slotH - 40; ++y)
    {
        const auto px = english.getPixelAt (8, y);
        if (px.getAlpha() > 150 && colourDistance (px.withAlpha ((juce::uint8) 0xff), dash) <= 20)
            ++onDash;
        else if (px.getAlpha() == 0)
            ++inGap;
    }
    EXPECT_GT (onDash, 60);
    EXPECT_GT (inGap, 60);

    // No LED on an empty slot, lit or not.
    for (int y = 0; y < english.getHeight(); ++y)
        for (int x = 0; x < english.getWidth(); ++x)
            ASSERT_GT (colourDistance (english.getPixelAt (x, y), juce::Colour (0xffff3b2a)), 30);

    // The caption names the slot in the window's language; the outline stays.
    ScopedLanguage japanese (grivo::lang::japanese);
    const auto view = slotWith (0, false, 6);
    const auto ja = snapshot (*view);
    EXPECT_FALSE (samePixels (english.getClippedImage (caption), ja.getClippedImage (caption)));
    const auto below = juce::Rectangle<int> (0, 60, slotW, slotH - 60);
    EXPECT_TRUE (samePixels (english.getClippedImage (below.withWidth (40)), ja.getClippedImage (below.withWidth (40))));
}
} // namespace
} // namespace slot_faces_test
