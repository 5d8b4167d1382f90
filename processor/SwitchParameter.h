#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// An on/off host parameter that holds only its two ends. A host may hand a
// switch any normalised value (an automation line drawn across it, a
// validator's random values); the switch takes the nearer end, so that what
// the host reads back, what a saved state holds and what the restored state
// gives are one and the same value.
//
// The framework's VST3 controller keeps the value the host sent as its own
// copy and answers the host with it until the plug-in itself reports a
// change; and while the host's value is being applied the framework passes
// no report back. So a value that had to be moved to an end is reported once
// more afterwards, from the message thread (reportSnappedValue, polled by
// the owner's Reporter), which reaches the host as an edit of the switch.
class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    // Polls every switch among a processor's parameters from one timer on
    // the message thread, every 20 ms: soon enough for a host that reads a
    // value back right after its own messages have run. One timer for all
    // (a processor has 19 switches) keeps the thread the host shares from
    // waking for each. Made after the parameters are added and destroyed
    // before them.
    class Reporter;

    SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn);

    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

    // Message thread: tells the host the end a value in between went to, if
    // one came since the last call. One load when none did.
    void reportSnappedValue();

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<bool> snappedUnreported { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};

class SwitchParameter::Reporter final : private juce::Timer
{
public:
    explicit Reporter (const juce::Array<juce::AudioProcessorParameter*>& parameters);
    ~Reporter() override;

    // What each tick does: reportSnappedValue of every switch.
    void reportSnappedValues();

private:
    std::vector<SwitchParameter*> switches;

    void timerCallback() override { reportSnappedValues(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reporter)
};
