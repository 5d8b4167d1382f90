// Host states and presets that name files which are not plain files as the
// model and the impulse response: pipes with no writer, devices that never
// end, links to both, links in a loop or to nothing, folders, a socket, a
// file beyond the size caps. The data folder's own files (the preset,
// LastPreset.txt, Settings.xml, MidiSettings.xml) may be such links too, read
// by a new processor and a new MIDI controller. Nothing may block (libFuzzer's
// timeout is the hang check), and only a regular file may load.
//
// Input: byte 0 picks the model's path, byte 1 the response's, byte 2 the
// ways (bit 0: through a preset instead of a host state; bits 1 and 2: an
// embedded copy of the model and of the response; bit 3: the data folder's
// files as links to the file byte 3 picks, read by a new processor; bits 4
// and 5: the remaining bytes, as printable text, appended to the model's or
// the response's path).
#include "tests/fuzz/FuzzProcessor.h"

#include "midi/MidiControl.h"
#include "tests/support/FakeMidiDevices.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace grivofuzz
{
namespace
{
const char* const modelText = R"({"architecture":"Linear","config":{"bias":false,"receptive_field":2},)"
                              R"("sample_rate":48000.0,"version":"0.6.0","weights":[0.5,0.25]})";

juce::MemoryBlock responseBytes()
{
    juce::AudioBuffer<float> response (1, 64);
    for (int i = 0; i < 64; ++i)
        response.setSample (0, i, (float) std::exp (-0.1 * i) * (i % 2 == 0 ? 1.0f : -0.5f));
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 1, 24, {}, 0));
        check (writer != nullptr && writer->writeFromAudioSampleBuffer (response, 0, 64), "the response is encoded");
    }
    return bytes;
}

struct Fixture
{
    juce::String path;
    bool regularModel = false, regularResponse = false;
};

