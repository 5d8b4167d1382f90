// The host's reading of the decoder's answers: a sound answer gives back the
// samples as they were sent, and every answer that lies, is cut short, runs
// long, carries a non-finite sample or breaks the bounds the host asked for
// is refused before a sample of it is used.
#include "decoder/DecoderProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace decoder_protocol_test
{
namespace
{
using namespace grivo::decoder;

Bounds testBounds()
{
    Bounds bounds;
    bounds.maxChannels = 2;
    bounds.channelsToKeep = 2;
    bounds.minSampleRate = 8000.0;
    bounds.maxSampleRate = 192000.0;
    bounds.maxFrames = 1000;
    bounds.maxDecodedFrames = 500;
    return bounds;
}

// Two channels of 100 frames, as the child would send them.
Decoded sound()
{
    Decoded decoded;
    decoded.channels = 2;
    decoded.frames = 100;
    decoded.sampleRate = 48000.0;
    decoded.fileChannels = 2;
    decoded.fileFrames = 100;
    for (int i = 0; i < 200; ++i)
        decoded.samples.push_back ((float) i / 256.0f - 0.3f);
    return decoded;
}

// Offsets of the answer's header fields.
constexpr std::size_t rateAt = 12, fileChannelsAt = 20, fileFramesAt = 24, channelsAt = 32, framesAt = 36,
                      refusalLengthAt = 44, samplesAt = answerHeaderSize;

template <typename T>
void poke (std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    std::memcpy (bytes.data() + at, &value, sizeof (T));
}

bool refusedAsMalformed (const Decoded& result, const char* why)
{
    return ! result.decoded() && result.samples.empty() && result.refusal.find ("malformed") != std::string::npos
        && result.refusal.find (why) != std::string::npos;
}
} // namespace

TEST (DecoderAnswer, ASoundAnswerGivesBackWhatWasSent)
{
    const auto sent = sound();
    const auto bytes = encodeAnswer (Mode::decode, sent);
    EXPECT_LE (bytes.size(), maxAnswerSize (Mode::decode, testBounds()));
    const auto got = parseAnswer (bytes.data(), bytes.size(), testBounds());
    ASSERT_TRUE (got.decoded()) << got.refusal;
    EXPECT_EQ (got.samples, sent.samples);
    EXPECT_EQ (got.channels, 2);
    EXPECT_EQ (got.frames, 100);
    EXPECT_EQ (got.sampleRate, 48000.0);
    EXPECT_EQ (got.fileFrames, 100);

    // A stream that does not tell its length.
    auto unknownLength = sent;
    unknownLength.fileFrames = -1;
    const auto streamBytes = encodeAnswer (Mode::decode, unknownLength);
    EXPECT_TRUE (parseAnswer (streamBytes.data(), streamBytes.size(), testBounds()).decoded());

    // A refusal's text is handed on; a description carries no samples.
    Decoded refused;
    refused.refusal = "its Ogg pages are damaged or out of order";
    const auto refusal = encodeAnswer (Mode::decode, refused);
    EXPECT_EQ (parseAnswer (refusal.data(), refusal.size(), testBounds()).refusal, refused.refusal);
    const auto described = encodeAnswer (Mode::describe, sent);
    const auto description = parseDescription (described.data(), described.size());
    EXPECT_TRUE (description.decoded()) << description.refusal;
    EXPECT_EQ (description.fileChannels, 2);
    EXPECT_TRUE (description.samples.empty());
}

TEST (DecoderAnswer, AnAnswerThatLiesOrBreaksTheBoundsIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    using Bytes = std::vector<std::uint8_t>;
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> spoil;
        const char* why;
    };
    const Case cases[] = {
        { "empty", [] (Bytes& b) { b.clear(); }, "shorter than its header" },
        { "header cut", [] (Bytes& b) { b.resize (answerHeaderSize - 1); }, "shorter than its header" },
        { "last sample cut", [] (Bytes& b) { b.pop_back(); }, "shorter than its samples" },
        { "one byte more", [] (Bytes& b) { b.push_back (0); }, "longer than its samples" },
        { "a frame more claimed", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, 101); poke<std::int64_t> (b, fileFramesAt, 101); },
          "shorter than its samples" },
        { "a frame fewer claimed", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, 99); }, "longer than its samples" },
        { "no frames", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, 0); }, "frames than the bounds allow" },
        { "negative frames", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, -100); }, "frames than the bounds allow" },
        { "more frames than decoded at most", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, 501); }, "frames than the bounds allow" },
        { "more frames than the file", [] (Bytes& b) { poke<std::int64_t> (b, fileFramesAt, 50); }, "frames than the bounds allow" },
        { "a file beyond the length bound", [] (Bytes& b) { poke<std::int64_t> (b, fileFramesAt, 1001); }, "a length outside" },
        { "one channel sent of two asked", [] (Bytes& b) { poke<std::int32_t> (b, channelsAt, 1); }, "another count of channels" },
        { "a file of three channels", [] (Bytes& b) { poke<std::int32_t> (b, fileChannelsAt, 3); }, "a channel count outside" },
        { "a file of no channels", [] (Bytes& b) { poke<std::int32_t> (b, fileChannelsAt, 0); }, "a channel count outside" },
        { "a rate below the bounds", [] (Bytes& b) { poke<double> (b, rateAt, 7999.0); }, "a sample rate outside" },
        { "a rate above the bounds", [] (Bytes& b) { poke<double> (b, rateAt, 192001.0); }, "a sample rate outside" },
        { "a rate that is NaN", [nan] (Bytes& b) { poke<double> (b, rateAt, (double) nan); }, "a sample rate outside" },
        { "a NaN sample", [nan] (Bytes& b) { poke<float> (b, samplesAt + 4 * 150, nan); }, "not finite" },
        { "an infinite last sample", [inf] (Bytes& b) { poke<float> (b, b.size() - 4, -inf); }, "not finite" },
        { "another magic", [] (Bytes& b) { b[0] = 'X'; }, "not an answer of this version" },
        { "another version", [] (Bytes& b) { poke<std::uint32_t> (b, 4, 2); }, "not an answer of this version" },
        { "a description", [] (Bytes& b) { poke<std::uint32_t> (b, 8, (std::uint32_t) Mode::describe); }, "another request" },
        { "a refusal longer than allowed", [] (Bytes& b) { poke<std::uint32_t> (b, refusalLengthAt, (std::uint32_t) maxRefusalBytes + 1); }, "too long" },
        { "a refusal longer than the answer", [] (Bytes& b) { b.resize (samplesAt + 10); poke<std::uint32_t> (b, refusalLengthAt, 11); }, "shorter than its refusal" },
        { "a refusal with samples", [] (Bytes& b) { Decoded no; no.refusal = "no"; b = encodeAnswer (Mode::decode, no);
                                                    b.push_back ('x'); }, "a refusal with samples" },
        { "a refusal of control bytes", [] (Bytes& b) { b.resize (samplesAt + 2); b[samplesAt] = 'a'; b[samplesAt + 1] = 0x1B;
                                                        poke<std::uint32_t> (b, refusalLengthAt, 2); }, "not plain text" },
    };
    for (const auto& c : cases)
    {
        auto bytes = encodeAnswer (Mode::decode, sound());
        c.spoil (bytes);
        EXPECT_TRUE (refusedAsMalformed (parseAnswer (bytes.data(), bytes.size(), testBounds()), c.why))
            << c.name << ": " << parseAnswer (bytes.data(), bytes.size(), testBounds()).refusal;
    }
}

