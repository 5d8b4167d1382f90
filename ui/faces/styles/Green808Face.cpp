// The green overdrive box with its own printed control names.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Paints from back to front: shadow, body, a lighter panel over the upper part, a seam, a pale
// frame, then the light, captions and titles. The height s.plateTop, read into t, steers the
// layout, as panel, frame and titles are all placed from it. Later shapes cover earlier ones, so
// the order of the steps matters.
void paintTs (juce::Graphics& g, const FaceState& s)
{
    const auto green = juce::Colour (0xff3fbf4e);
    // Cream print on this bright green stood at 2.3:1; the box's names are
    // printed in a near-black green instead, which reads at 6:1 and more.
    const auto print = juce::Colour (0xff0b200f);
    const auto face = s.face;
    const auto t = s.plateTop;

    shadow (g, face, 10.0f);
    diagonal (g, face, green.brighter (0.12f), green.darker (0.22f));
    g.fillRoundedRectangle (face, 10.0f);

    // With the face's top at 20 and t at 120, h is 92: the panel and seam end at 112 and the frame
    // starts at 120, on t itself. If t is within 8 units of the top, h is 0, the panel is skipped
    // and the frame starts 8 units down.
    const auto h = juce::jmax (0.0f, t - face.getY() - 8.0f);
    if (h > 0.0f)
    {
        vertical (g, green.brighter (0.25f), face.getY(), green.darker (0.05f), face.getY() + h, face.getX());
        g.fillRoundedRectangle (area (face.getX(), face.getY(), face.getWidth(), h), 10.0f);
    }

    if (face.getRight() - 4.0f > face.getX() + 4.0f)
    {
        const auto y = (float) (int) (face.getY() + h);
        g.setColour (black (0x40));
        rule (g, face.getX() + 4.0f, face.getRight() - 4.0f, y);
        g.setColour (white (0x59));
        rule (g, face.getX() + 4.0f, face.getRight() - 4.0f, y + 1.0f);
    }

    const auto frameTop = face.getY() + h + 8.0f;
    g.setColour (juce::Colour (0xe6fbfbf4));
    g.drawRoundedRectangle (area (face.getX() + 6.0f, frameTop, face.getWidth() - 12.0f, face.getBottom() - 6.0f - frameTop), 6.0f, 1.0f);

    rim (g, face, white (0x33), 10.0f, 1.2f);
    drawLed (g, s.led, s.lit());

    // This box prints its own names for the three controls.
    const char* captions[] = { "OVERDRIVE", "TONE", "LEVEL" };
    g.setColour (print);
    g.setFont (uiFont (9.0f, true));
    // Bounded by the smaller count: a missing knob drops its name, and a fourth knob gets none.
    for (size_t i = 0; i < juce::jmin ((size_t) 3, s.knobs.size()); ++i)
    {
        const auto k = kb (s.knobs[i]);
        if (i == 1)
            text (g, captions[i], area (k.getX() - 14.0f, k.getY() - 11.0f, k.getWidth() + 28.0f, 11.0f));
        else
            text (g, captions[i], area (k.getX() - 16.0f, k.getBottom() - 4.0f, k.getWidth() + 32.0f, 11.0f));
    }

    const auto title = area (face.getX() + 10.0f, t, face.getWidth() - 20.0f, 30.0f);
    g.setFont (sans (30.0f, juce::Font::bold, 0.72f));
    // The pale copy goes first, one unit right and down, so that the dark letters leave only its
    // edge showing.
    g.setColour (white (0x40));
    text (g, "GREEN 808", title.translated (1.0f, 1.0f));
    g.setColour (print);
    text (g, "GREEN 808", title);

    g.setFont (serif (11.0f, juce::Font::italic));
    text (g, "Overdrive Pro", area (face.getX() + 10.0f, t + 30.0f, face.getWidth() - 20.0f, 14.0f));
}
} // namespace stompui
