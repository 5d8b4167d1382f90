#pragma once

// Short renders of the whole chain for a fixed set of settings, shared by the
// program that stores them (grivo-chain-reference) and the test that renders
// them again and compares: an optimisation of any stage must leave the sound
// where the stored renders have it.
#include "processor/GrivoProcessor.h"

#include <string>
#include <utility>
#include <vector>

namespace chainref
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int numBlocks = 94; // a quarter of a second and a little more
constexpr int numFrames = blockSize * numBlocks;

// A neural capture loaded into the capture amplifier before rendering.
enum class Capture { none, waveNet, a2WaveNet, lstm };

struct ParamChange
{
    int block;        // applied before this block is processed
    const char* id;
    float value;      // in the parameter's own units
};

struct Case
{
    std::string name; // also the stored file's name
    int quality = 2;  // 1 Eco, 2 High
    bool dualMono = false;
    Capture capture = Capture::none;
    std::vector<std::pair<std::string, float>> settings; // before preparing
    std::vector<ParamChange> changes;                    // while playing
};

// Every amplifier at both qualities, every pedal, every built-in cabinet and
// Line Out, microphone settings, dual mono, and the fades that a change of
// amplifier, cabinet or pedal starts.
const std::vector<Case>& cases();

// A plucked string (a decaying delay line with a soft low-pass in its loop,
// excited by a burst of seeded noise) at frequency, peaking at exactly peak.
std::vector<float> pluckedString (int frames, double frequency, float peak, unsigned seed);

// Renders a case from a fresh processor: two channels of numFrames. The
// input is a -12 dBFS pluck (two different ones left and right, which only
// dual mono keeps apart).
juce::AudioBuffer<float> render (const Case& c);

// The stored render of a case, under folder.
juce::File storedFile (const juce::File& folder, const Case& c);

// The largest absolute sample, in dBFS (-200 for silence).
double peakDb (const juce::AudioBuffer<float>& buffer);
} // namespace chainref
