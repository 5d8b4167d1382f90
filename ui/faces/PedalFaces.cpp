/*
 * Turns the state of one slot into a picture, a silhouette and a text key. The pedal type selects
 * a PedalFace through the look and definition tables, and paintFace hands the state to the painter
 * for it. faceOutline rebuilds the silhouette from the same state, and paintOffShade fills it with
 * black when the footswitch is off. Several measures are repeated between the outline and the
 * painters, so both have to change together.
 */
#include "ui/faces/PedalFaces.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/faces/FaceKit.h"

using namespace stompui::kit;

namespace stompui
{

// Knob values stay out of the key, except the first one on the two faces shaded by it. A painter
// that starts to depend on another field needs that field added here, or two different pictures
// would share a key.
juce::String faceKey (const FaceState& s)
{
    juce::String key;
    key.preallocateBytes (256);
    // The blank after each value keeps neighbours apart: 1 and 23 give a different key from 12 and
    // 3.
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
    if (lookFor (s.type) != nullptr && (faceOf (s.type) == PedalFace::blackWah || faceOf (s.type) == PedalFace::swirlVibe)
        && ! s.knobs.empty())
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

    // faceOf indexes the table without a range check, so the lookFor test above has to come first.
    const auto style = faceOf (s.type);
    switch (style)
    {
        case PedalFace::roundFuzz: outline.addEllipse (face); break;
        case PedalFace::blackWah:
            outline = taperShape (face, 0.06f * face.getWidth(), 16.0f, 10.0f);
            // The auto knob on its rod beside the body belongs to the pedal too.
            if (s.knobs.size() >= 2)
            {
                const auto k1 = s.knobs[1].bounds.toFloat();
                outline.addRectangle (area (face.getRight() - 6.0f, k1.getCentreY() - 3.0f, k1.getX() - face.getRight() + 10.0f, 6.0f));
                // Shrinking the bounds by 4 puts the circle's left edge exactly where the rod
                // ends.
                outline.addEllipse (k1.reduced (4.0f));
            }
            break;
        case PedalFace::swirlVibe:
            outline.addRoundedRectangle (area (face.getX(), face.getY(), face.getWidth(), 0.6f * face.getHeight()), 8.0f);
            if (! s.treadle.isEmpty())
                outline.addRoundedRectangle (s.treadle.expanded (6.0f, 4.0f), 8.0f);
            break;
        case PedalFace::fet76: case PedalFace::green808: case PedalFace::silverBoost: outline.addRoundedRectangle (face, 10.0f); break;
        case PedalFace::bigPi: case PedalFace::chromeFilter: outline.addRoundedRectangle (face, 6.0f); break;
        case PedalFace::hammertone: case PedalFace::goldHorse: outline.addRoundedRectangle (face, 12.0f); break;
        case PedalFace::compact:
        case PedalFace::equaliser:
        case PedalFace::box:
            if (isCompact (style))
            {
                // The narrower knob panel over the full-width plate.
                outline.addRoundedRectangle (area (face.getX() + 7.0f, face.getY(), face.getWidth() - 14.0f,
                                                   s.seamY + 10.0f - face.getY()), 10.0f);
                // The panel runs 10 units past the seam, so its rounded lower corners lie inside
                // this plate.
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

// Goes over a face already painted. A slot without a footswitch is left alone, and a type beyond
// the table gets an empty outline, so nothing is filled.
void paintOffShade (juce::Graphics& g, const FaceState& s)
{
    if (s.type < 1 || ! s.footswitch.has_value() || s.footswitch->on)
        return;
    g.setColour (black (offShadeAlpha));
    g.fillPath (faceOutline (s));
}

void paintFace (juce::Graphics& g, const FaceState& s)
{
    // Tested before the face's size, so an empty slot is still painted when its face rectangle is
    // empty.
    if (s.type < 1 || lookFor (s.type) == nullptr)
        return paintEmptySlot (g, s);
    // A slot too small for its enclosure shows nothing rather than a face
    // drawn inside out.
    if (s.face.isEmpty())
        return;

    // There is no default: a new PedalFace value needs its case here and in faceOutline, otherwise
    // it draws nothing and has no outline to shade.
    switch (faceOf (s.type))
    {
        case PedalFace::fet76:        return paintFet (g, s);
        case PedalFace::blackWah:     return paintWah (g, s);
        case PedalFace::swirlVibe:    return paintVibe (g, s);
        case PedalFace::chromeFilter: return paintMutron (g, s);
        case PedalFace::roundFuzz:    return paintFuzzFace (g, s);
        case PedalFace::green808:     return paintTs (g, s);
        case PedalFace::silverBoost:  return paintEp (g, s);
        case PedalFace::goldHorse:    return paintGold (g, s);
        case PedalFace::bigPi:        return paintMuff (g, s);
        case PedalFace::hammertone:   return paintHammertone (g, s);
        case PedalFace::compact:
        case PedalFace::equaliser:    return paintCompact (g, s);
        case PedalFace::box:          return paintBox (g, s);
    }
}
} // namespace stompui
