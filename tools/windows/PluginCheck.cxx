// A console VST3 host that loads the plug-in through the framework's VST3
// hosting and checks what a host relies on: identity, rendering, the host
// state. Built for Windows (run under Wine on the plug-in's DLL) and for
// Linux (on the Linux bundle), it prints every parameter the plug-in
// publishes, so that the two builds' lists can be compared. Prints one line
// per failed check and exits non-zero when any check failed.
//
//   grivo-plugin-check PLUGIN
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
int failures = 0;

void check (bool ok, const juce::String& what)
{
    if (! ok)
    {
        ++failures;
        std::cout << "FAILED: " << what << std::endl;
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format,
                                                 const juce::PluginDescription& desc)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (desc, 48000.0, 256, error);
    check (instance != nullptr, "instance created (" + error + ")");
    return instance;
}

// Runs blocks of a stereo sine through the plug-in; every output sample must
// be a finite number.
void render (juce::AudioPluginInstance& plugin, int blocks)
{
    constexpr int blockSize = 256;
    plugin.setRateAndBufferSizeDetails (48000.0, blockSize);
    plugin.prepareToPlay (48000.0, blockSize);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.0575f * (float) (b * blockSize + i)));
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    plugin.releaseResources();
    check (finite, "rendered output is finite");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cout << "usage: grivo-plugin-check PLUGIN" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::String::fromUTF8 (argv[1]));
    check (types.size() == 1, "one plug-in class found, not " + juce::String (types.size()));
    if (types.isEmpty())
        return 1;

    const auto& desc = *types[0];
    check (desc.name == "GRIVO", "name GRIVO, not " + desc.name);
    check (desc.manufacturerName == "Studio Velmora", "vendor Studio Velmora, not " + desc.manufacturerName);
    check (desc.version == "1.9.0", "version 1.9.0, not " + desc.version);
    check (desc.category == "Fx|Distortion", "category Fx|Distortion, not " + desc.category);
    check (! desc.isInstrument, "not an instrument");

    auto plugin = load (format, desc);
    if (plugin == nullptr)
        return 1;
    auto& params = plugin->getParameters();
    std::cout << "parameters: " << params.size() << std::endl;
    for (auto* p : params)
        std::cout << "parameter: " << p->getName (256) << " = " << juce::String (p->getDefaultValue(), 6)
                  << " in " << p->getNumSteps() << " steps" << std::endl;

    render (*plugin, 64);

    // Move every parameter off its default, let one block carry the changes
    // to the processor as a host does, then save the state and restore it
    // into a fresh instance.
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        p->setValueNotifyingHost (std::fmod (p->getDefaultValue() + 0.37f + 0.11f * (float) (i % 5), 1.0f));
    }
    render (*plugin, 1);
    juce::Array<float> expected;
    for (auto* p : params)
        expected.add (p->getValue());
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    check (state.getSize() > 0, "state is not empty");

    auto restored = load (format, desc);
    if (restored == nullptr)
        return 1;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    auto& restoredParams = restored->getParameters();
    check (restoredParams.size() == params.size(), "restored instance has the same parameters");
    // The host keeps the bypass switch itself, apart from the plug-in's state.
    // The host side remembers what it sent; the plug-in rounds a choice to its
    // step and a range to its interval, so a restored value may differ by that.
    auto* bypass = plugin->getBypassParameter();
    for (int i = 0; i < juce::jmin (params.size(), restoredParams.size()); ++i)
    {
        const int steps = params[i]->getNumSteps();
        const float tolerance = steps > 1 && steps < 100000 ? 0.5f / (float) (steps - 1) + 1.0e-5f : 0.01f;
        check (params[i] == bypass || std::abs (restoredParams[i]->getValue() - expected[i]) <= tolerance,
               "parameter " + params[i]->getName (64) + " restored: " + juce::String (expected[i])
                   + " saved, " + juce::String (restoredParams[i]->getValue()) + " restored");
    }

    // What was restored is restored again exactly.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    auto third = load (format, desc);
    if (third == nullptr)
        return 1;
    third->setStateInformation (again.getData(), (int) again.getSize());
    for (int i = 0; i < juce::jmin (restoredParams.size(), third->getParameters().size()); ++i)
        check (restoredParams[i] == restored->getBypassParameter()
                   || third->getParameters()[i]->getValue() == restoredParams[i]->getValue(),
               "parameter " + restoredParams[i]->getName (64) + " restored twice: "
                   + juce::String (restoredParams[i]->getValue()) + " then " + juce::String (third->getParameters()[i]->getValue()));
    third.reset();
    render (*restored, 4);

    restored.reset();
    plugin.reset();
    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
