// The plain box face: a rounded enclosure, knob captions, the pedal's name
// and its kind; the face of every pedal without a face of its own.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
void paintBox (juce::Graphics& g, const FaceState& s)
{
    const auto* look = lookFor (s.type);
    const auto body = juce::Colour (look->bodyColour), ink = juce::Colour (look->inkColour);
    const auto face = s.face;

    shadow (g, face, 14.0f);
    diagonal (g, face, body.brighter (0.18f), body.darker (0.3f));
    g.fillRoundedRectangle (face, 14.0f);
    rim (g, face, white (0x38), 14.0f, 1.5f);
    drawLed (g, s.led, s.lit());

    g.setColour (ink);
    g.setFont (uiFont (11.0f, true));
    for (const auto& knob : s.knobs)
    {
        const auto k = kb (knob);
        text (g, caption (knob), area (k.getX() - 14.0f, k.getBottom() - 2.0f, k.getWidth() + 28.0f, 14.0f));
    }

    // Two knob rows push the title down to just above the footswitch.
    auto y = face.getY() + 0.47f * face.getHeight();
    auto plate = 46.0f;
    if (s.knobs.size() >= 5 && s.footswitch.has_value())
    {
        y = (float) s.footswitch->bounds.getY() - 50.0f;
        plate = 44.0f;
    }

    g.setFont (uiFont (21.0f, true));
    text (g, pedalName (s.type), area (face.getX(), y, face.getWidth(), 26.0f));

    if (! s.brightChoice)
    {
        g.setColour (ink.withAlpha ((juce::uint8) 0xbf));
        g.setFont (uiFont (10.5f, false));
        text (g, look->kind, area (face.getX(), y + 26.0f, face.getWidth(), plate - 26.0f));
    }
}
} // namespace stompui
