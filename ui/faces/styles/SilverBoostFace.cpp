// The silver boost: a black panel in a light bezel.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Stacks a metal body, a light plate and a dark panel, then prints the light, the name and the
// jack labels on top. The panel follows the face's edges, while the print takes its height from
// s.titleY, so the two move independently. No knob captions are drawn here.
void paintEp (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face;
    const auto t = s.titleY;
    const auto print = juce::Colour (0xfff4f4f2);

    shadow (g, face, 10.0f);
    diagonal (g, face, juce::Colour (0xffd9dcdf), juce::Colour (0xff8f9499));
    g.fillRoundedRectangle (face, 10.0f);
    rim (g, face, black (0x40), 10.0f, 1.2f);

    // A black panel in a light bezel.
    const auto p = area (face.getX() + 9.0f, face.getY() + 9.0f, face.getWidth() - 18.0f, face.getHeight() - 18.0f);
    g.setColour (juce::Colour (0xffc9ccd0));
    g.fillRoundedRectangle (p, 7.0f);
    vertical (g, juce::Colour (0xff1d1e21), p.getY(), juce::Colour (0xff09090a), p.getBottom(), p.getX());
    // Inset by 2 units, so the light plate beneath stays visible as the bezel: a face 120 wide
    // gives a plate of 102 and a panel of 98.
    g.fillRoundedRectangle (area (p.getX() + 2.0f, p.getY() + 2.0f, p.getWidth() - 4.0f, p.getHeight() - 4.0f), 6.0f);

    drawLed (g, s.led, s.lit());

    g.setColour (print);
    g.setFont (serif (27.0f, juce::Font::bold | juce::Font::italic));
    text (g, "Silver", area (face.getX(), t, face.getWidth(), 34.0f));
    g.setFont (serif (15.0f, juce::Font::italic));
    text (g, "-booster", area (face.getX() + 6.0f, t + 30.0f, face.getWidth(), 28.0f));

    g.setColour (juce::Colour (0xb2f4f4f2));
    g.setFont (uiFont (minimumTextHeight, false));
    // IN is on the right and OUT on the left; both boxes stop 3 units short of the plate's edge.
    text (g, "IN", area (p.getRight() - 16.0f, t + 14.0f, 13.0f, 10.0f));
    text (g, "OUT", area (p.getX() + 3.0f, t + 14.0f, 20.0f, 10.0f));
}
} // namespace stompui
