#pragma once

#include <juce_graphics/juce_graphics.h>

// The inks the widgets, panels and faces shade with: black and white at an
// alpha, and a colour written as its 0xAARRGGBB number.
namespace shades
{
inline juce::Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
inline juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
inline juce::Colour argb (juce::uint32 c) { return juce::Colour (c); }
} // namespace shades
