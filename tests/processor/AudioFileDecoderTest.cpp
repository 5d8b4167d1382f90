// The decoder of audio files from outside: every accepted format gives the
// samples it was made from, anything else or anything outside the caller's
// bounds is refused with a reason, and nothing a header claims is allocated
// before its samples are there.
#include "processor/AudioFileDecoder.h"
#include "processor/GrivoProcessor.h"
#include "support/AddressSpaceLimit.h"
#include "support/AudioFileFixtures.h"
#include "support/HostileAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace audio_file_decoder_test
{
namespace
{
grivo::AudioFileBounds keepingBoth()
{
    grivo::AudioFileBounds bounds;
    bounds.channelsToKeep = 2;
    return bounds;
}

grivo::DecodedAudio decode (const juce::MemoryBlock& bytes, const grivo::AudioFileBounds& bounds = keepingBoth())
{
    return grivo::decodeAudioFile (bytes.getData(), bytes.getSize(), bounds);
}

// The error's energy against the source's, over the source's length.
double relativeError (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source, int ch)
{
    double error = 0, energy = 0;
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const double d = decoded.getSample (ch, i) - source.getSample (ch, i);
        error += d * d;
        energy += (double) source.getSample (ch, i) * source.getSample (ch, i);
    }
    return error / energy;
}

float largestDifference (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source, int ch)
{
    float largest = 0.0f;
    for (int i = 0; i < source.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (decoded.getSample (ch, i) - source.getSample (ch, i)));
    return largest;
}
} // namespace

// Lossless files to their quantisation step; lossy ones within 5 % of the
// signal's energy, with the encoder's delay and padding gone (each file says
// exactly how many frames were encoded).
TEST (AudioFileDecoder, EachAcceptedFormatGivesTheSamplesItWasMadeFrom)
{
    const auto mono = testsupport::makeImpulseResponse (1, 4800);
    const auto stereo = testsupport::makeImpulseResponse (2, 4800);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const juce::AudioBuffer<float>& source;
        double rate;
        float step; // the format's quantisation step; 0: a lossy format
    };
    const Case cases[] = {
        { "wav 16", testsupport::encodeWithJuce ("wav", stereo, 44100, 16), stereo, 44100, 1.0f / 32768 },
        { "wav 24", testsupport::encodeWithJuce ("wav", mono, 96000, 24), mono, 96000, 1.0f / 8388608 },
        { "wav float", testsupport::encodeWithJuce ("wav", stereo, 48000, 32), stereo, 48000, 1.0e-7f },
        { "wav 8", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_PCM_U8, mono, 22050), mono, 22050, 1.0f / 128 },
        { "wav double", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_DOUBLE, stereo, 48000), stereo, 48000, 1.0e-7f },
        { "aiff 16", testsupport::encodeWithJuce ("aiff", stereo, 44100, 16), stereo, 44100, 1.0f / 32768 },
        { "aiff 24", testsupport::encodeWithJuce ("aiff", mono, 48000, 24), mono, 48000, 1.0f / 8388608 },
        { "flac 16", testsupport::encodeWithJuce ("flac", stereo, 44100, 16), stereo, 44100, 1.0f / 32768 },
        { "flac 24", testsupport::encodeWithJuce ("flac", mono, 88200, 24), mono, 88200, 1.0f / 8388608 },
        { "ogg vorbis", testsupport::encodeWithJuce ("ogg", stereo, 44100), stereo, 44100, 0 },
        { "opus", testsupport::encodeOpus (stereo), stereo, 48000, 0 },
        { "mp3 mono", testsupport::encodeMp3 (mono, 44100), mono, 44100, 0 },
        { "mp3 stereo", testsupport::encodeMp3 (stereo, 48000), stereo, 48000, 0 },
        { "mp3 low rate", testsupport::encodeMp3 (stereo, 22050), stereo, 22050, 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = decode (c.bytes);
        ASSERT_TRUE (result.decoded()) << c.name << ": " << result.refusal;
        const int channels = c.source.getNumChannels();
        EXPECT_EQ (result.sampleRate, c.rate) << c.name;
        EXPECT_EQ (result.fileChannels, channels) << c.name;
        EXPECT_EQ (result.fileFrames, 4800) << c.name;
        ASSERT_EQ (result.samples.getNumChannels(), channels) << c.name;
        ASSERT_EQ (result.samples.getNumSamples(), 4800) << c.name;
        for (int ch = 0; ch < channels; ++ch)
        {
            if (c.step > 0)
                // The writers scale by one less than the readers: up to one step and a half.
                EXPECT_LE (largestDifference (result.samples, c.source, ch), 2.0f * c.step) << c.name << " channel " << ch;
            else
                EXPECT_LT (relativeError (result.samples, c.source, ch), 0.05) << c.name << " channel " << ch;
        }
    }
}

