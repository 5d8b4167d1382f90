// The host's reading of what the decoder program answers, with the answer
// as hostile as a broken or subverted child could make it: headers that lie
// about counts and lengths, answers cut short (a child that died mid-answer)
// or running on, samples that are NaN or infinite. The first bytes of each
// input pick the bounds the host asked for. Whatever comes back must be
// either a refusal with nothing in it or samples that keep every bound.
// The same bytes are read as a decoder server's reply on a kept connection
// too: as they are (a record that is short, long or lies about its
// length), and behind a sound record (with the taken mark before it or not), taken in pieces of every size; the
// pieces must not change what is read, and a server is judged fit to serve
// again exactly when its answer alone reads as sound.
// (DecoderAnswerMutator.cxx edits the answer's and the record's fields in
// the libFuzzer build.)
#include "decoder/DecoderProtocol.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cmath>

namespace grivofuzz
{
namespace
{
// The bounds of a request, from the input's first four bytes.
grivo::decoder::Bounds boundsOf (const std::uint8_t* b)
{
    grivo::decoder::Bounds bounds;
    bounds.maxChannels = 1 + (b[0] & 1);
    bounds.channelsToKeep = 1 + ((b[0] >> 1) & 1);
    bounds.maxDecodedFrames = 1 + (b[1] | (b[2] & 0x3f) << 8);
    bounds.maxDecodedSeconds = (b[3] & 0x80) != 0 ? 0.01 : 1.0e9;
    bounds.minSampleRate = (b[3] & 1) != 0 ? 44100.0 : 8000.0;
    return bounds;
}

void checkTaken (const grivo::decoder::Decoded& result, const grivo::decoder::Bounds& bounds, std::size_t length)
{
    if (! result.decoded())
    {
        check (result.samples.empty() && result.frames == 0 && result.channels == 0,
               "a refused answer hands back no samples");
        return;
    }
    check (length <= grivo::decoder::maxAnswerSize (grivo::decoder::Mode::decode, bounds),
           "no answer longer than its bounds allow is taken");
    const auto most = grivo::decoder::framesToDecode (bounds, result.sampleRate, -1);
    check (result.frames >= 1 && result.frames <= most, "a taken answer holds frames within the bounds");
    check (result.channels >= 1 && result.channels == std::min (result.fileChannels, bounds.channelsToKeep),
           "a taken answer keeps the channels asked for");
    check (result.fileChannels <= bounds.maxChannels, "a taken answer's file has channels within the bound");
    check (result.sampleRate >= bounds.minSampleRate && result.sampleRate <= bounds.maxSampleRate,
           "a taken answer has a rate within the bound");
    check (result.samples.size() == (std::size_t) result.channels * (std::size_t) result.frames,
           "a taken answer holds every sample it counts");
    check (std::all_of (result.samples.begin(), result.samples.end(), [] (float v) { return std::isfinite (v); }),
           "a taken answer holds only finite samples");
}

// A reply as the host reads it from the socket: `piece` bytes at a time, no
// more than the reader wants but at the end, where a server that runs on
// past its reply is read as it is.
grivo::decoder::Decoded readReply (const std::uint8_t* data, std::size_t size, std::size_t piece,
                                   const grivo::decoder::Bounds& bounds, bool* sound = nullptr)
{
    const auto bound = grivo::decoder::maxAnswerSize (grivo::decoder::Mode::decode, bounds);
    grivo::decoder::ReplyReader reader (bound);
    std::size_t at = 0;
    while (at < size && reader.wanted() > 0)
    {
        const auto n = std::min ({ piece, reader.wanted(), size - at });
        reader.take (data + at, n);
        at += n;
    }
    if (at < size && ! reader.broken())
    {
        reader.take (data + at, size - at);
        check (reader.broken(), "bytes past a reply's end break it");
    }
    return reader.result (grivo::decoder::Mode::decode, bounds, sound);
}
} // namespace

int decoder_answer (const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return -1;
    const auto bounds = boundsOf (data);
    const auto* answer = data + 4;
    const std::size_t length = size - 4;

    bool answerSound = false;
    const auto result = grivo::decoder::parseAnswer (answer, length, bounds, &answerSound);
    check (answerSound || ! result.decoded(), "an answer refused as malformed hands back nothing");
    checkTaken (result, bounds, length);

    // As a server's reply, in one piece and in small ones.
    const std::size_t piece = 1 + data[2] % 7;
    const auto whole = readReply (answer, length, length + 1, bounds);
    const auto pieces = readReply (answer, length, piece, bounds);
    checkTaken (whole, bounds, length);
    check (whole.refusal == pieces.refusal && whole.samples == pieces.samples, "the pieces a reply comes in change nothing");

    // Behind a sound record: what the answer alone gives, or a refusal of
    // its length when it is longer than the bounds allow.
    grivo::decoder::Reply reply;
    reply.length = length;
    auto framed = grivo::decoder::encodeReply (reply);
    framed.insert (framed.end(), answer, answer + length);
    bool relayedSound = ! answerSound;
    const auto relayed = readReply (framed.data(), framed.size(), piece, bounds, &relayedSound);
    if (length <= grivo::decoder::maxAnswerSize (grivo::decoder::Mode::decode, bounds))
    {
        check (relayed.refusal == result.refusal && relayed.samples == result.samples,
               "a relayed answer reads as the answer itself");
        check (relayedSound == answerSound, "a relayed answer is sound exactly when the answer is");
    }
    else
        check (! relayed.decoded() && relayed.samples.empty() && ! relayedSound,
               "a relayed answer past the bounds is refused, and its server with it");

    // Behind the program's taken mark as well: read the same, and marked.
    const auto mark = grivo::decoder::encodeTaken();
    framed.insert (framed.begin(), mark.begin(), mark.end());
    grivo::decoder::ReplyReader marked (grivo::decoder::maxAnswerSize (grivo::decoder::Mode::decode, bounds));
    for (std::size_t at = 0; at < framed.size() && marked.wanted() > 0;)
    {
        const auto n = std::min ({ piece, marked.wanted(), framed.size() - at });
        marked.take (framed.data() + at, n);
        at += n;
    }
    const auto afterMark = marked.result (grivo::decoder::Mode::decode, bounds);
    check (marked.taken(), "a reply behind the taken mark is read as taken");
    check (afterMark.refusal == relayed.refusal && afterMark.samples == relayed.samples,
           "the taken mark changes nothing of what the reply says");

    const auto description = grivo::decoder::parseDescription (answer, length);
    check (description.samples.empty(), "a description holds no samples");
    if (description.decoded())
        check (description.fileChannels >= 0 && std::isfinite (description.sampleRate) && description.sampleRate >= 0.0,
               "a taken description has a count of channels and a rate");
    return 0;
}
} // namespace grivofuzz
