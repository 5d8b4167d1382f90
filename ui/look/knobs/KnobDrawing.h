#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing pieces the knob styles share: colours, circles and bars,
// pointers, shadows, the brushed metal disc, the dotted scale, knurled edges
// and lit ridges. Angles run from straight up, clockwise, as on a knob.
namespace knobs::drawing
{
using juce::Colour;
using juce::Path;
using juce::Point;
using juce::Rectangle;

inline constexpr float pi = juce::MathConstants<float>::pi;

Colour black (juce::uint8 alpha);
Colour white (juce::uint8 alpha);
// A computed opacity, kept inside 0..1.
Colour whiteAt (float opacity);
Colour blackAt (float opacity);

// The point at radius q and angle a around c (0 straight up, clockwise).
Point<float> polar (Point<float> c, float q, float a);

// Paths defined around the origin pointing up are drawn turned to the knob's
// angle and moved to its centre.
juce::AffineTransform pointerAt (Point<float> c, float angle);

// Sizes that come out of a subtraction clamp at zero, so a knob squeezed
// into a tiny square draws nothing instead of something inverted.
Rectangle<float> circle (Point<float> c, float radius);
Path circlePath (Point<float> c, float radius);
Path roundedBar (float x, float y, float w, float h, float corner);

// A line along the angle from radius `from` to radius `to`.
void radialLine (juce::Graphics& g, Point<float> c, float angle, float from, float to, float thickness);

void gradient (juce::Graphics& g, Colour c1, Point<float> p1, Colour c2, Point<float> p2, bool radial = false);

// The knob's drop shadow, down and to the right, sized by its radius R.
void shadowFor (juce::Graphics& g, const Path& path, float R);

// A metal cap with concentric brushing and a highlight at the upper left.
void brushedDisc (juce::Graphics& g, Rectangle<float> bounds, Colour colour);

// Eleven dots for a continuous knob; a stepped knob (steps >= 2) gets one
// large dot per position, so a three-way switch does not read as a dial.
void drawPanelScale (juce::Graphics& g, Point<float> c, float s, float start, float end, Colour colour, int steps = 0);

// A knurled edge: n ripples of depth d on radius R, traced through N points.
Path knurled (Point<float> c, int n, float d, float R, int N);

// Light from the upper left: the ridges facing it shine, the others shade.
void ridgeShading (juce::Graphics& g, Point<float> c, float angle, int count, float from, float to, float thickness,
                   float lightBase, float lightGain, float shade);
} // namespace knobs::drawing