// 12-bit PCM sits in the top bits of two bytes in both formats: a decoder that
// took the sample size for the container's read the wrong bytes, or none.
TEST (AudioFileDecoder, TwelveBitPcmDecodesToItsExactValues)
{
    const std::vector<int> values { 0, 1, -1, 2047, -2048, 1000, -1000, 85, -3, 512 };
    for (const bool aiff : { false, true })
    {
        const auto result = decode (testsupport::twelveBitPcm (aiff, values));
        ASSERT_TRUE (result.decoded()) << (aiff ? "aiff: " : "wav: ") << result.refusal;
        ASSERT_EQ (result.samples.getNumSamples(), (int) values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (result.samples.getSample (0, (int) i), (float) values[i] / 2048.0f) << (aiff ? "aiff " : "wav ") << i;
    }
}

TEST (AudioFileDecoder, RefusesWhatIsNoAudioFileOfAnAcceptedFormat)
{
    const auto source = testsupport::makeImpulseResponse (1, 480);
    const char notMpeg[] = "ID3 but not really an mpeg stream";
    const char notOpus[] = "OggS but not really an opus stream";
    const char notWav[] = "RIFF\x10\0\0\0WAVEfmt ";
    auto cutWav = testsupport::encodeWithJuce ("wav", source, 48000, 16);
    cutWav.setSize (30);
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "not mpeg", juce::MemoryBlock (notMpeg, sizeof (notMpeg)) },
        { "not opus", juce::MemoryBlock (notOpus, sizeof (notOpus)) },
        { "not wav", juce::MemoryBlock (notWav, sizeof (notWav) - 1) },
        { "wav cut inside its header", cutWav },
        // Formats and encodings libsndfile reads and the system does not take.
        { "au", testsupport::encodeWithSndfile (SF_FORMAT_AU | SF_FORMAT_PCM_16, source, 48000) },
        { "caf", testsupport::encodeWithSndfile (SF_FORMAT_CAF | SF_FORMAT_PCM_16, source, 48000) },
        { "wave 64", testsupport::encodeWithSndfile (SF_FORMAT_W64 | SF_FORMAT_PCM_16, source, 48000) },
        { "wav of u-law", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_ULAW, source, 48000) },
        { "wav of adpcm", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, source, 48000) },
        { "aiff of gsm", testsupport::encodeWithSndfile (SF_FORMAT_AIFF | SF_FORMAT_GSM610, source, 8000) },
    };
    for (const auto& [name, bytes] : cases)
    {
        const auto result = decode (bytes);
        EXPECT_FALSE (result.decoded()) << name;
        EXPECT_EQ (result.samples.getNumSamples(), 0) << name;
        EXPECT_TRUE (grivo::describeAudioFile (bytes.getData(), bytes.getSize()).refusal.isNotEmpty()) << name;
    }
}

