// Writes the seed inputs of every fuzz target, made by the project's own
// generators: model documents from the document generator, host states and
// presets saved by the processor, impulse responses from the test encoders,
// scripts of host calls, picks of hostile paths and descriptions of deeply
// nested documents.
//   grivo_fuzz_seeds <folder>   -> <folder>/<target>/<seed>
// The same program wrote the stored regression inputs of the model-document
// and impulse-response targets (documents and files that once crashed, hung,
// exhausted memory or played non-finite output):
//   grivo_fuzz_seeds --regressions <folder>   -> <folder>/<target>/<input>
#include "tests/fuzz/FuzzProcessor.h"

#include "support/AudioFileFixtures.h"
#include "support/HostileAudio.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

#include <iostream>
#include <limits>
#include <map>
#include <tuple>

namespace
{
using json = nlohmann::json;

juce::File root;

void write (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = root.getChildFile (target);
    folder.createDirectory();
    if (! grivofuzz::writeFile (folder.getChildFile (name), data, size))
    {
        std::cerr << "cannot write " << name << "\n";
        std::exit (1);
    }
}

void write (const char* target, const juce::String& name, const juce::MemoryBlock& bytes)
{
    write (target, name, bytes.getData(), bytes.getSize());
}

void write (const char* target, const juce::String& name, const std::string& text)
{
    write (target, name, text.data(), text.size());
}

std::vector<std::pair<std::string, json>> modelDocuments()
{
    std::vector<std::pair<std::string, json>> docs;
    const auto tiny = namtest::waveNetDocument (namtest::tinyWaveNet(), 1);
    docs.push_back ({ "wavenet-tiny", tiny });
    docs.push_back ({ "wavenet-medium", namtest::waveNetDocument (namtest::mediumWaveNet(), 2) });
    docs.push_back ({ "wavenet-a2", namtest::waveNetDocument (namtest::a2WaveNet (3), 3) });
    {
        auto spec = namtest::tinyWaveNet();
        spec.arrays[0].gating_mode = "gated";
        auto cond = namtest::tinyWaveNet();
        cond.arrays[0].head_size = 2;
        spec.condition_dsp = namtest::waveNetDocument (cond, 77);
        spec.arrays[0].condition_size = 2;
        docs.push_back ({ "wavenet-condition", namtest::waveNetDocument (spec, 4) });
    }
    {
        namtest::WaveNetSpec spec;
        spec.arrays[0].slimmable = { { "method", "slice_channels_uniform" },
                                     { "kwargs", { { "allowed_channels", json::array ({ 2, 4 }) } } } };
        docs.push_back ({ "wavenet-slimmable", namtest::waveNetDocument (spec, 5) });
    }
    namtest::LinearShape linear;
    linear.receptive_field = 16;
    docs.push_back ({ "linear", namtest::linearDocument (linear, 6) });
    namtest::LstmShape lstm;
    lstm.hidden_size = 3;
    lstm.num_layers = 2;
    docs.push_back ({ "lstm", namtest::lstmDocument (lstm, 7) });
    namtest::ConvNetShape conv;
    conv.channels = 2;
    conv.dilations = { 1, 2 };
    docs.push_back ({ "convnet", namtest::convNetDocument (conv, 8) });
    docs.push_back ({ "sequential", namtest::sequentialDocument ({ namtest::linearDocument (linear, 9), tiny }) });
    docs.push_back ({ "container", namtest::containerDocument ({ { 0.5, namtest::linearDocument (linear, 10) }, { 1.0, tiny } }) });
    docs.push_back ({ "broken-one-weight-more", namtest::withOneWeightMore (tiny) });
    docs.push_back ({ "broken-no-weights", namtest::without (tiny, "weights") });
    docs.push_back ({ "broken-version", namtest::with (tiny, "version", "9.9.9") });
    docs.push_back ({ "broken-deep", namtest::with (tiny, "config", namtest::nestedArrays (70)) });
    return docs;
}

using testsupport::flacClaimingRate;
using testsupport::monoWav;

json oneUnitLstm (double rate)
{
    namtest::LstmShape shape;
    shape.hidden_size = 1;
    auto doc = namtest::lstmDocument (shape, 11);
    doc["sample_rate"] = rate;
    return doc;
}

// Whole audio files of each structure the outside-audio target mutates,
// named by kind (wav-, aiff-, ogg-) so that a run can keep to one kind.
void writeAudioStructures()
{
    namespace h = testsupport::hostile;
    using Link = h::OggLink;
    using Codec = h::OggLink::Codec;
    const auto chunks = [] (const juce::String& name, const h::ChunkFile& file)
    {
        const auto bytes = h::serialise (file);
        write ("audio_structure", name, bytes.data(), bytes.size());
    };
    for (const auto& [channels, bits] : std::vector<std::pair<int, int>> { { 1, 16 }, { 1, 8 }, { 2, 24 }, { 1, 32 }, { 1, 12 } })
    {
        const auto shape = juce::String (channels) + "ch-" + juce::String (bits) + "bit";
        chunks ("wav-" + shape, h::wav (channels, 48000, bits, 300));
        chunks ("aiff-" + shape, h::aiff (channels, 44100.0, bits, 300));
    }
    write ("audio_structure", "wav-float", monoWav (300, 48000.0, 0.0f, 32));
    {
        auto extensible = h::wav (2, 96000, 24, 200);
        h::find (extensible, "fmt ")->body = h::fmtBody (0xfffe, 2, 96000, 24);
        chunks ("wav-extensible", extensible);
    }
    chunks ("wav-rf64", h::rf64 (1, 48000, 16, 300));
    chunks ("wav-every-chunk", h::wavWithEveryChunk (1, 48000, 16, 300));
    chunks ("wav-every-chunk-stereo", h::wavWithEveryChunk (2, 44100, 24, 200));
    chunks ("aiff-every-chunk", h::aiffWithEveryChunk (1, 48000.0, 16, 300));
    {
        auto aifc = h::aiff (1, 48000.0, 16, 300);
        aifc.container = h::Container::aifc;
        aifc.chunks.front().body = h::commBody (1, 300, 16, 48000.0, "NONE");
        chunks ("aiff-aifc-none", aifc);
        aifc.chunks.front().body = h::commBody (1, 300, 16, 48000.0, "sowt");
        aifc.chunks.back().body = h::ssndBody (h::pcmSamples (1, 300, 16, false));
        chunks ("aiff-aifc-sowt", aifc);
    }
    for (const auto& [name, links] : std::vector<std::pair<juce::String, std::vector<Link>>> {
             { "ogg-vorbis-mono", { { Codec::vorbis, 1, 44100, 1500 } } },
             { "ogg-vorbis-stereo", { { Codec::vorbis, 2, 48000, 1500 } } },
             { "ogg-vorbis-mono-22050-then-stereo-44100", { { Codec::vorbis, 1, 22050, 1000 }, { Codec::vorbis, 2, 44100, 1000 } } },
             { "ogg-vorbis-stereo-then-mono", { { Codec::vorbis, 2, 44100, 1000 }, { Codec::vorbis, 1, 44100, 1000 } } },
             { "ogg-opus-mono", { { Codec::opus, 1, 48000, 1920, 960 } } },
             { "ogg-opus-stereo-120ms", { { Codec::opus, 2, 44100, 5760, 5760 } } },
             { "ogg-opus-mono-then-stereo", { { Codec::opus, 1, 48000, 960, 480 }, { Codec::opus, 2, 16000, 960, 1920 } } },
             { "ogg-vorbis-then-opus", { { Codec::vorbis, 2, 32000, 1000 }, { Codec::opus, 1, 48000, 960, 960 } } } })
    {
        const auto bytes = h::oggChain (links);
        write ("audio_structure", name, bytes.data(), bytes.size());
    }
}

// Documents and files that once found faults: a gain or an output that could
// not be finite, a load that took minutes or gigabytes, a decoder writing out
// of bounds.
void writeRegressions()
{
    const auto tiny = namtest::waveNetDocument (namtest::tinyWaveNet(), 1);
    auto loud = tiny;
    loud["metadata"] = { { "loudness", -1000.0 } };
    write ("model_document", "loudness-minus-1000.nam", loud.dump());
    auto huge = tiny;
    for (auto& w : huge["weights"])
        w = 3.0e38;
    write ("model_document", "weights-3e38.nam", huge.dump());
    write ("model_document", "lstm-rate-1e300.nam", oneUnitLstm (1e300).dump());
    std::vector<json> children (200, oneUnitLstm (48000.0));
    write ("model_document", "sequential-200-lstms.nam", namtest::sequentialDocument (children).dump());
    write ("model_document", "open-brackets.nam", std::string (100000, '['));
    write ("model_document", "weights-in-brackets.nam",
           "{\"architecture\":\"Linear\",\"weights\":" + std::string (50000, '[') + "}");

    write ("impulse_response", "rate-1hz-500.wav", monoWav (500, 1.0));
    write ("impulse_response", "rate-1hz-50000.wav", monoWav (50000, 1.0));
    write ("impulse_response", "rate-1hz-2000.flac", flacClaimingRate (2000, 1));
    write ("impulse_response", "rate-7999hz.wav", monoWav (500, 7999.0));
    write ("impulse_response", "rate-768001hz.wav", monoWav (500, 768001.0));
    write ("impulse_response", "inf-samples.wav", monoWav (256, 48000.0, std::numeric_limits<float>::infinity(), 32));
    write ("impulse_response", "nan-samples.wav", monoWav (256, 48000.0, std::numeric_limits<float>::quiet_NaN(), 32));
    write ("impulse_response", "samples-3e38.wav", monoWav (256, 48000.0, 3.0e38f, 32));
    write ("impulse_response", "damaged.mp3", testsupport::damagedMp3());
    // Frames wider than the framework reader's buffer: its read looped for
    // ever reading no frame.
    write ("impulse_response", "float-1441-channels.wav", testsupport::wavWithChannels (1441, 32, 1));
    write ("impulse_response", "pcm16-2881-channels.wav", testsupport::wavWithChannels (2881, 16, 1));
    write ("impulse_response", "pcm16-23553-channels.aiff", testsupport::aiffWithChannels (23553, 1));
    // The outside files that crashed, hung or fooled the framework's readers
    // (made by the same generators as the host tests' hostile states).
    for (const auto& f : testsupport::hostile::faultFiles())
        write ("audio_structure", f.name, f.bytes.data(), f.bytes.size());
    // MP3 files of each layer III version, and behind the frames what players
    // take there (tags, padding, a last frame cut short).
    for (const auto& [name, bytes] : testsupport::mp3Shapes())
        write ("audio_structure", name, bytes.getData(), bytes.getSize());
    // A Vorbis stream whose first page is out of sequence: the decoder
    // library refuses it and leaks what it had set up for it.
    {
        const auto stream = testsupport::hostile::oggChain ({ { testsupport::hostile::OggLink::Codec::vorbis, 1, 44100, 1500 } });
        auto pages = testsupport::hostile::parseOggPages (reinterpret_cast<const std::uint8_t*> (stream.data()), stream.size());
        pages.front().sequence = 0x80000000u;
        const auto bytes = testsupport::hostile::serialise (pages);
        write ("audio_structure", "ogg-vorbis-page-out-of-sequence.ogg", bytes.data(), bytes.size());
    }
    // A state embedding such a response: its restore hung the host.
    {
        juce::XmlElement state ("Grivo");
        state.setAttribute ("layout", 8);
        state.setAttribute ("irPath", "/nowhere/Wide.wav");
        state.setAttribute ("irEmbed", GrivoProcessor::packEmbedded (testsupport::wavWithChannels (1441, 32, 1)));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        write ("host_state", "response-of-1441-channels", block);
    }

    // Whole blocks near the float range on both channels: the amplifier
    // stayed silent long after.
    write ("processing", "float-range-square-wave", std::string ("\x01\x09\x08"));

    // A pipe and a never-ending device as the model and response of a state
    // and a preset, and the data folder's files linked to them.
    for (const auto& [name, picks] : std::vector<std::pair<juce::String, std::string>> {
             { "pipe-in-state", std::string ("\x04\x05\x00\x00", 4) },
             { "zero-in-preset", std::string ("\x06\x07\x01\x00", 4) },
             { "data-folder-linked-to-pipe", std::string ("\x00\x01\x08\x05", 4) },
             { "data-folder-linked-to-zero", std::string ("\x00\x01\x08\x07", 4) } })
        write ("state_paths", name, picks);

    // The depths that crashed the host: 100,000 levels in a state, 50,000 in
    // Settings.xml and in a preset, 100,000 in MidiSettings.xml.
    for (const auto& [name, reader, levels, opening, end] : std::vector<std::tuple<juce::String, int, int, std::string, std::string>> {
             { "state-100000-levels", 1, 100000, "<Grivo layout=\"8\">", "</Grivo>" },
             { "preset-50000-levels", 2, 50000, "<Grivo>", "</Grivo>" },
             { "settings-50000-levels", 3, 50000, "<GrivoSettings>", "</GrivoSettings>" },
             { "midi-settings-100000-levels", 4, 100000, "<MidiSettings cc0=\"20\">", "</MidiSettings>" } })
    {
        const int repeats = levels / 4;
        std::string b { (char) (repeats >> 8), (char) (repeats & 0xff), (char) reader };
        b += opening;
        b += std::string (1, '\0') + "<a>" + std::string (1, '\0') + "</a>" + std::string (1, '\0') + end;
        write ("xml_nesting", name, b);
    }

    // One level past the shared reader's bound, and an empty file.
    std::string nested = "<MidiSettings cc0=\"20\">";
    for (int i = 0; i < 64; ++i)
        nested += "<a>";
    for (int i = 0; i < 64; ++i)
        nested += "</a>";
    write ("midi_settings", "nested-65-levels", nested + "</MidiSettings>");
    write ("midi_settings", "empty", std::string());
}
} // namespace

