// The console vibe with its lamp, mode rocker, power toggle and foot control.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Splits the face in two: a speckled housing over the upper 60 percent, carrying the window, lamp,
// knob print, rocker words and toggle, and a foot control placed by its own rectangle. Each
// fitting is drawn from the geometry in s, and most are skipped when theirs is empty or absent.
// The foot control comes last because its absence ends the function early.
void paintVibe (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, w = s.window, tr = s.treadle, led = s.led;
    const auto u = area (face.getX(), face.getY(), face.getWidth(), 0.6f * face.getHeight());
    const auto cream = juce::Colour (0xfff0ece2);

    shadow (g, u, 8.0f);
    diagonal (g, u, juce::Colour (0xff5a6066), juce::Colour (0xff33373b));
    g.fillRoundedRectangle (u, 8.0f);
    {
        // Dots are placed by their top left corner, so one near the right or lower edge would
        // spill out of the housing without this clip.
        const Clip clip (g, u);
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
    g.drawRoundedRectangle (area (w.getX() + 0.5f, w.getY() + 0.5f, w.getWidth() - 1.0f, w.getHeight() - 1.0f), 3.0f, 1.0f);

    if (! w.isEmpty())
    {
        g.setColour (juce::Colour (0xffb8bcc0));
        for (const auto corner : { w.getTopLeft(), w.getTopRight(), w.getBottomLeft(), w.getBottomRight() })
        {
            // The exact comparison works because the corners come from w itself. Each screw moves
            // 6 units inwards from its corner; an empty window, where left and right could
            // coincide, has been ruled out above.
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
        // The halo is painted last and reaches 4 units past the bezel, so its one-third opaque red
        // tints both lamp and bezel.
        if (on)
        {
            g.setColour (juce::Colour (0x55ff4a20));
            g.fillEllipse (led.expanded (8.0f));
        }
    }

    // The first knob is the speed, worked by the foot control.
    g.setColour (cream);
    // Starting at 1 also means that nothing is printed when there are no knobs or just one. The
    // fonts are set inside the loop because each pass switches from the caption's to the smaller
    // one for MIN and MAX.
    for (size_t i = 1; i < s.knobs.size(); ++i)
    {
        const auto k = kb (s.knobs[i]);
        g.setFont (uiFont (8.0f, true));
        text (g, caption (s.knobs[i]), area (k.getX() - 14.0f, k.getBottom() + 1.0f, k.getWidth() + 28.0f, 10.0f));
        g.setFont (uiFont (minimumTextHeight, false));
        text (g, "MIN", area (k.getX() - 14.0f, k.getBottom() - 10.0f, 22.0f, 9.0f));
        text (g, "MAX", area (k.getRight() - 8.0f, k.getBottom() - 10.0f, 22.0f, 9.0f));
    }

    if (! s.rockers.empty())
    {
        // The mode the rocker stands at is printed bright, the other faint.
        const auto r = s.rockers.front().toFloat();
        // A rocker without a stored position counts as standing at CHORUS; from 0.5 upwards it is
        // VIBRATO.
        const bool vibrato = ! s.rockerPositions.empty() && s.rockerPositions.front() >= 0.5f;
        g.setFont (uiFont (minimumTextHeight, true));
        g.setColour (cream.withAlpha (vibrato ? unsetPositionAlpha : 1.0f));
        // The two boxes mirror each other about the rocker's centre and are justified towards it,
        // leaving a gap of 6 units between the words.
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
        // y grows downwards, so minus 10 puts the lever's tip above the pivot.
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

    // Anything added below this return is drawn only when there is a foot control, so fittings of
    // the housing belong above it.
    if (tr.isEmpty())
        return;

    // The foot control: a rocking plate on its base, shaded by where it stands.
    g.setColour (black (0x80));
    // The same size as the base that follows, but 3 units further right and 6 lower, so it shows
    // as a shadow along those two sides.
    g.fillRoundedRectangle (area (tr.getX() - 3.0f, tr.getY() + 2.0f, tr.getWidth() + 12.0f, tr.getHeight() + 8.0f), 8.0f);
    g.setColour (juce::Colour (0xff2b2d30));
    g.fillRoundedRectangle (area (tr.getX() - 6.0f, tr.getY() - 4.0f, tr.getWidth() + 12.0f, tr.getHeight() + 8.0f), 8.0f);

    const auto v = treadlePosition (s);
    // The darkening moves from one end to the other as v changes: at 0 the lower end takes the
    // full 0.25, at 1 the upper end does, and at 0.5 each gets 0.125.
    vertical (g, juce::Colour (0xffe8eaec).darker (0.25f * v), tr.getY(), juce::Colour (0xffb4b8bc).darker (0.25f * (1.0f - v)),
              tr.getBottom(), tr.getX());
    g.fillRoundedRectangle (tr, 5.0f);
    g.setColour (black (0x4c));
    g.drawRoundedRectangle (tr, 5.0f, 1.0f);

    // On a plate 100 wide the two grips are 26 wide, spanning 17 to 43 and 57 to 83. They stop 9
    // units short of each end, and the height is held at zero for a plate too short for that.
    const auto gw = 0.26f * tr.getWidth(), gh = juce::jmax (0.0f, tr.getHeight() - 18.0f);
    g.setColour (juce::Colour (0xff121214));
    for (const float at : { 0.3f, 0.7f })
        g.fillRoundedRectangle (juce::Rectangle<float> (gw, gh).withCentre ({ tr.getX() + at * tr.getWidth(), tr.getCentreY() }), gw / 2.0f);

    g.setColour (juce::Colour (0xb2f0ece2));
    g.setFont (uiFont (minimumTextHeight, true));
    text (g, "SPEED", area (tr.getX() - 6.0f, tr.getBottom() + 5.0f, tr.getWidth() + 12.0f, 11.0f));
}
} // namespace stompui