// libsndfile hands back samples it never wrote for an Opus stream whose pages
// are out of order, so the first link's pages must follow each other whole;
// a later link of a chain is not played and not checked.
TEST (AudioFileDecoder, AnOggStreamWithAPageOutOfOrderIsRefused)
{
    namespace h = testsupport::hostile;
    using Codec = h::OggLink::Codec;
    const auto block = [] (const h::Bytes& b) { return juce::MemoryBlock (b.data(), b.size()); };
    for (const auto codec : { Codec::vorbis, Codec::opus })
    {
        const char* name = codec == Codec::opus ? "opus" : "vorbis";
        const auto plain = h::oggChain ({ { codec, 2, 48000, 4000 } });
        const auto chained = h::oggChain ({ { codec, 2, 48000, 4000 }, { codec, 1, 48000, 4000 } });
        EXPECT_TRUE (decode (block (plain)).decoded()) << name;
        EXPECT_TRUE (decode (block (chained)).decoded()) << name << " chained";

        const auto pages = h::parseOggPages (reinterpret_cast<const std::uint8_t*> (plain.data()), plain.size());
        ASSERT_GE (pages.size(), 3u) << name;
        auto renumbered = pages;
        renumbered[1].sequence = 255;
        auto missing = pages;
        missing.erase (missing.begin() + 1);
        auto repeated = pages;
        repeated.insert (repeated.begin() + 2, pages[1]);
        auto damaged = h::serialise (pages);
        damaged[pages[0].body.size() + 40] ^= 0x5a; // inside the second page: its checksum no longer holds

        for (const auto& [what, bytes] : { std::pair<const char*, h::Bytes> { "renumbered", h::serialise (renumbered) },
                                           { "missing", h::serialise (missing) },
                                           { "repeated", h::serialise (repeated) },
                                           { "damaged", damaged } })
        {
            const auto result = decode (block (bytes));
            EXPECT_FALSE (result.decoded()) << name << " " << what;
            EXPECT_EQ (result.samples.getNumSamples(), 0) << name << " " << what;
        }
    }
}

// Channels, rate and claimed length are checked on the header, before any
// sample is read; what is decoded is the lesser of the file's length and
// the caller's frames and seconds.
TEST (AudioFileDecoder, AppliesTheCallersBoundsToWhatTheHeaderSays)
{
    const auto source = testsupport::makeImpulseResponse (2, 4800);
    const auto flac = testsupport::encodeWithJuce ("flac", source, 48000, 16);
    const auto whole = decode (flac);
    ASSERT_TRUE (whole.decoded());
    const auto boundedTo = [] (juce::int64 frames, double seconds)
    {
        auto bounds = keepingBoth();
        bounds.maxDecodedFrames = frames;
        bounds.maxDecodedSeconds = seconds;
        return bounds;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        grivo::AudioFileBounds bounds;
        int frames; // decoded, or -1: refused
    };
    const Case cases[] = {
        { "three channels", testsupport::wavWithChannels (3, 16, 100), keepingBoth(), -1 },
        { "4096 channels", testsupport::wavWithChannels (4096, 16, 2), keepingBoth(), -1 },
        { "1 Hz", testsupport::encodeWithJuce ("wav", source, 1.0, 16), keepingBoth(), -1 },
        { "1 MHz", testsupport::encodeWithJuce ("wav", source, 1.0e6, 16), keepingBoth(), -1 },
        { "no frames", testsupport::wavWithChannels (1, 16, 0), keepingBoth(), -1 },
        { "claims one frame too many", testsupport::withFlacFrameClaim (flac, 16777217), keepingBoth(), -1 },
        { "claims 2^36 - 1 frames", testsupport::withFlacFrameClaim (flac, (juce::int64 (1) << 36) - 1), keepingBoth(), -1 },
        // Within the bound, but holding fewer frames than it claims: a file
        // cut short, refused after its frames are read (see below).
        { "claims the most frames", testsupport::withFlacFrameClaim (flac, 16777216), keepingBoth(), -1 },
        { "frames bound", flac, boundedTo (1000, 1.0e9), 1000 },
        { "seconds bound", flac, boundedTo (1 << 21, 0.05), 2400 },
        { "both bounds", flac, boundedTo (2000, 0.01), 480 },
    };
    for (const auto& c : cases)
    {
        const auto result = decode (c.bytes, c.bounds);
        if (c.frames < 0)
        {
            EXPECT_FALSE (result.decoded()) << c.name;
            if (juce::String (c.name) == "claims the most frames")
            {
                EXPECT_TRUE (result.refusal.contains ("cut short")) << result.refusal;
            }
            EXPECT_EQ (result.samples.getNumSamples(), 0) << c.name;
            continue;
        }
        ASSERT_TRUE (result.decoded()) << c.name << ": " << result.refusal;
        ASSERT_EQ (result.samples.getNumSamples(), c.frames) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ (result.samples.getSample (ch, i), whole.samples.getSample (ch, i)) << c.name << " " << i;
    }

    // Only the channels asked for are kept; the header's count is reported.
    auto firstOnly = keepingBoth();
    firstOnly.channelsToKeep = 1;
    const auto first = decode (flac, firstOnly);
    ASSERT_TRUE (first.decoded());
    EXPECT_EQ (first.fileChannels, 2);
    EXPECT_EQ (first.samples.getNumChannels(), 1);
    EXPECT_EQ (grivo::describeAudioFile (flac.getData(), flac.getSize()).fileChannels, 2);
    const auto wide = testsupport::wavWithChannels (1000, 16, 2);
    EXPECT_EQ (grivo::describeAudioFile (wide.getData(), wide.getSize()).fileChannels, 1000);
}

