// The faces of the rocking wah, the console vibe with its foot control and
// the brushed envelope filter.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

#include <iterator>

using namespace stompui::kit;

namespace stompui
{
namespace
{
// Where the first knob (the treadle or speed) stands, 0..1; the middle
// when the slot has no knob.
float treadlePosition (const FaceState& s)
{
    // Knob values run from 0 to 10: 7.5 gives 0.75, and 12 is held at 1.
    return s.knobs.empty() ? 0.5f : juce::jlimit (0.0f, 1.0f, (float) s.knobs.front().value / 10.0f);
}
} // namespace

// Paints from back to front: rod, shadow, body, treadle, pad, name band, then LED and captions.
// The first knob's value only shades the pad; the second, when there is one, gets the rod and the
// AUTO caption. The knob itself is not drawn here.
void paintWah (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, tr = s.treadle;
    // How far each side leans in, 6 % of the width. faceOutline repeats this factor and the corner
    // sizes 16 and 10, so a change here must be made there too or the off shade no longer fits the
    // body.
    const auto d = 0.06f * face.getWidth();

    // The rod to the auto knob, drawn first so the body covers its end.
    if (s.knobs.size() >= 2)
    {
        const auto k1 = kb (s.knobs[1]);
        g.setColour (juce::Colour (0xff7d8086));
        // Starts 6 units inside the body's right edge and ends 4 units past the knob's left bound.
        // With the knob 20 units clear of the body the rod is 30 long; a knob too far left makes
        // the width negative, which area turns into zero.
        g.fillRect (area (face.getRight() - 6.0f, k1.getY() + k1.getHeight() / 2.0f - 3.0f, k1.getX() - face.getRight() + 10.0f, 6.0f));
    }

    const auto body = taperShape (face, d, 16.0f, 10.0f);
    // Has to come before the body's fill, which covers the part of the blurred shadow lying under
    // the enclosure.
    juce::DropShadow (black (0x99), 16, { 4, 10 }).drawForPath (g, body);
    horizontal (g, face, juce::Colour (0xff2b2c2f), juce::Colour (0xff111113));
    g.fillPath (body);
    g.setColour (white (0x1a));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Without a treadle there is nothing to carry the pad or the names, so the face ends after the
    // body and its LED, and the AUTO caption is left out as well.
    if (tr.isEmpty())
    {
        drawLed (g, s.led, s.lit());
        return;
    }

    // The metal treadle tapers like the body.
    const auto e = face.getHeight() > 0.0f ? tr.getHeight() * d / face.getHeight() : 0.0f;
    // The lean e is the body's lean scaled by the height ratio, which keeps the edges parallel to
    // the body's: with d 12 on a face 300 high, a treadle 150 high leans in by 6.
    const auto treadle = taperShape (tr, e, 12.0f, 7.0f);
    // A radial gradient centred on the top left corner. Its radius is half the treadle's width,
    // and beyond that the metal stays at the lighter colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9da2), tr.getX(), tr.getY(),
                                             juce::Colour (0xffd9dbde), tr.getX() + tr.getWidth() / 2.0f, tr.getY(), true));
    g.fillPath (treadle);
    {
        // The clip lives only in this block. The outline stroked after it is centred on the edge
        // and would lose its outer half if the clip still held.
        const Clip clip (g, treadle);
        for (auto y = tr.getY(); y < tr.getBottom(); y += 1.0f)
        {
            const auto i = (int) y;
            // A brushed grain without a random generator: each row gets one of seven alphas from
            // 0.02 to about 0.054. Row 11 gives 62, remainder 6, so alpha 0.054. Adding 7 and
            // taking the remainder again keeps it from going negative for rows above the origin.
            const auto a = (float) ((((int) (5.7f * y)) % 7 + 7) % 7) * 0.04f / 7.0f + 0.02f;
            g.setColour (withAlpha ((i & 1) != 0 ? juce::Colours::black : juce::Colours::white, a));
            g.fillRect (juce::Rectangle<float> (tr.getX(), (float) i, tr.getWidth(), 1.0f));
        }
    }
    g.setColour (black (0x59));
    g.strokePath (treadle, juce::PathStrokeType (1.0f));

    // The rubber pad, ribbed above and below its name band.
    const auto p = area (tr.getX() + 6.0f, tr.getY() + 15.0f, tr.getWidth() - 12.0f, tr.getHeight() - 29.0f);
    // The same slope once more, now scaled from the treadle's height to the pad's; the test keeps
    // a treadle of no height from dividing by zero.
    const auto pad = taperShape (p, tr.getHeight() > 0.0f ? p.getHeight() * e / tr.getHeight() : 0.0f, 5.0f, 4.0f);
    g.setColour (juce::Colour (0xff242427));
    g.fillPath (pad);
    {
        const Clip clip (g, pad);
        // L is the top of the name band, which is 30 high and so leaves 16 units of pad below it.
        // r is how much lower a rib's ends lie than its middle, which makes each rib a shallow
        // chevron.
        const auto L = p.getBottom() - 46.0f;
        const auto r = 0.16f * p.getWidth();
        for (auto y = p.getY() + 6.0f; y < p.getBottom() + r; y += 8.0f)
        {
            // Leaves out ribs that would crowd the band. With L 100 and r 8, those peaking between
            // 97 and 141 are skipped. One peaking at 96 still has its ends at 104, inside the
            // band, which is why the band is painted after the ribs.
            if (y > L - 3.0f && y - r < L + 33.0f)
                continue;
            juce::Path rib;
            rib.startNewSubPath (p.getX() - 2.0f, y + r);
            rib.lineTo (p.getCentreX(), y);
            rib.lineTo (p.getRight() + 2.0f, y + r);
            g.setColour (white (0x12));
            // The light copy sits 1.3 lower and is drawn first; the wider dark rib then covers
            // most of it and leaves a thin highlight along the lower edge.
            g.strokePath (rib, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.3f));
            g.setColour (juce::Colour (0xff0c0c0e));
            g.strokePath (rib, juce::PathStrokeType (2.4f));
        }

        g.setColour (juce::Colour (0xff1b1b1e));
        g.fillRect (area (p.getX(), L, p.getWidth(), 30.0f));
        // The two edge lines build their rectangles directly, without the clamping of area, so the
        // width is tested here. Cutting y to a whole number keeps each line on a single row of
        // units.
        if (p.getWidth() > 0.0f)
        {
            g.setColour (black (0x99));
            g.fillRect (juce::Rectangle<float> (p.getX(), (float) (int) L, p.getWidth(), 1.0f));
            g.setColour (white (0x0f));
            g.fillRect (juce::Rectangle<float> (p.getX(), (float) (int) (L + 30.0f), p.getWidth(), 1.0f));
        }

        // Engraved: a dark copy a unit lower under a light one, the light
        // one bright enough to read on the near-black band.
        g.setFont (sans (13.0f, juce::Font::bold));
        g.setColour (black (0xcc));
        text (g, "BLACK WAH", area (p.getX(), L + 1.0f, p.getWidth(), 30.0f));
        g.setColour (white (0x99));
        text (g, "BLACK WAH", area (p.getX(), L, p.getWidth(), 30.0f));

        // The rocked pedal: the end pressed down lies in shadow.
        const auto v = treadlePosition (s);
        // At v 0.8 the top is darkened with alpha 0.24 and the bottom with 0.06. This comes after
        // the band and its lettering so that the shade falls on them too.
        vertical (g, juce::Colours::black.withAlpha (0.3f * v), p.getY(), juce::Colours::black.withAlpha (0.3f * (1.0f - v)),
                  p.getBottom(), p.getX());
        g.fillPath (pad);
    }
    g.setColour (black (0x80));
    g.strokePath (pad, juce::PathStrokeType (1.0f));

    drawLed (g, s.led, s.lit());

    // The maker's name on the bare metal below the pad, clear of the band.
    g.setColour (juce::Colour (0xff2a2b2e));
    g.setFont (uiFont (minimumTextHeight, true));
    // The pad ends 14 units above the treadle's bottom, so this strip begins exactly where the
    // rubber stops.
    text (g, "STUDIO VELMORA", area (tr.getX(), tr.getBottom() - 14.0f, tr.getWidth(), 14.0f));

    if (s.knobs.size() >= 2)
    {
        const auto k1 = kb (s.knobs[1]);
        g.setColour (juce::Colour (0xccf2f2ee));
        g.setFont (uiFont (minimumTextHeight, true));
        text (g, "AUTO", area (k1.getX() - 8.0f, k1.getBottom() - 1.0f, k1.getWidth() + 16.0f, 11.0f));
    }
}

