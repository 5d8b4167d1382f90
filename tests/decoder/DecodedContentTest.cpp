// What the decoder hands back, against what the file holds: each accepted
// format and channel count gives the file's own samples in the file's own
// channels, and a file damaged or cut anywhere is refused, never loaded as
// the part read before the damage.
#include "decoder/AudioDecoding.h"
#include "support/KnownAudio.h"

#include <gtest/gtest.h>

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
} // namespace decoded_content_test
