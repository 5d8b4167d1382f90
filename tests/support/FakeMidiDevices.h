#pragma once

#include "midi/MidiDeviceSource.h"

#include <memory>
#include <vector>

// MIDI input devices for tests of the footswitch controller: the test decides
// which devices are present and which refuse to open, and reads back what the
// controller opened, started, stopped and closed.
struct FakeMidiDevices
{
    struct Device
    {
        juce::String name, identifier;
        bool opens = true;
    };

    std::vector<Device> present;
    int listed = 0, opened = 0, started = 0, stopped = 0, closed = 0;
    // The callback of the most recently opened device, for sending messages
    // as that device would.
    juce::MidiInputCallback* callback = nullptr;

    void add (const juce::String& name, const juce::String& identifier, bool opens = true)
    {
        present.push_back ({ name, identifier, opens });
    }

    int open() const { return opened - closed; }

    // A source reading this object, which must outlive it.
    std::unique_ptr<MidiDeviceSource> source()
    {
        struct FakeInput final : MidiDeviceSource::Input
        {
            explicit FakeInput (FakeMidiDevices& d) : devices (d) {}
            ~FakeInput() override { ++devices.closed; }
            void start() override { ++devices.started; }
            void stop() override { ++devices.stopped; }
            FakeMidiDevices& devices;
        };

        struct Source final : MidiDeviceSource
        {
            explicit Source (FakeMidiDevices& d) : devices (d) {}

            juce::Array<juce::MidiDeviceInfo> availableDevices() override
            {
                ++devices.listed;
                juce::Array<juce::MidiDeviceInfo> list;
                for (const auto& d : devices.present)
                    list.add ({ d.name, d.identifier });
                return list;
            }

            std::unique_ptr<MidiDeviceSource::Input> open (const juce::String& identifier,
                                                           juce::MidiInputCallback& cb) override
            {
                for (const auto& d : devices.present)
                    if (d.identifier == identifier && d.opens)
                    {
                        ++devices.opened;
                        devices.callback = &cb;
                        return std::make_unique<FakeInput> (devices);
                    }
                return nullptr;
            }

            FakeMidiDevices& devices;
        };

        return std::make_unique<Source> (*this);
    }
};