#if GRIVO_ADDRESS_LIMIT_TESTS
// A length claimed in a small file costs only what the file holds: under an
// address-space limit far below the claims, the few frames there are read,
// and the file loads them or is refused as cut short, never for a lack of
// memory.
TEST (AudioFileDecoder, AClaimedLengthIsNotAllocatedBeforeItsSamplesAreThere)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto source = testsupport::makeImpulseResponse (2, 4800);
    const auto flac = testsupport::encodeWithJuce ("flac", source, 48000, 16);
    // A WAV whose data chunk claims 4 GB.
    auto wav = testsupport::wavWithChannels (2, 16, 4800);
    for (int i = 0; i < 4; ++i)
        wav[40 + i] = (char) 0xff;
    ASSERT_EQ (juce::String (static_cast<const char*> (wav.getData()) + 36, 4), "data");
    const juce::MemoryBlock files[] = { testsupport::withFlacFrameClaim (flac, juce::int64 (1) << 30), wav };
    for (const auto& bytes : files)
        EXPECT_EXIT (
            {
                grivo::AudioFileBounds unbounded;
                unbounded.channelsToKeep = 2;
                unbounded.maxFrames = juce::int64 (1) << 40;
                unbounded.maxDecodedFrames = juce::int64 (1) << 40;
                rlimit limit {};
                getrlimit (RLIMIT_AS, &limit);
                limit.rlim_cur = (rlim_t) (grivo::test::addressSpaceBytes() + (256ll << 20));
                setrlimit (RLIMIT_AS, &limit);
                const auto result = grivo::decodeAudioFile (bytes.getData(), bytes.getSize(), unbounded);
                // The WAV's size of all ones is a streamed file's (length
                // unknown): its frames load.
                const bool read = result.decoded() ? result.samples.getNumSamples() == 4800
                                                   : result.refusal.contains ("ends after 4800 of its");
                std::_Exit (read ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
}
#endif

// Once made the framework's MP3 decoder write past an array (the sanitizer
// builds stop on it). Now it is decoded within bounds or refused, and
// whatever loads is finite and plays.
TEST (AudioFileDecoder, ADamagedMp3StreamIsSurvived)
{
    const auto bytes = testsupport::damagedMp3();
    const auto result = decode (bytes);
    if (result.decoded())
    {
        ASSERT_GT (result.samples.getNumSamples(), 0);
        ASSERT_LE (result.samples.getNumSamples(), 1 << 20);
        for (int ch = 0; ch < result.samples.getNumChannels(); ++ch)
            for (int i = 0; i < result.samples.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (result.samples.getSample (ch, i)));
    }

    GrivoProcessor p;
    p.prepareToPlay (44100.0, 256);
    p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Damaged.mp3"), true);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
    {
        block.clear();
        block.setSample (0, 0, 0.5f);
        p.processBlock (block, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (0, i)) && std::isfinite (block.getSample (1, i)));
    }
}
} // namespace audio_file_decoder_test
