#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// What the program's own decoders share: they read compressed audio to
// 32-bit float in one or two channels and never write (impulse responses are
// the only such files the program opens).
class DecodeOnlyAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

    // The decoders' seek callbacks: moves the stream as C's fseek would
    // (whence SEEK_SET, SEEK_CUR or SEEK_END) and returns the new position,
    // or -1 when the target is before the start, past a stream of unknown
    // length's end, or the stream cannot move there.
    static juce::int64 seekStream (juce::InputStream& in, juce::int64 offset, int whence);

    // Copies frames of interleaved float samples into the reader's
    // destination channels from offset on; a destination channel beyond the
    // source's takes the source's last channel, a null one is skipped.
    static void deinterleave (const float* interleaved, int channels, int frames,
                              int* const* destChannels, int numDestChannels, int offset);
};
