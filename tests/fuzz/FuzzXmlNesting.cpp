// XML nested far deeper than any input of plausible size could reach by
// mutation alone: the input describes a document, which is built and handed
// to every reader of outside XML. The framework's reader recurses once per
// element and overflows the stack at some tens of thousands of levels, so
// every one of them must go through the shared reader's bound.
//
// Input: two bytes of repetitions (times 4, so up to 262,140 levels), one
// byte picking the reader, then up to four parts separated by NUL bytes:
// a prefix, an opening unit (default "<a>"), a closing unit (default
// "</a>") and a suffix. The document is the prefix, the opening unit
// repeated, the closing unit repeated and the suffix. Readers: the shared
// reader itself, a host state, a preset, Settings.xml with LastPreset.txt
// empty, MidiSettings.xml, UiSettings.xml and Update.xml.
#include "tests/fuzz/FuzzProcessor.h"

#include "midi/MidiControl.h"
#include "files/UserFiles.h"
#include "tests/support/FakeMidiDevices.h"
#include "ui/editor/GrivoEditor.h"
#include "update/UpdateCheck.h"

#include <algorithm>
#include <string>
#include <vector>

namespace grivofuzz
{
namespace
{
// The deepest element of a document, counted without recursion.
int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);
        for (auto* child : element->getChildIterator())
            pending.emplace_back (child, depth + 1);
    }
    return deepest;
}

// A data-folder file holding the document, left as it was by its reader.
void checkUnchanged (const juce::File& file, const std::string& document)
{
    check (holds (file, document.data(), document.size()), "reading leaves the file as it was");
}
} // namespace

int xml_nesting (const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t repeats = ((std::size_t) data[0] << 8 | data[1]) * 4;
    const int reader = data[2] % 7;

    std::string parts[4] = { "", "<a>", "</a>", "" };
    {
        int part = 0;
        std::string current;
        bool given = false;
        for (std::size_t i = 3; i < size; ++i)
        {
            if (data[i] == 0 && part < 3)
            {
                if (given)
                    parts[part] = current;
                current.clear();
                given = false;
                ++part;
                continue;
            }
            current.push_back ((char) data[i]);
            given = true;
        }
        if (given)
            parts[part] = current;
    }
    // Within the size every reader accepts, so that only the nesting counts.
    const auto length = parts[0].size() + repeats * (parts[1].size() + parts[2].size()) + parts[3].size();
    if (length > (std::size_t) 8 * 1024 * 1024)
        return 0;
    std::string document = parts[0];
    document.reserve (length);
    for (std::size_t i = 0; i < repeats; ++i)
        document += parts[1];
    for (std::size_t i = 0; i < repeats; ++i)
        document += parts[2];
    document += parts[3];

    startFramework();
    const auto folder = GrivoProcessor::getDataFolder();
    folder.getChildFile ("Presets").createDirectory();
    const auto write = [&document] (const juce::File& file)
    {
        check (writeFile (file, document.data(), document.size()), "the document is written");
        return file;
    };

    switch (reader)
    {
        case 0:
            if (const auto xml = grivo::parseUserXml (document.data(), document.size()))
                check (depthOf (*xml) <= grivo::maxXmlDepth, "a document the shared reader takes nests within its bound");
            break;
        case 1:
        {
            auto& p = *prepared().processor;
            juce::MemoryBlock state;
            juce::MemoryOutputStream out (state, false);
            out.writeInt (0x21324356); // the framework's magic number for XML in a state block
            out.writeInt ((int) document.size() + 1);
            out.write (document.data(), document.size());
            out.writeByte (0);
            out.flush();
            p.setStateInformation (state.getData(), (int) state.getSize());
            checkSettled (p);
            runBlock (p);
            restoreInitialState();
            break;
        }
        case 2:
        {
            auto& p = *prepared().processor;
            write (folder.getChildFile ("Presets").getChildFile ("Deep.grivopreset"));
            p.loadPreset ("Deep");
            checkSettled (p);
            runBlock (p);
            restoreInitialState();
            break;
        }
        case 3:
        {
            const auto file = write (folder.getChildFile ("Settings.xml"));
            GrivoProcessor::lastPresetFile().deleteFile();
            {
                GrivoProcessor p;
                checkSettled (p);
            }
            checkUnchanged (file, document);
            file.deleteFile();
            break;
        }
        case 4:
        {
            const auto file = write (folder.getChildFile ("MidiSettings.xml"));
            {
                auto& p = *prepared().processor;
                FakeMidiDevices devices;
                MidiControl midi (p, devices.source());
                for (const int number : midi.cc)
                    check (number >= -1 && number <= 127, "a mapped controller is a MIDI controller number");
            }
            checkUnchanged (file, document);
            file.deleteFile();
            break;
        }
        case 5:
        {
            const auto file = write (GrivoEditor::uiSettingsFile());
            const float scale = GrivoEditor::fitScale (GrivoEditor::readStoredScale(), nullptr);
            check (std::isfinite (scale) && scale > 0.0f, "the window scale is a usable number");
            checkUnchanged (file, document);
            file.deleteFile();
            break;
        }
        default:
        {
            const auto file = write (folder.getChildFile ("Update.xml"));
            {
                grivo::UpdateCheck update (file);
                update.isEnabled();
                check (update.readOrNew() != nullptr, "Update.xml reads or starts anew");
            }
            checkUnchanged (file, document);
            file.deleteFile();
            break;
        }
    }
    return 0;
}
} // namespace grivofuzz
