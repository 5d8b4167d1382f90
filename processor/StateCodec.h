#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/UserFileLoader.h"

#include <functional>

class GrivoProcessor;

// The processor's state as hosts and presets hold it. A host state is the
// parameter tree as XML with the auto-gain values and the loaded files'
// packed copies, which it hands on to the file loader; a preset is the tree
// alone, in the per-user data folder. Outside documents are read one way,
// cleaned and migrated from older layouts before they replace the tree.
class StateCodec
{
public:
    StateCodec (GrivoProcessor& owner, UserFileLoader& loader) : processor (owner), files (loader) {}

    // Host state (the parameter tree with the auto-gain values and files).
    void getState (juce::MemoryBlock& destData) const;
    void setState (const void* data, int sizeInBytes);
    void applyStateXml (const juce::XmlElement& state, bool keepBypass, UserFileLoader::EmbeddedFiles embedded = {});
    static juce::String packEmbedded (const juce::MemoryBlock& bytes);
    static bool unpackEmbedded (const juce::String& text, juce::MemoryBlock& out);
    static void remapParams (juce::XmlElement& state, std::function<int (int)> ampRemap,
                             std::function<int (int)> cabRemap);

    // Data folder, presets and settings files.
    static juce::File getDataFolder();
    static juce::File lastPresetFile();
    juce::StringArray getPresetNames() const;
    juce::String getCurrentPresetName() const;
    void rememberLastPreset (const juce::String& name);
    bool loadPreset (const juce::String& name);
    static void saveAutoGainDefault (bool enabled, float offsetDb);

private:
    GrivoProcessor& processor;
    UserFileLoader& files;

    JUCE_DECLARE_NON_COPYABLE (StateCodec)
};