TEST (DecoderAnswer, ADescriptionThatIsNoDescriptionIsRefused)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> spoil;
    };
    const Case cases[] = {
        { "with a sample", [] (Bytes& b) { b.resize (b.size() + 4); } },
        { "frames claimed", [] (Bytes& b) { poke<std::int64_t> (b, framesAt, 1); } },
        { "a decode's answer", [] (Bytes& b) { poke<std::uint32_t> (b, 8, (std::uint32_t) Mode::decode); } },
        { "negative channels", [] (Bytes& b) { poke<std::int32_t> (b, fileChannelsAt, -1); } },
        { "an infinite rate", [] (Bytes& b) { poke<double> (b, rateAt, std::numeric_limits<double>::infinity()); } },
        { "cut", [] (Bytes& b) { b.pop_back(); } },
    };
    for (const auto& c : cases)
    {
        auto bytes = encodeAnswer (Mode::describe, sound());
        c.spoil (bytes);
        const auto result = parseDescription (bytes.data(), bytes.size());
        EXPECT_FALSE (result.decoded()) << c.name;
        EXPECT_NE (result.refusal.find ("malformed"), std::string::npos) << c.name;
    }
}

TEST (DecoderRequest, TheChildReadsTheBoundsTheHostSent)
{
    Request sent;
    sent.mode = Mode::describe;
    sent.bounds = testBounds();
    sent.bounds.maxDecodedSeconds = 2.5;
    sent.size = 12345;
    const auto header = encodeRequestHeader (sent);
    ASSERT_EQ (header.size(), requestHeaderSize);
    Request got;
    std::uint64_t fileBytes = 0;
    ASSERT_TRUE (parseRequestHeader (header.data(), header.size(), got, fileBytes));
    EXPECT_EQ (got.mode, Mode::describe);
    EXPECT_EQ (fileBytes, 12345u);
    EXPECT_EQ (got.bounds.maxChannels, 2);
    EXPECT_EQ (got.bounds.channelsToKeep, 2);
    EXPECT_EQ (got.bounds.minSampleRate, 8000.0);
    EXPECT_EQ (got.bounds.maxSampleRate, 192000.0);
    EXPECT_EQ (got.bounds.maxFrames, 1000);
    EXPECT_EQ (got.bounds.maxDecodedFrames, 500);
    EXPECT_EQ (got.bounds.maxDecodedSeconds, 2.5);

    auto otherMode = header;
    poke<std::uint32_t> (otherMode, 8, 7);
    EXPECT_FALSE (parseRequestHeader (otherMode.data(), otherMode.size(), got, fileBytes));
    EXPECT_FALSE (parseRequestHeader (header.data(), header.size() - 1, got, fileBytes));
}
TEST (ServerReply, AReplyReadsTheSameInAnyPiecesAndALyingOneBreaks)
{
    const auto answer = encodeAnswer (Mode::decode, sound());
    const auto bound = maxAnswerSize (Mode::decode, testBounds());
    auto reply = [] (Outcome outcome, std::uint32_t value, std::uint64_t length) {
        Reply r;
        r.outcome = outcome;
        r.value = value;
        r.length = length;
        return encodeReply (r);
    };
    auto withAnswer = [&] (std::vector<std::uint8_t> bytes, std::size_t answerBytes) {
        bytes.insert (bytes.end(), answer.begin(), answer.begin() + (std::ptrdiff_t) answerBytes);
        return bytes;
    };
    auto cut = [] (std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize (size);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool complete;
        const char* refusal; // a part of it; empty: the samples sent
    };
    const Case cases[] = {
        { "an answer", withAnswer (reply (Outcome::answer, 0, answer.size()), answer.size()), true, "" },
        { "a signal", reply (Outcome::signal, 11, 0), true, "stopped on signal 11" },
        { "an exit status", reply (Outcome::exitStatus, 3, 0), true, "failed (exit status 3)" },
        { "too long", reply (Outcome::tookTooLong, 0, 0), true, "longer than its time" },
        { "too much", reply (Outcome::answeredTooMuch, 0, 0), true, "more than the bounds allow" },
        { "lingered", reply (Outcome::outlivedAnswer, 0, 0), true, "did not end after its answer" },
        { "cut in the record", cut (reply (Outcome::signal, 11, 0), replyHeaderSize - 1), false, "could not be heard" },
        { "cut in the answer", withAnswer (reply (Outcome::answer, 0, answer.size()), 10), false, "could not be heard" },
        { "a length past the bound", reply (Outcome::answer, 0, bound + 1), false, "more than the bounds allow" },
        { "an unknown outcome", reply ((Outcome) 0, 0, 0), false, "malformed (an unknown outcome)" },
        { "a signal that is none", reply (Outcome::signal, 0, 0), false, "malformed (a signal that is none)" },
        { "a status of success", reply (Outcome::exitStatus, 0, 0), false, "malformed (an exit status that is none)" },
        { "a refusal with bytes", reply (Outcome::tookTooLong, 0, 4), false, "malformed (an outcome with a value)" },
        { "running on", withAnswer (reply (Outcome::signal, 9, 0), 4), false, "ran on past its end" },
    };
    for (const auto& c : cases)
    {
        const auto& bytes = c.bytes;
        for (std::size_t piece : { bytes.size(), (std::size_t) 1, (std::size_t) 7 })
        {
            SCOPED_TRACE (std::string (c.name) + ", pieces of " + std::to_string (piece));
            ReplyReader reader (bound);
            for (std::size_t at = 0; at < bytes.size() && ! reader.broken(); at += piece)
                reader.take (bytes.data() + at, std::min (piece, bytes.size() - at));
            EXPECT_EQ (reader.complete(), c.complete);
            EXPECT_EQ (reader.wanted() == 0, c.complete || reader.broken());
            const auto result = reader.result (Mode::decode, testBounds());
            if (c.refusal[0] == '\0')
            {
                ASSERT_TRUE (result.decoded()) << result.refusal;
                EXPECT_EQ (result.samples, sound().samples);
            }
            else
            {
                EXPECT_NE (result.refusal.find (c.refusal), std::string::npos) << result.refusal;
                EXPECT_TRUE (result.samples.empty());
            }
        }
    }
}
} // namespace decoder_protocol_test
