#pragma once

#include "processor/DecodeOnlyAudioFormat.h"

// Reads MPEG audio (layers 1 to 3) through libmpg123, a decoder that is kept
// up against damaged and hostile streams; the framework's own decoder writes
// out of bounds on some damaged files. Decodes to 32-bit float at the
// stream's own rate, without the encoder's delay and padding when the stream
// says how long they are. Read-only: impulse responses are the only MP3
// files the program opens.
class Mp3AudioFormat : public DecodeOnlyAudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
