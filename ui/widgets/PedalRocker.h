#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A two-position rocker that throws a knob parameter to one end of its range.
class PedalRocker : public juce::Component
{
public:
    PedalRocker (juce::RangedAudioParameter& parameter, juce::Colour colour);
    ~PedalRocker() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::RangedAudioParameter& parameter;

public:
    // Called after every position change that comes through the attachment
    // (not during construction, before the owner could set it).
    std::function<void()> onChange;
    juce::Colour colour;
    float position = 0.0f;   // the parameter's value on 0..1 by its own range
};
