// The faces of the round fuzz, the silver boost, the studio FET compressor
// and the big distortion box.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
// Paints from back to front: shadow, casting, then grain, plate and arc held inside the outline,
// and last the LED, captions and title. Most positions are shares of D, half the width, measured
// from the centre, so they follow the size of the face, while the text boxes keep fixed sizes. The
// plate and the arc use D downwards too, which suits a face as high as it is wide.
void paintFuzzFace (juce::Graphics& g, const FaceState& s)
{
    const auto c = juce::Colour (0xff7aa9ae);
    const auto face = s.face;
    const auto D = face.getWidth() / 2.0f;
    const auto cx = face.getX() + D, cy = face.getY() + face.getHeight() / 2.0f;
    const auto ink = juce::Colour (0xff111213);

    g.setColour (black (0x8c));
    g.fillEllipse (face.getX() + 3.0f, face.getY() + 7.0f, face.getWidth(), face.getHeight());
    diagonal (g, face, c.brighter (0.2f), c.darker (0.35f));
    g.fillEllipse (face);

    {
        juce::Path round;
        round.addEllipse (face);
        // The spots are strewn over the whole bounding box, corners included, and the plate's
        // lower corners reach past the edge as well; the clip holds them all to the outline.
        const Clip clip (g, round);

        // Made anew with the same number at each paint. Every spot takes its values in separate
        // statements, which fixes their order: x, y, size, colour, alpha. A value of 0.5 gives a
        // spot 5.5 wide and 4.4 high with an alpha of 0.08.
        Speckle speckle (7);
        for (int i = 0; i < 520; ++i)
        {
            const auto x = face.getX() + speckle.next() * face.getWidth();
            const auto y = face.getY() + speckle.next() * face.getHeight();
            const auto size = 2.5f + 6.0f * speckle.next();
            const auto colour = speckle.coin() ? juce::Colours::white : juce::Colours::black;
            g.setColour (colour.withAlpha (0.05f + 0.06f * speckle.next()));
            g.fillEllipse (x, y, size, 0.8f * size);
        }

        // The seams of the jack housings at the top of the casting.
        g.setColour (black (0x59));
        // The seams lean inwards: with a D of 100 each starts 22 from the centre line at the top
        // and ends 15.4 from it, 22 further down.
        for (const float f : { -0.22f, 0.22f })
            g.drawLine (cx + D * f, face.getY(), cx + 0.7f * D * f, face.getY() + 0.22f * D, 1.4f);

        g.setColour (ink);
        g.setFont (uiFont (9.0f, true));
        text (g, "IN", area (cx - 0.32f * D, face.getY() + 6.0f, 22.0f, 12.0f));
        text (g, "OUT", area (cx + 0.12f * D, face.getY() + 6.0f, 26.0f, 12.0f));

        // The black control plate flaring towards the bottom, with fine stripes.
        const auto j = cy + 0.02f * D;
        juce::Path plate;
        // Runs clockwise from the narrow top, 0.32 D wide, to the bottom, 1.24 D wide. The second
        // curve mirrors the first, so a change to one side needs the same on the other.
        plate.startNewSubPath (cx - 0.16f * D, j);
        plate.lineTo (cx + 0.16f * D, j);
        plate.quadraticTo (cx + 0.36f * D, j + 0.3f * D, cx + 0.62f * D, cy + 0.8f * D);
        plate.lineTo (cx - 0.62f * D, cy + 0.8f * D);
        plate.quadraticTo (cx - 0.36f * D, j + 0.3f * D, cx - 0.16f * D, j);
        plate.closeSubPath();
        g.setColour (juce::Colour (0xff141416));
        g.fillPath (plate);
        // True for any face with a width, since j lies only 0.02 D below the centre; an empty face
        // is passed over.
        if (j < cy + D)
        {
            const Clip stripes (g, plate);
            g.setColour (white (0x12));
            // The span of 0.7 D to each side covers the plate's 0.62 D. Cutting x to a whole
            // number puts each stripe on a full unit.
            for (auto x = cx - 0.7f * D; x < cx + 0.7f * D; x += 3.0f)
                g.fillRect (juce::Rectangle<float> ((float) (int) x, j, 1.0f, cy + D - j));
        }

        if (0.86f * D > 0.0f)
        {
            juce::Path arc;
            const auto pi = juce::MathConstants<float>::pi;
            // Angles run clockwise from twelve o'clock, so 0.8 pi to 1.2 pi is a stretch of 72
            // degrees centred on the bottom. Its stroke covers 0.825 D to 0.895 D, just below the
            // plate's edge at 0.8 D.
            arc.addCentredArc (cx, cy, 0.86f * D, 0.86f * D, 0.0f, 0.8f * pi, 1.2f * pi, true);
            g.setColour (juce::Colour (0xffd9dcdf));
            g.strokePath (arc, juce::PathStrokeType (0.07f * D, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        // Dark print on the light arc, so it has to be drawn after it.
        g.setColour (ink);
        g.setFont (uiFont (minimumTextHeight, true));
        text (g, "STUDIO VELMORA", area (cx - 45.0f, cy + 0.82f * D, 90.0f, 11.0f));
    }

    drawLed (g, s.led, s.lit());

    g.setColour (ink);
    g.setFont (uiFont (9.5f, true));
    // The words go by position, the first knob being the volume, and with fewer than two knobs
    // neither is drawn. VOLUME reaches 22 past its knob on the left and 6 on the right, FUZZ the
    // other way round.
    if (s.knobs.size() >= 2)
    {
        const auto k0 = kb (s.knobs[0]), k1 = kb (s.knobs[1]);
        text (g, "VOLUME", area (k0.getX() - 22.0f, k0.getBottom() - 4.0f, k0.getWidth() + 28.0f, 12.0f));
        text (g, "FUZZ", area (k1.getX() - 6.0f, k1.getBottom() - 4.0f, k1.getWidth() + 28.0f, 12.0f));
    }

    // The title letters bounce up and down along the line.
    g.setFont (serif (19.0f, juce::Font::bold, 0.85f));
    const juce::String title ("ROUND FUZZ");
    // The start fits this title alone: nine letters in steps of 11 and a space of 6 put the last
    // box's end 54 right of the centre, against 53 on the left. Another title needs another start.
    auto x = cx - 53.0f;
    for (int i = 0; i < title.length(); ++i)
    {
        const auto ch = title[i];
        // The space counts as a position too, so the F after it is raised like the R at the start.
        const auto o = i % 2 == 0 ? -2.0f : 2.0f;
        const auto b = ch == ' ' ? 8.0f : 13.0f;
        text (g, juce::String::charToString (ch), area (x, cy - 0.4f * D + o, b, 22.0f));
        x += ch == ' ' ? 6.0f : 11.0f;
    }
}

// Builds the face in layers, case, bezel, panel and print. All the print hangs on titleY, so the
// name and the jack labels move together when it changes.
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
    // The dark panel is 2 smaller on each side than the light shape under it, which leaves the
    // bezel as a ring. The gradient still spans the whole height of p.
    vertical (g, juce::Colour (0xff1d1e21), p.getY(), juce::Colour (0xff09090a), p.getBottom(), p.getX());
    g.fillRoundedRectangle (area (p.getX() + 2.0f, p.getY() + 2.0f, p.getWidth() - 4.0f, p.getHeight() - 4.0f), 6.0f);

    drawLed (g, s.led, s.lit());

    g.setColour (print);
    g.setFont (serif (27.0f, juce::Font::bold | juce::Font::italic));
    text (g, "Silver", area (face.getX(), t, face.getWidth(), 34.0f));
    g.setFont (serif (15.0f, juce::Font::italic));
    // The same width moved 6 to the right sets the second line off from the first.
    text (g, "-booster", area (face.getX() + 6.0f, t + 30.0f, face.getWidth(), 28.0f));

    g.setColour (juce::Colour (0xb2f4f4f2));
    g.setFont (uiFont (minimumTextHeight, false));
    // IN stands on the right and OUT on the left, the reverse of the round fuzz.
    text (g, "IN", area (p.getRight() - 16.0f, t + 14.0f, 13.0f, 10.0f));
    text (g, "OUT", area (p.getX() + 3.0f, t + 14.0f, 20.0f, 10.0f));
}

// Paints the case and its texture first, then screws, print and LED. The captions and headings
// come last and follow the knobs and button groups that the state brings, so their places are not
// fixed here.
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

    const juce::Point<float> screws[] = { { face.getX() + 9.0f, face.getY() + 9.0f }, { face.getRight() - 9.0f, face.getY() + 9.0f },
                                          { face.getX() + 9.0f, face.getBottom() - 9.0f }, { face.getRight() - 9.0f, face.getBottom() - 9.0f } };
    for (const auto sc : screws)
    {
        // Gradient points are in the coordinates of g and not of the shape, so each screw needs a
        // gradient of its own.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9eaec), sc.x - 4.0f, sc.y - 4.0f,
                                                 juce::Colour (0xff6c6f74), sc.x + 4.0f, sc.y + 4.0f, false));
        g.fillEllipse (sc.x - 4.0f, sc.y - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff2a2a2c));
        g.drawLine (sc.x - 2.5f, sc.y, sc.x + 2.5f, sc.y, 1.0f);
    }

    g.setColour (print);
    g.setFont (uiFont (15.0f, true));
    // Starts at 18 to clear the screw, which reaches 13 from the edge. This text and the smaller
    // one share a row 22 high, and both boxes end 32 before the right edge.
    text (g, "FET 76", area (face.getX() + 18.0f, face.getY() + 4.0f, face.getWidth() - 50.0f, 22.0f), juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xbfd8dadd));
    g.setFont (uiFont (minimumTextHeight, false));
    text (g, "LIMITING AMPLIFIER", area (face.getX() + 76.0f, face.getY() + 4.0f, face.getWidth() - 108.0f, 22.0f),
          juce::Justification::centredLeft);

    // Its own LED with a tighter glow than the stomp boxes'.
    if (! led.isEmpty())
    {
        // The glow goes under the lamp, 5 wider on each side; an unlit LED has none and takes the
        // dark red.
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
        // The first two captions are larger than the rest, so the order of the knobs matters.
        g.setFont (uiFont (i < 2 ? 9.5f : 8.0f, true));
        text (g, caption (s.knobs[i]), area (k.getX() - 12.0f, k.getBottom() - 4.0f, k.getWidth() + 24.0f, 12.0f));
    }

    g.setColour (juce::Colour (0xccd8dadd));
    g.setFont (uiFont (minimumTextHeight, true));
    // Pointers to the state's optional areas; a group the face does not have gets no heading.
    const std::pair<const std::optional<juce::Rectangle<int>>*, const char*> heads[] = { { &s.ratioButtons, "RATIO" },
                                                                                          { &s.meterButtons, "METER" } };
    for (const auto& [buttons, label] : heads)
        if (buttons->has_value())
        {
            const auto b = (*buttons)->toFloat();
            // The box ends right at the top of the buttons and reaches 7 past them on both sides,
            // which gives the word room over a narrow group.
            text (g, label, area (b.getX() - 7.0f, b.getY() - 11.0f, b.getWidth() + 14.0f, 11.0f));
        }
}

// Captions come from the knobs themselves, while title and band hang on one height, y0, and move
// together. With a face 200 high starting at 0, y0 is 88, the red line covers 116 to 118 and the
// band 118 to 140.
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
    // No colour is set here: the band relies on the dark one set for the captions.
    g.fillRect (area (face.getX(), y0 + 30.0f, face.getWidth(), 22.0f));
    g.setColour (red);
    g.fillRect (area (face.getX(), y0 + 28.0f, face.getWidth(), 2.0f));

    g.setFont (uiFont (26.0f, true));
    const auto title = area (face.getX(), y0, face.getWidth(), 30.0f);
    g.setColour (dark);
    // A dark copy 1.5 to the right and below, drawn first so that the red title lies over it as if
    // raised.
    text (g, "Big Pi", title.translated (1.5f, 1.5f));
    g.setColour (red);
    text (g, "Big Pi", title);

    g.setColour (juce::Colour (0xffe9e9e9));
    g.setFont (uiFont (8.5f, false));
    // The wording depends on the type, which lookFor has to know, as its result is used directly.
    // The box is the band's own rectangle.
    text (g, lookFor (s.type)->kind, area (face.getX(), y0 + 30.0f, face.getWidth(), 22.0f));
}
} // namespace stompui
