#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's look-and-feel (placeholder: the framework's own drawing).
class AmpLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AmpLookAndFeel();
};
