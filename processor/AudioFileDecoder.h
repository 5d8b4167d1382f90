#pragma once

#include "decoder/AudioDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace grivo
{
// What a caller takes of an outside audio file: the decoder's own bounds,
// which it applies before any sample is read.
using AudioFileBounds = decoder::Bounds;

struct DecodedAudio
{
    // channelsToKeep (or the file's count, if less) channels of the decoded
    // frames; empty when refused.
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    // As the file's header says: 0 channels when no header was recognised,
    // -1 frames when the file does not say how many it holds.
    int fileChannels = 0;
    juce::int64 fileFrames = -1;
    // Why the file was refused, in English; empty when it was decoded.
    juce::String refusal;
    // A refusal that says nothing about the file (decoder::Decoded::transient).
    bool transient = false;
    // What the refusal says, for the window's words.
    decoder::RefusalKind kind = decoder::RefusalKind::none;

    bool decoded() const noexcept { return refusal.isEmpty(); }
};

// Decodes the bytes of an audio file from outside (a user's impulse
// response, from disk or a host state's embedded copy) in the decoder
// program, which bounds its time and memory (decoder/DecoderClient.h). Every
// format the system accepts is read here and nowhere else: WAV (PCM of 8 to
// 32 bits, float of 32 or 64), AIFF (the same), FLAC, Ogg Vorbis, Ogg Opus and
// MPEG audio (MP3). Any other format, a decoder error, a file outside the
// bounds, a lack of memory or a decoder program that is missing, fails or
// runs out of time gives a refusal, never an exception.
DecodedAudio decodeAudioFile (const void* data, std::size_t size, const AudioFileBounds& bounds);

// Only what the header says (fileChannels, fileFrames, sampleRate), with a
// refusal when the bytes are no file of an accepted format; no sample is
// decoded and the bounds are not applied.
DecodedAudio describeAudioFile (const void* data, std::size_t size);

// The channel count an audio file's header claims, 0 when no reader takes
// it: the impulse-response loader reads only one or two.
int audioFileChannels (const juce::MemoryBlock& bytes);
} // namespace grivo
