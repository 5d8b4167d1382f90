// The brushed gold overdrive with its ruled name plate.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
void paintGold (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face;
    const auto print = juce::Colour (0xff2a1c0c);

    shadow (g, face, 12.0f);
    diagonal (g, face, juce::Colour (0xffe9cf86), juce::Colour (0xffa9842f));
    g.fillRoundedRectangle (face, 12.0f);

    {
        // Brushed metal: fine lines every 1.5 units, every third one light,
        // their strength varying in a short repeating pattern.
        const Clip clip (g, face);
        for (auto y = face.getY(); y < face.getBottom(); y += 1.5f)
        {
            const auto i = (int) y;
            const auto a = (float) ((((int) (7.3f * y)) % 5 + 5) % 5) * 0.03f / 5.0f + 0.025f;
            g.setColour (i % 3 == 0 ? withAlpha (juce::Colours::white, a) : withAlpha (juce::Colours::black, 0.6f * a));
            g.fillRect (juce::Rectangle<float> (face.getX(), (float) i, face.getWidth(), 1.0f));
        }
    }

    rim (g, face, white (0x59), 12.0f, 1.2f);
    drawLed (g, s.led, s.lit());

    g.setColour (print);
    g.setFont (uiFont (10.0f, false));
    for (const auto& knob : s.knobs)
    {
        const auto k = kb (knob);
        text (g, caption (knob), area (k.getX() - 14.0f, k.getBottom() - 2.0f, k.getWidth() + 28.0f, 13.0f));
    }

    // The name plate: a double rule above and below a 50-unit band.
    const auto x0 = face.getX() + 22.0f, w0 = juce::jmax (0.0f, face.getWidth() - 44.0f);
    const auto y0 = face.getY() + 0.46f * face.getHeight();
    g.setColour (juce::Colour (0xcc2a1c0c));
    rule (g, x0, x0 + w0, (float) (int) y0);
    if (w0 > 20.0f)
    {
        rule (g, x0 + 10.0f, x0 + w0 - 10.0f, (float) ((int) y0 + 3));
        rule (g, x0 + 10.0f, x0 + w0 - 10.0f, (float) ((int) (y0 + 50.0f) - 3));
    }
    rule (g, x0, x0 + w0, (float) (int) (y0 + 50.0f));

    g.setFont (serif (22.0f, juce::Font::italic));
    text (g, pedalName (s.type), area (x0, y0 + 4.0f, w0, 32.0f));
    g.setFont (uiFont (8.0f, false));
    text (g, "PROFESSIONAL OVERDRIVE", area (x0, y0 + 32.0f, w0, 14.0f));
}
} // namespace stompui
