#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
// An impulse-like test signal: a decaying click followed by silence.
juce::AudioBuffer<float> makeImpulseResponse (int channels, int samples);

// Encodes the buffer with one of JUCE's writers ("wav", "aiff", "flac", "ogg"),
// at the format's usual depth or the one given (32 makes a float WAV).
juce::MemoryBlock encodeWithJuce (const juce::String& format, const juce::AudioBuffer<float>& buffer,
                                  double sampleRate, int bitsPerSample = 0);

// Encodes the buffer as an Ogg Opus stream at 48 kHz with libopus and libogg.
juce::MemoryBlock encodeOpus (const juce::AudioBuffer<float>& buffer);

// Encodes the buffer (one or two channels) as a constant-bit-rate MP3 stream
// with libmp3lame, with the encoder's Info frame in front as files carry it.
juce::MemoryBlock encodeMp3 (const juce::AudioBuffer<float>& buffer, int sampleRate);

// An MP3 stream as libmp3lame writes it at any of its rates (MPEG-1 at 32 to
// 48 kHz, MPEG-2 at 16 to 24, MPEG-2.5 at 8 to 12): of a constant bit rate
// (192 kb/s, 64 below 32 kHz) or of a variable one (`lame -V 4`), with or
// without the Info frame (`lame -t` leaves it out).
struct Mp3Stream
{
    juce::MemoryBlock bytes;
    // What the encoder wrote: its audio frames, of `samplesPerFrame` samples
    // each, hold the source after the encoder's delay and before its padding.
    int frames = 0, samplesPerFrame = 0, delay = 0, padding = 0;
};
Mp3Stream encodeMp3Stream (const juce::AudioBuffer<float>& buffer, int sampleRate, bool variableBitRate, bool infoFrame);

// The tags taggers write behind an MP3 stream's frames: an ID3v1 tag (128
// bytes, "TAG" first), an APEv2 tag of one item (its footer last, with or
// without the header it may carry in front), a Lyrics3 tag of version 2 (its
// size and "LYRICS200" last) or of version 1 ("LYRICSEND" last).
juce::MemoryBlock id3v1Tag();
juce::MemoryBlock apeTag (bool withHeader);
juce::MemoryBlock lyrics3Tag (int version);

// Short MP3 files of each layer III version (MPEG-1, 2 and 2.5), bit-rate
// mode and Info frame or none, and one of them behind each of those tags,
// zero padding and a last frame cut short: the fuzz targets' seeds.
std::vector<std::pair<std::string, juce::MemoryBlock>> mp3Shapes();

// The mono MP3 fixture of 9600 frames at 44.1 kHz with two bytes changed:
// once made the framework's MP3 decoder write out of bounds.
juce::MemoryBlock damagedMp3();

// A WAV file (PCM of 16 or 24 bits, or float of 32) or an AIFF file (PCM of
// 16 bits, its data cut short after 1500 bytes) whose header claims
// `channels` channels and `frames` frames of a quiet signal: the frame of a
// few thousand channels is wider than the framework reader's buffer.
juce::MemoryBlock wavWithChannels (int channels, int bits, int frames);
juce::MemoryBlock aiffWithChannels (int channels, int frames);

// A mono WAV or AIFF file of 12-bit PCM at 48 kHz: each sample in the top 12
// bits of two bytes, the low four bits zero, as both formats store it. The
// samples are `values` (whole numbers from -2048 to 2047), so that a decoder
// must give value / 2048 exactly.
juce::MemoryBlock twelveBitPcm (bool aiff, const std::vector<int>& values);

// Encodes the buffer with libsndfile's writer, in a format (major type and
// encoding, SF_FORMAT_...) that the framework has no writer for. Not
// normalised, an integer format stores the buffer's values as they are
// (whole numbers in the encoding's range), with no scaling to round.
juce::MemoryBlock encodeWithSndfile (int format, const juce::AudioBuffer<float>& buffer, int sampleRate,
                                     bool normalised = true);

// A FLAC file whose stream information claims `frames` frames, whatever its
// audio holds.
juce::MemoryBlock withFlacFrameClaim (juce::MemoryBlock flac, juce::int64 frames);

// A mono WAV file of `frames` frames at `rate` Hz (any rate the header can
// hold): the impulse-like signal, or every sample `value` where that is not
// 0, at 16 bits or the depth given (32 makes it float).
juce::MemoryBlock monoWav (int frames, double rate, float value = 0.0f, int bits = 16);

// A mono FLAC file of the impulse-like signal whose stream information
// claims `rate` Hz, also a rate the FLAC writer refuses.
juce::MemoryBlock flacClaimingRate (int frames, int rate);
} // namespace testsupport
