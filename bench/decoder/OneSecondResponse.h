#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace grivobench
{
// A 1 s stereo 24-bit WAV of 48 kHz, decaying noise: the response the
// restore benchmarks embed. Header-only, so that a benchmark built on an
// earlier tree for comparison needs nothing more than this file.
inline juce::MemoryBlock oneSecondStereoWav()
{
    juce::AudioBuffer<float> response (2, 48000);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (ch, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 9600.0f));
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    writer.reset();
    return bytes;
}
} // namespace grivobench