// The enclosure takes the upper 60 % of the face and the foot control is painted last, from the
// treadle's rectangle. LED, rocker, footswitch and treadle may each be missing, and then only
// their own part is left out.
void paintVibe (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, w = s.window, tr = s.treadle, led = s.led;
    // faceOutline uses the same 0.6 for its silhouette, so the two must change together.
    const auto u = area (face.getX(), face.getY(), face.getWidth(), 0.6f * face.getHeight());
    const auto cream = juce::Colour (0xfff0ece2);

    shadow (g, u, 8.0f);
    diagonal (g, u, juce::Colour (0xff5a6066), juce::Colour (0xff33373b));
    g.fillRoundedRectangle (u, 8.0f);
    {
        const Clip clip (g, u);
        // The fixed seed gives the same flecks each time, but only while the draws keep their
        // order: x, y, then the coin for light or dark. One more draw in the loop would rearrange
        // the whole pattern.
        Speckle speckle (5);
        for (int i = 0; i < 700; ++i)
        {
            const auto x = u.getX() + speckle.next() * u.getWidth();
            const auto y = u.getY() + speckle.next() * u.getHeight();
            g.setColour (speckle.coin() ? white (0x0d) : black (0x0d));
            g.fillEllipse (x, y, 3.0f, 3.0f);
        }
    }

    g.setColour (juce::Colour (0xff0d0d0f));
    g.fillRoundedRectangle (w, 3.0f);
    g.setColour (white (0x26));
    // Inset by half a unit, so that the 1 unit stroke, centred on its line, stays wholly inside
    // the window.
    g.drawRoundedRectangle (area (w.getX() + 0.5f, w.getY() + 0.5f, w.getWidth() - 1.0f, w.getHeight() - 1.0f), 3.0f, 1.0f);

    // In an empty window the corners fall together and the screws would pile up, hence the test.
    if (! w.isEmpty())
    {
        g.setColour (juce::Colour (0xffb8bcc0));
        for (const auto corner : { w.getTopLeft(), w.getTopRight(), w.getBottomLeft(), w.getBottomRight() })
        {
            // Moves each screw 6 units inwards from its corner. A window from 10 to 110 gets them
            // at 16 and 104; the exact comparison works because the left corners carry the very
            // value getX returns.
            const auto sx = corner.x + (corner.x == w.getX() ? 6.0f : -6.0f);
            const auto sy = corner.y + (corner.y == w.getY() ? 6.0f : -6.0f);
            g.fillEllipse (sx - 2.5f, sy - 2.5f, 5.0f, 5.0f);
        }
    }

    g.setColour (cream);
    g.setFont (serif (26.0f, juce::Font::bold | juce::Font::italic));
    text (g, "Swirl-Vibe", area (w.getX(), w.getY() + 6.0f, w.getWidth() - 30.0f, 40.0f));

    // A lamp behind a chrome bezel rather than an LED.
    if (! led.isEmpty())
    {
        const bool on = s.lit();
        g.setColour (juce::Colour (0xffa9adb2));
        g.fillEllipse (led.expanded (4.0f));
        diagonal (g, led, juce::Colour (on ? 0xffff6a3a : 0xff5a1a10), juce::Colour (on ? 0xffb01808 : 0xff2a0a06));
        g.fillEllipse (led);
        // The glow is painted last here, tinting the lens and the bezel as well, whereas drawLed
        // puts its halo underneath.
        if (on)
        {
            g.setColour (juce::Colour (0x55ff4a20));
            g.fillEllipse (led.expanded (8.0f));
        }
    }

    // The first knob is the speed, worked by the foot control.
    g.setColour (cream);
    for (size_t i = 1; i < s.knobs.size(); ++i)
    {
        const auto k = kb (s.knobs[i]);
        g.setFont (uiFont (8.0f, true));
        text (g, caption (s.knobs[i]), area (k.getX() - 14.0f, k.getBottom() + 1.0f, k.getWidth() + 28.0f, 10.0f));
        g.setFont (uiFont (minimumTextHeight, false));
        // MIN and MAX mirror each other: both boxes are 22 wide and reach 8 units into the knob's
        // bounds, level with its lowest 10 units. The caption starts below them, 1 unit under the
        // knob.
        text (g, "MIN", area (k.getX() - 14.0f, k.getBottom() - 10.0f, 22.0f, 9.0f));
        text (g, "MAX", area (k.getRight() - 8.0f, k.getBottom() - 10.0f, 22.0f, 9.0f));
    }

    if (! s.rockers.empty())
    {
        // The mode the rocker stands at is printed bright, the other faint.
        const auto r = s.rockers.front().toFloat();
        // Half way and above counts as vibrato. A rocker without a stored position reads as
        // chorus.
        const bool vibrato = ! s.rockerPositions.empty() && s.rockerPositions.front() >= 0.5f;
        g.setFont (uiFont (minimumTextHeight, true));
        g.setColour (cream.withAlpha (vibrato ? unsetPositionAlpha : 1.0f));
        // The two words are justified towards each other and stop 3 units short of the rocker's
        // centre line on either side.
        text (g, "CHORUS", area (r.getCentreX() - 52.0f, r.getBottom() + 3.0f, 49.0f, 10.0f), juce::Justification::centredRight);
        g.setColour (cream.withAlpha (vibrato ? 1.0f : unsetPositionAlpha));
        text (g, "VIBRATO", area (r.getCentreX() + 3.0f, r.getBottom() + 3.0f, 49.0f, 10.0f), juce::Justification::centredLeft);
        g.setColour (cream);
    }

    if (s.footswitch.has_value())
    {
        // The power toggle: its lever up when on, down when off.
        const auto f = s.footswitch->bounds.toFloat();
        const auto c = f.getCentre();
        g.setColour (juce::Colour (0xffc9ccd0));
        g.fillEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
        // y grows downwards, so the negative offset is the raised lever.
        const auto end = c.translated (0.0f, s.footswitch->on ? -10.0f : 10.0f);
        g.setColour (juce::Colour (0xffe6e8ea));
        g.drawLine (c.x, c.y, end.x, end.y, 3.5f);
        g.fillEllipse (end.x - 2.5f, end.y - 2.5f, 5.0f, 5.0f);

        g.setColour (cream);
        g.setFont (uiFont (minimumTextHeight, true));
        // "ON" beside the lever's upper end, on its right: on the left it
        // stood under the intensity knob's caption and read as one line
        // with it.
        text (g, "ON", area (f.getRight() + 1.0f, f.getY(), 18.0f, 11.0f), juce::Justification::centredLeft);
        text (g, "POWER SW.", area (f.getX() - 58.0f, f.getBottom() - 11.0f, 56.0f, 10.0f), juce::Justification::centredRight);
    }

    if (tr.isEmpty())
        return;

    // The foot control: a rocking plate on its base, shaded by where it stands.
    g.setColour (black (0x80));
    // The shadow has the size of the base painted next, moved 3 right and 6 down, the same offset
    // the kit's shadow uses for enclosures.
    g.fillRoundedRectangle (area (tr.getX() - 3.0f, tr.getY() + 2.0f, tr.getWidth() + 12.0f, tr.getHeight() + 8.0f), 8.0f);
    g.setColour (juce::Colour (0xff2b2d30));
    // The treadle grown by 6 units at the sides and 4 above and below. faceOutline grows it by the
    // same amounts to cover the base.
    g.fillRoundedRectangle (area (tr.getX() - 6.0f, tr.getY() - 4.0f, tr.getWidth() + 12.0f, tr.getHeight() + 8.0f), 8.0f);

    const auto v = treadlePosition (s);
    // The further v goes, the darker the top and the lighter the bottom; at 1 the bottom keeps its
    // plain colour. Since this depends on a knob's value, faceKey includes that value for this
    // face.
    vertical (g, juce::Colour (0xffe8eaec).darker (0.25f * v), tr.getY(), juce::Colour (0xffb4b8bc).darker (0.25f * (1.0f - v)),
              tr.getBottom(), tr.getX());
    g.fillRoundedRectangle (tr, 5.0f);
    g.setColour (black (0x4c));
    g.drawRoundedRectangle (tr, 5.0f, 1.0f);

    // Two dark grips centred at 30 and 70 % of the width: on a plate 100 wide they cover 17 to 43
    // and 57 to 83. They stay 9 units clear of the top and bottom, and a radius of half their
    // width rounds the ends.
    const auto gw = 0.26f * tr.getWidth(), gh = juce::jmax (0.0f, tr.getHeight() - 18.0f);
    g.setColour (juce::Colour (0xff121214));
    for (const float at : { 0.3f, 0.7f })
        g.fillRoundedRectangle (juce::Rectangle<float> (gw, gh).withCentre ({ tr.getX() + at * tr.getWidth(), tr.getCentreY() }), gw / 2.0f);

    g.setColour (juce::Colour (0xb2f0ece2));
    g.setFont (uiFont (minimumTextHeight, true));
    text (g, "SPEED", area (tr.getX() - 6.0f, tr.getBottom() + 5.0f, tr.getWidth() + 12.0f, 11.0f));
}

