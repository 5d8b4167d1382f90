// The speckled hammertone face with the maker's logo and a script name
// (the compressor and the phaser).

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Builds the face in layers, with the speckle under the rim and all print, and ends with the name
// that hammertoneTitle derives from the pedal's. That function lower-cases first because its
// search is case-sensitive: "Orange Box" becomes "box", while "Orange" alone, with no space after
// it, stays "orange". The body colour is read straight from what lookFor returns, so s.type must
// be one it finds.
juce::String hammertoneTitle (const juce::String& name) { return name.toLowerCase().replace ("orange ", ""); }

void paintHammertone (juce::Graphics& g, const FaceState& s)
{
    const auto body = juce::Colour (lookFor (s.type)->bodyColour);
    const auto face = s.face, led = s.led;
    const auto ink = juce::Colour (darkInk);

    shadow (g, face, 12.0f);
    diagonal (g, face, body.brighter (0.12f), body.darker (0.2f));
    g.fillRoundedRectangle (face, 12.0f);

    {
        const Clip clip (g, face);
        // One generator feeds x, y, size, tone, strength and height in turn, so adding or moving a
        // draw changes what the later ones are used for. A draw of 0.5 gives a size of 3.25.
        Speckle speckle (11);
        for (int i = 0; i < 900; ++i)
        {
            const auto x = face.getX() + speckle.next() * face.getWidth();
            const auto y = face.getY() + speckle.next() * face.getHeight();
            const auto size = 1.5f + 3.5f * speckle.next();
            const auto colour = speckle.coin() ? juce::Colours::white : juce::Colours::black;
            const auto alpha = 0.05f + 0.06f * speckle.next();
            g.setColour (colour.withAlpha (alpha));
            g.fillEllipse (x, y, size, size * (0.6f + 0.6f * speckle.next()));
        }
    }

    rim (g, face, white (0x33), 12.0f, 1.2f);

    g.setColour (ink);
    g.setFont (uiFont (10.5f, true));
    for (const auto& knob : s.knobs)
    {
        const auto k = kb (knob);
        text (g, caption (knob), area (k.getX() - 16.0f, k.getBottom(), k.getWidth() + 32.0f, 13.0f));
    }

    const auto logo = area (face.getCentreX() - 52.0f, s.logoY - 15.0f, 104.0f, 30.0f);
    g.drawRoundedRectangle (logo, 5.0f, 2.2f);
    g.setFont (sans (20.0f, juce::Font::bold, 1.15f));
    text (g, "GRIVO", logo);

    // The dark ring goes under the light. An empty rectangle must be skipped: grown by 4 on each
    // side it would still paint a spot 8 units across.
    if (! led.isEmpty())
    {
        g.setColour (juce::Colour (0xff111111));
        g.fillEllipse (led.expanded (4.0f));
    }
    drawLed (g, led, s.lit());

    g.setColour (ink);
    g.setFont (sans (24.0f));
    text (g, hammertoneTitle (pedalName (s.type)), area (face.getX(), face.getBottom() - 46.0f, face.getWidth(), 34.0f));
}
} // namespace stompui
