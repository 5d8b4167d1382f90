#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "midi/MidiDeviceSource.h"
#include "midi/MidiMessageQueue.h"
#include "midi/MidiTarget.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// MIDI footswitch control of the standalone application. Listens to every
// MIDI input of the machine and turns control changes into eight footswitch
// actions (next and previous preset, pedals 1 to 4 on and off, the tuner page
// and a wah expression pedal) and program changes into preset loads; learns
// which controller drives which action and keeps that in MidiSettings.xml.
//
// Only handleIncomingMidiMessage runs on a MIDI input thread, and it does
// nothing but push into the queue; everything else runs on the message
// thread, from the 20 ms timer that drains the queue.
class MidiControl : public juce::MidiInputCallback,
                    public juce::Timer
{
public:
    static constexpr int numActions = 8;
    static constexpr int expressionAction = 7;
    static constexpr std::array<int, numActions> defaultCc { 86, 85, 80, 81, 82, 83, 84, 11 };

    // Opens the system's MIDI inputs.
    explicit MidiControl (MidiTarget& processor);
    // Opens the inputs of the given source (tests hand in their own devices).
    MidiControl (MidiTarget& processor, std::unique_ptr<MidiDeviceSource> devices);
    ~MidiControl() override;

    void load();
    void save() const;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

    void handle (const juce::MidiMessage& message);
    void run (int action, int value);
    void stepPreset (int direction);
    void rescanDevices();

    // The translated name of action 0..7; empty for any other number.
    static juce::String actionName (int action);

    static juce::File settingsFile();

    //==========================================================================
    std::atomic<int> tunerRequests { 0 };
    MidiTarget& processor;
    std::array<int, numActions> cc = defaultCc;
    int learnIndex = -1;
    bool toggleMode = false;
    std::array<int, 128> lastValue {};
    juce::String lastMessage;
    std::vector<std::unique_ptr<MidiDeviceSource::Input>> inputs;
    juce::StringArray inputNames;
    int ticks = 0;
    // Written by every MIDI input thread, read by the timer.
    grivo::MidiMessageQueue queue;

private:
    const juce::StringArray& presetNames();
    void choosePreset (const juce::String& name);
    void loadChosenPreset();

    std::unique_ptr<MidiDeviceSource> deviceSource;
    // While the timer drains the queue: the preset the tick's steps and
    // program changes chose, and the preset names read for them.
    bool draining = false;
    std::optional<juce::String> chosenPreset;
    juce::StringArray drainPresetNames;
    bool presetNamesRead = false;
    // The device identifiers the last scan found, opened or not: a device
    // that refuses to open does not make every later scan close and reopen
    // all the others; it is only tried again.
    juce::StringArray scannedIdentifiers;
    // The identifiers of `inputs`, in the same order.
    juce::StringArray inputIdentifiers;
};
