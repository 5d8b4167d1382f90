/*
 * Adapts the framework's MIDI inputs to the device-source interface, wrapping each opened handle
 * in an object that owns it and forwards start and stop.
 */
#include "midi/MidiDeviceSource.h"

namespace
{
class SystemInput final : public MidiDeviceSource::Input
{
public:
    explicit SystemInput (std::unique_ptr<juce::MidiInput> opened) : input (std::move (opened)) {}
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemSource final : public MidiDeviceSource
{
public:
    juce::Array<juce::MidiDeviceInfo> availableDevices() override
    {
        return juce::MidiInput::getAvailableDevices();
    }

    std::unique_ptr<Input> open (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // A failed open must not be wrapped, because start and stop dereference the handle
        // unchecked. The callback is passed as a bare pointer, so it must outlive the input.
        if (auto input = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<SystemInput> (std::move (input));
        return nullptr;
    }
};
} // namespace

std::unique_ptr<MidiDeviceSource> MidiDeviceSource::system()
{
    return std::make_unique<SystemSource>();
}
