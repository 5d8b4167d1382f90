// The brushed envelope filter with its blue window and three rockers.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

#include <iterator>

using namespace stompui::kit;

namespace stompui
{
// Paints back to front, since later fills cover earlier ones: enclosure and brushed lines, groove,
// window, the print on it, rocker words, LED and title. Positions come from the state's
// rectangles: the groove and the title follow the window's bottom edge, the captions follow the
// knobs and rockers. The controls themselves are not drawn here, only the print around them.
void paintMutron (juce::Graphics& g, const FaceState& s)
{
    const auto face = s.face, w = s.window, led = s.led;
    const auto print = juce::Colour (0xfff4f4f0);
    const auto dark = juce::Colour (0xff121214);

    shadow (g, face, 6.0f);
    diagonal (g, face, juce::Colour (0xffd2d5d9), juce::Colour (0xff9da2a8));
    g.fillRoundedRectangle (face, 6.0f);
    {
        const Clip clip (g, face);
        // The shade depends only on the row number, so a repaint gives the same texture. Row 30 is
        // lightened, 31 and 32 are darkened, and 33 is light again.
        for (auto y = face.getY(); y < face.getBottom(); y += 1.0f)
        {
            const auto i = (int) y;
            g.setColour (i % 3 == 0 ? white (0x0d) : black (0x08));
            g.fillRect (juce::Rectangle<float> (face.getX(), (float) i, face.getWidth(), 1.0f));
        }
    }

    const auto groove = w.getBottom() + 12.0f;
    g.setColour (black (0x40));
    g.fillRect (area (face.getX(), groove, face.getWidth(), 3.0f));
    g.setColour (white (0x59));
    g.fillRect (area (face.getX(), groove + 3.0f, face.getWidth(), 1.5f));

    // The window: blue down the left and along the top, black at the bottom right.
    g.setColour (dark);
    g.fillRoundedRectangle (w, 10.0f);
    // The band and the dark block below it share the height as 0.36 and 0.64, so change both
    // together. A window 200 high gives a band of 72 and a block of 128.
    const auto half = w.getWidth() / 2.0f, band = 0.36f * w.getHeight();
    g.setColour (juce::Colour (0xff1f3d8c));
    // Painted one part at a time: the parts overlap, and one path of them
    // would leave the overlaps open where their windings cancel.
    g.fillRoundedRectangle (area (w.getX(), w.getY(), half, w.getHeight()), 10.0f);
    g.fillRoundedRectangle (area (w.getX(), w.getY(), w.getWidth(), band), 10.0f);
    // Reaches 2 units past the inner corner on both axes, so blue lies behind the dark block's
    // rounded corner. It has to come before that block, which covers the rest of the overhang.
    g.fillRect (area (w.getX() + half - 12.0f, w.getY() + band - 12.0f, 14.0f, 14.0f));
    g.setColour (dark);
    g.fillRoundedRectangle (area (w.getX() + half, w.getY() + band, half, 0.64f * w.getHeight()), 10.0f);

    g.setColour (print);
    g.setFont (sans (12.5f, juce::Font::bold));
    for (const auto& knob : s.knobs)
        text (g, caption (knob), area (w.getX() + 6.0f, kb (knob).getBottom() - 2.0f, half, 14.0f), juce::Justification::centredLeft);

    // Relies on the mode selector being the first knob in the pedal's order.
    if (! s.knobs.empty())
    {
        // The mode selector's three positions.
        const auto k0 = kb (s.knobs.front());
        g.setFont (sans (9.0f, juce::Font::bold));
        text (g, "LP", area (k0.getX() - 14.0f, k0.getY() - 2.0f, 16.0f, 10.0f));
        text (g, "BP", area (k0.getCentreX() - 8.0f, k0.getY() - 11.0f, 16.0f, 10.0f));
        text (g, "HP", area (k0.getRight() - 2.0f, k0.getY() - 2.0f, 16.0f, 10.0f));
    }

    // The frame stays inside the blue band, ending 12 units above its lower edge and 10 short of
    // the window's right edge. A 200 by 200 window gives a frame 82 wide and 50 high.
    const auto b = area (w.getX() + half + 8.0f, w.getY() + 10.0f, half - 18.0f, band - 22.0f);
    g.drawRoundedRectangle (b, 4.0f, 1.5f);
    g.setFont (sans (15.0f, juce::Font::bold));
    text (g, "GRIVO", area (b.getX(), b.getY(), b.getWidth(), 0.55f * b.getHeight()), juce::Justification::centredBottom);
    g.setFont (uiFont (minimumTextHeight, false));
    text (g, "ENVELOPE FILTER", area (b.getX(), b.getY() + 0.58f * b.getHeight(), b.getWidth(), 0.42f * b.getHeight()),
          juce::Justification::centredTop);

    struct RockerText { const char* left; const char* right; const char* caption; };
    static constexpr RockerText rockerTexts[] = { { "LOW", "HIGH", "RANGE" }, { "DOWN", "UP", "DRIVE" }, { "OFF", "ON", "POWER" } };
    // Stops at the shorter of the two lists, so a rocker beyond the third gets no words and a
    // missing one is skipped.
    for (size_t i = 0; i < juce::jmin (s.rockers.size(), std::size (rockerTexts)); ++i)
    {
        // The position the rocker stands at is printed bright, the other faint.
        const auto r = s.rockers[i].toFloat();
        // The size check guards the index: a rocker without a position reads as standing left.
        // Exactly 0.5 counts as right.
        const bool high = i < s.rockerPositions.size() && s.rockerPositions[i] >= 0.5f;
        g.setFont (sans (8.5f, juce::Font::bold));
        g.setColour (print.withAlpha (high ? unsetPositionAlpha : 1.0f));
        text (g, rockerTexts[i].left, area (r.getX() - 34.0f, r.getY(), 32.0f, r.getHeight()), juce::Justification::centredRight);
        g.setColour (print.withAlpha (high ? 1.0f : unsetPositionAlpha));
        text (g, rockerTexts[i].right, area (r.getRight() + 2.0f, r.getY(), 32.0f, r.getHeight()), juce::Justification::centredLeft);
        g.setColour (print);
        g.setFont (sans (11.0f, juce::Font::bold));
        text (g, rockerTexts[i].caption, area (r.getX() - 20.0f, r.getBottom() + 1.0f, r.getWidth() + 40.0f, 13.0f));
    }

    // This one's LED is green.
    if (! led.isEmpty())
    {
        // The glow goes down first so the LED covers its middle. An empty rectangle must not get
        // here, as expanding it by 5 would still give a 10-unit glow.
        if (s.lit())
        {
            g.setColour (juce::Colour (0x5538ff6a));
            g.fillEllipse (led.expanded (5.0f));
        }
        g.setColour (juce::Colour (s.lit() ? 0xff3ee870 : 0xff12401f));
        g.fillEllipse (led);
    }

    g.setFont (sans (17.0f, juce::Font::bold, 1.2f));
    // The light copy lies one unit below the dark one and is painted first, which makes the
    // letters look pressed into the metal.
    g.setColour (white (0x73));
    text (g, "CHROME FILTER", area (face.getX(), groove + 7.0f, face.getWidth(), 20.0f));
    g.setColour (black (0x38));
    text (g, "CHROME FILTER", area (face.getX(), groove + 6.0f, face.getWidth(), 20.0f));
}
} // namespace stompui
