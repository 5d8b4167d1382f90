// The round fuzz: a speckled casting, a black control plate and bouncing title letters.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Lays out nearly everything in fractions of D, half the face's width, around the centre (cx, cy),
// so the casting scales with the face while the lettering keeps its fixed sizes. The speckle,
// seams, plate, arc and lower print are drawn under a clip to the ellipse, which trims whatever
// crosses the edge. The light, knob names and title follow outside that clip.
void paintFuzzFace (juce::Graphics& g, const FaceState& s)
{
    const auto c = juce::Colour (0xff7aa9ae);
    const auto face = s.face;
    const auto D = face.getWidth() / 2.0f;
    const auto cx = face.getX() + D, cy = face.getY() + face.getHeight() / 2.0f;
    const auto ink = juce::Colour (0xff111213);

    g.setColour (black (0x8c));
    g.fillEllipse (face.getX() + 3.0f, face.getY() + 7.0f, face.getWidth(), face.getHeight());
    diagonal (g, face, c.brighter (0.2f), c.darker (0.35f));
    g.fillEllipse (face);

    {
        juce::Path round;
        round.addEllipse (face);
        const Clip clip (g, round);

        Speckle speckle (7);
        for (int i = 0; i < 520; ++i)
        {
            const auto x = face.getX() + speckle.next() * face.getWidth();
            const auto y = face.getY() + speckle.next() * face.getHeight();
            const auto size = 2.5f + 6.0f * speckle.next();
            const auto colour = speckle.coin() ? juce::Colours::white : juce::Colours::black;
            g.setColour (colour.withAlpha (0.05f + 0.06f * speckle.next()));
            g.fillEllipse (x, y, size, 0.8f * size);
        }

        // The seams of the jack housings at the top of the casting.
        g.setColour (black (0x59));
        // Each seam leans inwards as it goes down: with D at 100 it runs from 22 units off centre
        // to 15.4, over a drop of 22. Its upper end lies outside the ellipse and is clipped.
        for (const float f : { -0.22f, 0.22f })
            g.drawLine (cx + D * f, face.getY(), cx + 0.7f * D * f, face.getY() + 0.22f * D, 1.4f);

        g.setColour (ink);
        g.setFont (uiFont (9.0f, true));
        text (g, "IN", area (cx - 0.32f * D, face.getY() + 6.0f, 22.0f, 12.0f));
        text (g, "OUT", area (cx + 0.12f * D, face.getY() + 6.0f, 26.0f, 12.0f));

        // The black control plate flaring towards the bottom, with fine stripes.
        const auto j = cy + 0.02f * D;
        // The half-width grows from 0.16 D at the top to 0.62 D at the bottom. On a circular face
        // the half-chord there is only 0.6 D, so the lower corners stick out slightly and the
        // outer clip cuts them to the curve.
        juce::Path plate;
        plate.startNewSubPath (cx - 0.16f * D, j);
        plate.lineTo (cx + 0.16f * D, j);
        plate.quadraticTo (cx + 0.36f * D, j + 0.3f * D, cx + 0.62f * D, cy + 0.8f * D);
        plate.lineTo (cx - 0.62f * D, cy + 0.8f * D);
        plate.quadraticTo (cx - 0.36f * D, j + 0.3f * D, cx - 0.16f * D, j);
        plate.closeSubPath();
        g.setColour (juce::Colour (0xff141416));
        g.fillPath (plate);
        if (j < cy + D)
        {
            const Clip stripes (g, plate);
            g.setColour (white (0x12));
            // The stripes start and end beyond the plate's widest part, 0.7 D against 0.62 D, and
            // the plate's clip gives them its outline.
            for (auto x = cx - 0.7f * D; x < cx + 0.7f * D; x += 3.0f)
                g.fillRect (juce::Rectangle<float> ((float) (int) x, j, 1.0f, cy + D - j));
        }

        if (0.86f * D > 0.0f)
        {
            juce::Path arc;
            const auto pi = juce::MathConstants<float>::pi;
            // Angles run clockwise from twelve o'clock, so 0.8 pi to 1.2 pi is 144 to 216 degrees,
            // an arc centred on the bottom. The maker's print below lands on this light band, so
            // the arc has to be painted first.
            arc.addCentredArc (cx, cy, 0.86f * D, 0.86f * D, 0.0f, 0.8f * pi, 1.2f * pi, true);
            g.setColour (juce::Colour (0xffd9dcdf));
            g.strokePath (arc, juce::PathStrokeType (0.07f * D, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        g.setColour (ink);
        g.setFont (uiFont (minimumTextHeight, true));
        text (g, "STUDIO VELMORA", area (cx - 45.0f, cy + 0.82f * D, 90.0f, 11.0f));
    }

    drawLed (g, s.led, s.lit());

    g.setColour (ink);
    g.setFont (uiFont (9.5f, true));
    if (s.knobs.size() >= 2)
    {
        // Both boxes are 28 units wider than their knob but set off centre, VOLUME 8 units to the
        // left and FUZZ 8 to the right. With fewer than two knobs neither name is printed.
        const auto k0 = kb (s.knobs[0]), k1 = kb (s.knobs[1]);
        text (g, "VOLUME", area (k0.getX() - 22.0f, k0.getBottom() - 4.0f, k0.getWidth() + 28.0f, 12.0f));
        text (g, "FUZZ", area (k1.getX() - 6.0f, k1.getBottom() - 4.0f, k1.getWidth() + 28.0f, 12.0f));
    }

    // The title letters bounce up and down along the line.
    g.setFont (serif (19.0f, juce::Font::bold, 0.85f));
    const juce::String title ("ROUND FUZZ");
    auto x = cx - 53.0f;
    for (int i = 0; i < title.length(); ++i)
    {
        const auto ch = title[i];
        // The space takes its turn in the alternation too, so D (index 4) and F (index 6) both sit
        // high.
        const auto o = i % 2 == 0 ? -2.0f : 2.0f;
        const auto b = ch == ' ' ? 8.0f : 13.0f;
        text (g, juce::String::charToString (ch), area (x, cy - 0.4f * D + o, b, 22.0f));
        // Nine letters at 11 and a space at 6 advance 105 units in all, which is why the line
        // starts 53 left of the centre. Each box is 2 units wider than its step, giving the glyph
        // room.
        x += ch == ' ' ? 6.0f : 11.0f;
    }
}
} // namespace stompui
