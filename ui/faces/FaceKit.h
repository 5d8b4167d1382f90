#pragma once

// Drawing helpers shared by the face painters (ui/faces/styles, one file per
// face): clamped rectangles, the enclosure's shadow and rim, gradients, fonts,
// one-line texts, knob captions and the pedal's name; drawLed and taperShape
// (declared with the painters) live in FaceKit.cpp. Sizes that come out of a
// subtraction clamp at zero, so a face squeezed into a tiny slot draws nothing
// instead of something inverted.

#include "text/UiFont.h"
#include "ui/look/PedalLooks.h"
#include "ui/faces/PedalFaces.h"
#include "ui/look/Shades.h"

#include <juce_graphics/juce_graphics.h>

namespace stompui::kit
{
using shades::black;
using shades::white;

// A colour with a computed alpha, kept inside 0..1.
inline juce::Colour withAlpha (juce::Colour c, float alpha) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

// The smallest text a face prints (units, so pixels at scale 1).
inline constexpr float minimumTextHeight = 8.0f;

// How faint a rocker's printed position is while the rocker stands at the other.
inline constexpr float unsetPositionAlpha = 0.35f;

inline juce::Rectangle<float> area (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

inline juce::Rectangle<float> area (juce::Rectangle<int> r) { return r.toFloat(); }

// Gradients over a rectangle: corner to corner, top to bottom along the left
// edge, left to right along the top edge.
inline void diagonal (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour from, juce::Colour to)
{
    g.setGradientFill (juce::ColourGradient (from, r.getTopLeft(), to, r.getBottomRight(), false));
}

inline void vertical (juce::Graphics& g, juce::Colour from, float top, juce::Colour to, float bottom, float x = 0.0f)
{
    g.setGradientFill (juce::ColourGradient (from, x, top, to, x, bottom, false));
}

inline void horizontal (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour from, juce::Colour to)
{
    g.setGradientFill (juce::ColourGradient (from, r.getX(), r.getY(), to, r.getRight(), r.getY(), false));
}

// The enclosure's drop shadow: its own shape moved down and to the right.
inline void shadow (juce::Graphics& g, juce::Rectangle<float> face, float radius, juce::uint8 alpha = 0x80)
{
    g.setColour (black (alpha));
    g.fillRoundedRectangle (face.translated (3.0f, 6.0f), radius);
}

// A highlight or edge just inside the enclosure's outline.
inline void rim (juce::Graphics& g, juce::Rectangle<float> face, juce::Colour colour, float radius, float thickness)
{
    g.setColour (colour);
    g.drawRoundedRectangle (area (face.getX() + 1.0f, face.getY() + 1.0f, face.getWidth() - 2.0f, face.getHeight() - 2.0f),
                            radius, thickness);
}

// A horizontal rule 1 unit (or h) high from x0 to x1.
inline void rule (juce::Graphics& g, float x0, float x1, float y, float h = 1.0f)
{
    if (x1 > x0 && h > 0.0f)
        g.fillRect (juce::Rectangle<float> (x0, y, x1 - x0, h));
}

inline juce::Font sans (float height, int style = juce::Font::plain, float horizontalScale = 1.0f)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style).withHorizontalScale (horizontalScale);
}

inline juce::Font serif (float height, int style = juce::Font::plain, float horizontalScale = 1.0f)
{
    return juce::Font (juce::Font::getDefaultSerifFontName(), height, style).withHorizontalScale (horizontalScale);
}

// One line of text in its rectangle, ending in an ellipsis when too long;
// nothing when the rectangle has no room at all.
inline void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r,
                  juce::Justification j = juce::Justification::centred)
{
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        g.drawText (s, r, j, true);
}

// The look row of a pedal type, or null for an empty slot or a type beyond the table.
inline const Look* lookFor (int type)
{
    return type >= 1 && type <= (int) looks.size() ? &looks[(size_t) (type - 1)] : nullptr;
}

// The face of a pedal type; its look must be there (lookFor).
inline PedalFace faceOf (int type) { return pedalDefs()[(size_t) (type - 1)].face; }

// The pedal's name as its definition gives it; empty for an empty slot.
juce::String pedalName (int type);

// The near-black print of the light faces (the hammertone, the equaliser's scale).
inline constexpr juce::uint32 darkInk = 0xff141414;

// Where the first knob (the treadle or speed) stands, 0..1; the middle
// when the slot has no knob.
inline float treadlePosition (const FaceState& s)
{
    return s.knobs.empty() ? 0.5f : juce::jlimit (0.0f, 1.0f, (float) s.knobs.front().value / 10.0f);
}

inline juce::String caption (const FaceKnob& k) { return k.label.toUpperCase(); }

inline juce::Rectangle<float> kb (const FaceKnob& k) { return k.bounds.toFloat(); }

// Saves the graphics state and clips to a rectangle (whole pixels) or a path;
// the destructor restores it.
struct Clip
{
    Clip (juce::Graphics& g, juce::Rectangle<float> r) : saved (g) { g.reduceClipRegion (r.toNearestInt()); }
    Clip (juce::Graphics& g, const juce::Path& p) : saved (g) { g.reduceClipRegion (p); }
    juce::Graphics::ScopedSaveState saved;
};

// Scattered flecks of a painted or speckled finish. The generator is seeded
// afresh on every paint, so the pattern is the same on every paint and run.
struct Speckle
{
    explicit Speckle (juce::int64 seed) : random (seed) {}
    float next() { return random.nextFloat(); }
    bool coin() { return random.nextBool(); }
    juce::Random random;
};
} // namespace stompui::kit
