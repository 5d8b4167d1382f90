// The decoder library trusts a file in ways that hostile files have turned
// against it: it hands every byte after an ID3 tag to whichever of its many
// parsers the bytes look like, and it takes the distance between an Ogg
// stream's granule positions as the length of a packet, so a stream whose
// positions wrap had it hand back a buffer of frames it never wrote (heap
// memory of the process, loaded as a response). These checks stand between
// the file and the library, and between the library and what it decoded.
#include "decoder/StreamChecks.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace grivo::decoder
{
namespace
{
std::uint32_t le16 (const unsigned char* p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8; }
std::uint32_t le32 (const unsigned char* p) { return le16 (p) | le16 (p + 2) << 16; }

// The ID3 tags in front of the audio (an MP3 file's, often; any file's, in
// the hands of someone who knows the library skips them before it picks a
// parser). Each states its size in four bytes of seven bits.
bool skipId3Tags (const unsigned char* data, std::size_t size, StreamFacts& facts)
{
    std::size_t at = 0;
    while (size - at >= 3 && std::memcmp (data + at, "ID3", 3) == 0)
    {
        const unsigned char* tag = data + at;
        if (size - at < 10)
        {
            facts.refuse (RefusalKind::damaged, "its ID3 tag is cut short");
            return false;
        }
        const int version = tag[3];
        if (version < 2 || version > 4 || tag[4] == 0xFF || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        {
            facts.refuse (RefusalKind::damaged, "its ID3 tag is damaged");
            return false;
        }
        std::size_t length = 10 + ((std::size_t) tag[6] << 21 | (std::size_t) tag[7] << 14 | (std::size_t) tag[8] << 7 | tag[9]);
        if (version == 4 && (tag[5] & 0x10) != 0)
            length += 10; // the footer that repeats the header
        if (length > size - at)
        {
            facts.refuse (RefusalKind::damaged, "its ID3 tag runs past the end of the file");
            return false;
        }
        at += length;
    }
    facts.offset = at;
    return true;
}

// The first bytes of the accepted containers. The library would also take
// many other formats; those parsers are never offered outside bytes.
bool startsLikeAcceptedFile (const unsigned char* p, std::size_t size)
{
    if (size < 4)
        return false;
    const auto is = [p] (const char* tag) { return std::memcmp (p, tag, 4) == 0; };
    return is ("RIFF") || is ("RF64") || is ("FORM") || is ("fLaC") || is ("OggS")
        || (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0); // an MPEG frame's sync
}

std::uint64_t le64 (const unsigned char* p) { return (std::uint64_t) le32 (p) | (std::uint64_t) le32 (p + 4) << 32; }
std::uint32_t be32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

// How the library reads a WAV or RF64 file's LIST or INFO chunk: four-byte
// markers one after another from the body's start, of which `adtl` and `INFO`
// (a list's type, wherever it stands) are bare, a zero marker ends the list
// and `data` sends the library back to the file's top level at that place;
// after any other marker a size, the body and its pad byte. It counts what
// it read in 32 bits and skips a body by the size taken as a signed number,
// so a size near 2^32 wrapped its count and sent it back inside the list for
// ever; a text entry, label or note it cannot hold ends the list instead.
struct ListReading
{
    enum Ending
    {
        atTheEnd,  // read to the list's end, or at a mark that skips there
        atItsData, // a data chunk inside: the library reads the file on from there
        otherwise, // not as the list's own chunks: it reads past the list's end
        lost,      // a step back (for ever), or camera data it counts otherwise than it reads
    } ending = atTheEnd;
    std::size_t steps = 0;
};

bool isMarker (const unsigned char* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

// The text entries of an INFO list that the library copies into a buffer of
// 2048 bytes.
bool isInfoText (const unsigned char* p)
{
    for (const char* tag : { "ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG", "IGNR", "INAM", "IPRD", "ISBJ",
                             "ISRC", "IAUT", "ITRK" })
        if (isMarker (p, tag))
            return true;
    return false;
}

// The list whose size field (`length`) stands before `body`, with `available`
// bytes of the file from there. As the library reads it (`asTheLibrary`):
// where it stops, and whether a size sends it back. Else as the list's own
// chunks: every sub-chunk's header and body inside the list (but for the last
// one's pad byte), none of them data, so that the library goes on with the
// file from the list's end.
ListReading readList (const unsigned char* body, std::size_t available, std::uint32_t length, bool asTheLibrary)
{
    ListReading reading;
    if (length <= 8)
        return reading; // read as no list: its first marker, then a skip to its end
    // A list running past the file's end is read to the file's end; a read
    // cut short there ends the list. Inside the file the library reads a
    // header that runs past the list from what follows it.
    const auto size = (std::uint32_t) std::min<std::uint64_t> (length, available);
    const std::uint64_t readable = asTheLibrary ? available : size;
    const auto ending = [&reading] (ListReading::Ending e)
    {
        reading.ending = e;
        return reading;
    };
    std::uint32_t read = 0; // the library's count, and where it stands
    while (read < size)
    {
        ++reading.steps;
        if (read + 4ull > readable)
            return ending (asTheLibrary || length >= available ? ListReading::atTheEnd : ListReading::otherwise);
        const unsigned char* marker = body + read;
        read += 4;
        if (isMarker (marker, "adtl") || isMarker (marker, "INFO"))
            continue;
        if (isMarker (marker, "\0\0\0\0"))
            return reading;
        if (isMarker (marker, "data"))
            return ending (ListReading::atItsData);
        if (isMarker (marker, "exif"))
            return ending (ListReading::lost);
        // A label's size is followed by its cue point's number.
        const bool label = isMarker (marker, "labl");
        const std::uint32_t header = label ? 8 : 4;
        if (read + (std::uint64_t) header > readable)
            return ending (asTheLibrary || length >= available ? ListReading::atTheEnd : ListReading::otherwise);
        const std::uint32_t stated = le32 (body + read);
        read += header;
        if (! asTheLibrary)
        {
            const std::uint32_t rest = stated - (header - 4);
            if ((label && stated < 4) || rest > size - read)
                return ending (ListReading::otherwise);
            if (read + rest + (rest & 1) > size)
                return reading; // the last without its pad byte
            read += rest + (rest & 1);
            continue;
        }
        std::uint32_t skip = stated - (header - 4);
        skip += skip & 1; // in 32 bits: a size of 2^32 - 1 pads to none
        if ((isInfoText (marker) || label) && (skip >= 2048 || (label && skip < 1) || read + skip > size))
            return reading; // more than the library holds: it skips to the list's end
        if (isMarker (marker, "DISP") || isMarker (marker, "ltxt") || isMarker (marker, "note"))
            return reading; // the library skips to the list's end after one
        if ((std::uint32_t) (read + skip) > size)
            return reading; // past the list: the library skips to its end
        if (skip >= 0x80000000u)
            return ending (ListReading::lost); // the count wrapped: a step back
        read += skip;
    }
    return reading;
}

// Every place in the file where the library could meet a LIST or INFO chunk,
// whether or not the walk of the chunks below meets it there: the library's
// readers of other chunks do not always end where those chunks do (an RF64
// file's odd chunk has no pad byte, a fact chunk of no bytes is read as
// four), so it can land inside what this walk takes for a chunk's body. Any
// list it could meet that would send it back, or that it reads by rules it
// counts otherwise, is refused. A file made to
// hold a great many such marks is refused too, before they cost much.
const char* refusalOfAnyListTheLibraryMightMeet (const unsigned char* p, std::size_t size, std::size_t& steps)
{
    if (size < 8)
        return nullptr;
    const std::size_t mostSteps = size / 4 + 4096;
    for (const char* tag : { "LIST", "INFO" })
        for (std::size_t at = 0; at <= size - 8; ++at)
        {
            const void* found = std::memchr (p + at, tag[0], size - 8 - at + 1);
            if (found == nullptr)
                break;
            at = (std::size_t) (static_cast<const unsigned char*> (found) - p);
            if (! isMarker (p + at, tag))
                continue;
            const auto reading = readList (p + at + 8, size - at - 8, le32 (p + at + 4), true);
            steps += reading.steps;
            if (reading.ending == ListReading::lost || steps > mostSteps)
                return tag[0] == 'L' ? "its LIST chunk is damaged" : "its INFO chunk is damaged";
        }
    return nullptr;
}

// The chunk list of a WAV, RF64 or AIFF file: how many frames its audio
// chunk says it holds (the library counts only what the file still holds,
// so a file cut short would load as its first part), and a WAV file's LIST
// and INFO chunks, which must be read by the library as their own chunks
// (readList).
void checkChunks (const unsigned char* p, std::size_t size, StreamFacts& facts)
{
    const bool aiff = std::memcmp (p, "FORM", 4) == 0, rf64 = std::memcmp (p, "RF64", 4) == 0;
    if (size < 12)
        return; // the library refuses it
    if (! aiff)
        if (const char* refusal = refusalOfAnyListTheLibraryMightMeet (p, size, facts.listSteps))
        {
            facts.refuse (RefusalKind::damaged, refusal);
            return;
        }
    std::uint64_t blockAlign = 0, dataBytes = 0, rf64DataBytes = 0;
    bool haveData = false;
    std::size_t at = 12;
    while (at <= size && size - at >= 8)
    {
        const unsigned char* chunk = p + at;
        const std::uint64_t length = aiff ? be32 (chunk + 4) : le32 (chunk + 4);
        const std::size_t held = (std::size_t) std::min<std::uint64_t> (length, size - at - 8);
        const unsigned char* body = chunk + 8;
        const auto id = [chunk] (const char* tag) { return std::memcmp (chunk, tag, 4) == 0; };
        if (aiff && id ("COMM") && held >= 6)
        {
            facts.frames = be32 (body + 2);
            facts.codingRate = 0.0; // counted at the rate the file decodes at
        }
        else if (! aiff && id ("fmt ") && held >= 14)
            blockAlign = le16 (body + 12);
        else if (rf64 && id ("ds64") && held >= 16)
            rf64DataBytes = le64 (body + 8);
        else if (! aiff && id ("data"))
        {
            haveData = true;
            dataBytes = rf64 && length == 0xFFFFFFFF ? rf64DataBytes : length;
        }
        else if (! aiff && (id ("LIST") || id ("INFO"))
                 && readList (body, size - at - 8, (std::uint32_t) length, false).ending != ListReading::atTheEnd)
        {
            facts.refuse (RefusalKind::damaged, id ("LIST") ? "its LIST chunk is damaged" : "its INFO chunk is damaged");
            return;
        }
        if (length > size - at - 8)
            break; // the last chunk, cut or claiming more than the file holds
        // The library's RF64 reader takes no pad byte after an odd chunk.
        at += 8 + (std::size_t) length + (rf64 ? 0 : (length & 1));
    }
    // A streamed file's writer may leave the size unset (0 or all ones).
    if (! aiff && haveData && blockAlign > 0 && dataBytes > 0 && dataBytes < 0xFFFFFFFF)
    {
        facts.frames = (std::int64_t) (dataBytes / blockAlign);
        facts.codingRate = 0.0;
    }
}

// Why a FLAC comment block (the bytes of it the file holds) is refused, or
// nullptr: the library reads the vendor string, the count and then entries
// by their lengths until the count or the block runs out. It allocates a
// table for the whole count first (16 bytes an entry, up to 1.6 MB), so a
// count of more entries than the block's bytes can hold is refused; and it
// looks for the fields it knows in every entry it read, an empty one as a
// null pointer it hands to memchr, so an empty entry among those is refused
// (a comment is a name, '=' and a value: no encoder writes an empty one).
const char* flacCommentsRefusal (const unsigned char* block, std::size_t length)
{
    if (length < 8)
        return nullptr;
    const std::size_t vendor = le32 (block);
    if (vendor > length - 8)
        return nullptr; // the library reads no count then
    std::size_t at = 4 + vendor;
    const std::uint32_t count = le32 (block + at);
    at += 4;
    if (count > (length - at) / 4)
        return "its FLAC comments claim more entries than their block holds";
    for (std::uint32_t i = 0; i < count && length - at >= 4; ++i)
    {
        const std::size_t entry = le32 (block + at);
        if (entry == 0)
            return "its FLAC comments hold an empty entry";
        at += 4;
        if (entry > length - at)
            return nullptr;
        at += entry;
    }
    return nullptr;
}

// What a FLAC stream's information block says of its length, when it says,
// and its metadata blocks, which come before the first frame. The library
// reads a block of most kinds to the end its header claims before it looks
// for a frame, so one that claims more than the file has left leaves nothing
// to play; it would first allocate what the block claims (up to 16 MB) and
// read to the end of the file. A comment, cue sheet or picture block is read
// by its own fields instead, and when those end early the library goes on to
// the frames after them: such a block is left to the library, and nothing
// after it can be told from here; only a comment block's own fields are
// checked, wherever it ends.
void checkFlacStream (const unsigned char* p, std::size_t size, StreamFacts& facts)
{
    // The library reads the metadata blocks whatever comes first, and only
    // an information block first says what the stream holds.
    if (size >= 26 && (p[4] & 0x7F) == 0 && ((std::uint32_t) p[5] << 16 | (std::uint32_t) p[6] << 8 | p[7]) >= 34)
    {
        const std::uint32_t rate = (std::uint32_t) p[18] << 12 | (std::uint32_t) p[19] << 4 | p[20] >> 4;
        const std::int64_t total = (std::int64_t) (p[21] & 0x0F) << 32 | (std::int64_t) p[22] << 24
                                 | (std::int64_t) p[23] << 16 | (std::int64_t) p[24] << 8 | p[25];
        if (total > 0 && rate > 0)
        {
            facts.frames = total;
            facts.codingRate = rate;
        }
    }
    enum : unsigned { comment = 4, cueSheet = 5, picture = 6 };
    for (std::size_t at = 4; size - at >= 4;)
    {
        const bool last = (p[at] & 0x80) != 0;
        const unsigned type = p[at] & 0x7F;
        const std::size_t length = (std::size_t) p[at + 1] << 16 | (std::size_t) p[at + 2] << 8 | p[at + 3];
        at += 4;
        if (const char* refusal = type == comment ? flacCommentsRefusal (p + at, std::min (length, size - at)) : nullptr)
        {
            facts.refuse (RefusalKind::damaged, refusal);
            return;
        }
        if (length > size - at)
        {
            if (type != comment && type != cueSheet && type != picture)
                facts.refuse (RefusalKind::damaged, "its FLAC metadata runs past the end of the file");
            return;
        }
        at += length;
        if (last)
            return;
    }
}

// The first link of an Ogg stream (the one the library plays; the pages of
// later links are not read): every page whole and numbered in order, and
// granule positions that count up by no more than the packets completed
// since the last position can carry.
void checkOggStream (const unsigned char* data, std::size_t size, StreamFacts& facts)
{
    enum class Codec { unknown, vorbis, opus };
    Codec codec = Codec::unknown;
    std::int64_t preSkip = 0, maxPacketFrames = 0, lastGranule = 0, packetsSince = 0;
    double rate = 0.0;

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    bool first = true;
    long serial = 0, expected = 0;
    std::size_t fed = 0;
    while (facts.accepted())
    {
        ogg_page page;
        const int got = ogg_sync_pageout (&sync, &page);
        if (got < 0)
            facts.refuse (RefusalKind::damaged, "its Ogg pages are damaged or out of order"); // bytes skipped: a damaged or cut page
        else if (got == 1)
        {
            if (first)
            {
                first = false;
                serial = (long) ogg_page_serialno (&page);
                const auto* b = page.body;
                const long n = page.body_len;
                if (n >= 30 && std::memcmp (b, "\x01vorbis", 7) == 0)
                {
                    codec = Codec::vorbis;
                    rate = (double) le32 (b + 12);
                    // A packet gives at most half of the larger block (64 to
                    // 8192 frames; the library refuses any other).
                    maxPacketFrames = (std::int64_t) 1 << (std::clamp (b[28] >> 4, 6, 13) - 1);
                }
                else if (n >= 19 && std::memcmp (b, "OpusHead", 8) == 0)
                {
                    codec = Codec::opus;
                    rate = 48000.0;
                    preSkip = le16 (b + 10);
                    maxPacketFrames = 5760; // 120 ms
                }
            }
            if ((long) ogg_page_serialno (&page) != serial)
                continue;
            if ((long) ogg_page_pageno (&page) != expected++)
            {
                facts.refuse (RefusalKind::damaged, "its Ogg pages are damaged or out of order");
                break;
            }
            packetsSince += ogg_page_packets (&page);
            const std::int64_t granule = ogg_page_granulepos (&page);
            if (granule == -1)
                continue; // no packet ends on this page
            if (granule < lastGranule
                || (codec != Codec::unknown && granule - lastGranule > packetsSince * maxPacketFrames))
            {
                facts.refuse (RefusalKind::damaged, "its Ogg granule positions go backwards or leap");
                break;
            }
            lastGranule = granule;
            packetsSince = 0;
        }
        else if (fed < size)
        {
            const std::size_t chunk = std::min<std::size_t> (size - fed, 65536);
            char* buffer = ogg_sync_buffer (&sync, (long) chunk);
            if (buffer == nullptr)
                facts.refuse (RefusalKind::tooMuchMemory, "there is not enough memory to decode it");
            else
            {
                std::memcpy (buffer, data + fed, chunk);
                ogg_sync_wrote (&sync, (long) chunk);
                fed += chunk;
            }
        }
        else
        {
            // Bytes left over that make no whole page: the file was cut.
            if (sync.fill > sync.returned)
                facts.refuse (RefusalKind::damaged, "its last Ogg page is cut short");
            break;
        }
    }
    ogg_sync_clear (&sync);
    if (facts.accepted() && first)
        facts.refuse (RefusalKind::damaged, "its Ogg pages are damaged or out of order");
    if (facts.accepted() && codec != Codec::unknown && rate > 0.0)
    {
        facts.frames = std::max<std::int64_t> (0, lastGranule - preSkip);
        facts.codingRate = rate;
    }
}
// Where the tags behind an MPEG stream's frames begin, found from the file's
// end as players and tag editors find them: an ID3v1 tag (its last 128
// bytes, "TAG" first), and before it, in any order, APE tags by their footer
// (with or without the header the footer may announce), Lyrics3 v2 tags by
// their size and end marker and Lyrics3 v1 tags by their end marker and the
// start marker at most 5100 bytes before it. Taggers write their fields in
// these tags as they like: none of those bytes is read.
std::size_t mpegTagsStart (const unsigned char* p, std::size_t size)
{
    const auto at = [p] (std::size_t where, const char* tag) { return std::memcmp (p + where, tag, std::strlen (tag)) == 0; };
    std::size_t end = size;
    if (end >= 128 && at (end - 128, "TAG"))
        end -= 128;
    for (;;)
    {
        if (end >= 32 && at (end - 32, "APETAGEX"))
        {
            // The footer's size counts the items and the footer, not the header.
            const std::uint64_t counted = le32 (p + end - 20);
            const std::uint64_t whole = counted + ((p[end - 9] & 0x80) != 0 ? 32 : 0);
            if (counted < 32 || whole > end)
                return end;
            end -= (std::size_t) whole;
        }
        else if (end >= 15 + 11 && at (end - 9, "LYRICS200"))
        {
            // Six digits: the bytes from its start marker to the size's own.
            std::size_t counted = 0;
            for (std::size_t i = end - 15; i < end - 9; ++i)
            {
                if (p[i] < '0' || p[i] > '9')
                    return end;
                counted = counted * 10 + (std::size_t) (p[i] - '0');
            }
            if (counted < 11 || counted > end - 15 || ! at (end - 15 - counted, "LYRICSBEGIN"))
                return end;
            end -= counted + 15;
        }
        else if (end >= 9 + 11 && at (end - 9, "LYRICSEND"))
        {
            // The latest and the earliest place its start marker can stand.
            std::size_t begin = end - 9 - 11;
            const std::size_t earliest = begin - std::min<std::size_t> (begin, 5100);
            for (; ! at (begin, "LYRICSBEGIN"); --begin)
                if (begin == earliest)
                    return end;
            end = begin;
        }
        else
            return end;
    }
}

// An MPEG audio stream as its frames: each header's bit rate, sample rate
// and padding give the frame's length, so the frames after the first must
// follow one another, of the first one's version, layer and rate. The
// library would skip over damage to the next frame (a gap in the sound) and
// guess a stream's length from its first frame's bit rate where no Info
// frame states it; the decoder is handed the whole frames walked here and
// reads them to their end.
//
// What players find behind the frames is taken as they take it:
// - the tags found from the end (mpegTagsStart), and, where the frames end
//   before those, zero bytes (padding) and then nothing or a tag of any
//   kind (ID3, APE, Lyrics3), whose bytes from there on are not read;
// - a last frame cut short (its header whole, its bytes running into the
//   tags or past the end): it is dropped and the whole frames before it
//   decode, as players do; so is a fragment shorter than a header. A stream
//   whose Info frame counts more frames than it holds (but that one, and
//   one more: writers differ in whether the Info frame counts itself) was
//   cut further back, and is refused: its first part would load as if whole;
// - any other bytes, between the frames or behind them, are refused as
//   damage: players resync over them, but such bytes may be a frame whose
//   header was lost, and the response would load with a gap.
void checkMpegStream (const unsigned char* p, std::size_t size, StreamFacts& facts)
{
    static constexpr std::uint16_t kbps[2][3][16] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } },
    };
    static constexpr std::uint32_t rates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 },
                                                   { 44100, 48000, 32000 } };
    struct Frame
    {
        unsigned version = 0, layer = 0, rateIndex = 0;
        std::size_t bytes = 0, samples = 0;
    };
    // The frame whose header starts at `h`, or one of no bytes.
    const auto frameAt = [] (const unsigned char* h)
    {
        Frame f;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
            return f;
        f.version = (h[1] >> 3) & 3;
        const unsigned layerBits = (h[1] >> 1) & 3, bitrate = h[2] >> 4;
        f.rateIndex = (h[2] >> 2) & 3;
        if (f.version == 1 || layerBits == 0 || bitrate == 0 || bitrate == 15 || f.rateIndex == 3)
            return f; // reserved, or of a free bit rate: no length to tell
        f.layer = 4 - layerBits; // 1, 2 or 3
        const bool mpeg1 = f.version == 3;
        const std::uint32_t bitsPerSecond = 1000u * kbps[mpeg1 ? 0 : 1][f.layer - 1][bitrate];
        const std::uint32_t rate = rates[f.version][f.rateIndex];
        const unsigned padding = (h[2] >> 1) & 1;
        if (f.layer == 1)
        {
            f.bytes = (12 * bitsPerSecond / rate + padding) * 4;
            f.samples = 384;
        }
        else
        {
            // MPEG-2 and 2.5 layer III frames hold half as many samples.
            const bool halfFrames = f.layer == 3 && ! mpeg1;
            f.bytes = (halfFrames ? 72 : 144) * bitsPerSecond / rate + padding;
            f.samples = halfFrames ? 576 : 1152;
        }
        return f;
    };
    const Frame first = size >= 4 ? frameAt (p) : Frame {};
    if (first.bytes == 0)
        return; // left to the library
    const std::size_t end = mpegTagsStart (p, size);
    const auto damaged = [&facts] { facts.refuse (RefusalKind::damaged, "its MPEG frames are damaged or cut short"); };
    std::int64_t frames = 0;
    bool cut = false;
    std::size_t at = 0;
    while (at < end)
    {
        const Frame f = end - at >= 4 ? frameAt (p + at) : Frame {};
        if (f.bytes == 0 || f.version != first.version || f.layer != first.layer || f.rateIndex != first.rateIndex)
            break;
        if (f.bytes > end - at)
        {
            cut = true;
            break;
        }
        at += f.bytes;
        ++frames;
    }
    const std::size_t framesEnd = at;
    if (frames == 0)
        return damaged();
    if (! cut && at < end)
    {
        if (end - at < 4 && p[at] == 0xFF)
            cut = true; // a header cut short
        else
        {
            while (at < end && p[at] == 0)
                ++at;
            const auto isTag = [p, end, at] (const char* tag)
            {
                const std::size_t length = std::strlen (tag);
                return end - at >= length && std::memcmp (p + at, tag, length) == 0;
            };
            if (at < end && ! (isTag ("TAG") || isTag ("APETAGEX") || isTag ("LYRICSBEGIN") || isTag ("ID3")))
                return damaged();
        }
    }

    // An Info (or Xing) frame stands first, in the place of the first
    // frame's audio after its side data: the frames it counts (when it
    // says), and in the encoder's tag after it the delay and padding that
    // the decoder trims from the stream's start and end.
    const bool mono = (p[3] >> 6) == 3, mpeg1 = first.version == 3;
    const std::size_t infoAt = static_cast<std::size_t> (4 + (first.layer != 3 ? 0 : mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + ((p[1] & 1) == 0 ? 2 : 0));
    const bool info = first.layer == 3 && infoAt + 8 <= first.bytes && first.bytes <= framesEnd
                   && (std::memcmp (p + infoAt, "Info", 4) == 0 || std::memcmp (p + infoAt, "Xing", 4) == 0);
    std::int64_t counted = -1, trimmed = 0;
    if (info)
    {
        const std::uint32_t flags = be32 (p + infoAt + 4);
        std::size_t field = infoAt + 8;
        if ((flags & 1) != 0 && field + 4 <= first.bytes)
            counted = be32 (p + field);
        field += static_cast<std::size_t> (((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0));
        if (field + 24 <= first.bytes)
        {
            const unsigned char* fields = p + field + 21;
            trimmed = ((std::int64_t) fields[0] << 4 | fields[1] >> 4) + (((std::int64_t) fields[1] & 0x0F) << 8 | fields[2]);
        }
        --frames; // the Info frame holds no audio
    }
    if (info && counted > frames + 1 + (cut ? 1 : 0))
    {
        facts.refuse (RefusalKind::damaged, "it is cut short: its MPEG stream ends after " + std::to_string (frames)
                                                + " of the " + std::to_string (counted) + " frames its Info frame counts");
        return;
    }
    const auto samples = (std::int64_t) first.samples;
    facts.mpegBytes = framesEnd;
    facts.frames = frames * samples;
    facts.codingRate = 0.0;
    facts.mpegLength = std::max<std::int64_t> (0, facts.frames - trimmed);
    // The decoder's own delay (529 samples) it takes back only at the end
    // an Info frame states; frames beyond that count it may not hand back.
    if (info)
        facts.fewerBy = trimmed + 529 + (counted >= 0 && counted < frames ? (frames - counted) * samples : 0);
}
} // namespace

