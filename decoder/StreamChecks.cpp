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
            facts.refusal = "its ID3 tag is cut short";
            return false;
        }
        const int version = tag[3];
        if (version < 2 || version > 4 || tag[4] == 0xFF || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        {
            facts.refusal = "its ID3 tag is damaged";
            return false;
        }
        std::size_t length = 10 + ((std::size_t) tag[6] << 21 | (std::size_t) tag[7] << 14 | (std::size_t) tag[8] << 7 | tag[9]);
        if (version == 4 && (tag[5] & 0x10) != 0)
            length += 10; // the footer that repeats the header
        if (length > size - at)
        {
            facts.refusal = "its ID3 tag runs past the end of the file";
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

// The chunk list of a WAV, RF64 or AIFF file: how many frames its audio
// chunk says it holds (the library counts only what the file still holds,
// so a file cut short would load as its first part), and the sub-chunks of
// a WAV file's LIST and INFO chunks, each of which must end inside its list
// (the library adds their sizes in 32 bits: a size near 2^32 wrapped its
// count and sent it back to the list's start for ever).
void checkChunks (const unsigned char* p, std::size_t size, StreamFacts& facts)
{
    const bool aiff = std::memcmp (p, "FORM", 4) == 0, rf64 = std::memcmp (p, "RF64", 4) == 0;
    if (size < 12)
        return; // the library refuses it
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
        else if (! aiff && (id ("LIST") || id ("INFO")) && length > 8)
        {
            // The library reads a top-level INFO chunk as a list too, its
            // sub-chunks from its start (and a chunk of 8 bytes or fewer as
            // no list).
            std::size_t sub = id ("LIST") ? 4 : 0;
            while (held >= sub && held - sub >= 8)
            {
                const std::uint64_t subLength = le32 (body + sub + 4);
                if (subLength > held - sub - 8)
                {
                    facts.refusal = id ("LIST") ? "its LIST chunk is damaged" : "its INFO chunk is damaged";
                    return;
                }
                sub += 8 + (std::size_t) subLength + (subLength & 1);
                if (sub > held)
                    break; // the last sub-chunk's pad byte left out
            }
        }
        if (length > size - at - 8)
            break; // the last chunk, cut or claiming more than the file holds
        at += 8 + (std::size_t) length + (length & 1);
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
            facts.refusal = refusal;
            return;
        }
        if (length > size - at)
        {
            if (type != comment && type != cueSheet && type != picture)
                facts.refusal = "its FLAC metadata runs past the end of the file";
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
            facts.refusal = "its Ogg pages are damaged or out of order"; // bytes skipped: a damaged or cut page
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
                facts.refusal = "its Ogg pages are damaged or out of order";
                break;
            }
            packetsSince += ogg_page_packets (&page);
            const std::int64_t granule = ogg_page_granulepos (&page);
            if (granule == -1)
                continue; // no packet ends on this page
            if (granule < lastGranule
                || (codec != Codec::unknown && granule - lastGranule > packetsSince * maxPacketFrames))
            {
                facts.refusal = "its Ogg granule positions go backwards or leap";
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
                facts.refusal = "there is not enough memory to decode it";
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
                facts.refusal = "its last Ogg page is cut short";
            break;
        }
    }
    ogg_sync_clear (&sync);
    if (facts.accepted() && first)
        facts.refusal = "its Ogg pages are damaged or out of order";
    if (facts.accepted() && codec != Codec::unknown && rate > 0.0)
    {
        facts.frames = std::max<std::int64_t> (0, lastGranule - preSkip);
        facts.codingRate = rate;
    }
}
} // namespace

StreamFacts checkStream (const unsigned char* data, std::size_t size)
{
    StreamFacts facts;
    if (data == nullptr || size == 0)
    {
        facts.refusal = "the file is empty";
        return facts;
    }
    if (! skipId3Tags (data, size, facts))
        return facts;
    const unsigned char* p = data + facts.offset;
    const std::size_t n = size - facts.offset;
    if (n == 0)
        facts.refusal = "it holds nothing after its ID3 tag";
    else if (! startsLikeAcceptedFile (p, n))
        facts.refusal = notAnAudioFile;
    else if (std::memcmp (p, "OggS", 4) == 0)
        checkOggStream (p, n, facts);
    else if (std::memcmp (p, "fLaC", 4) == 0)
        checkFlacStream (p, n, facts);
    else if (std::memcmp (p, "RIFF", 4) == 0 || std::memcmp (p, "RF64", 4) == 0 || std::memcmp (p, "FORM", 4) == 0)
        checkChunks (p, n, facts);
    else
    {
        // An Info (or Xing) frame sits in the first frame's side data.
        const std::size_t look = std::min<std::size_t> (n, 64);
        for (std::size_t i = 4; i + 4 <= look && ! facts.libraryCountIsStated; ++i)
            facts.libraryCountIsStated = std::memcmp (p + i, "Info", 4) == 0 || std::memcmp (p + i, "Xing", 4) == 0;
    }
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
    if (decoded < std::min (least, asked))
        return "it is damaged or cut short: it ends after " + std::to_string (decoded) + " of its "
             + std::to_string (least) + " frames";
    return {};
}
} // namespace grivo::decoder
