// The big distortion box: a light face with a black band under a red line.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
void paintMuff (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face;
    const auto dark = juce::Colour (0xff151515), red = juce::Colour (0xffc8141b);

    shadow (g, face, 6.0f);
    diagonal (g, face, juce::Colour (0xfff1f2f3), juce::Colour (0xffaeb1b6));
    g.fillRoundedRectangle (face, 6.0f);
    rim (g, face, black (0x40), 6.0f, 1.2f);
    drawLed (g, s.led, s.lit());

    g.setColour (dark);
    g.setFont (uiFont (10.5f, true));
    for (const auto& knob : s.knobs)
    {
        const auto k = kb (knob);
        text (g, caption (knob), area (k.getX() - 14.0f, k.getBottom() - 2.0f, k.getWidth() + 28.0f, 13.0f));
    }

    // A black band across the whole face with a red line above it.
    const auto y0 = face.getY() + 0.44f * face.getHeight();
    g.fillRect (area (face.getX(), y0 + 30.0f, face.getWidth(), 22.0f));
    g.setColour (red);
    g.fillRect (area (face.getX(), y0 + 28.0f, face.getWidth(), 2.0f));

    g.setFont (uiFont (26.0f, true));
    const auto title = area (face.getX(), y0, face.getWidth(), 30.0f);
    g.setColour (dark);
    text (g, "Big Pi", title.translated (1.5f, 1.5f));
    g.setColour (red);
    text (g, "Big Pi", title);

    g.setColour (juce::Colour (0xffe9e9e9));
    g.setFont (uiFont (8.5f, false));
    text (g, lookFor (s.type)->kind, area (face.getX(), y0 + 30.0f, face.getWidth(), 22.0f));
}
} // namespace stompui
