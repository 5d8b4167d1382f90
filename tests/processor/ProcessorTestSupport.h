#pragma once

#include "processor/GrivoProcessor.h"

#include <gtest/gtest.h>

namespace grivo::test
{
// Sets a parameter to a value in its own units, as a host would.
inline void setParam (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline juce::File settingsFile() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }

// Writes Settings.xml for the next processor and removes it again afterwards.
struct ScopedSettingsFile
{
    explicit ScopedSettingsFile (const juce::String& text)
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (text);
    }
    ~ScopedSettingsFile() { settingsFile().deleteFile(); }
};

// Runs one block of the given size through the processor with a sine input.
inline void runBlocks (GrivoProcessor& p, int blockSize, int blocks, int channels = 2, float level = 0.3f)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    static double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, phase += 0.05)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, level * (float) std::sin (phase));
        p.processBlock (buffer, midi);
    }
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace grivo::test
