// The rocking wah: a tapered body, a metal treadle with a ribbed pad, and its auto knob.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
void paintWah (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, tr = s.treadle;
    const auto d = 0.06f * face.getWidth();

    // The rod to the auto knob, drawn first so the body covers its end.
    if (s.knobs.size() >= 2)
    {
        const auto k1 = kb (s.knobs[1]);
        g.setColour (juce::Colour (0xff7d8086));
        g.fillRect (area (face.getRight() - 6.0f, k1.getY() + k1.getHeight() / 2.0f - 3.0f, k1.getX() - face.getRight() + 10.0f, 6.0f));
    }

    const auto body = taperShape (face, d, 16.0f, 10.0f);
    juce::DropShadow (black (0x99), 16, { 4, 10 }).drawForPath (g, body);
    horizontal (g, face, juce::Colour (0xff2b2c2f), juce::Colour (0xff111113));
    g.fillPath (body);
    g.setColour (white (0x1a));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    if (tr.isEmpty())
    {
        drawLed (g, s.led, s.lit());
        return;
    }

    // The metal treadle tapers like the body.
    const auto e = face.getHeight() > 0.0f ? tr.getHeight() * d / face.getHeight() : 0.0f;
    const auto treadle = taperShape (tr, e, 12.0f, 7.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9da2), tr.getX(), tr.getY(),
                                             juce::Colour (0xffd9dbde), tr.getX() + tr.getWidth() / 2.0f, tr.getY(), true));
    g.fillPath (treadle);
    {
        const Clip clip (g, treadle);
        for (auto y = tr.getY(); y < tr.getBottom(); y += 1.0f)
        {
            const auto i = (int) y;
            const auto a = (float) ((((int) (5.7f * y)) % 7 + 7) % 7) * 0.04f / 7.0f + 0.02f;
            g.setColour (withAlpha ((i & 1) != 0 ? juce::Colours::black : juce::Colours::white, a));
            g.fillRect (juce::Rectangle<float> (tr.getX(), (float) i, tr.getWidth(), 1.0f));
        }
    }
    g.setColour (black (0x59));
    g.strokePath (treadle, juce::PathStrokeType (1.0f));

    // The rubber pad, ribbed above and below its name band.
    const auto p = area (tr.getX() + 6.0f, tr.getY() + 15.0f, tr.getWidth() - 12.0f, tr.getHeight() - 29.0f);
    const auto pad = taperShape (p, tr.getHeight() > 0.0f ? p.getHeight() * e / tr.getHeight() : 0.0f, 5.0f, 4.0f);
    g.setColour (juce::Colour (0xff242427));
    g.fillPath (pad);
    {
        const Clip clip (g, pad);
        const auto L = p.getBottom() - 46.0f;
        const auto r = 0.16f * p.getWidth();
        for (auto y = p.getY() + 6.0f; y < p.getBottom() + r; y += 8.0f)
        {
            if (y > L - 3.0f && y - r < L + 33.0f)
                continue;
            juce::Path rib;
            rib.startNewSubPath (p.getX() - 2.0f, y + r);
            rib.lineTo (p.getCentreX(), y);
            rib.lineTo (p.getRight() + 2.0f, y + r);
            g.setColour (white (0x12));
            g.strokePath (rib, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.3f));
            g.setColour (juce::Colour (0xff0c0c0e));
            g.strokePath (rib, juce::PathStrokeType (2.4f));
        }

        g.setColour (juce::Colour (0xff1b1b1e));
        g.fillRect (area (p.getX(), L, p.getWidth(), 30.0f));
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
    text (g, "STUDIO VELMORA", area (tr.getX(), tr.getBottom() - 14.0f, tr.getWidth(), 14.0f));

    if (s.knobs.size() >= 2)
    {
        const auto k1 = kb (s.knobs[1]);
        g.setColour (juce::Colour (0xccf2f2ee));
        g.setFont (uiFont (minimumTextHeight, true));
        text (g, "AUTO", area (k1.getX() - 8.0f, k1.getBottom() - 1.0f, k1.getWidth() + 16.0f, 11.0f));
    }
}
} // namespace stompui
