#pragma once

// Audio files from a generator that knows what it wrote: every channel and
// frame holds a value of its own, so that a decoder that takes the wrong
// channel, the wrong stride or the wrong frames gives other samples than the
// file's.
#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace testsupport
{
struct KnownFile
{
    std::string name;
    juce::MemoryBlock bytes;
    // What a decoder must give, channel by channel.
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    // Lossless formats store `samples` exactly; lossy ones are compared by
    // the error's energy.
    bool exact = true;
};

// Every accepted format and encoding with `channels` channels: WAV (PCM of
// 8 to 32 bits, float, double), RF64, AIFF (PCM of 8 to 24 bits, float),
// FLAC (8 to 24 bits) with values drawn at random for each channel and
// frame, in the steps each encoding stores; Ogg Vorbis, Ogg Opus and MP3 of a
// tone of another pitch in each channel.
std::vector<KnownFile> knownFiles (int channels);
} // namespace testsupport
