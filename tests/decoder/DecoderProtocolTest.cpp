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

// Bounds that sound() meets and that the spoilt answers overstep by one step. The numbers in the
// case tables depend on them: 501 frames, a file of 1001 frames, 7999 Hz and 192001 Hz each lie
// just outside, so a change here has to be carried over there.
Bounds testBounds()
{
    Bounds bounds;
    bounds.maxChannels = 2;
    // As many channels as sound() has, so a decoded answer that carries one channel of a
    // two-channel file counts as answering something else.
    bounds.channelsToKeep = 2;
    bounds.minSampleRate = 8000.0;
    bounds.maxSampleRate = 192000.0;
    bounds.maxFrames = 1000;
    // Lower than maxFrames, so a file may be longer than what is decoded of it: a file of 1000
    // frames is within bounds while an answer with 501 decoded frames is not.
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
    // 100 frames of two channels make 200 samples, running from -0.3 up to about 0.48 in steps of
    // 1/256. They all differ, so a sample that was lost, moved or swapped shows in the comparison.
    for (int i = 0; i < 200; ++i)
        decoded.samples.push_back ((float) i / 256.0f - 0.3f);
    return decoded;
}

// Offsets of the answer's header fields.
constexpr std::size_t rateAt = 12, fileChannelsAt = 20, fileFramesAt = 24, channelsAt = 32, framesAt = 36,
                      refusalLengthAt = 44, kindAt = 48, samplesAt = answerHeaderSize;

// Overwrites a field in place and leaves the size as it was. Callers name T, since its width
// decides how many bytes change: a plain 101 would write four bytes of an eight-byte frame count.
// Nothing checks the range, so at + sizeof (T) must lie within bytes.
template <typename T>
void poke (std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    // Copied bytewise because a field need not be aligned for its type: the rate, a double, starts
    // at offset 12.
    std::memcpy (bytes.data() + at, &value, sizeof (T));
}

