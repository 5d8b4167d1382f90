// The studio FET compressor: a rack-style black face with screws, its own LED
// and the heads over its ratio and meter buttons.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Builds the face from the back: enclosure, line texture, rim, screws, then the print and the LED.
// The texture comes before the rim and screws so that its lines do not run across them. Captions
// and heads take their places from the knob and button rectangles, while the screws and the name
// keep fixed distances from the face's edges.
void paintFet (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, led = s.led;
    const auto print = juce::Colour (0xffd8dadd);

    shadow (g, face, 10.0f);
    vertical (g, juce::Colour (0xff222327), face.getY(), juce::Colour (0xff0d0d0f), face.getBottom(), face.getX());
    g.fillRoundedRectangle (face, 10.0f);

    {
        // A faint line texture every 2 units, every third line a little brighter.
        const Clip clip (g, face);
        for (auto y = face.getY() + 1.0f; y < face.getBottom(); y += 2.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((int) y % 6 == 0 ? 0.035f : 0.015f));
            g.fillRect (juce::Rectangle<float> (face.getX(), (float) (int) y, face.getWidth(), 1.0f));
        }
    }

    rim (g, face, white (0x29), 10.0f, 1.2f);

    // Centres lie 9 units in from both edges and the radius is 4, so a left screw ends 13 units
    // in, clear of the name that starts at 18.
    const juce::Point<float> screws[] = { { face.getX() + 9.0f, face.getY() + 9.0f }, { face.getRight() - 9.0f, face.getY() + 9.0f },
                                          { face.getX() + 9.0f, face.getBottom() - 9.0f }, { face.getRight() - 9.0f, face.getBottom() - 9.0f } };
    for (const auto sc : screws)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9eaec), sc.x - 4.0f, sc.y - 4.0f,
                                                 juce::Colour (0xff6c6f74), sc.x + 4.0f, sc.y + 4.0f, false));
        g.fillEllipse (sc.x - 4.0f, sc.y - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff2a2a2c));
        g.drawLine (sc.x - 2.5f, sc.y, sc.x + 2.5f, sc.y, 1.0f);
    }

    g.setColour (print);
    g.setFont (uiFont (15.0f, true));
    text (g, "FET 76", area (face.getX() + 18.0f, face.getY() + 4.0f, face.getWidth() - 50.0f, 22.0f), juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xbfd8dadd));
    g.setFont (uiFont (minimumTextHeight, false));
    // Shares the name's box height, so both sit on one centre line, and both boxes end 32 units
    // before the right edge. This one starts at 76, which leaves the name 58 units before the two
    // would collide.
    text (g, "LIMITING AMPLIFIER", area (face.getX() + 76.0f, face.getY() + 4.0f, face.getWidth() - 108.0f, 22.0f),
          juce::Justification::centredLeft);

    // Its own LED with a tighter glow than the stomp boxes'.
    if (! led.isEmpty())
    {
        // Painted under the LED, reaching 5 units beyond it: a 10-unit LED gets a 20-unit glow.
        if (s.lit())
        {
            g.setColour (juce::Colour (0x66ff2a1a));
            g.fillEllipse (led.expanded (5.0f));
        }
        g.setColour (juce::Colour (s.lit() ? 0xffff3b2a : 0xff4a1612));
        g.fillEllipse (led);
        g.setColour (black (0x80));
        g.drawEllipse (led, 1.0f);
    }

    g.setColour (print);
    for (size_t i = 0; i < s.knobs.size(); ++i)
    {
        const auto k = kb (s.knobs[i]);
        // The first two knobs get the larger captions, so the size depends on the knob order.
        g.setFont (uiFont (i < 2 ? 9.5f : 8.0f, true));
        text (g, caption (s.knobs[i]), area (k.getX() - 12.0f, k.getBottom() - 4.0f, k.getWidth() + 24.0f, 12.0f));
    }

    g.setColour (juce::Colour (0xccd8dadd));
    g.setFont (uiFont (minimumTextHeight, true));
    // Holds pointers to the state's optionals, so a button group the slot does not have is skipped
    // along with its head.
    const std::pair<const std::optional<juce::Rectangle<int>>*, const char*> heads[] = { { &s.ratioButtons, "RATIO" },
                                                                                          { &s.meterButtons, "METER" } };
    for (const auto& [buttons, label] : heads)
        if (buttons->has_value())
        {
            const auto b = (*buttons)->toFloat();
            // The box is 11 high and starts 11 above the buttons, so it ends right at their top
            // edge.
            text (g, label, area (b.getX() - 7.0f, b.getY() - 11.0f, b.getWidth() + 14.0f, 11.0f));
        }
}
} // namespace stompui
