#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A needle level meter; the owner writes `levelDb` and repaints.
class VuMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    float levelDb = 0.0f;

    // The needle's angle for a level, in radians from straight up, clockwise:
    // -20 dB at -0.8, +3 dB at +0.8, pinned below -22 dB and above +3.5 dB.
    static float angleFor (float levelDb);
};