// Asks for the particular reason as well as the refusal, so a spoilt answer that is turned away by
// a different check than the one meant for it fails the test. The samples must be empty too: a
// refusal hands none of them on.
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
    // ReplyReader is given this same maximum as its limit in a later test, so a sound answer that
    // exceeded it could not be received at all.
    EXPECT_LE (bytes.size(), maxAnswerSize (Mode::decode, testBounds()));
    const auto got = parseAnswer (bytes.data(), bytes.size(), testBounds());
    ASSERT_TRUE (got.decoded()) << got.refusal;
    // Compared exactly, without a tolerance: the samples have to come through encoding and parsing
    // unchanged.
    EXPECT_EQ (got.samples, sent.samples);
    EXPECT_EQ (got.channels, 2);
    EXPECT_EQ (got.frames, 100);
    EXPECT_EQ (got.sampleRate, 48000.0);
    EXPECT_EQ (got.fileFrames, 100);

    // A stream that does not tell its length.
    auto unknownLength = sent;
    // A length of -1 stands for unknown and has to be exempt from the rule that an answer holds no
    // more frames than its file; otherwise these 100 frames would be refused, as they are when the
    // file claims 50.
    unknownLength.fileFrames = -1;
    const auto streamBytes = encodeAnswer (Mode::decode, unknownLength);
    EXPECT_TRUE (parseAnswer (streamBytes.data(), streamBytes.size(), testBounds()).decoded());

    // A refusal's text and kind are handed on (one the decoding left without
    // a kind is a library's error); a description carries no samples.
    Decoded refused;
    refused.refusal = "its Ogg pages are damaged or out of order";
    // With none, the text comes back under the kind damaged, because a refusal has to carry a
    // kind: one whose kind field is 0 is refused as malformed in the next test.
    for (const auto kind : { RefusalKind::notAudio, RefusalKind::tooMuchMemory, RefusalKind::none })
    {
        refused.kind = kind;
        const auto refusal = encodeAnswer (Mode::decode, refused);
        const auto back = parseAnswer (refusal.data(), refusal.size(), testBounds());
        EXPECT_EQ (back.refusal, refused.refusal);
        EXPECT_EQ (back.kind, kind == RefusalKind::none ? RefusalKind::damaged : kind);
    }
    // The same Decoded, samples included, is encoded as a description. Encoding has to leave the
    // samples and the frame count out, as parseDescription refuses a description with either.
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
    // One way to spoil a sound answer, and the words the refusal must contain.
    struct Case
    {
        const char* name;
        // Gets the encoded bytes to change as it likes: overwrite a field, shorten or lengthen
        // them, or put a different answer in their place.
        std::function<void (Bytes&)> spoil;
        const char* why;
    };
    // A sound answer has 200 samples, so 800 bytes behind its header. Claiming 101 frames asks for
    // 808 and is too short; claiming 99 asks for 792 and leaves 8 over. The 101 case raises the
    // file's length as well, since 101 frames from a file of 100 would be refused for its bounds
    // before the size is compared. Samples are spoilt in the middle (number 150) and at the very
    // end, so a scan that stops early is noticed.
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
        { "the previous version", [] (Bytes& b) { poke<std::uint32_t> (b, 4, answerVersion - 1); }, "not an answer of this version" },
        { "samples of a refusal's kind", [] (Bytes& b) { poke<std::uint32_t> (b, kindAt, (std::uint32_t) RefusalKind::damaged); }, "kind that is none of ours" },
        { "a kind past the last", [] (Bytes& b) { Decoded no; no.refusal = "no"; b = encodeAnswer (Mode::decode, no);
                                                   // One above hostResources. The case relies on that
                                                   // being the last kind, so a kind added after it has
                                                   // to be named here instead.
                                                   poke<std::uint32_t> (b, kindAt, (std::uint32_t) RefusalKind::hostResources + 1); }, "kind that is none of ours" },
        { "a refusal of no kind", [] (Bytes& b) { Decoded no; no.refusal = "no"; b = encodeAnswer (Mode::decode, no);
                                                  // The text is a proper refusal and just the kind is
                                                  // taken away, which a refusal may not lack.
                                                  poke<std::uint32_t> (b, kindAt, 0); }, "kind that is none of ours" },
        { "a description", [] (Bytes& b) { poke<std::uint32_t> (b, 8, (std::uint32_t) Mode::describe); }, "another request" },
        { "a refusal longer than allowed", [] (Bytes& b) { poke<std::uint32_t> (b, refusalLengthAt, (std::uint32_t) maxRefusalBytes + 1); }, "too long" },
        { "a refusal longer than the answer", [] (Bytes& b) { b.resize (samplesAt + 10); poke<std::uint32_t> (b, refusalLengthAt, 11); }, "shorter than its refusal" },
        { "a refusal with samples", [] (Bytes& b) { Decoded no; no.refusal = "no"; b = encodeAnswer (Mode::decode, no);
                                                    // One byte behind the refusal's text is enough: a
                                                    // refusal has to end where its text ends.
                                                    b.push_back ('x'); }, "a refusal with samples" },
        { "a refusal of control bytes", [] (Bytes& b) { b.resize (samplesAt + 2); b[samplesAt] = 'a'; b[samplesAt + 1] = 0x1B;
                                                        // The length is set to 2 so that the text is exactly
                                                        // these two bytes, a letter and the escape
                                                        // character. The letter in front makes sure that the
                                                        // check looks past the first byte.
                                                        poke<std::uint32_t> (b, refusalLengthAt, 2); }, "not plain text" },
    };
    for (const auto& c : cases)
    {
        // Encoded anew for each case, so one case's damage does not reach the next.
        auto bytes = encodeAnswer (Mode::decode, sound());
        c.spoil (bytes);
        EXPECT_TRUE (refusedAsMalformed (parseAnswer (bytes.data(), bytes.size(), testBounds()), c.why))
            << c.name << ": " << parseAnswer (bytes.data(), bytes.size(), testBounds()).refusal;
    }
}

// parseDescription is given no bounds, so what it refuses here, such as negative channels or an
// infinite rate, it has to refuse on its own account.
TEST (DecoderAnswer, ADescriptionThatIsNoDescriptionIsRefused)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> spoil;
    };
    // Each case starts from a valid description, which carries neither samples nor frames. Four
    // more bytes, one claimed frame or one missing byte therefore contradicts it, and the field at
    // offset 8 says which mode the answer belongs to.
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
        // Any malformed refusal will do here; unlike the decode cases, these do not pin down the
        // reason.
        EXPECT_NE (result.refusal.find ("malformed"), std::string::npos) << c.name;
    }
}

