// What the decoder hands back, against what the file holds: each accepted
// format and channel count gives the file's own samples in the file's own
// channels, and a file damaged or cut anywhere is refused, never loaded as
// the part read before the damage.
#include "decoder/AudioDecoding.h"
#include "support/AudioFileFixtures.h"
#include "support/KnownAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock whole;
    for (const auto& part : parts)
        whole.append (part.getData(), part.getSize());
    return whole;
}

// A response as an encoder meets it: a loud burst of noise that decays
// into a tone and then into silence, so that a variable bit rate falls from
// the first frames on (the decoder library guessed such a stream's length
// from its first frame's rate, a third of it), a tone of its own in each
// channel below the lowest rate's Nyquist frequency.
juce::AudioBuffer<float> decayingTones (int channels, double rate, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random noise (1234);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 310.0 : 470.0) * t);
            const double burst = noise.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (ch, i, (float) (0.5 * std::exp (-t * 40.0) * burst + 0.4 * std::exp (-t * 8.0) * tone));
        }
    return buffer;
}

// The byte offsets of the stream's frame headers, walked from the start by
// the lengths the (CBR or VBR) headers give: where a frame starts, junk can
// be put or a cut made.
std::vector<size_t> frameStarts (const juce::MemoryBlock& stream, int samplesPerFrame)
{
    static constexpr int kbps[2][16] = { { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },
                                         { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } };
    static constexpr int rates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };
    std::vector<size_t> starts;
    const auto* p = static_cast<const juce::uint8*> (stream.getData());
    for (size_t at = 0; at + 4 <= stream.getSize();)
    {
        starts.push_back (at);
        const int version = (p[at + 1] >> 3) & 3;
        const int bits = 1000 * kbps[version == 3 ? 0 : 1][p[at + 2] >> 4];
        at += (size_t) (samplesPerFrame / 8 * bits / rates[version][(p[at + 2] >> 2) & 3] + ((p[at + 2] >> 1) & 1));
    }
    return starts;
}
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
// nothing of it loads, not even the frames before the damage. (An MP3
// stream's last frame cut short is dropped, as players drop it: its
// whole frames before it load.)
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
                if (f.name.rfind ("mp3", 0) == 0 && what == "cut before its last bytes")
                {
                    EXPECT_TRUE (result.decoded()) << f.name << " " << what << ": " << result.refusal;
                    EXPECT_LT (result.frames, f.samples.getNumSamples()) << f.name << " " << what;
                    continue;
                }
                EXPECT_FALSE (result.decoded()) << f.name << " " << what << ": " << result.frames << " frames loaded";
                EXPECT_TRUE (result.samples.empty()) << f.name << " " << what;
            }
        }
}

// A FLAC stream whose information block states no length (total samples 0,
// as a writer that cannot seek leaves it) and an MP3 stream without an Info
// frame (whose length the decoder library only guesses from the file's
// size) decode whole; cut in their middle, or with a frame's header
// overwritten there, they are refused, not loaded as their first part or
// with a gap. (An MP3 stream cut inside a frame cannot be told from one
// whose last frame is cut short, and loads as its whole frames before it.)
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
                if (mp3 && std::string (what) == "cut in the middle")
                {
                    EXPECT_TRUE (result.decoded()) << f.name << " " << what << ": " << result.refusal;
                    EXPECT_EQ (result.frames % 1152, 0) << f.name << " " << what;
                    EXPECT_LT (result.frames, whole.frames * 3 / 4) << f.name << " " << what;
                    continue;
                }
                EXPECT_FALSE (result.decoded()) << f.name << " " << what << ": " << result.frames << " frames loaded";
                EXPECT_TRUE (result.samples.empty()) << f.name << " " << what;
            }
        }
}

