#pragma once

#include "ui/look/KnobPainters.h"
#include "ui/look/knobs/KnobDrawing.h"

// The knob styles, one file each (named for the style); knobs::paint picks
// one from the slider's properties. `ink` colours the scale, `cap` tints the
// styles that have a coloured part.
namespace knobs::drawing
{
// The window's own knob, off the amplifier panels: a lamp-coloured value arc
// on a dark track around a dark body with a light pointer bar.
void drawPlainKnob (juce::Graphics& g, const Knob& k, Rectangle<float> square);

// kstyle 1: a black skirt whose numbers 1 to 10 turn under a fixed index,
// a knurled cap and a brushed metal centre.
void drawNumberedSkirt (juce::Graphics& g, const Knob& k, Colour ink);

// kstyle 2: a chicken-head pointer on a round base, in the cap's colour,
// over the dotted scale.
void drawChickenHead (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, Colour cap);

// kstyle 3: a fluted black body with lit ridges and a white pointer line
// around a cap of the cap's colour, over the dotted scale.
void drawFluted (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, Colour cap);

// kstyle 4: a knurled black body with a brushed metal disc and a dark
// pointer, over the dotted scale (one dot a position when stepped).
void drawKnurledOnScale (juce::Graphics& g, const Knob& k, Colour ink, int steps);

// kstyle 5: a smooth black dome with a white pointer inside tick marks (one
// a position when stepped).
void drawSmoothBlack (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, int steps);

// kstyle 6: a black body drawn out into a pointer, inside 21 ticks with an
// arrow before the first.
void drawPointerKnob (juce::Graphics& g, const Knob& k, Colour ink);

// kstyle 7: a clear faceted knob with a lens and a white pointer, without a
// scale or a tint.
void drawClearAcrylic (juce::Graphics& g, Point<float> c, float s, float angle, float, float, Colour);

// kstyle 8: a cap of the cap's colour inside a ring of the numbers 0 to 10
// and their ticks.
void drawCapInNumberRing (juce::Graphics& g, const Knob& k, Colour ink, Colour cap);

// Any other kstyle: a knurled skirt with lit ridges, a dark top with a white
// pointer and a brushed cap of the cap's colour; the scale `numbers` chooses
// (0 dots, 2 the even numbers, else the numbers with ticks between).
void drawDefaultKnob (juce::Graphics& g, const Knob& k, Colour ink, Colour cap, int numbers);
} // namespace knobs::drawing
