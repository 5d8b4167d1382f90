#pragma once

// Audio devices of the framework's own kinds (juce::AudioIODeviceType and
// juce::AudioIODevice) registered in a real AudioDeviceManager: they open or
// refuse as told, and a device that plays can stop or fail on demand, as a
// JACK server that goes or a card that is unplugged does.

#include <juce_audio_devices/juce_audio_devices.h>

namespace testsupport
{
// An audio device that opens, or refuses with the reason given.
struct StandInDevice : juce::AudioIODevice
{
    StandInDevice (const juce::String& deviceName, const juce::String& type, juce::String refusal)
        : juce::AudioIODevice (deviceName, type), why (std::move (refusal)) {}
    ~StandInDevice() override { close(); }
    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return { "In" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = why.isEmpty();
        return why;
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    // As the framework's devices do: the callback hears that it starts and
    // that it stops.
    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (! opened || callback == nullptr)
            return;
        callback->audioDeviceAboutToStart (this);
        heard = callback;
        playing = true;
    }
    void stop() override
    {
        auto* old = heard;
        heard = nullptr;
        playing = false;
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return why; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // What a JACK server that goes does to its device: it closes, and the
    // callback hears it stop.
    void serverGone() { close(); }
    // What a device that fails says to its callback.
    void fail (const juce::String& reason)
    {
        if (heard != nullptr)
            heard->audioDeviceError (reason);
    }

    juce::String why;
    bool opened = false, playing = false;
    juce::AudioIODeviceCallback* heard = nullptr;
};

// A device type with the devices named (outputs and inputs), each opening
// or refusing alike.
struct StandInType : juce::AudioIODeviceType
{
    StandInType (const juce::String& name, juce::StringArray names, juce::String refusal)
        : StandInType (name, names, names, std::move (refusal)) {}
    StandInType (const juce::String& name, juce::StringArray outputNames, juce::StringArray inputNames, juce::String refusal)
        : juce::AudioIODeviceType (name), outputs (std::move (outputNames)), inputs (std::move (inputNames)), why (std::move (refusal)) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override { return wantInputs ? inputs : outputs; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? (asInput ? inputs : outputs).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        const auto name = output.isNotEmpty() ? output : input;
        if (! outputs.contains (name) && ! inputs.contains (name))
            return nullptr;
        last = new StandInDevice (name, getTypeName(), why);
        return last;
    }
    // A card unplugged: its devices leave the list, and the manager hears.
    void unplug()
    {
        outputs.clear();
        inputs.clear();
        callDeviceChangeListeners();
    }

    juce::StringArray outputs, inputs;
    juce::String why;
    StandInDevice* last = nullptr; // the device made last (the manager owns it)
};
} // namespace testsupport
