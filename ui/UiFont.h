#pragma once

#include <juce_graphics/juce_graphics.h>

// The one font of the window: the default sans face (a CJK-capable face in
// Japanese mode) at the given height, bold or regular.
juce::Font uiFont (float height, bool bold);

// The palette every view paints with.
namespace col
{
inline const juce::Colour bg    { 0xff111012 };
inline const juce::Colour panel { 0xff1b1a1d };
inline const juce::Colour line  { 0xff2d2c2f };
inline const juce::Colour ink   { 0xffecebe8 };
inline const juce::Colour mute  { 0xffa9a7a2 };
inline const juce::Colour lamp  { 0xffff3b2f };
} // namespace col

// One colour per microphone, shared by the cabinet page's columns and speaker.
namespace micui
{
inline const juce::Colour colA { 0xffffb547 };
inline const juce::Colour colB { 0xff5fd0c7 };
} // namespace micui
