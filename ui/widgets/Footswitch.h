#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A pedal's on/off switch bound to a bool-like parameter. A click flips the
// parameter as one gesture; the look follows the parameter, never the click.
class Footswitch : public juce::Component
{
public:
    explicit Footswitch (juce::RangedAudioParameter& parameter);
    ~Footswitch() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Called after every change that arrives through the parameter.
    std::function<void()> onChange;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;

public:
    bool on = false;
    bool plateLook = false;    // the wide rubber plate of a compact pedal
    bool buttonLook = false;   // a small square push button
    bool hidden = false;       // paints nothing, still takes clicks
};
