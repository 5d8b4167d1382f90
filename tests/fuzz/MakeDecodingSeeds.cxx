// Writes the seed inputs of the decoding target, made by the project's own
// generators: WAV, RF64 and AIFF chunk lists, chained Ogg streams, FLAC, Opus
// and MP3 files of every accepted shape, some behind an ID3 tag. Named by
// family (wav-, aiff-, flac-, vorbis-, opus-, mp3-), so that a run can keep
// to one. Built on the framework's audio modules alone, as the target is.
//   grivo_fuzz_decoding_seeds <folder>   -> <folder>/decoding/<seed>
// It also writes the whole files that once crashed, hung or fooled the
// decoding, the regression inputs of both outside-audio targets:
//   grivo_fuzz_decoding_seeds --regressions <folder>   -> <folder>/audio_structure/<input>
#include "decoder/DecoderProtocol.h"
#include "support/AudioFileFixtures.h"
#include "support/HostileAudio.h"

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
{
namespace h = testsupport::hostile;
using Link = h::OggLink;
using Codec = h::OggLink::Codec;

// Set by main before the first write; both write functions resolve their names against it.
std::filesystem::path folder;

// Truncates a seed of the same name, so a repeated run replaces it. A file that cannot be opened
// leaves the stream failed, so the check after the write catches that case too and ends the
// program with status 1.
void write (const std::string& name, const h::Bytes& bytes)
{
    std::ofstream out (folder / name, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    if (! out)
    {
        std::cerr << "cannot write " << name << "\n";
        std::exit (1);
    }
}

// For the encoders that return a MemoryBlock. The bytes are copied by pointer and length, so NUL
// bytes inside the audio do not cut them short.
void write (const std::string& name, const juce::MemoryBlock& bytes)
{
    write (name, h::Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
}

// An ID3 tag of 20 bytes of padding in front, as taggers write it.
h::Bytes tagged (const h::Bytes& audio) { return h::Bytes ("ID3\x04\x00\x00\x00\x00\x00\x14", 10) + h::Bytes (20, '\0') + audio; }
} // namespace

// Returns 2 on a wrong command line and 0 when done. The seeds must all be on disk before the
// answers are made, since the last part reads them back from the folder.
int main (int argc, char** argv)
{
    const bool regressions = argc == 3 && std::string (argv[1]) == "--regressions";
    if (argc != 2 && ! regressions)
    {
        std::cerr << "usage: grivo_fuzz_decoding_seeds <folder> | --regressions <folder>\n";
        return 2;
    }
    // The folder is the last argument in both forms: argv[1] on its own, argv[2] after
    // --regressions.
    folder = std::filesystem::path (argv[argc - 1]) / (regressions ? "audio_structure" : "decoding");
    std::filesystem::create_directories (folder);
    if (regressions)
    {
        for (const auto& f : h::faultFiles())
            write (f.name, f.bytes);
        std::cout << "regression inputs written to " << folder.string() << std::endl;
        return 0;
    }

    // Pairs of channels and bits: { 1, 12 } gives wav-1ch-12bit and aiff-1ch-12bit. The "1ch" in a
    // name also selects the file for the decoder answers below.
    for (const auto& [channels, bits] : std::vector<std::pair<int, int>> { { 1, 16 }, { 1, 8 }, { 2, 24 }, { 1, 32 }, { 1, 12 } })
    {
        const auto shape = std::to_string (channels) + "ch-" + std::to_string (bits) + "bit";
        write ("wav-" + shape, h::serialise (h::wav (channels, 48000, bits, 300)));
        write ("aiff-" + shape, h::serialise (h::aiff (channels, 44100.0, bits, 300)));
    }
    {
        // Only the fmt chunk changes, to the extensible format tag 0xfffe. Its channels, rate and
        // bits repeat those given to h::wav, so the header still fits the samples.
        auto extensible = h::wav (2, 96000, 24, 200);
        h::find (extensible, "fmt ")->body = h::fmtBody (0xfffe, 2, 96000, 24);
        write ("wav-extensible", h::serialise (extensible));
    }
    write ("wav-rf64", h::serialise (h::rf64 (1, 48000, 16, 300)));
    write ("wav-every-chunk", h::serialise (h::wavWithEveryChunk (1, 48000, 16, 300)));
    write ("wav-every-chunk-stereo", h::serialise (h::wavWithEveryChunk (2, 44100, 24, 200)));
    write ("wav-tagged", tagged (h::serialise (h::wav (2, 48000, 16, 300))));
    write ("aiff-every-chunk", h::serialise (h::aiffWithEveryChunk (1, 48000.0, 16, 300)));
    {
        // One chunk list serves two seeds, so the order of the edits matters. It relies on COMM
        // being the first chunk and SSND the last. For fl32 the sound data is replaced as well:
        // 300 frames of one 4-byte float make 1200 bytes.
        auto aifc = h::aiff (1, 48000.0, 16, 300);
        aifc.container = h::Container::aifc;
        aifc.chunks.front().body = h::commBody (1, 300, 16, 48000.0, "NONE");
        write ("aiff-aifc-none", h::serialise (aifc));
        aifc.chunks.front().body = h::commBody (1, 300, 16, 48000.0, "fl32");
        aifc.chunks.back().body = h::ssndBody (h::Bytes (1200, '\0'));
        write ("aiff-aifc-float", h::serialise (aifc));
    }
    // The last number of an Opus link is its packet length in samples at 48 kHz, whatever rate the
    // link names: 120 is 2.5 ms and 5760 is 120 ms. Vorbis links leave it out.
    for (const auto& [name, links] : std::vector<std::pair<std::string, std::vector<Link>>> {
             { "vorbis-mono", { { Codec::vorbis, 1, 44100, 1500 } } },
             { "vorbis-stereo", { { Codec::vorbis, 2, 48000, 1500 } } },
             { "vorbis-mono-22050-then-stereo-44100", { { Codec::vorbis, 1, 22050, 1000 }, { Codec::vorbis, 2, 44100, 1000 } } },
             { "opus-mono", { { Codec::opus, 1, 48000, 1920, 960 } } },
             { "opus-stereo-120ms", { { Codec::opus, 2, 44100, 5760, 5760 } } },
             { "opus-mono-2.5ms-16k", { { Codec::opus, 1, 16000, 960, 120 } } },
             { "opus-mono-then-stereo", { { Codec::opus, 1, 48000, 960, 480 }, { Codec::opus, 2, 16000, 960, 1920 } } },
             { "opus-after-vorbis", { { Codec::vorbis, 2, 32000, 1000 }, { Codec::opus, 1, 48000, 960, 960 } } } })
        write (name, h::oggChain (links));
    for (int channels = 1; channels <= 2; ++channels)
    {
        const auto click = testsupport::makeImpulseResponse (channels, 600);
        const auto ch = std::to_string (channels) + "ch";
        write ("flac-" + ch + "-16bit", testsupport::encodeWithJuce ("flac", click, 44100.0, 16));
        write ("flac-" + ch + "-24bit", testsupport::encodeWithJuce ("flac", click, 96000.0, 24));
        // The framework's FLAC writer offers 16 and 24 bits only, so the 8-bit file comes from
        // libsndfile.
        write ("flac-" + ch + "-8bit", testsupport::encodeWithSndfile (SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, click, 16000));
        // 2400 samples, because an MP3 frame at this rate holds 1152: the shorter click above
        // would not fill even one. The result is kept, as it is written both plain and behind a
        // tag.
        const auto mp3 = testsupport::encodeMp3 (testsupport::makeImpulseResponse (channels, 2400), 44100);
        write ("mp3-" + ch, mp3);
        write ("mp3-" + ch + "-tagged", tagged (h::Bytes (static_cast<const char*> (mp3.getData()), mp3.getSize())));
        write ("opus-" + ch + "-encoded", testsupport::encodeOpus (testsupport::makeImpulseResponse (channels, 960)));
    }
    // 22050 Hz is an MPEG-2 rate, where a Layer III frame holds 576 samples instead of 1152.
    write ("mp3-low-rate", testsupport::encodeMp3 (testsupport::makeImpulseResponse (1, 2400), 22050));
    for (const auto& [name, bytes] : testsupport::mp3Shapes())
        write (name, bytes);
    write ("mp3-damaged", testsupport::damagedMp3());
    // Floating-point samples, 32-bit in AIFF and 64-bit in WAV.
    write ("aiff-float", testsupport::encodeWithSndfile (SF_FORMAT_AIFF | SF_FORMAT_FLOAT, testsupport::makeImpulseResponse (1, 300), 48000));
    write ("wav-double", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_DOUBLE, testsupport::makeImpulseResponse (2, 300), 48000));
    // The decoder_answer target's: four bytes of the bounds asked for (see
    // FuzzDecoderAnswer.cpp), then what the decoder program answers for
    // some of the files above, decoded or refused, and a description.
    const auto answers = std::filesystem::path (argv[1]) / "decoder_answer";
    // A sibling of the decoding folder, so the loop below does not meet its own output.
    std::filesystem::create_directories (answers);
    int n = 0;
    // Takes whatever the folder holds, including seeds left by an earlier run.
    for (const auto& entry : std::filesystem::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();
        // One match is enough to keep a file: flac-1ch-16bit, mp3-2ch-tagged and
        // opus-mono-then-stereo stay, while opus-mono and flac-2ch-24bit are passed over.
        if (name.find ("tagged") == std::string::npos && name.find ("1ch") == std::string::npos
            && name.find ("stereo") == std::string::npos)
            continue;
        std::ifstream in (entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        for (const bool both : { false, true })
        {
            // These bounds and the bytes in asked describe the same request and must change
            // together: the first byte is 1 when one channel is kept and 3 when both are.
            grivo::decoder::Bounds bounds;
            bounds.channelsToKeep = both ? 2 : 1;
            bounds.maxDecodedFrames = 0x3fff;
            const std::uint8_t asked[4] = { (std::uint8_t) (1 | (both ? 2 : 0)), 0xfe, 0x3f, 0 };
            const auto decoded = grivo::decoder::decodeInProcess (file.data(), file.size(), bounds);
            const auto answer = grivo::decoder::encodeAnswer (grivo::decoder::Mode::decode, decoded);
            std::ofstream out (answers / (name + (both ? "-both" : "-first")), std::ios::binary);
            out.write (reinterpret_cast<const char*> (asked), 4);
            out.write (reinterpret_cast<const char*> (answer.data()), (std::streamsize) answer.size());
        }
        const auto described = grivo::decoder::describeInProcess (file.data(), file.size());
        const auto answer = grivo::decoder::encodeAnswer (grivo::decoder::Mode::describe, described);
        std::ofstream out (answers / (name + "-described"), std::ios::binary);
        // Describing takes no bounds, but the four bytes still lead the file, so it has the same
        // layout as the decoded answers.
        const std::uint8_t asked[4] = { 1, 0xff, 0x3f, 0 };
        out.write (reinterpret_cast<const char*> (asked), 4);
        out.write (reinterpret_cast<const char*> (answer.data()), (std::streamsize) answer.size());
        // Counts source files, not answers: each one gives a -first, a -both and a -described
        // file.
        ++n;
    }
    std::cout << "decoding seeds written to " << folder.string() << ", answers of " << n << " files to "
              << answers.string() << std::endl;
    return 0;
}