// MP3 files as encoders and taggers write them, each decoded whole or refused
// as stated: of every MPEG version of layer III (MPEG-1 at 1152 samples a
// frame, MPEG-2 and 2.5 at 576), of a constant and a variable bit rate, with
// and without the Info frame that states the stream's length; behind the
// frames the tags players read (ID3v1, APEv2 with and without its header,
// Lyrics3), zero padding and a last frame cut short (its whole frames before
// it decode, as players do); junk between or behind the frames is refused,
// as it may be a frame whose header was lost. A whole stream gives what the
// encoder wrote: with an Info frame the source's own frames (the decoder
// trims the encoder's delay and padding), without one every frame's samples.
TEST (DecodedContent, AnMp3StreamOfEveryVersionAndTailDecodesWholeOrIsRefusedAsStated)
{
    struct Version
    {
        const char* name;
        int rate, channels;
        bool vbr, info;
    };
    const Version versions[] = {
        { "MPEG-1 44.1 kHz CBR with Info", 44100, 1, false, true },
        { "MPEG-1 48 kHz VBR without Info", 48000, 2, true, false },
        { "MPEG-1 32 kHz VBR with Info", 32000, 1, true, true },
        { "MPEG-2 22.05 kHz CBR with Info", 22050, 2, false, true },
        { "MPEG-2 24 kHz VBR without Info", 24000, 1, true, false },
        { "MPEG-2 16 kHz CBR without Info", 16000, 1, false, false },
        { "MPEG-2.5 11.025 kHz CBR without Info", 11025, 1, false, false },
        { "MPEG-2.5 12 kHz VBR with Info", 12000, 2, true, true },
        { "MPEG-2.5 8 kHz VBR without Info", 8000, 1, true, false },
    };
    enum class Expect { whole, lastFrameDropped, refused };
    struct Tail
    {
        const char* name;
        std::function<juce::MemoryBlock (const juce::MemoryBlock& stream, const std::vector<size_t>& starts)> make;
        Expect expect;
    };
    const auto plus = [] (juce::MemoryBlock tail)
    {
        return [tail] (const juce::MemoryBlock& stream, const std::vector<size_t>&) { return joined ({ stream, tail }); };
    };
    const auto junk = [] (size_t bytes) { return juce::MemoryBlock (std::string (bytes, 'U').data(), bytes); };
    const auto zeros = [] (size_t bytes) { return juce::MemoryBlock (bytes, true); };
    const auto cutLast = [] (const juce::MemoryBlock& stream, const std::vector<size_t>& starts)
    { return cutTo (stream, (starts.back() + stream.getSize()) / 2); };
    const Tail tails[] = {
        { "no tail", plus ({}), Expect::whole },
        { "an ID3v1 tag", plus (testsupport::id3v1Tag()), Expect::whole },
        { "an APEv2 tag with its header", plus (testsupport::apeTag (true)), Expect::whole },
        { "an APEv2 tag without its header", plus (testsupport::apeTag (false)), Expect::whole },
        { "an APEv2 tag without its header, then ID3v1", plus (joined ({ testsupport::apeTag (false), testsupport::id3v1Tag() })), Expect::whole },
        { "an APEv2 tag with its header, then ID3v1", plus (joined ({ testsupport::apeTag (true), testsupport::id3v1Tag() })), Expect::whole },
        { "a Lyrics3 v2 tag, then ID3v1", plus (joined ({ testsupport::lyrics3Tag (2), testsupport::id3v1Tag() })), Expect::whole },
        { "a Lyrics3 v2 tag", plus (testsupport::lyrics3Tag (2)), Expect::whole },
        { "a Lyrics3 v1 tag, then ID3v1", plus (joined ({ testsupport::lyrics3Tag (1), testsupport::id3v1Tag() })), Expect::whole },
        { "an APEv2 tag without its header, then Lyrics3 v2 and ID3v1",
          plus (joined ({ testsupport::apeTag (false), testsupport::lyrics3Tag (2), testsupport::id3v1Tag() })), Expect::whole },
        { "zero padding", plus (zeros (3000)), Expect::whole },
        { "zero padding, then an APEv2 tag without its header", plus (joined ({ zeros (700), testsupport::apeTag (false) })), Expect::whole },
        { "two ID3v1 tags", plus (joined ({ testsupport::id3v1Tag(), testsupport::id3v1Tag() })), Expect::whole },
        { "a last frame cut short", cutLast, Expect::lastFrameDropped },
        { "a last frame cut inside its header", [] (const juce::MemoryBlock& stream, const std::vector<size_t>& starts)
          { return cutTo (stream, starts.back() + 2); }, Expect::lastFrameDropped },
        { "a last frame cut short, then ID3v1", [cutLast] (const juce::MemoryBlock& stream, const std::vector<size_t>& starts)
          { return joined ({ cutLast (stream, starts), testsupport::id3v1Tag() }); }, Expect::lastFrameDropped },
        { "junk between frames", [junk] (const juce::MemoryBlock& stream, const std::vector<size_t>& starts)
          {
              const size_t at = starts[starts.size() / 2];
              return joined ({ cutTo (stream, at), junk (40),
                               juce::MemoryBlock (static_cast<const char*> (stream.getData()) + at, stream.getSize() - at) });
          }, Expect::refused },
        { "junk behind the frames", plus (junk (300)), Expect::refused },
        { "an APEv2 footer claiming more than the file", [] (const juce::MemoryBlock& stream, const std::vector<size_t>&)
          {
              auto tag = testsupport::apeTag (false);
              static_cast<juce::uint8*> (tag.getData())[tag.getSize() - 32 + 14] = 0x7F;
              return joined ({ stream, tag });
          }, Expect::refused },
    };

    for (const auto& v : versions)
    {
        const int length = v.rate * 3 / 4;
        const auto source = decayingTones (v.channels, v.rate, length);
        const auto encoded = testsupport::encodeMp3Stream (source, v.rate, v.vbr, v.info);
        ASSERT_EQ (encoded.samplesPerFrame, v.rate >= 32000 ? 1152 : 576) << v.name;
        const auto starts = frameStarts (encoded.bytes, encoded.samplesPerFrame);
        ASSERT_EQ (starts.size(), (size_t) encoded.frames + (v.info ? 1 : 0)) << v.name;
        // Every tail behind the first and the second stream of the table, and
        // no tail, an ID3v1 tag and a cut behind every other.
        const bool everyTail = &v == &versions[0] || &v == &versions[4];
        const std::int64_t whole = v.info ? length : (std::int64_t) encoded.frames * encoded.samplesPerFrame;
        for (const auto& tail : tails)
        {
            const std::string what = std::string (v.name) + " with " + tail.name;
            if (! everyTail && tail.expect != Expect::lastFrameDropped && std::string (tail.name) != "no tail"
                && std::string (tail.name) != "an ID3v1 tag")
                continue;
            const auto bytes = tail.make (encoded.bytes, starts);
            const auto result = decode (bytes);
            if (tail.expect == Expect::refused)
            {
                EXPECT_FALSE (result.decoded()) << what << ": " << result.frames << " frames loaded";
                EXPECT_EQ (result.kind, grivo::decoder::RefusalKind::damaged) << what;
                EXPECT_TRUE (result.samples.empty()) << what;
                continue;
            }
            EXPECT_TRUE (result.decoded()) << what << ": " << result.refusal;
            if (! result.decoded())
                continue;
            EXPECT_EQ (result.sampleRate, v.rate) << what;
            EXPECT_EQ (result.channels, v.channels) << what;
            if (tail.expect == Expect::whole)
            {
                EXPECT_EQ (result.frames, whole) << what;
                EXPECT_EQ (result.fileFrames, whole) << what;
                EXPECT_EQ (grivo::decoder::describeInProcess (bytes.getData(), bytes.getSize()).fileFrames, whole)
                    << what << " (its length as described)";
                // Aligned with the source (the decoder trimmed the encoder's delay):
                // within 15 % of its energy, where a shift by the delay is off by more
                // than the whole.
                if (v.info)
                {
                    for (int ch = 0; ch < v.channels; ++ch)
                    {
                        EXPECT_LT (relativeError (result, ch, source, ch), 0.15) << what << " channel " << ch;
                    }
                }
            }
            else
            {
                // The whole frames before the cut one: one frame's samples
                // fewer, less the decoder's delay it no longer takes back at
                // a stated end.
                EXPECT_LT (result.frames, whole) << what;
                EXPECT_GE (result.frames, whole - encoded.samplesPerFrame - 529 - encoded.padding) << what;
            }
        }
    }
}
} // namespace decoded_content_test
