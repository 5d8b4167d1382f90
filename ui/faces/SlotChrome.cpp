// What a slot draws around its face: the name strip button above it and the
// mark of a pedal dragged over it.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
void paintNameButton (juce::Graphics& g, float w, float h, const juce::String& slotNumber, const juce::String& name,
                      bool highlighted, bool down)
{
    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.12f : 0.07f));
        g.fillRoundedRectangle (area (0.5f, 1.0f, w - 1.0f, h - 2.0f), 5.0f);
    }

    const auto a = juce::jmax (0.0f, w - 1.0f - 12.0f);
    const auto n = juce::jmin (a, 18.0f);
    const auto lineH = juce::jmax (0.0f, h - 2.0f);
    g.setColour (col::mute);
    g.setFont (uiFont (11.0f, false));
    text (g, slotNumber, area (6.5f, 1.0f, n, lineH), juce::Justification::centredLeft);

    const auto r = a - n, m = juce::jmin (r, 12.0f);
    g.setColour (juce::Colour (0xffd8d8dc));
    g.setFont (uiFont (12.5f, true));
    text (g, name, area (6.5f + n, 1.0f, r - m, lineH), juce::Justification::centredLeft);

    // The arrow gets the last 12 units; a button too narrow to give it any
    // shows no arrow either.
    if (m <= 0.0f)
        return;
    const auto cx = 6.5f + n + (r - m) + m / 2.0f, cy = lineH / 2.0f + 1.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (col::mute);
    g.fillPath (arrow);
}

void paintDropHighlight (juce::Graphics& g, float width, float height, int type, bool dragOver)
{
    if (! dragOver)
        return;
    const auto top = type >= 1 ? 25.0f : 1.0f;
    const auto r = area (5.0f, top, width - 10.0f, height - 1.0f - top);
    if (r.isEmpty())
        return;
    g.setColour (juce::Colour (0x1fffb547));
    g.fillRoundedRectangle (r, 14.0f);
    g.setColour (juce::Colour (0xffffb547));
    g.drawRoundedRectangle (r, 14.0f, 2.5f);
}
} // namespace stompui
