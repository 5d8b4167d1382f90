// The compact face: a knob panel over a full-width plate with the kind
// printed large, shared by the compact pedals (the echo, the equaliser with
// its dB scale, the octave, chorus, flanger, noise gate and the small drives).

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

using namespace stompui::kit;

namespace stompui
{
namespace
{
// The equaliser's dB scale, fader captions and the line that sets the level
// fader apart from the seven bands.
void paintEqualiserScale (juce::Graphics& g, const FaceState& s)
{
    const auto q = s.eq;
    const auto ink = juce::Colour (darkInk);
    const char* marks[] = { "+15", "0", "-15" };
    for (int i = 0; i < 3; ++i)
    {
        const auto y = s.eqScaleY[(size_t) i];
        g.setColour (ink);
        g.setFont (uiFont (minimumTextHeight, false));
        text (g, marks[i], area (q.getX(), y - 5.0f, 18.0f, 10.0f), juce::Justification::centredLeft);
        const bool zeroLine = i == 1;
        g.setColour (ink.withAlpha (zeroLine ? 0.8f : 0.45f));
        rule (g, q.getX() + 18.0f, q.getRight(), zeroLine ? y - 0.75f : y - 0.5f, zeroLine ? 1.5f : 1.0f);
    }

    g.setColour (ink);
    g.setFont (uiFont (8.0f, true));
    for (const auto& k : s.knobs)
        text (g, caption (k), area (kb (k).getCentreX() - 18.0f, q.getY(), 36.0f, 11.0f));

    const auto k6 = kb (s.knobs[6]), k7 = kb (s.knobs[7]);
    const auto top = s.led.getBottom() + 4.0f;
    if (q.getBottom() > top)
    {
        g.setColour (juce::Colour (0x66141414));
        g.fillRect (juce::Rectangle<float> ((float) (int) ((k6.getRight() + k7.getX()) / 2.0f), top, 1.0f, q.getBottom() - top));
    }
}
} // namespace

juce::String kindTitle (const juce::String& kind)
{
    juce::StringArray words;
    words.addTokens (kind.toLowerCase(), " ", "");
    words.removeEmptyStrings();
    for (auto& w : words)
        w = w.substring (0, 1).toUpperCase() + w.substring (1);
    return words.joinIntoString (" ");
}

float kindTitleHeight (const juce::String& title) { return title.length() <= 10 ? 25.0f : 21.0f; }

void paintCompact (juce::Graphics& g, const FaceState& s)
{
    const auto* look = lookFor (s.type);
    const auto body = juce::Colour (look->bodyColour), ink = juce::Colour (look->inkColour);
    const auto face = s.face, led = s.led;
    const auto seam = s.seamY;
    const bool equaliser = faceOf (s.type) == PedalFace::equaliser;

    shadow (g, face, 10.0f);
    vertical (g, body.brighter (0.1f), face.getY(), body.darker (0.18f), face.getBottom(), face.getX());
    // The knob panel sits 7 units in from each side and reaches under the
    // pedal plate's top edge, so the two read as one casting.
    g.fillRoundedRectangle (area (face.getX() + 7.0f, face.getY(), face.getWidth() - 14.0f, seam + 10.0f - face.getY()), 10.0f);
    g.fillRoundedRectangle (area (face.getX(), seam, face.getWidth(), face.getBottom() - seam), 9.0f);

    if (face.getRight() - 3.0f > face.getX() + 3.0f)
    {
        const auto y = (float) (int) seam;
        g.setColour (black (0x2e));
        rule (g, face.getX() + 3.0f, face.getRight() - 3.0f, y);
        g.setColour (white (0x38));
        rule (g, face.getX() + 3.0f, face.getRight() - 3.0f, y + 1.0f);
    }

    g.setColour (ink);
    g.setFont (uiFont (minimumTextHeight, false));
    if (! equaliser)
        text (g, "CHECK", area (led.getX() - 16.0f, led.getY() - 11.0f, led.getWidth() + 32.0f, 10.0f));

    // The equaliser's LED sits among the faders by the +15 line: a narrow
    // glow keeps that line and the faders' tops clear.
    drawLed (g, led, s.lit(), equaliser ? 2.5f : 6.0f);

    g.setColour (ink);
    g.setFont (uiFont (10.0f, true));
    if (! equaliser)
        for (int i = 0; i < (int) s.knobs.size(); ++i)
        {
            const auto k = kb (s.knobs[(size_t) i]);
            if (i == s.centreKnob)
                text (g, caption (s.knobs[(size_t) i]), area (k.getX() - 20.0f, k.getY() - 11.0f, k.getWidth() + 40.0f, 11.0f));
            else
                text (g, caption (s.knobs[(size_t) i]), area (k.getX() - 22.0f, k.getBottom() - 2.0f, k.getWidth() + 44.0f, 12.0f));
        }

    // The jacks: the signal enters on the right and leaves on the left.
    g.setFont (uiFont (9.5f, true));
    text (g, juce::String::fromUTF8 ("\xe2\x86\x90 OUTPUT"), area (face.getX() + 8.0f, seam + 6.0f, 80.0f, 14.0f),
          juce::Justification::centredLeft);
    text (g, juce::String::fromUTF8 ("INPUT \xe2\x86\x90"), area (face.getRight() - 88.0f, seam + 6.0f, 80.0f, 14.0f),
          juce::Justification::centredRight);

    const auto title = kindTitle (look->kind);
    g.setFont (sans (kindTitleHeight (title), juce::Font::bold));
    text (g, title, area (face.getX() + 6.0f, seam + 22.0f, face.getWidth() - 12.0f, 28.0f));

    g.setFont (uiFont (11.5f, true));
    text (g, pedalName (s.type), area (face.getX() + 20.0f, seam + 46.0f, face.getWidth() - 40.0f, 14.0f),
          juce::Justification::centredRight);

    if (equaliser && s.knobs.size() >= 8)
        paintEqualiserScale (g, s);
}
} // namespace stompui
