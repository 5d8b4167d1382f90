#pragma once

// What the targets that drive the processor share: the framework started
// once with HOME pointed at a temporary folder (nothing touches the real
// user's data folder), a prepared processor kept across inputs, and one
// block of processing.

#include "processor/GrivoProcessor.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace grivofuzz
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

inline void startFramework()
{
    static const bool started = []
    {
        static std::string home = (std::filesystem::temp_directory_path() / "grivo-fuzz-home-XXXXXX").string();
        if (mkdtemp (home.data()) == nullptr)
            std::abort();
        setenv ("HOME", home.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (home, ignored); });
        // Kept for the whole run, as a host keeps the framework.
        static auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
        return true;
    }();
    juce::ignoreUnused (started);
}

// The bytes as the whole file, also when there are none (the framework's
// replaceWithData deletes the file then).
inline bool writeFile (const juce::File& file, const void* data, size_t size)
{
    if (size > 0)
        return file.replaceWithData (data, size);
    return file.deleteFile() && file.create().wasOk();
}

// True when the file holds exactly the bytes: a reader left it as it was.
inline bool holds (const juce::File& file, const void* data, size_t size)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile() && (size == 0 ? file.getSize() == 0 : file.loadFileAsData (bytes) && bytes == juce::MemoryBlock (data, size));
}

inline void runBlock (GrivoProcessor& p, float level = 0.3f)
{
    static juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blockSize; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, level * (float) std::sin (0.05 * i + c));
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (buffer.getSample (c, i)), "the processed block is finite");
}

// What every restore promises, whatever the input: parameters hold finite
// values in their ranges, the auto-gain offset stays within -24..+24 dB and
// the quality is 1 or 2.
inline void checkSettled (GrivoProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "every parameter holds a value in its range");
    }
    const float offset = p.autoGainOffsetDb.load();
    check (std::isfinite (offset) && offset >= -24.0f && offset <= 24.0f, "the auto-gain offset is within -24..+24 dB");
    check (p.quality == 1 || p.quality == 2, "the quality is 1 or 2");
}

// One prepared processor for the whole run, and the state it started with.
struct Prepared
{
    GrivoProcessor* processor = nullptr;
    juce::MemoryBlock initialState;
};

inline Prepared& prepared()
{
    static Prepared instance = []
    {
        startFramework();
        Prepared made;
        made.processor = new GrivoProcessor();
        made.processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        made.processor->prepareToPlay (sampleRate, blockSize);
        made.processor->getStateInformation (made.initialState);
        // The processor's convolution loader runs on its own thread and may
        // still be making an engine when the run ends. Left to the exit, that
        // thread would read the framework's transform registry while the
        // exit destroys it (a crash after the last input, under load). So the
        // processor goes first: the registry is made before this handler is
        // registered, which puts its destruction after the handler's.
        const juce::dsp::FFT registryMade (4);
        juce::ignoreUnused (registryMade);
        static GrivoProcessor* const leftAtExit = made.processor;
        std::atexit ([] { delete leftAtExit; });
        return made;
    }();
    return instance;
}

// Back to the starting state, so one input's effect does not carry into the next.
inline void restoreInitialState()
{
    auto& p = prepared();
    p.processor->setStateInformation (p.initialState.getData(), (int) p.initialState.getSize());
}

// Save, restore what was saved, save again: a state block must survive its
// own round trip unchanged.
inline void checkStateRoundTrip (GrivoProcessor& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    check (first == second, "a saved state restores to the same state");
}
} // namespace grivofuzz
