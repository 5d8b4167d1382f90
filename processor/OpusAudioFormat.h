#pragma once

#include "processor/DecodeOnlyAudioFormat.h"

// Reads Ogg Opus files through libopusfile; JUCE ships no Opus reader.
// Opus always decodes at 48 kHz, whatever rate the encoder was given.
// Read-only: impulse responses are the only Opus files the program opens.
class OpusAudioFormat : public DecodeOnlyAudioFormat
{
public:
    OpusAudioFormat();
    ~OpusAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