// The files, made once in a folder of the fuzzing home.
const std::vector<Fixture>& fixtures()
{
    static const std::vector<Fixture> made = []
    {
        startFramework();
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("paths");
        folder.createDirectory();
        const auto at = [&folder] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
        const auto model = folder.getChildFile ("model.nam");
        const auto response = folder.getChildFile ("response.wav");
        check (model.replaceWithText (modelText), "the model file is written");
        const auto bytes = responseBytes();
        check (response.replaceWithData (bytes.getData(), bytes.getSize()), "the response file is written");

        check (mkfifo (at ("pipe").toRawUTF8(), 0600) == 0, "the pipe is made");
        const auto link = [&at] (const char* target, const char* name)
        {
            check (symlink (target, at (name).toRawUTF8()) == 0, "the link is made");
        };
        link (at ("pipe").toRawUTF8(), "to-pipe");
        link ("/dev/zero", "to-zero");
        link (at ("loop-b").toRawUTF8(), "loop-a");
        link (at ("loop-a").toRawUTF8(), "loop-b");
        link (at ("gone").toRawUTF8(), "dangling");
        link (model.getFullPathName().toRawUTF8(), "to-model");
        link (response.getFullPathName().toRawUTF8(), "to-response");
        link (folder.getFullPathName().toRawUTF8(), "to-folder");
        folder.getChildFile ("folder.nam").createDirectory();

        // A socket bound to a path, left without a listener.
        const int sock = socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto socketPath = at ("socket");
        check (sock >= 0 && (size_t) socketPath.getNumBytesAsUTF8() < sizeof (address.sun_path), "the socket is made");
        std::strcpy (address.sun_path, socketPath.toRawUTF8());
        check (bind (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0, "the socket is bound");
        close (sock);

        // Larger than every cap, without taking the space.
        check (folder.getChildFile ("huge").create().wasOk()
                   && truncate (at ("huge").toRawUTF8(), (off_t) 300 * 1024 * 1024) == 0, "the huge file is made");
        check (folder.getChildFile ("empty").create().wasOk(), "the empty file is made");

        return std::vector<Fixture> {
            { model.getFullPathName(), true, false },
            { response.getFullPathName(), false, true },
            { at ("to-model"), true, false },
            { at ("to-response"), false, true },
            { at ("pipe") },
            { at ("to-pipe") },
            { "/dev/zero" },
            { at ("to-zero") },
            { "/dev/null" },
            { "/dev/urandom" },
            { at ("loop-a") },
            { at ("dangling") },
            { at ("to-folder") },
            { at ("folder.nam") },
            { at ("socket") },
            { at ("huge") },
            { at ("empty") },
            { "model.nam" }, // relative: never resolved against some working folder
            { at ("gone") },
            { {} },
        };
    }();
    return made;
}

juce::String printable (const std::uint8_t* data, std::size_t size)
{
    juce::String text;
    for (std::size_t i = 0; i < size && i < 24; ++i)
        if (data[i] >= 0x20 && data[i] < 0x7f)
            text += (juce::juce_wchar) data[i];
    return text;
}

// The data folder's files all linked to one fixture, then a new processor
// and a new MIDI controller reading them.
void readDataFolderThroughLinks (const juce::String& target)
{
    const auto folder = GrivoProcessor::getDataFolder();
    folder.getChildFile ("Presets").createDirectory();
    const juce::File files[] = { folder.getChildFile ("Settings.xml"), GrivoProcessor::lastPresetFile(),
                                 folder.getChildFile ("MidiSettings.xml"),
                                 folder.getChildFile ("Presets").getChildFile ("Linked.grivopreset") };
    for (const auto& file : files)
    {
        file.deleteFile();
        if (target.isNotEmpty())
            check (symlink (target.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0, "the data-folder link is made");
    }
    {
        GrivoProcessor p;
        checkSettled (p);
        check (p.getCurrentPresetName().isEmpty(), "no preset loads from a link to anything but a preset");
        FakeMidiDevices devices;
        MidiControl midi (p, devices.source());
        check (midi.cc == MidiControl::defaultCc, "the MIDI mapping keeps its defaults");
        p.loadPreset ("Linked");
        checkSettled (p);
    }
    for (const auto& file : files)
        file.deleteFile();
}
} // namespace

int state_paths (const std::uint8_t* data, std::size_t size)
{
    const auto& all = fixtures();
    if (size < 3)
        return 0;
    auto& p = *prepared().processor;
    const auto& model = all[data[0] % all.size()];
    const auto& response = all[data[1] % all.size()];
    const int ways = data[2];
    const auto suffix = size > 4 ? printable (data + 4, size - 4) : juce::String();
    const auto modelPath = model.path + ((ways & 0x10) ? suffix : juce::String());
    const auto responsePath = response.path + ((ways & 0x20) ? suffix : juce::String());

    auto xml = juce::AudioProcessor::getXmlFromBinary (prepared().initialState.getData(), (int) prepared().initialState.getSize());
    check (xml != nullptr, "the initial state reads");
    xml->setAttribute ("namPath", modelPath);
    xml->setAttribute ("irPath", responsePath);
    if (ways & 0x02)
        xml->setAttribute ("namEmbed", GrivoProcessor::packEmbedded (juce::MemoryBlock (modelText, std::strlen (modelText))));
    if (ways & 0x04)
        xml->setAttribute ("irEmbed", GrivoProcessor::packEmbedded (responseBytes()));

    const auto namBefore = p.namFile, irBefore = p.irFile;
    if (ways & 0x01)
    {
        const auto file = GrivoProcessor::getDataFolder().getChildFile ("Presets").getChildFile ("Paths.grivopreset");
        file.getParentDirectory().createDirectory();
        check (file.replaceWithText (xml->toString()), "the preset is written");
        p.loadPreset ("Paths");
    }
    else
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    checkSettled (p);
    runBlock (p);

    // A model or response named by its path loads when, and only when, the
    // path is a regular file (or a link to one); an embedded copy loads under
    // the path whatever it names (a host state only).
    const bool embeddedModel = (ways & 0x02) && ! (ways & 0x01);
    const bool embeddedResponse = (ways & 0x04) && ! (ways & 0x01);
    const bool plainModel = model.regularModel && modelPath == model.path;
    const bool plainResponse = response.regularResponse && responsePath == response.path;
    if (plainModel)
        check (p.namFile == modelPath, "a regular model file named by the state loads");
    else if (! embeddedModel && modelPath.isNotEmpty() && namBefore != modelPath)
        check (p.namFile != modelPath, "only a regular model file loads");
    if (plainResponse)
        check (p.irLoaded.load() && p.irFile == responsePath, "a regular response file named by the state loads");
    else if (! embeddedResponse && responsePath.isNotEmpty() && irBefore != responsePath)
        check (! p.irLoaded.load() || p.irFile != responsePath, "only a regular response file loads");

    if (ways & 0x08)
        readDataFolderThroughLinks (all[(size > 3 ? data[3] : 0) % all.size()].path);
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
