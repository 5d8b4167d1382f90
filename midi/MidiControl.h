#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <memory>

class GrivoProcessor;

// MIDI footswitch control of the standalone application: opens every MIDI
// input and keeps the footswitch assignments. The actions arrive later; for
// now incoming messages are only counted into the queue's place.
class MidiControl : public juce::MidiInputCallback,
                    private juce::Timer
{
public:
    explicit MidiControl (GrivoProcessor& processor);
    ~MidiControl() override;

    void rescanDevices();
    void stepPreset (int direction);
    void programChange (int program);

    std::atomic<int> tunerRequests { 0 };
    std::array<int, 8> ccNumbers { 86, 85, 80, 81, 82, 83, 84, 11 };
    int learningIndex = -1;
    bool toggleMode = false;
    std::array<int, 128> lastValues {};

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void timerCallback() override;

    GrivoProcessor& processor;
    std::vector<std::unique_ptr<juce::MidiInput>> inputs;
    juce::StringArray openIdentifiers;
};