int main (int argc, char** argv)
{
    const bool regressions = argc == 3 && juce::String (argv[1]) == "--regressions";
    if (argc != 2 && ! regressions)
    {
        std::cerr << "usage: grivo_fuzz_seeds <folder> | --regressions <folder>\n";
        return 2;
    }
    grivofuzz::startFramework();
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]);
    if (regressions)
    {
        writeRegressions();
        std::cout << "regression inputs written to " << root.getFullPathName() << std::endl;
        return 0;
    }
    root.deleteRecursively();

    const auto docs = modelDocuments();
    for (const auto& [name, doc] : docs)
        write ("model_document", name + ".nam", doc.dump());

    // Files the states and presets name.
    const auto files = root.getChildFile ("files");
    files.createDirectory();
    const auto modelFile = files.getChildFile ("tiny.nam");
    modelFile.replaceWithText (docs.front().second.dump());
    const auto responseFile = files.getChildFile ("room.wav");
    const auto response = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 300), 48000.0);
    responseFile.replaceWithData (response.getData(), response.getSize());

    for (const auto& [format, channels] : std::vector<std::pair<juce::String, int>> {
             { "wav", 1 }, { "wav", 2 }, { "aiff", 1 }, { "aiff", 2 }, { "flac", 1 }, { "flac", 2 }, { "ogg", 1 }, { "ogg", 2 } })
        write ("impulse_response", format + juce::String (channels) + "." + format,
               testsupport::encodeWithJuce (format, testsupport::makeImpulseResponse (channels, 200), 44100.0));
    for (int channels = 1; channels <= 2; ++channels)
        write ("impulse_response", "opus" + juce::String (channels) + ".opus",
               testsupport::encodeOpus (testsupport::makeImpulseResponse (channels, 960)));
    write ("impulse_response", "mp3-2.mp3", testsupport::encodeMp3 (testsupport::makeImpulseResponse (2, 2400), 44100));
    // Once made the framework's MP3 decoder write out of bounds.
    write ("impulse_response", "damaged.mp3", testsupport::damagedMp3());
    // Rates at and beyond the accepted range, and lengths from one frame to
    // longer than plays in real time.
    for (const auto& [name, frames, rate] : std::vector<std::tuple<juce::String, int, double>> {
             { "rate-8000", 300, 8000.0 }, { "rate-768000", 300, 768000.0 }, { "rate-11025", 300, 11025.0 },
             { "rate-1", 100, 1.0 }, { "rate-7999", 100, 7999.0 }, { "rate-44099", 300, 44099.0 },
             { "one-frame", 1, 48000.0 }, { "three-frames", 3, 96000.0 }, { "long-at-8000", 40000, 8000.0 } })
        write ("impulse_response", name + ".wav", monoWav (frames, rate));
    write ("impulse_response", "rate-1.flac", flacClaimingRate (300, 1));
    write ("impulse_response", "float-huge.wav", monoWav (64, 48000.0, 1.0e20f, 32));
    writeAudioStructures();

    {
        GrivoProcessor p;
        p.prepareToPlay (grivofuzz::sampleRate, grivofuzz::blockSize);
        // The parameter tree reaches the saved state only through the
        // framework's timer, so values are set in the saved XML itself.
        const auto save = [&p] (const juce::String& name, const std::map<juce::String, float>& values)
        {
            auto xml = p.parameters.copyState().createXml();
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (const auto v = values.find (param->getStringAttribute ("id")); v != values.end())
                    param->setAttribute ("value", v->second);
            write ("preset", name + ".grivopreset", xml->toString().toStdString());
            juce::MemoryBlock state;
            p.getStateInformation (state);
            auto full = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            for (auto* param : full->getChildWithTagNameIterator ("PARAM"))
                if (const auto v = values.find (param->getStringAttribute ("id")); v != values.end())
                    param->setAttribute ("value", v->second);
            juce::MemoryBlock edited;
            juce::AudioProcessor::copyXmlToBinary (*full, edited);
            write ("host_state", name + ".state", edited);
        };
        save ("default", {});
        save ("settings", { { "amp", 3.0f }, { "gate", -50.0f }, { "dualmono", 1.0f }, { "slot1.type", 5.0f },
                            { "cab", 7.0f }, { "output", -6.0f } });

        if (p.loadNamFromText (modelFile.loadFileAsString(), modelFile, true).isNotEmpty())
        {
            std::cerr << "the seed model does not load\n";
            return 1;
        }
        save ("model", {});
        if (! p.loadImpulseResponse (responseFile))
        {
            std::cerr << "the seed response does not load\n";
            return 1;
        }
        save ("model-and-response", { { "amp", 14.0f }, { "cab", 11.0f } });

        // A state of the first layout, migrated on restore.
        auto xml = p.parameters.copyState().createXml();
        xml->setAttribute ("layout", 1);
        juce::MemoryBlock old;
        juce::AudioProcessor::copyXmlToBinary (*xml, old);
        write ("host_state", "layout1.state", old);
        write ("preset", "layout1.grivopreset", xml->toString().toStdString());
    }

    // Settings.xml, NUL, LastPreset.txt.
    for (const auto& [name, settings, last] : std::vector<std::tuple<juce::String, std::string, std::string>> {
             { "none", "", "" },
             { "quality-autogain", "<GrivoSettings quality=\"1\" autoGain=\"1\" autoGainDb=\"-6.5\"/>", "" },
             { "last-preset", "<GrivoSettings autoGain=\"0\"/>", "Lead" },
             { "missing-preset", "<GrivoSettings quality=\"2\"/>", "Gone" } })
    {
        std::string bytes = settings;
        bytes.push_back ('\0');
        bytes += last;
        write ("settings", name, bytes);
    }
    // Scripts of host calls: plain blocks, every block size, every kind of
    // hostile signal, hostile parameter values and new preparations.
    {
        using Bytes = std::vector<std::uint8_t>;
        const auto bytes = [] (const Bytes& b) { return std::string (b.begin(), b.end()); };
        write ("processing", "plain", bytes ({ 0, 9, 0, 0, 9, 0, 0, 9, 0, 0, 9, 0 }));
        Bytes sizes, signals, parameters;
        for (std::uint8_t i = 0; i < 16; ++i)
            sizes.insert (sizes.end(), { 0, i, 0 });
        for (std::uint8_t i = 0; i < 10; ++i)
            signals.insert (signals.end(), { 1, 9, i, 0, 9, 0 });
        for (std::uint8_t i = 0; i < 12; ++i)
            parameters.insert (parameters.end(), { 4, 0, (std::uint8_t) (i * 7), (std::uint8_t) (i | (i % 2 == 0 ? 0x40 : 0)), 0, 9, 0 });
        write ("processing", "sizes", bytes (sizes));
        write ("processing", "signals", bytes (signals));
        write ("processing", "parameters", bytes (parameters));
        for (std::uint8_t i = 0; i < 16; ++i)
            write ("processing", "prepare-" + juce::String (i),
                   bytes ({ 5, i, (std::uint8_t) (i % 12), (std::uint8_t) (i % 4), 0, 6, 0, 0, 15, 3, 2, 9, 0 }));
        write ("processing", "release-and-reset", bytes ({ 0, 9, 0, 6, 0, 9, 0, 7, 0, 9, 6, 5, 6, 6, 0, 0, 9, 7 }));
    }

    // Hostile paths: each fixture as the model and as the response, by state
    // and by preset, with embedded copies and with the data folder linked.
    for (std::uint8_t i = 0; i < 20; ++i)
    {
        const std::uint8_t b[] = { i, (std::uint8_t) ((i + 1) % 20), (std::uint8_t) (i % 2 == 0 ? 0 : 1), i };
        write ("state_paths", "path-" + juce::String (i), b, sizeof (b));
    }
    for (const auto& [name, ways] : std::vector<std::pair<juce::String, std::uint8_t>> {
             { "embedded", 0x06 }, { "data-folder", 0x08 }, { "suffix", 0x30 } })
    {
        const std::string b = std::string ("\x04\x05") + (char) ways + "\x05/../model.nam";
        write ("state_paths", name, b);
    }

    // Nesting: around the shared reader's bound and far past the depth where
    // the framework's reader overflows its stack, for every reader.
    {
        const char* roots[] = { "<a>", "<Grivo layout=\"8\">", "<Grivo>", "<GrivoSettings quality=\"1\">",
                                "<MidiSettings cc0=\"20\">", "<UiSettings scale=\"1.5\">", "<Update enabled=\"0\">" };
        const char* ends[] = { "</a>", "</Grivo>", "</Grivo>", "</GrivoSettings>", "</MidiSettings>", "</UiSettings>", "</Update>" };
        for (int reader = 0; reader < 7; ++reader)
            for (const int repeats : { 15, 16, 25000 })
            {
                std::string b;
                b.push_back ((char) (repeats >> 8));
                b.push_back ((char) (repeats & 0xff));
                b.push_back ((char) reader);
                b += roots[reader];
                b.push_back ('\0');
                b += "<x>";
                b.push_back ('\0');
                b += "</x>";
                b.push_back ('\0');
                b += ends[reader];
                write ("xml_nesting", "reader" + juce::String (reader) + "-depth" + juce::String (repeats * 4), b);
            }
        std::string comments = std::string ("\x00\x40\x00", 3) + "<a>" + std::string (1, '\0') + "<b><!--<c>-->" + std::string (1, '\0') + "</b>" + std::string (1, '\0') + "</a>";
        write ("xml_nesting", "comments", comments);
    }

    // MidiSettings.xml as saved, with numbers beyond the controller range,
    // and files that are not the controller's.
    for (const auto& [name, text] : std::vector<std::pair<juce::String, std::string>> {
             { "saved", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MidiSettings toggleMode=\"0\" cc0=\"86\" cc1=\"85\" cc2=\"80\" cc3=\"81\" cc4=\"82\" cc5=\"83\" cc6=\"84\" cc7=\"11\"/>\n" },
             { "toggle-learned", "<MidiSettings toggleMode=\"1\" cc0=\"20\" cc1=\"-1\" cc7=\"4\"/>" },
             { "out-of-range", "<MidiSettings cc0=\"128\" cc1=\"-7\" cc2=\"99999999999999\" cc3=\"12abc\" cc4=\" +5\" cc5=\"\" cc9=\"3\"/>" },
             { "other-root", "<GrivoSettings cc0=\"1\"/>" },
             { "nested", "<MidiSettings cc0=\"2\"><MidiSettings cc0=\"3\"/></MidiSettings>" } })
        write ("midi_settings", name, text);

    std::cout << "seeds written to " << root.getFullPathName() << std::endl;
    return 0;
}
