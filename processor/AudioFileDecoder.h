#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace grivo
{
// What a caller takes of an outside audio file. A file outside these bounds
// is refused on what its header says, before any sample is read or any
// buffer of its size is allocated.
struct AudioFileBounds
{
    // A file of more channels is refused; the first channelsToKeep are
    // decoded (fewer when the file has fewer).
    int maxChannels = 2;
    int channelsToKeep = 1;
    double minSampleRate = 8000.0, maxSampleRate = 768000.0;
    // A file whose header claims more frames than this is refused.
    juce::int64 maxFrames = 16777216;
    // At most this much is decoded from the start, whatever the file holds
    // or claims: the lesser of the two counts, the seconds taken at the
    // file's own rate.
    juce::int64 maxDecodedFrames = juce::int64 (1) << 21;
    double maxDecodedSeconds = 1.0e9;
};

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
} // namespace grivo
