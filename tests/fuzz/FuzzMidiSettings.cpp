// MidiSettings.xml as the MIDI footswitch controller reads it when it starts,
// with devices of the tests' own: every controller number it takes is a MIDI
// controller number (or -1, none), a file it cannot use leaves the defaults,
// reading never rewrites the file, and a mapping it saves reads back the same.
#include "tests/fuzz/FuzzProcessor.h"

#include "midi/MidiControl.h"
#include "files/UserFiles.h"
#include "tests/support/FakeMidiDevices.h"

namespace grivofuzz
{
int midi_settings (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    const auto file = MidiControl::settingsFile();
    file.getParentDirectory().createDirectory();
    check (writeFile (file, data, size), "MidiSettings.xml is written");

    FakeMidiDevices devices;
    std::array<int, MidiControl::numActions> read {};
    bool toggle = false;
    {
        MidiControl midi (p, devices.source());
        for (const int number : midi.cc)
            check (number >= -1 && number <= 127, "a mapped controller is a MIDI controller number");
        check (holds (file, data, size), "reading leaves the file as it was");
        const auto xml = grivo::readUserXmlFile (file);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MidiSettings"))
            check (midi.cc == MidiControl::defaultCc && ! midi.toggleMode, "an unreadable file leaves the defaults");
        midi.save();
        read = midi.cc;
        toggle = midi.toggleMode;
    }
    {
        MidiControl again (p, devices.source());
        check (again.cc == read && again.toggleMode == toggle, "a saved mapping reads back the same");
    }
    file.deleteFile();
    return 0;
}
} // namespace grivofuzz
