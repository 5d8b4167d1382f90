#pragma once

// Audio files made to hurt a reader, built from a small description: the
// chunk lists of WAV (RIFF, RF64) and AIFF (FORM) files, with every chunk
// kind a reader parses and sizes or counts that may lie, and chained Ogg
// streams whose links differ in codec, channel count and rate. The same
// description is what the structure-aware fuzz target parses and mutates.
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::hostile
{
using Bytes = std::string;

void putLe (Bytes& out, std::uint64_t value, int bytes);
void putBe (Bytes& out, std::uint64_t value, int bytes);

// ---------------------------------------------------------------------------
// Chunk lists

// One chunk: its four-character id, its body and, when it lies, the size
// its header claims instead of the body's own.
struct Chunk
{
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> claimedSize;
};

enum class Container { wav, rf64, aiff, aifc };

// A whole file: the outer header (RIFF/RF64 and WAVE, or FORM and
// AIFF/AIFC) and its chunks in file order. Bodies of odd length get the
// pad byte both formats ask for.
struct ChunkFile
{
    Container container = Container::wav;
    std::vector<Chunk> chunks;
    std::optional<std::uint32_t> claimedSize; // the outer size field, when it lies

    bool bigEndian() const { return container == Container::aiff || container == Container::aifc; }
};

Bytes serialise (const ChunkFile& file);
// The chunks one after another, as in a file or a LIST body.
Bytes serialise (const std::vector<Chunk>& chunks, bool bigEndian);

// The chunk list of a RIFF, RF64 or FORM file. A size past the end is kept
// as the chunk's claim, its body is what the file holds. Nothing when the
// bytes do not start as such a file.
std::optional<ChunkFile> parseChunkFile (const std::uint8_t* data, std::size_t size);
std::vector<Chunk> parseChunks (const std::uint8_t* data, std::size_t size, bool bigEndian);

// The chunk with this id, or null.
Chunk* find (ChunkFile& file, const std::string& id);
// Adds the chunk in front of the audio data (data or SSND), else at the end.
void insertBeforeAudio (ChunkFile& file, Chunk chunk);

// ---------------------------------------------------------------------------
// Chunk bodies: WAV

// fmt: format tag (1 PCM, 3 float, 0xFFFE extensible), channels, rate, bits;
// the block align follows from them unless given.
Bytes fmtBody (int formatTag, int channels, int rate, int bits, int blockAlign = -1);
// ds64 of an RF64 file: the real RIFF and data sizes and the frame count.
Bytes ds64Body (std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t frames);
// A LIST body: its type ("adtl", "INFO") and sub-chunks.
Bytes listBody (const std::string& type, const std::vector<Chunk>& children);
// labl or note of a cue point; ltxt of a cue point with its sample length.
Chunk cueLabel (const char* id, std::uint32_t cueId, const std::string& text);
Chunk labelledText (std::uint32_t cueId, std::uint32_t length, const std::string& text);
// smpl claiming `loops` loops with `written` of them present; cue claiming
// `points` points with `written` present.
Bytes smplBody (std::uint32_t loops, int written);
Bytes cueBody (std::uint32_t points, int written);
// bext (broadcast extension): description, originator and a coding history.
Bytes bextBody (const std::string& description, const std::string& history);
Bytes acidBody();
Bytes wavInstBody();

// An XML document of `depth` nested elements under one root element.
Bytes nestedXml (const std::string& root, int depth);

// ---------------------------------------------------------------------------
// Chunk bodies: AIFF

// The 80-bit extended number of an AIFF rate.
Bytes extended80 (double value);
// COMM: channels, frames, sample size and rate; AIFC adds a compression
// type and its name.
Bytes commBody (int channels, std::uint32_t frames, int sampleSize, double rate, const char* compression = nullptr);
Bytes ssndBody (const Bytes& samples);
// INST: base note, detune, note and velocity ranges, gain, two loops.
Bytes aiffInstBody();
// MARK claiming `markers` markers with `written` present; COMT likewise.
Bytes markBody (std::uint16_t markers, int written);
Bytes comtBody (std::uint16_t comments, int written);
Bytes applBody (const std::string& signature, const Bytes& data);

// ---------------------------------------------------------------------------
// Whole files of a quiet decaying click

// Integer PCM of any width up to 32 bits in whole-byte containers, each
// sample at the top of its container (a 12-bit sample in 16 bits has its
// low four bits clear), interleaved.
Bytes pcmSamples (int channels, int frames, int bits, bool bigEndian);
// The click itself, channel by channel: what those samples hold.
juce::AudioBuffer<float> click (int channels, int frames);

// fmt and data, or COMM and SSND.
ChunkFile wav (int channels, int rate, int bits, int frames);
ChunkFile aiff (int channels, double rate, int bits, int frames);
// An RF64 file with ds64 in front.
ChunkFile rf64 (int channels, int rate, int bits, int frames);
// Every chunk kind a WAV or AIFF reader parses, around a plain file.
ChunkFile wavWithEveryChunk (int channels, int rate, int bits, int frames);
ChunkFile aiffWithEveryChunk (int channels, double rate, int bits, int frames);

// ---------------------------------------------------------------------------
// Ogg

// One link of a chained Ogg stream: a complete logical stream of its own.
struct OggLink
{
    enum class Codec { vorbis, opus };
    Codec codec = Codec::vorbis;
    int channels = 1;
    int rate = 48000;   // Vorbis: the stream's rate; Opus: the input rate its header names (it codes at 48 kHz)
    int frames = 2000;
    int opusPacketFrames = 960; // frames of 48 kHz per Opus packet: 120 to 5760 (2.5 to 120 ms)
};

// The links one after another, each with its own serial number.
Bytes oggChain (const std::vector<OggLink>& links);
// One Opus link of the buffer's samples (one or two channels at 48 kHz).
Bytes opusLink (const juce::AudioBuffer<float>& buffer, int packetFrames, std::uint32_t serial, int headerRate);

// Ogg pages as the mutator edits them; serialising computes each page's
// checksum afresh, so that an edited page still passes a reader's check.
struct OggPage
{
    std::uint8_t headerType = 0; // 1 continued, 2 first of its stream, 4 last
    std::int64_t granule = 0;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;
    Bytes body;
};
std::vector<OggPage> parseOggPages (const std::uint8_t* data, std::size_t size);
Bytes serialise (const std::vector<OggPage>& pages);

// ---------------------------------------------------------------------------
// The files that once crashed, hung or fooled the loader, by name (the
// name's suffix is the format's): the regression inputs of the fuzz target
// and the hostile files of the host tests.
struct NamedFile
{
    std::string name;
    Bytes bytes;
};
std::vector<NamedFile> faultFiles();
} // namespace testsupport::hostile