StreamFacts checkStream (const unsigned char* data, std::size_t size)
{
    StreamFacts facts;
    if (data == nullptr || size == 0)
    {
        facts.refuse (RefusalKind::empty, "the file is empty");
        return facts;
    }
    if (! skipId3Tags (data, size, facts))
        return facts;
    const unsigned char* p = data + facts.offset;
    const std::size_t n = size - facts.offset;
    if (n == 0)
        facts.refuse (RefusalKind::empty, "it holds nothing after its ID3 tag");
    else if (! startsLikeAcceptedFile (p, n))
        facts.refuse (RefusalKind::notAudio, notAnAudioFile);
    else if (std::memcmp (p, "OggS", 4) == 0)
        checkOggStream (p, n, facts);
    else if (std::memcmp (p, "fLaC", 4) == 0)
        checkFlacStream (p, n, facts);
    else if (std::memcmp (p, "RIFF", 4) == 0 || std::memcmp (p, "RF64", 4) == 0 || std::memcmp (p, "FORM", 4) == 0)
        checkChunks (p, n, facts);
    else
        checkMpegStream (p, n, facts);
    return facts;
}

std::string checkDecodedCount (const StreamFacts& facts, std::int64_t decoded, std::int64_t asked, double rate)
{
    if (facts.frames < 0 || ! (rate > 0.0))
        return {};
    // A stream decoded at another rate than its positions count in may round
    // either way by a frame.
    const bool sameRate = ! (facts.codingRate > 0.0) || rate == facts.codingRate;
    const double held = sameRate ? (double) facts.frames : (double) facts.frames * rate / facts.codingRate;
    const auto most = (std::int64_t) std::ceil (held) + (sameRate ? 0 : 1);
    const auto least = std::max<std::int64_t> (0, (std::int64_t) std::floor (held) - (sameRate ? 0 : 1));
    if (decoded > most)
        return "the decoder handed back " + std::to_string (decoded) + " frames of a stream that holds "
             + std::to_string (most);
    if (decoded < std::min (least - facts.fewerBy, asked))
        return "it is damaged or cut short: it ends after " + std::to_string (decoded) + " of its "
             + std::to_string (least) + " frames";
    return {};
}
} // namespace grivo::decoder
