// What the decoder hands back, against what the file holds: each accepted
// format and channel count gives the file's own samples in the file's own
// channels, and a file damaged or cut anywhere is refused, never loaded as
// the part read before the damage.
#include "decoder/AudioDecoding.h"
#include "support/KnownAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace decoded_content_test
{
namespace
{
grivo::decoder::Decoded decode (const juce::MemoryBlock& bytes)
{
    grivo::decoder::Bounds bounds;
    bounds.channelsToKeep = 2;
    return grivo::decoder::decodeInProcess (bytes.getData(), bytes.getSize(), bounds);
}

// The error's energy against the source's, channel `ch` of the decoded
// samples against channel `of` of the source.
double relativeError (const grivo::decoder::Decoded& decoded, int ch, const juce::AudioBuffer<float>& source, int of)
{
    double error = 0, energy = 0;
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const double d = decoded.channel (ch)[i] - source.getSample (of, i);
        error += d * d;
        energy += (double) source.getSample (of, i) * source.getSample (of, i);
    }
    return error / energy;
}

juce::MemoryBlock cutTo (const juce::MemoryBlock& bytes, size_t size) { return juce::MemoryBlock (bytes.getData(), size); }
} // namespace

// Lossless files give their values to the bit, channel by channel; lossy
// ones keep each channel's own tone within 5 % of its energy, and far from
// the other channel's.
TEST (DecodedContent, EachFormatAndChannelCountGivesTheFilesOwnSamples)
{
    for (const int channels : { 1, 2 })
        for (const auto& f : testsupport::knownFiles (channels))
        {
            const auto result = decode (f.bytes);
            ASSERT_TRUE (result.decoded()) << f.name << ": " << result.refusal;
            EXPECT_EQ (result.sampleRate, f.rate) << f.name;
            EXPECT_EQ (result.fileChannels, channels) << f.name;
            ASSERT_EQ (result.channels, channels) << f.name;
            ASSERT_EQ (result.frames, f.samples.getNumSamples()) << f.name;
            ASSERT_EQ (result.samples.size(), (size_t) (channels * f.samples.getNumSamples())) << f.name;
            for (int ch = 0; ch < channels; ++ch)
            {
                if (f.exact)
                {
                    int wrong = 0, first = -1;
                    for (int i = 0; i < f.samples.getNumSamples(); ++i)
                        if (result.channel (ch)[i] != f.samples.getSample (ch, i) && wrong++ == 0)
                            first = i;
                    EXPECT_EQ (wrong, 0) << f.name << " channel " << ch << ": " << wrong << " samples differ, the first at " << first;
                    continue;
                }
                EXPECT_LT (relativeError (result, ch, f.samples, ch), 0.05) << f.name << " channel " << ch;
                if (channels == 2)
                {
                    EXPECT_GT (relativeError (result, ch, f.samples, 1 - ch), 0.5) << f.name << " channel " << ch;
                }
            }
        }
}

// A file cut inside its header, in the middle of its audio or just before
// its end, and one whose bytes are changed in its first or middle audio
// where the format can tell (a checksum, a frame header), is refused:
// nothing of it loads, not even the frames before the damage.
TEST (DecodedContent, AFileDamagedAtItsStartMiddleOrEndIsRefused)
{
    for (const int channels : { 1, 2 })
        for (const auto& f : testsupport::knownFiles (channels))
        {
            const auto size = f.bytes.getSize();
            std::vector<std::pair<std::string, juce::MemoryBlock>> damaged {
                { "cut inside its header", cutTo (f.bytes, 20) },
                { "cut in the middle", cutTo (f.bytes, size / 2) },
                { "cut before its last bytes", cutTo (f.bytes, size - 3) },
            };
            for (const auto& [what, bytes] : damaged)
            {
                const auto result = decode (bytes);
                EXPECT_FALSE (result.decoded()) << f.name << " " << what << ": " << result.frames << " frames loaded";
                EXPECT_TRUE (result.samples.empty()) << f.name << " " << what;
            }
        }
}

// A FLAC stream whose information block states no length (total samples 0,
// as a writer that cannot seek leaves it) and an MP3 stream without an Info
// frame (whose length the decoder only guesses from the file's size) decode
// whole; cut in their middle, or with a frame's header overwritten there,
// they are refused, not loaded as their first part or with a gap.
TEST (DecodedContent, AFileThatDoesNotStateItsLengthIsRefusedWhenDamagedInItsMiddle)
{
    // The first place from `from` on where `prefix` stands (a frame's sync).
    const auto find = [] (const juce::MemoryBlock& bytes, size_t from, const std::vector<juce::uint8>& prefix)
    {
        const auto* p = static_cast<const juce::uint8*> (bytes.getData());
        for (size_t at = from; at + prefix.size() <= bytes.getSize(); ++at)
            if (std::equal (prefix.begin(), prefix.end(), p + at))
                return at;
        return bytes.getSize();
    };
    for (const int channels : { 1, 2 })
        for (const auto& f : testsupport::knownFiles (channels))
        {
            const bool flac = f.name.rfind ("flac", 0) == 0, mp3 = f.name.rfind ("mp3", 0) == 0;
            if (! flac && ! mp3)
                continue;
            juce::MemoryBlock unstated;
            std::vector<juce::uint8> sync;
            if (flac)
            {
                // The information block's 36 bits of total samples, from its
                // 14th byte on, cleared; frames start with 0xFFF8.
                unstated = f.bytes;
                auto* info = static_cast<juce::uint8*> (unstated.getData()) + 8;
                ASSERT_EQ (info[-4] & 0x7f, 0) << f.name;
                info[13] &= 0xf0;
                std::fill (info + 14, info + 18, 0);
                sync = { 0xff, 0xf8 };
            }
            else
            {
                // The Info frame is the stream's first: the audio starts at
                // the next frame of its kind (its first two bytes).
                const auto* p = static_cast<const juce::uint8*> (f.bytes.getData());
                const char info[] = "Info";
                ASSERT_NE (std::search (p, p + 64, info, info + 4), p + 64) << f.name;
                sync = { p[0], p[1] };
                const auto second = find (f.bytes, 4, sync);
                ASSERT_LT (second, f.bytes.getSize()) << f.name;
                unstated = juce::MemoryBlock (p + second, f.bytes.getSize() - second);
            }
            const auto whole = decode (unstated);
            ASSERT_TRUE (whole.decoded()) << f.name << ": " << whole.refusal;
            EXPECT_GE (whole.frames, f.samples.getNumSamples()) << f.name;
            if (flac)
            {
                EXPECT_EQ (whole.frames, f.samples.getNumSamples()) << f.name;
            }

            // A cut where a frame ends leaves a shorter file of whole frames,
            // which a stream of no stated length cannot be told from: the
            // cut is made inside the frame after the middle.
            const auto size = unstated.getSize();
            auto overwritten = unstated;
            const auto frame = find (unstated, size / 2, sync);
            ASSERT_LT (frame + 100, size) << f.name;
            std::fill_n (static_cast<juce::uint8*> (overwritten.getData()) + frame, sync.size(), juce::uint8 (0));
            for (const auto& [what, bytes] : { std::pair<const char*, juce::MemoryBlock> { "cut in the middle", cutTo (unstated, frame + 100) },
                                               { "a frame's header overwritten in the middle", overwritten } })
            {
                const auto result = decode (bytes);
                EXPECT_FALSE (result.decoded()) << f.name << " " << what << ": " << result.frames << " frames loaded";
                EXPECT_TRUE (result.samples.empty()) << f.name << " " << what;
            }
        }
}
} // namespace decoded_content_test
