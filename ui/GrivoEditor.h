#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GrivoProcessor;

// The plug-in window: for now an empty page of the design size.
class GrivoEditor : public juce::AudioProcessorEditor
{
public:
    explicit GrivoEditor (GrivoProcessor& processor);
    ~GrivoEditor() override;

    void paint (juce::Graphics&) override;

private:
    GrivoProcessor& processor;
};