TEST (DecoderRequest, TheChildReadsTheBoundsTheHostSent)
{
    // The two times differ from each other, as do the two frame limits and the two rates, so
    // fields of a pair that were read in the wrong order would show.
    Request sent;
    sent.mode = Mode::describe;
    sent.bounds = testBounds();
    sent.bounds.maxDecodedSeconds = 2.5;
    sent.size = 12345;
    sent.cpuSeconds = 1.5;
    const auto header = encodeRequestHeader (sent);
    ASSERT_EQ (header.size(), requestHeaderSize);
    Request got;
    // The size of the file comes back through this separate argument, not through the Request.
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
    EXPECT_EQ (got.cpuSeconds, 1.5);

    auto otherMode = header;
    // Offset 8 holds the mode, and 7 is none that the parser accepts.
    poke<std::uint32_t> (otherMode, 8, 7);
    EXPECT_FALSE (parseRequestHeader (otherMode.data(), otherMode.size(), got, fileBytes));
    // A time that is no time would leave the program unbounded.
    for (const double seconds : { -1.0, std::nan ("") })
    {
        auto noTime = header;
        // The header ends with a time stored as a double, hence the last eight bytes. NaN needs a
        // case of its own because comparisons such as seconds < 0 are false for it, so a check for
        // negative values alone would let it pass.
        poke<double> (noTime, requestHeaderSize - 8, seconds);
        EXPECT_FALSE (parseRequestHeader (noTime.data(), noTime.size(), got, fileBytes)) << seconds;
    }
    EXPECT_FALSE (parseRequestHeader (header.data(), header.size() - 1, got, fileBytes));
}
// A reply is a record that states a length, followed by that many bytes of answer. Two layers can
// fail: the framing, which leaves the reader incomplete or broken, and the answer inside, which
// may be malformed although the reply arrived whole.
TEST (ServerReply, AReplyReadsTheSameInAnyPiecesAndALyingOneBreaks)
{
    const auto answer = encodeAnswer (Mode::decode, sound());
    Decoded notAudio;
    notAudio.refusal = "not an audio file";
    const auto refusal = encodeAnswer (Mode::decode, notAudio);
    const auto bound = maxAnswerSize (Mode::decode, testBounds());
    auto record = [] (std::uint64_t length) {
        Reply r;
        r.length = length;
        return encodeReply (r);
    };
    // A record of `length` and the first `size` bytes of `body` behind it.
    auto reply = [&] (std::uint64_t length, const std::vector<std::uint8_t>& body, std::size_t size) {
        // The stated length and the bytes that follow are chosen separately, which lets a case
        // promise more than it delivers: stating the full answer and adding 10 bytes gives a reply
        // cut short.
        auto bytes = record (length);
        bytes.insert (bytes.end(), body.begin(), body.begin() + (std::ptrdiff_t) size);
        return bytes;
    };
    auto whole = [&] (const std::vector<std::uint8_t>& body) { return reply (body.size(), body, body.size()); };
    // Takes its bytes by value, so the caller's copy keeps its length.
    auto cut = [] (std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize (size);
        return bytes;
    };
    auto notAReply = record (0);
    notAReply[0] = 'X';
    auto runningOn = whole (refusal);
    // Four bytes more than the record states.
    runningOn.insert (runningOn.end(), { 1, 2, 3, 4 });
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Whether all the bytes that the record promised arrived and nothing broke. It says
        // nothing about the answer's content: a length of 0 with nothing behind it is complete,
        // yet malformed.
        bool complete;
        bool sound;          // a server that sent it may be asked again
        const char* refusal; // a part of it; empty: the samples sent
    };
    const Case cases[] = {
        { "an answer", whole (answer), true, true, "" },
        { "a refusal of the decoder's own", whole (refusal), true, true, "not an audio file" },
        { "an answer shorter than its samples", reply (answer.size() - 4, answer, answer.size() - 4), true, false,
          "malformed (shorter than its samples)" },
        { "nothing behind the record", record (0), true, false, "malformed (shorter than its header)" },
        { "cut in the record", cut (record (answer.size()), replyHeaderSize - 1), false, false, "could not be heard" },
        { "cut in the answer", reply (answer.size(), answer, 10), false, false, "could not be heard" },
        { "a length past the bound", record (bound + 1), false, false, "more than the bounds allow" },
        { "not a reply", notAReply, false, false, "malformed (not a reply)" },
        { "running on", runningOn, false, false, "ran on past its end" },
    };
    // Each with the program's taken mark before it, or without (a program
    // that refuses the request itself): read the same, and told apart.
    for (const auto& c : cases)
        for (const bool marked : { false, true })
    {
        auto bytes = c.bytes;
        if (marked)
        {
            const auto mark = encodeTaken();
            bytes.insert (bytes.begin(), mark.begin(), mark.end());
        }
        // The whole reply at once, then byte by byte, then in pieces of 3 and 7 that split fields
        // at uneven places. The outcome must not depend on how the bytes were divided.
        for (std::size_t piece : { bytes.size(), (std::size_t) 1, (std::size_t) 3, (std::size_t) 7 })
        {
            SCOPED_TRACE (std::string (c.name) + (marked ? ", marked taken" : "") + ", pieces of " + std::to_string (piece));
            ReplyReader reader (bound);
            // Feeding stops once the reader is broken, and the last piece is shortened to what is
            // left. Byte by byte, the reply that runs on is first complete and breaks at the next
            // byte, so complete() has to turn false again.
            for (std::size_t at = 0; at < bytes.size() && ! reader.broken(); at += piece)
                reader.take (bytes.data() + at, std::min (piece, bytes.size() - at));
            EXPECT_EQ (reader.complete(), c.complete);
            // The mark stays known even if the reply behind it is cut or breaks the reader.
            EXPECT_EQ (reader.taken(), marked && bytes.size() >= takenSize);
            // Nothing more is wanted once the reply is complete or the reader is broken; a reply
            // that was cut short still wants bytes.
            EXPECT_EQ (reader.wanted() == 0, c.complete || reader.broken());
            // Starts as the opposite of what is expected, so the check below passes only if
            // result() really sets it.
            bool wellFormed = ! c.sound;
            const auto result = reader.result (Mode::decode, testBounds(), &wellFormed);
            EXPECT_EQ (wellFormed, c.sound);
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

// The program's first words and its answer to a request it cannot read: a
// host of this version knows the program's version before it reads a word
// of an answer, and a program of this version answers a request of another
// (the next host's, or the previous one's) with a refusal of the
// circumstances, never of the file.
TEST (DecoderHello, TheProgramSaysItsVersionAndRefusesAnotherVersionsRequest)
{
    const auto hello = encodeHello();
    ASSERT_EQ (hello.size(), helloSize);
    Hello said;
    ASSERT_TRUE (parseHello (hello.data(), hello.size(), said));
    EXPECT_EQ (said.requestVersion, requestVersion);
    EXPECT_EQ (said.answerVersion, answerVersion);
    const auto mark = encodeTaken();
    EXPECT_FALSE (parseHello (hello.data(), hello.size() - 1, said));
    EXPECT_FALSE (parseHello (mark.data(), mark.size(), said));
    // Both can come from the program ahead of an answer, so the first four bytes of a hello must
    // already differ from the mark.
    EXPECT_NE (std::vector<std::uint8_t> (hello.begin(), hello.begin() + 4), mark) << "a hello read as a taken mark";

    Request sent;
    sent.bounds = testBounds();
    const auto header = encodeRequestHeader (sent);
    struct Case
    {
        const char* name;
        // 0 is not sent as a version: it tells the loop to spoil the header's first byte instead,
        // so that the bytes are no request at all.
        std::uint32_t version;
        const char* refusal;
    };
    // The texts hold the version numbers as literals: they fit a requestVersion of 3, where one
    // less is 2 and one more is 4. When that version is raised, both have to be raised with it.
    for (const auto& c : { Case { "the previous version", requestVersion - 1, "not 2" }, Case { "the next", requestVersion + 1, "not 4" },
                           Case { "no request", 0, "could not read the request" } })
    {
        SCOPED_TRACE (c.name);
        auto other = header;
        if (c.version == 0)
            other[0] = 'X';
        else
            poke<std::uint32_t> (other, 4, c.version);
        Request got;
        std::uint64_t fileBytes = 0;
        EXPECT_FALSE (parseRequestHeader (other.data(), other.size(), got, fileBytes));
        // requestRefused works from the same bytes that the parser turned down. Its refusal then
        // goes through encodeAnswer and parseAnswer, as a host would receive it, so text and kind
        // also have to pass the checks on answers.
        const auto answer = encodeAnswer (Mode::decode, requestRefused (other.data(), other.size()));
        const auto refusal = parseAnswer (answer.data(), answer.size(), testBounds());
        EXPECT_NE (refusal.refusal.find (c.refusal), std::string::npos) << refusal.refusal;
        // Expected for the unreadable request too, so the host does not take it for a fault of the
        // file.
        EXPECT_EQ (refusal.kind, RefusalKind::decoderOtherVersion);
    }
}
} // namespace decoder_protocol_test
