#include "ui/faces/PedalFaces.h"

#include "amp/pedals/PedalDefs.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/faces/FaceKit.h"

using namespace stompui::kit;

namespace stompui
{
namespace
{
juce::String pedalName (int type)
{
    const auto& defs = pedalDefs();
    return type >= 1 && type <= (int) defs.size() ? juce::String (defs[(size_t) (type - 1)].name) : juce::String();
}

bool isCompact (int type)
{
    for (const int t : { 5, 9, 10, 12, 13, 14, 18, 19, 20, 22 })
        if (t == type)
            return true;
    return false;
}

constexpr juce::uint32 darkInk = 0xff141414;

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

juce::String hammertoneTitle (const juce::String& name) { return name.toLowerCase().replace ("orange ", ""); }

void drawLed (juce::Graphics& g, juce::Rectangle<float> r, bool lit, float glow)
{
    if (r.isEmpty())
        return;
    if (lit)
    {
        g.setColour (juce::Colour (0x66ff2a1a));
        g.fillEllipse (r.expanded (glow));
    }
    g.setColour (juce::Colour (lit ? 0xffff3b2a : 0xff4a1612));
    g.fillEllipse (r);
    g.setColour (black (0x80));
    g.drawEllipse (r, 1.0f);
}

juce::Path taperShape (juce::Rectangle<float> r, float d, float e, float f)
{
    juce::Path p;
    p.startNewSubPath (r.getX() + e, r.getY());
    p.lineTo (r.getRight() - e, r.getY());
    p.quadraticTo (r.getRight(), r.getY(), r.getRight(), r.getY() + e);
    p.lineTo (r.getRight() - d, r.getBottom() - f);
    p.quadraticTo (r.getRight() - d, r.getBottom(), r.getRight() - d - f, r.getBottom());
    p.lineTo (r.getX() + d + f, r.getBottom());
    p.quadraticTo (r.getX() + d, r.getBottom(), r.getX() + d, r.getBottom() - f);
    p.lineTo (r.getX(), r.getY() + e);
    p.quadraticTo (r.getX(), r.getY(), r.getX() + e, r.getY());
    p.closeSubPath();
    return p;
}

juce::String faceKey (const FaceState& s)
{
    juce::String key;
    key.preallocateBytes (256);
    auto add = [&key] (auto value) { key << value << ' '; };
    auto addRect = [&add] (auto r) { add (r.getX()); add (r.getY()); add (r.getWidth()); add (r.getHeight()); };

    add (s.index);
    add (s.type);
    add (grivo::uiTypefaceName());
    addRect (s.bounds);
    addRect (s.face);
    addRect (s.led);
    for (const auto& k : s.knobs)
    {
        addRect (k.bounds);
        add (k.label);
    }
    // The treadle and the foot control are shaded by where they stand.
    if ((s.type == 11 || s.type == 16) && ! s.knobs.empty())
        add (s.knobs.front().value);
    if (s.footswitch.has_value())
    {
        addRect (s.footswitch->bounds);
        add ((int) s.footswitch->on);
    }
    add ((int) s.brightChoice);
    for (const auto v : { s.plateTop, s.logoY, s.seamY, s.titleY })
        add (v);
    addRect (s.treadle);
    addRect (s.eq);
    addRect (s.window);
    add (s.centreKnob);
    for (const auto& r : s.rockers)
        addRect (r);
    // The printed positions by a rocker light up on the side it stands at.
    for (const auto position : s.rockerPositions)
        add ((int) (position >= 0.5f));
    for (const auto& r : { s.ratioButtons, s.meterButtons })
        if (r.has_value())
            addRect (*r);
    for (const auto y : s.eqScaleY)
        add (y);
    return key;
}

juce::Path faceOutline (const FaceState& s)
{
    juce::Path outline;
    const auto face = s.face;
    if (s.type < 1 || lookFor (s.type) == nullptr || face.isEmpty())
        return outline;

    switch (s.type)
    {
        case 2: outline.addEllipse (face); break;
        case 11:
            outline = taperShape (face, 0.06f * face.getWidth(), 16.0f, 10.0f);
            // The auto knob on its rod beside the body belongs to the pedal too.
            if (s.knobs.size() >= 2)
            {
                const auto k1 = s.knobs[1].bounds.toFloat();
                outline.addRectangle (area (face.getRight() - 6.0f, k1.getCentreY() - 3.0f, k1.getX() - face.getRight() + 10.0f, 6.0f));
                outline.addEllipse (k1.reduced (4.0f));
            }
            break;
        case 16:
            outline.addRoundedRectangle (area (face.getX(), face.getY(), face.getWidth(), 0.6f * face.getHeight()), 8.0f);
            if (! s.treadle.isEmpty())
                outline.addRoundedRectangle (s.treadle.expanded (6.0f, 4.0f), 8.0f);
            break;
        case 6: case 3: case 4: outline.addRoundedRectangle (face, 10.0f); break;
        case 8: case 17: outline.addRoundedRectangle (face, 6.0f); break;
        case 1: case 15: case 7: outline.addRoundedRectangle (face, 12.0f); break;
        default:
            if (isCompact (s.type))
            {
                // The narrower knob panel over the full-width plate.
                outline.addRoundedRectangle (area (face.getX() + 7.0f, face.getY(), face.getWidth() - 14.0f,
                                                   s.seamY + 10.0f - face.getY()), 10.0f);
                outline.addRoundedRectangle (area (face.getX(), s.seamY, face.getWidth(), face.getBottom() - s.seamY), 9.0f);
            }
            else
            {
                outline.addRoundedRectangle (face, 14.0f);
            }
            break;
    }
    return outline;
}

void paintOffShade (juce::Graphics& g, const FaceState& s)
{
    if (s.type < 1 || ! s.footswitch.has_value() || s.footswitch->on)
        return;
    g.setColour (black (offShadeAlpha));
    g.fillPath (faceOutline (s));
}

void paintFace (juce::Graphics& g, const FaceState& s)
{
    if (s.type < 1 || lookFor (s.type) == nullptr)
        return paintEmptySlot (g, s);
    // A slot too small for its enclosure shows nothing rather than a face
    // drawn inside out.
    if (s.face.isEmpty())
        return;

    switch (s.type)
    {
        case 6:  return paintFet (g, s);
        case 11: return paintWah (g, s);
        case 16: return paintVibe (g, s);
        case 17: return paintMutron (g, s);
        case 2:  return paintFuzzFace (g, s);
        case 3:  return paintTs (g, s);
        case 4:  return paintEp (g, s);
        case 7:  return paintGold (g, s);
        case 8:  return paintMuff (g, s);
        case 1:
        case 15: return paintHammertone (g, s);
        default: break;
    }
    if (isCompact (s.type))
        paintCompact (g, s);
    else
        paintBox (g, s);
}

void paintEmptySlot (juce::Graphics& g, const FaceState& s)
{
    const auto b = s.bounds;
    const auto outline = area (b.getX() + 8.0f, b.getY() + 4.0f, b.getWidth() - 16.0f, b.getHeight() - 8.0f);
    if (! outline.isEmpty())
    {
        juce::Path frame, dashed;
        frame.addRoundedRectangle (outline, 14.0f);
        const float dashes[] = { 7.0f, 6.0f };
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, frame, dashes, 2);
        g.setColour (col::line.brighter (0.4f));
        g.fillPath (dashed);
    }
    g.setColour (col::mute);
    g.setFont (uiFont (12.0f, false));
    text (g, grivo::trf ("SLOT %1", juce::String (s.index + 1), {}),
          area (b.getX() + 8.0f, b.getY() + 4.0f, b.getWidth() - 16.0f, 40.0f));
}

void paintCompact (juce::Graphics& g, const FaceState& s)
{
    const auto* look = lookFor (s.type);
    const auto body = juce::Colour (look->bodyColour), ink = juce::Colour (look->inkColour);
    const auto face = s.face, led = s.led;
    const auto seam = s.seamY;
    const bool equaliser = s.type == 10;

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

void paintHammertone (juce::Graphics& g, const FaceState& s)
{
    const auto body = juce::Colour (lookFor (s.type)->bodyColour);
    const auto face = s.face, led = s.led;
    const auto ink = juce::Colour (darkInk);

    shadow (g, face, 12.0f);
    diagonal (g, face, body.brighter (0.12f), body.darker (0.2f));
    g.fillRoundedRectangle (face, 12.0f);

    {
        const Clip clip (g, face);
        Speckle speckle (11);
        for (int i = 0; i < 900; ++i)
        {
            const auto x = face.getX() + speckle.next() * face.getWidth();
            const auto y = face.getY() + speckle.next() * face.getHeight();
            const auto size = 1.5f + 3.5f * speckle.next();
            const auto colour = speckle.coin() ? juce::Colours::white : juce::Colours::black;
            const auto alpha = 0.05f + 0.06f * speckle.next();
            g.setColour (colour.withAlpha (alpha));
            g.fillEllipse (x, y, size, size * (0.6f + 0.6f * speckle.next()));
        }
    }

    rim (g, face, white (0x33), 12.0f, 1.2f);

    g.setColour (ink);
    g.setFont (uiFont (10.5f, true));
    for (const auto& knob : s.knobs)
    {
        const auto k = kb (knob);
        text (g, caption (knob), area (k.getX() - 16.0f, k.getBottom(), k.getWidth() + 32.0f, 13.0f));
    }

    const auto logo = area (face.getCentreX() - 52.0f, s.logoY - 15.0f, 104.0f, 30.0f);
    g.drawRoundedRectangle (logo, 5.0f, 2.2f);
    g.setFont (sans (20.0f, juce::Font::bold, 1.15f));
    text (g, "GRIVO", logo);

    if (! led.isEmpty())
    {
        g.setColour (juce::Colour (0xff111111));
        g.fillEllipse (led.expanded (4.0f));
    }
    drawLed (g, led, s.lit());

    g.setColour (ink);
    g.setFont (sans (24.0f));
    text (g, hammertoneTitle (pedalName (s.type)), area (face.getX(), face.getBottom() - 46.0f, face.getWidth(), 34.0f));
}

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
    g.setColour (white (0x40));
    text (g, "GREEN 808", title.translated (1.0f, 1.0f));
    g.setColour (print);
    text (g, "GREEN 808", title);

    g.setFont (serif (11.0f, juce::Font::italic));
    text (g, "Overdrive Pro", area (face.getX() + 10.0f, t + 30.0f, face.getWidth() - 20.0f, 14.0f));
}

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
