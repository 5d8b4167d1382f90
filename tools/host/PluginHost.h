#pragma once

// Headless VST3 hosting: loads a plug-in bundle through the framework's VST3
// hosting, as a DAW would, and offers what the command-line host and the
// host-path tests need: identity, parameters by identifier, rendering, state.
// Needs a juce::ScopedJuceInitialiser_GUI on the calling thread; no display.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace grivo::host
{

// One class of a VST3 module's factory, read straight from the module.
struct FactoryClass
{
    std::string cid;        // 32 upper-case hex digits, bytes in factory order
    std::string category;   // e.g. "Audio Module Class"
    std::string name;
};

struct FactoryInfo
{
    std::string vendor;
    std::vector<FactoryClass> classes;
};

// The shared object inside a bundle: Contents/x86_64-linux/<bundle name>.so.
juce::File moduleBinaryOf (const juce::File& bundle);

// Opens the module, asks its factory for every class and closes it again.
// Returns false with a message when the module or its factory is missing.
bool readFactory (const juce::File& moduleBinary, FactoryInfo& info, juce::String& error);

// The program lists a plug-in publishes (read through its component's unit
// information, since the framework's hosting only shows programs when a
// program-change parameter exists, which a one-program plug-in need not have).
struct ProgramList
{
    std::string name;
    std::vector<std::string> programs;
};
std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& plugin);

// The host-side parameter id under which a framework plug-in publishes a
// parameter identifier: the identifier's string hash with the top bit clear.
juce::String hostParameterId (const juce::String& identifier);

class LoadedPlugin
{
public:
    // Loads the first audio effect class of the bundle. Null with a message on failure.
    static std::unique_ptr<LoadedPlugin> load (const juce::File& bundle,
                                               double sampleRate, int blockSize,
                                               juce::String& error);
    ~LoadedPlugin();

    juce::AudioPluginInstance& plugin() const { return *instance; }
    const juce::PluginDescription& description() const { return desc; }

    // Parameter by identifier (through its host id) or by its exact name.
    juce::AudioProcessorParameter* findParameter (const juce::String& identifierOrName) const;

    // Sets a parameter from the text a user would type: a number in the
    // parameter's own unit, or one of a choice's option texts (or its index).
    bool setParameter (const juce::String& identifierOrName, const juce::String& valueText,
                       juce::String& error);

    // Option texts of a discrete parameter, read back through the plug-in.
    static juce::StringArray optionTexts (const juce::AudioProcessorParameter& p);

    // Prepares for processing with the current buses; idempotent.
    void prepare();
    // Prepares again for another sample rate or maximum block size, as a host
    // does when its audio settings change: stops processing first.
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const { return prepared; }
    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

    // Processes the buffer in place, block by block. Input channels missing
    // from the buffer are silent; the buffer is widened to the plug-in's
    // channel count when needed. Returns the CPU seconds the process used.
    double process (juce::AudioBuffer<float>& audio);
    // The same with the block sizes taken in turn from `blockSizes` (each 1
    // to the prepared block size), as hosts with varying blocks send them.
    double process (juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes);

    juce::MemoryBlock saveState() const;
    void restoreState (const juce::MemoryBlock& state);
    bool saveStateFile (const juce::File& file, juce::String& error) const;
    bool restoreStateFile (const juce::File& file, juce::String& error);

private:
    LoadedPlugin() = default;

    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double rate = 48000.0;
    int block = 256;
    bool prepared = false;
};

// The framework's VST3 host saves a plug-in's state as its own XML document
// with the component's and the controller's state blocks in base-64. These
// take the component's block (the plug-in's state, followed by the plug-in
// framework's private trailer) out of such a state and put one back in.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState);

// A deterministic guitar-like test signal: plucked strings (delay-line string
// synthesis with seeded excitation), strummed chords then single notes,
// peaking at `peak`. The same arguments always give the same samples.
juce::AudioBuffer<float> synthesiseGuitar (double sampleRate, double seconds, int channels,
                                           float peak = 0.5f);

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio,
                    double& sampleRate, juce::String& error);
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                   double sampleRate, juce::String& error);

// True when every sample is finite.
bool allFinite (const juce::AudioBuffer<float>& audio);

// Process CPU time in seconds (all threads).
double processCpuSeconds();

} // namespace grivo::host
