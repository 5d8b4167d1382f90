#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A column of push keys for a choice parameter, top to bottom. With
// `lastLightsAll` the last option stands for all the others: choosing it lights
// every key, and its key sits a little apart from the rest.
class StackButtons : public juce::Component
{
public:
    StackButtons (juce::RangedAudioParameter& parameter, juce::StringArray options, bool lastLightsAll);
    ~StackButtons() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::StringArray options;
    bool lastLightsAll = false;
    int selected = 0;

    // The key under a point, or -1 between the columns' edges and outside.
    int keyAt (juce::Point<float> position) const;

private:
    float keyHeight() const;
    float keyTop (int index) const;

    std::unique_ptr<juce::ParameterAttachment> attachment;
};
