#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads MPEG audio (layers 1 to 3) through libmpg123, a decoder that is kept
// up against damaged and hostile streams; the framework's own decoder writes
// out of bounds on some damaged files. Decodes to 32-bit float at the
// stream's own rate, without the encoder's delay and padding when the stream
// says how long they are. Read-only: impulse responses are the only MP3
// files the program opens.
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};
