#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// Where the footswitch controller finds its MIDI input devices. The
// application uses the framework's inputs (the ALSA sequencer on Linux, WinMM
// on Windows); tests hand in devices of their own.
class MidiDeviceSource
{
public:
    // One open input device; destroying it closes the device.
    class Input
    {
    public:
        virtual ~Input() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    virtual ~MidiDeviceSource() = default;

    // The devices present now, each with a display name and an identifier,
    // in the system's order.
    virtual juce::Array<juce::MidiDeviceInfo> availableDevices() = 0;

    // Opens the device with that identifier so that its messages reach the
    // callback (on a thread of the device's choosing), or nullptr when it
    // cannot be opened. The input is not started yet.
    virtual std::unique_ptr<Input> open (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    // The framework's MIDI inputs.
    static std::unique_ptr<MidiDeviceSource> system();
};
