// Writes the seed inputs of every fuzz target, made by the project's own
// generators: model documents from the document generator, host states and
// presets saved by the processor, impulse responses from the test encoders.
//   grivo_fuzz_seeds <folder>   -> <folder>/<target>/<seed>
#include "tests/fuzz/FuzzProcessor.h"

#include "support/AudioFileFixtures.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

#include <iostream>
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
    if (! folder.getChildFile (name).replaceWithData (data, size))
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

// The parameter tree of a processor as a preset file holds it.
std::string presetText (GrivoProcessor& p)
{
    return p.parameters.copyState().createXml()->toString().toStdString();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: grivo_fuzz_seeds <folder>\n";
        return 2;
    }
    grivofuzz::startFramework();
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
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
    std::cout << "seeds written to " << root.getFullPathName() << std::endl;
    return 0;
}
