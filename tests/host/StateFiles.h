#pragma once

// User files for host states: a capture model document from the project's
// generator and an impulse response written as a WAV file, and the editing
// of saved state blocks that a host session file would carry (the paths of
// those files as root attributes of the state document).
#include "tools/host/PluginHost.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace grivo::hosttest
{

// A fresh folder under the test's temporary home.
juce::File freshFolder (const juce::String& name);

// "<folder>/Test Capture.nam": a small seeded WaveNet at 48 kHz with a loudness.
juce::File writeCaptureModel (const juce::File& folder);
// "<folder>/Test Room.wav": a two-channel decaying noise burst, 24-bit, 48 kHz.
juce::File writeImpulseResponse (const juce::File& folder);

// The plug-in's state document inside a state the host saved (null when it
// holds none).
std::unique_ptr<juce::XmlElement> stateDocument (const juce::MemoryBlock& hostState);
// The host state with root attributes of the plug-in's document set (an
// empty value removes the attribute); the rest of the blocks is kept.
juce::MemoryBlock withRootAttributes (const juce::MemoryBlock& state,
                                      std::initializer_list<std::pair<const char*, juce::String>> attributes);

// An embedded file as the state format packs it (a zlib stream in the
// framework's base-64 text form), and its bytes unpacked again.
juce::String packed (const juce::MemoryBlock& bytes);
juce::MemoryBlock unpack (const juce::String& text);

// The instance's settled sound: a guitar phrase played once the impulse
// response has reached the convolution, which happens on a background thread.
juce::AudioBuffer<float> render (grivo::host::LoadedPlugin& plugin, double rate, int blockSize);
float peak (const juce::AudioBuffer<float>& audio);
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// Writes the data folder's Settings.xml with the oversampling quality the
// next instance starts with (1: 2x, 2: 4x).
void writeQualitySetting (int quality);

} // namespace grivo::hosttest