// The window's rectangle anchors most of the layout: groove, title, captions and name frame are
// measured from it, while rockers and LED bring their own places. Later layers cover earlier ones,
// so the order of the fills matters.
void paintMutron (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, w = s.window, led = s.led;
    const auto print = juce::Colour (0xfff4f4f0);
    const auto dark = juce::Colour (0xff121214);

    shadow (g, face, 6.0f);
    diagonal (g, face, juce::Colour (0xffd2d5d9), juce::Colour (0xff9da2a8));
    g.fillRoundedRectangle (face, 6.0f);
    {
        const Clip clip (g, face);
        for (auto y = face.getY(); y < face.getBottom(); y += 1.0f)
        {
            const auto i = (int) y;
            // Every third row is light and the two between are dark, which gives the metal its
            // brushed look.
            g.setColour (i % 3 == 0 ? white (0x0d) : black (0x08));
            g.fillRect (juce::Rectangle<float> (face.getX(), (float) i, face.getWidth(), 1.0f));
        }
    }

    // A dark line with a light one right under it reads as a cut in the metal. The title below is
    // placed from this height too.
    const auto groove = w.getBottom() + 12.0f;
    g.setColour (black (0x40));
    g.fillRect (area (face.getX(), groove, face.getWidth(), 3.0f));
    g.setColour (white (0x59));
    g.fillRect (area (face.getX(), groove + 3.0f, face.getWidth(), 1.5f));

    // The window: blue down the left and along the top, black at the bottom right.
    g.setColour (dark);
    g.fillRoundedRectangle (w, 10.0f);
    const auto half = w.getWidth() / 2.0f, band = 0.36f * w.getHeight();
    g.setColour (juce::Colour (0xff1f3d8c));
    // Painted one part at a time: the parts overlap, and one path of them
    // would leave the overlaps open where their windings cancel.
    g.fillRoundedRectangle (area (w.getX(), w.getY(), half, w.getHeight()), 10.0f);
    g.fillRoundedRectangle (area (w.getX(), w.getY(), w.getWidth(), band), 10.0f);
    // Reaches 2 units past the inner corner where the blue column and band meet, into the gap left
    // by the rounded corner of the dark panel painted next.
    g.fillRect (area (w.getX() + half - 12.0f, w.getY() + band - 12.0f, 14.0f, 14.0f));
    g.setColour (dark);
    // The 0.64 is what the band's 0.36 leaves: in a window 200 high the band takes 72 and this
    // panel 128, ending at the window's bottom.
    g.fillRoundedRectangle (area (w.getX() + half, w.getY() + band, half, 0.64f * w.getHeight()), 10.0f);

    g.setColour (print);
    g.setFont (sans (12.5f, juce::Font::bold));
    // Only the height of a caption follows its knob; all of them start at the window's left
    // margin.
    for (const auto& knob : s.knobs)
        text (g, caption (knob), area (w.getX() + 6.0f, kb (knob).getBottom() - 2.0f, half, 14.0f), juce::Justification::centredLeft);

    if (! s.knobs.empty())
    {
        // The mode selector's three positions.
        const auto k0 = kb (s.knobs.front());
        g.setFont (sans (9.0f, juce::Font::bold));
        text (g, "LP", area (k0.getX() - 14.0f, k0.getY() - 2.0f, 16.0f, 10.0f));
        text (g, "BP", area (k0.getCentreX() - 8.0f, k0.getY() - 11.0f, 16.0f, 10.0f));
        text (g, "HP", area (k0.getRight() - 2.0f, k0.getY() - 2.0f, 16.0f, 10.0f));
    }

    // The frame for the name, in the band's right half, 10 units in from the window's top and
    // right. It is drawn in the print colour still set from the captions.
    const auto b = area (w.getX() + half + 8.0f, w.getY() + 10.0f, half - 18.0f, band - 22.0f);
    g.drawRoundedRectangle (b, 4.0f, 1.5f);
    g.setFont (sans (15.0f, juce::Font::bold));
    text (g, "GRIVO", area (b.getX(), b.getY(), b.getWidth(), 0.55f * b.getHeight()), juce::Justification::centredBottom);
    g.setFont (uiFont (minimumTextHeight, false));
    text (g, "ENVELOPE FILTER", area (b.getX(), b.getY() + 0.58f * b.getHeight(), b.getWidth(), 0.42f * b.getHeight()),
          juce::Justification::centredTop);

    struct RockerText { const char* left; const char* right; const char* caption; };
    static constexpr RockerText rockerTexts[] = { { "LOW", "HIGH", "RANGE" }, { "DOWN", "UP", "DRIVE" }, { "OFF", "ON", "POWER" } };
    // Texts go by index, so the rockers must arrive as range, drive, power. A fourth would get no
    // print, and with fewer only the first texts appear.
    for (size_t i = 0; i < juce::jmin (s.rockers.size(), std::size (rockerTexts)); ++i)
    {
        // The position the rocker stands at is printed bright, the other faint.
        const auto r = s.rockers[i].toFloat();
        // A rocker with no stored position counts as standing at its left text.
        const bool high = i < s.rockerPositions.size() && s.rockerPositions[i] >= 0.5f;
        g.setFont (sans (8.5f, juce::Font::bold));
        g.setColour (print.withAlpha (high ? unsetPositionAlpha : 1.0f));
        text (g, rockerTexts[i].left, area (r.getX() - 34.0f, r.getY(), 32.0f, r.getHeight()), juce::Justification::centredRight);
        g.setColour (print.withAlpha (high ? 1.0f : unsetPositionAlpha));
        text (g, rockerTexts[i].right, area (r.getRight() + 2.0f, r.getY(), 32.0f, r.getHeight()), juce::Justification::centredLeft);
        g.setColour (print);
        g.setFont (sans (11.0f, juce::Font::bold));
        text (g, rockerTexts[i].caption, area (r.getX() - 20.0f, r.getBottom() + 1.0f, r.getWidth() + 40.0f, 13.0f));
    }

    // This one's LED is green.
    if (! led.isEmpty())
    {
        if (s.lit())
        {
            g.setColour (juce::Colour (0x5538ff6a));
            g.fillEllipse (led.expanded (5.0f));
        }
        g.setColour (juce::Colour (s.lit() ? 0xff3ee870 : 0xff12401f));
        g.fillEllipse (led);
    }

    g.setFont (sans (17.0f, juce::Font::bold, 1.2f));
    g.setColour (white (0x73));
    // The light copy lies 1 unit lower and is painted first, so the dark letters keep a bright
    // lower edge, like engraving in pale metal. The wah's dark band uses the reverse.
    text (g, "CHROME FILTER", area (face.getX(), groove + 7.0f, face.getWidth(), 20.0f));
    g.setColour (black (0x38));
    text (g, "CHROME FILTER", area (face.getX(), groove + 6.0f, face.getWidth(), 20.0f));
}
} // namespace stompui
