#pragma once

// Checks of an outside audio file's bytes that no decoder library makes for
// us, before and after it decodes them. Framework-free: the decoder program
// and its fuzz target use it as they are.
#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace grivo::decoder
{
// The refusal of bytes that are no file of an accepted format.
inline constexpr const char* notAnAudioFile =
    "it is not an audio file of a format GRIVO reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3)";

// What the bytes of a file say before any decoder sees them.
struct StreamFacts
{
    // Where the audio file starts: past its leading ID3 tags, which are no
    // part of any format the decoder is offered.
    std::size_t offset = 0;
    // The frames the stream itself says it holds (an Ogg stream's last
    // granule position less an Opus stream's pre-skip, a FLAC stream's
    // information block, a WAV file's data chunk, an AIFF file's COMM
    // chunk, the samples of an MPEG stream's whole frames), counted at
    // codingRate (0: at the rate the file decodes at); -1 when it does not
    // say.
    std::int64_t frames = -1;
    double codingRate = 0.0;
    // How many fewer than `frames` a sound decode may hand back: an MP3
    // stream's frames hold the encoder's delay and padding too, which the
    // decoder trims as the stream's Info frame states.
    std::int64_t fewerBy = 0;
    // An MPEG stream whose frames were walked: the bytes of its whole frames
    // from `offset` (the decoder is given these alone, never the tags or the
    // frame cut short behind them); 0 for any other stream.
    std::size_t mpegBytes = 0;
    // The frames the decode hands back when whole (the stream's samples
    // less the delay and padding its Info frame states).
    std::int64_t mpegLength = -1;
    // The markers that the readings of a WAV or RF64 file's lists visited,
    // wherever the library could meet one: the check's own work, bounded
    // linearly in the file's size.
    std::size_t listSteps = 0;
    // Why the bytes are refused, in English; empty when they may be decoded.
    std::string refusal;
    RefusalKind kind = RefusalKind::none;

    bool accepted() const noexcept { return refusal.empty(); }
    void refuse (RefusalKind why, std::string text)
    {
        kind = why;
        refusal = std::move (text);
    }
};

// The bytes before they are decoded: a leading ID3 tag is skipped by the
// size it states (or the file refused when that runs past the end), the file
// after it must start as one of the accepted formats (WAV, RF64, AIFF, FLAC,
// Ogg or an MPEG frame), and an Ogg stream's first link must have its pages
// whole and in order, with granule positions that neither go backwards nor
// leap further than the packets between them can carry; a WAV or RF64 file's
// LIST and INFO chunks must be read by the library as their own sub-chunks,
// whole, and no list the library could meet anywhere in the file may send it
// back; a FLAC stream's metadata blocks (but those read by their own fields)
// must end within the file and its comments claim no more entries than they
// hold, none of them empty; an MPEG stream's frames must follow one another
// to its end, or to what players find behind them (tags, zero padding, a
// last frame cut short: checkMpegStream).
StreamFacts checkStream (const unsigned char* data, std::size_t size);

// The frame count a decoder handed back (at `rate`) against what the stream
// says it holds: more is refused (frames the decoder never wrote), and so is
// less than the stream holds (by more than its fewerBy) when the decoder
// stopped before `asked` frames (a file damaged or cut short). Empty when
// the count is sound.
std::string checkDecodedCount (const StreamFacts& facts, std::int64_t decoded, std::int64_t asked, double rate);
} // namespace grivo::decoder
