#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the footswitches act on: the parameters they switch (pedals on and
// off, the wah's expression) and the presets they step through and load.
// The processor is one; the footswitch code needs no more of it.
class MidiTarget
{
public:
    virtual juce::AudioProcessorValueTreeState& footswitchParameters() = 0;
    virtual juce::StringArray getPresetNames() const = 0;
    virtual bool loadPreset (const juce::String& name) = 0;

protected:
    ~MidiTarget() = default;
};
