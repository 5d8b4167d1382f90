// libFuzzer's mutator for the audio_structure target: inputs are whole audio
// files, edited as what a reader parses instead of as loose bytes. A WAV or
// AIFF file is taken apart into its chunk list and gets chunks of every kind
// inserted, removed, repeated or moved, sizes that lie (past the end, odd,
// near 2^32), counts and fields set to the values readers trip on (sample
// sizes of 0 to 7 bits, 12 bits, 0xFFFF, frames of thousands of channels,
// 2^31 - 1 loops), deeply nested XML, floods of empty labels. An Ogg stream
// is taken apart into pages and gets links repeated, dropped or spliced in
// from another input (chains of different channel counts and rates), header
// fields and granule positions changed, with each page's checksum made good
// again so that the edit reaches the decoder. Whatever is not one of these
// files gets libFuzzer's own byte mutations.
#include "tests/support/HostileAudio.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>

// The fuzzer runtime's mutation, and the hooks it calls: it declares them in
// no header.
extern "C" std::size_t LLVMFuzzerMutate (std::uint8_t* data, std::size_t size, std::size_t maxSize);
extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);
extern "C" std::size_t LLVMFuzzerCustomCrossOver (const std::uint8_t* data1, std::size_t size1, const std::uint8_t* data2,
                                                  std::size_t size2, std::uint8_t* out, std::size_t maxOutSize, unsigned int seed);

namespace
{
using namespace testsupport::hostile;
using Random = std::minstd_rand;

std::size_t pick (Random& r, std::size_t n) { return n == 0 ? 0 : (std::size_t) (r() % n); }

template <typename T, std::size_t N>
const T& pickFrom (Random& r, const T (&table)[N])
{
    return table[pick (r, N)];
}

// Byte mutations of libFuzzer over one body, which may grow a little.
void mutateBytes (Bytes& body, std::size_t room)
{
    if (body.empty())
        body.push_back ('\0');
    const auto size = body.size();
    const auto maxSize = size + std::min<std::size_t> (room, 256);
    body.resize (maxSize);
    body.resize (LLVMFuzzerMutate (reinterpret_cast<std::uint8_t*> (body.data()), size, maxSize));
}

constexpr std::uint64_t interestingValues[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 20, 23, 24, 25, 31, 32, 33, 48, 63, 64, 65, 127, 128, 255, 256,
    1000, 1441, 2881, 4096, 5760, 8000, 22050, 44100, 48000, 65535, 65536, 96000, 192000, 768000, 768001,
    16777216, 16777217, 24u << 20, 0x7fffffff, 0x80000000, 0xfffffff0, 0xfffffffe, 0xffffffff, 0xffffffffffffffffull,
};

void putAt (Bytes& body, std::size_t offset, int width, std::uint64_t value, bool bigEndian)
{
    if (body.size() < offset + (std::size_t) width)
        body.resize (offset + (std::size_t) width, '\0');
    Bytes field;
    bigEndian ? putBe (field, value, width) : putLe (field, value, width);
    body.replace (offset, (std::size_t) width, field);
}

// The numeric fields readers act on, by chunk.
struct Field
{
    const char* chunk;
    std::size_t offset;
    int width;
};

constexpr Field wavFields[] = {
    { "fmt ", 0, 2 }, { "fmt ", 2, 2 }, { "fmt ", 4, 4 }, { "fmt ", 8, 4 }, { "fmt ", 12, 2 }, { "fmt ", 14, 2 },
    { "fmt ", 16, 2 }, { "fmt ", 18, 2 }, { "fmt ", 20, 4 }, { "fact", 0, 4 },
    { "ds64", 0, 8 }, { "ds64", 8, 8 }, { "ds64", 16, 8 }, { "ds64", 24, 4 },
    { "smpl", 12, 4 }, { "smpl", 28, 4 }, { "smpl", 32, 4 }, { "smpl", 44, 4 }, { "smpl", 48, 4 },
    { "cue ", 0, 4 }, { "cue ", 8, 4 }, { "acid", 0, 4 }, { "acid", 12, 4 }, { "inst", 0, 1 }, { "inst", 2, 1 },
    { "bext", 346, 2 }, { "data", 0, 4 },
};

constexpr Field aiffFields[] = {
    { "COMM", 0, 2 }, { "COMM", 2, 4 }, { "COMM", 6, 2 }, { "COMM", 8, 2 }, { "COMM", 10, 8 }, { "COMM", 18, 4 },
    { "COMM", 22, 1 }, { "SSND", 0, 4 }, { "SSND", 4, 4 }, { "MARK", 0, 2 }, { "MARK", 2, 2 }, { "MARK", 4, 4 },
    { "MARK", 8, 1 }, { "COMT", 0, 2 }, { "COMT", 8, 2 }, { "INST", 0, 1 }, { "INST", 8, 2 }, { "INST", 10, 2 },
    { "INST", 12, 2 }, { "APPL", 0, 4 },
};

// The longest flood of one chunk a mutation makes. The outside-audio target
// takes thousands of copies: the framework's readers hung on floods of empty
// labels only that long. The decoding target takes a few hundred: libFuzzer
// tells an edge's hit counts apart only up to 128 and more, so a longer flood
// reaches nothing new in the library's parsers, while each copy costs the
// sanitized library as much again (an empty MARK chunk makes it calloc a
// marker table by a count read from the next chunk's header, 66 to 250 KB for
// the usual chunk names and most of them past the sanitizer's pools, so a
// fresh mapping each time: 2970 of them took 11 s).
#define GRIVO_MUTATOR_TARGET_NAME(name) #name
#define GRIVO_MUTATOR_TARGET(name) GRIVO_MUTATOR_TARGET_NAME (name)
constexpr std::size_t maxFloodCopies = std::string_view (GRIVO_MUTATOR_TARGET (GRIVO_FUZZ_ENTRY)) == "decoding" ? 256 : 2000;

// A chunk of every kind a reader parses, with plausible bodies.
Chunk templateChunk (Random& r, bool aiffFile)
{
    if (aiffFile)
    {
        switch (pick (r, 13))
        {
            case 0: return { "COMM", commBody (1 + (int) pick (r, 2), 100, pickFrom (r, { 8, 12, 16, 24, 32, 0, 7 }), 48000.0), {} };
            case 1: return { "COMM", commBody (1, 100, 16, 44100.0, pickFrom (r, { "NONE", "sowt", "fl32", "fl64", "ulaw", "alaw", "twos", "in24" })), {} };
            case 2: return { "SSND", ssndBody (pcmSamples (1, 100, 16, true)), {} };
            case 3: return { "INST", aiffInstBody(), {} };
            case 4: return { "MARK", markBody ((std::uint16_t) (1 + pick (r, 3)), (int) pick (r, 3)), {} };
            case 5: return { "COMT", comtBody ((std::uint16_t) (1 + pick (r, 3)), (int) pick (r, 3)), {} };
            case 6: return { "APPL", applBody ("grvo", "data"), {} };
            case 7: return { "NAME", "Room", {} };
            case 8: return { "AUTH", "author", {} };
            case 9: return { "ANNO", "annotation", {} };
            case 10: return { "(c) ", "2026", {} };
            case 11: return { "FVER", Bytes ("\xa2\x80\x51\x40", 4), {} };
            default: return { "ID3 ", Bytes ("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + Bytes (10, '\0'), {} };
        }
    }
    switch (pick (r, 17))
    {
        case 0: return { "fmt ", fmtBody (pickFrom (r, { 1, 3, 0xfffe, 6, 7, 0x55 }), 1 + (int) pick (r, 2), 48000,
                                          pickFrom (r, { 8, 12, 16, 20, 24, 32, 64 })), {} };
        case 1: return { "data", pcmSamples (1, 100, 16, false), {} };
        case 2: return { "LIST", listBody ("INFO", { { "INAM", "Room", {} }, { "ISFT", "tests", {} } }), {} };
        case 3: return { "LIST", listBody ("adtl", { cueLabel ("labl", 1, "start"), cueLabel ("note", 2, "") , labelledText (1, 50, "r") }), {} };
        case 4: return { "smpl", smplBody ((std::uint32_t) pick (r, 3), (int) pick (r, 3)), {} };
        case 5: return { "cue ", cueBody ((std::uint32_t) pick (r, 3), (int) pick (r, 3)), {} };
        case 6: return { "bext", bextBody ("description", "A=PCM\r\n"), {} };
        case 7: return { "iXML", nestedXml ("BWFXML", (int) pick (r, 8)), {} };
        case 8: return { "axml", nestedXml ("ebuCoreMain", (int) pick (r, 8)), {} };
        case 9: return { "acid", acidBody(), {} };
        case 10: return { "inst", wavInstBody(), {} };
        case 11: return { "ds64", ds64Body (1000, 200, 100), {} };
        case 12: return { "fact", Bytes ("\x64\x00\x00\x00", 4), {} };
        case 13: return { "JUNK", Bytes (pick (r, 40), '\0'), {} };
        case 14: return { "PEAK", Bytes (24, '\x01'), {} };
        case 15: return { "cart", Bytes (2048, ' '), {} };
        default: return { "LIST", listBody ("adtl", std::vector<Chunk> (1 + pick (r, 64), cueLabel ("labl", 1, ""))), {} };
    }
}

void mutateClaim (Random& r, Chunk& c, std::size_t fileSize)
{
    const std::uint64_t body = c.body.size();
    const std::uint64_t choices[] = { 0, 1, 2, 3, 4, 7, 8, body - 1, body + 1, body + 2, body + 4096, fileSize, fileSize + 1,
                                      fileSize * 2, 24u << 20, 0x7fffffff, 0x80000000, 0xfffffff0, 0xffffffff };
    if (c.claimedSize && pick (r, 4) == 0)
        c.claimedSize.reset();
    else
        c.claimedSize = (std::uint32_t) pickFrom (r, choices);
}

void mutateChunkList (Random& r, std::vector<Chunk>& chunks, bool bigEndian, std::size_t fileSize, std::size_t room, int depth);

void mutateChunk (Random& r, Chunk& c, bool bigEndian, std::size_t fileSize, std::size_t room, int depth)
{
    const bool aiffFile = bigEndian;
    switch (pick (r, 6))
    {
        case 0: mutateBytes (c.body, room); break;
        case 1: mutateClaim (r, c, fileSize); break;
        case 2:
        {
            // A field of this chunk, when it has known ones.
            std::vector<Field> fields;
            for (const auto& f : aiffFile ? std::vector<Field> (std::begin (aiffFields), std::end (aiffFields))
                                          : std::vector<Field> (std::begin (wavFields), std::end (wavFields)))
                if (c.id == f.chunk)
                    fields.push_back (f);
            if (fields.empty())
                mutateBytes (c.body, room);
            else
            {
                const auto& f = fields[pick (r, fields.size())];
                const auto value = pick (r, 8) == 0 ? (std::uint64_t) r() : pickFrom (r, interestingValues);
                putAt (c.body, f.offset, f.width, value, bigEndian);
            }
            break;
        }
        case 3:
            if (c.id == "LIST" && c.body.size() >= 4 && depth < 3)
            {
                auto children = parseChunks (reinterpret_cast<const std::uint8_t*> (c.body.data()) + 4, c.body.size() - 4, false);
                mutateChunkList (r, children, false, fileSize, room, depth + 1);
                c.body = c.body.substr (0, 4) + serialise (children, false);
            }
            else
                mutateClaim (r, c, fileSize);
            break;
        case 4:
            if (c.id == "iXML" || c.id == "axml" || c.id == "_PMX")
            {
                // Deeper than any stack holds, when there is room.
                const int depths[] = { 2, 63, 64, 65, 1000, 30000, 100000 };
                const int d = pickFrom (r, depths);
                if ((std::size_t) d * 7 < room + c.body.size())
                    c.body = nestedXml (c.id == "iXML" ? "BWFXML" : "ebuCoreMain", d);
            }
            else
                c.id = pickFrom (r, { "fmt ", "data", "LIST", "smpl", "cue ", "bext", "iXML", "axml", "COMM", "SSND", "INST",
                                      "MARK", "COMT", "ds64", "labl", "note", "ltxt" });
            break;
        default:
        {
            // The body cut or padded.
            const std::size_t sizes[] = { 0, 1, 2, 3, 4, 7, 8, 12, 16, 17, 18, 20, 24, 40, c.body.size() / 2, c.body.size() + 1 };
            const auto n = pickFrom (r, sizes);
            if (n <= c.body.size() + room)
                c.body.resize (n, '\0');
            break;
        }
    }
}

void mutateChunkList (Random& r, std::vector<Chunk>& chunks, bool bigEndian, std::size_t fileSize, std::size_t room, int depth)
{
    const auto n = chunks.size();
    switch (pick (r, n == 0 ? 1 : 8))
    {
        case 0:
        {
            auto c = depth > 0 ? cueLabel (pickFrom (r, { "labl", "note" }), (std::uint32_t) pick (r, 4), pick (r, 2) == 0 ? "" : "x")
                               : templateChunk (r, bigEndian);
            if (c.body.size() + 8 <= room)
                chunks.insert (chunks.begin() + (std::ptrdiff_t) pick (r, n + 1), std::move (c));
            break;
        }
        case 1: chunks.erase (chunks.begin() + (std::ptrdiff_t) pick (r, n)); break;
        case 2:
        {
            const auto& c = chunks[pick (r, n)];
            // Repeated, up to a flood of it.
            const std::size_t copies = pick (r, 4) == 0 ? 1 + pick (r, maxFloodCopies) : 1;
            if ((c.body.size() + 8) * copies <= room)
                chunks.insert (chunks.begin() + (std::ptrdiff_t) pick (r, n + 1), copies, c);
            break;
        }
        case 3: std::swap (chunks[pick (r, n)], chunks[pick (r, n)]); break;
        default: mutateChunk (r, chunks[pick (r, n)], bigEndian, fileSize, room, depth); break;
    }
}

Bytes mutateChunkFile (Random& r, ChunkFile file, std::size_t size, std::size_t maxSize)
{
    const auto room = maxSize > size ? maxSize - size : 0;
    for (std::size_t edits = 1 + pick (r, 3); edits > 0; --edits)
    {
        switch (pick (r, 12))
        {
            case 0:
                if (pick (r, 2) == 0)
                    file.claimedSize.reset();
                else
                    file.claimedSize = (std::uint32_t) pickFrom (r, interestingValues);
                break;
            case 1:
                // WAV and RF64, AIFF and AIFC, with the chunk each one needs.
                switch (file.container)
                {
                    case Container::wav:
                        file.container = Container::rf64;
                        if (find (file, "ds64") == nullptr)
                            file.chunks.insert (file.chunks.begin(), { "ds64", ds64Body (size, size / 2, size / 4), {} });
                        break;
                    case Container::rf64: file.container = Container::wav; break;
                    case Container::aiff:
                        file.container = Container::aifc;
                        if (auto* comm = find (file, "COMM"); comm != nullptr && comm->body.size() == 18)
                            comm->body += Bytes ("NONE\x0enot compressed\x00", 20);
                        break;
                    case Container::aifc: file.container = Container::aiff; break;
                }
                break;
            default: mutateChunkList (r, file.chunks, file.bigEndian(), size, room, 0); break;
        }
    }
    return serialise (file);
}

// The pages of each logical stream, in order of their first page: the links
// of a chain.
std::vector<std::vector<OggPage>> linksOf (const std::vector<OggPage>& pages)
{
    std::vector<std::vector<OggPage>> links;
    for (const auto& page : pages)
    {
        auto link = std::find_if (links.begin(), links.end(), [&] (const auto& l) { return l.front().serial == page.serial; });
        if (link == links.end() || (page.headerType & 2) != 0)
            links.push_back ({ page });
        else
            link->push_back (page);
    }
    return links;
}

std::vector<OggPage> joined (const std::vector<std::vector<OggPage>>& links)
{
    std::vector<OggPage> pages;
    for (const auto& link : links)
        pages.insert (pages.end(), link.begin(), link.end());
    return pages;
}

void renumber (std::vector<OggPage>& link, std::uint32_t serial)
{
    for (auto& page : link)
        page.serial = serial;
}

void mutateOggHeader (Random& r, OggPage& page)
{
    auto& b = page.body;
    const std::uint64_t value = pick (r, 8) == 0 ? (std::uint64_t) r() : pickFrom (r, interestingValues);
    if (b.compare (0, 7, "\x01vorbis") == 0)
    {
        // Channels, rate, the three bit rates and the block sizes.
        const Field fields[] = { { "", 11, 1 }, { "", 12, 4 }, { "", 16, 4 }, { "", 20, 4 }, { "", 24, 4 }, { "", 28, 1 } };
        const auto& f = pickFrom (r, fields);
        putAt (b, f.offset, f.width, value, false);
    }
    else if (b.compare (0, 8, "OpusHead") == 0)
    {
        // Version, channels, pre-skip, input rate, gain, mapping family.
        const Field fields[] = { { "", 8, 1 }, { "", 9, 1 }, { "", 10, 2 }, { "", 12, 4 }, { "", 16, 2 }, { "", 18, 1 } };
        const auto& f = pickFrom (r, fields);
        putAt (b, f.offset, f.width, value, false);
    }
    else
        mutateBytes (b, 64);
}

Bytes mutateOgg (Random& r, std::vector<OggPage> pages, std::size_t maxSize, const std::vector<OggPage>* other)
{
    if (pages.empty())
        return {};
    for (std::size_t edits = 1 + pick (r, 2); edits > 0; --edits)
    {
        auto links = linksOf (pages);
        auto& page = pages[pick (r, pages.size())];
        switch (pick (r, 10))
        {
            case 0:
            case 1:
            {
                // A header packet of some link: identification, comments or set-up.
                std::vector<std::size_t> headers;
                for (std::size_t i = 0; i < pages.size(); ++i)
                    for (const char* start : { "\x01vorbis", "\x03vorbis", "\x05vorbis", "OpusHead", "OpusTags" })
                        if (pages[i].body.compare (0, std::strlen (start), start) == 0)
                            headers.push_back (i);
                mutateOggHeader (r, pages[headers.empty() ? pick (r, pages.size()) : headers[pick (r, headers.size())]]);
                break;
            }
            case 2: mutateBytes (page.body, 64); break;
            case 3:
            {
                const std::int64_t granules[] = { 0, -1, 1, 312, 960, 5760, 48000, (std::int64_t) 1 << 40, INT64_MAX, INT64_MIN };
                // Nudged (wrapping round, as the field's bits would) or set.
                page.granule = pick (r, 3) == 0 ? (std::int64_t) ((std::uint64_t) page.granule + pick (r, 4000) - 2000)
                                                : pickFrom (r, granules);
                break;
            }
            case 4: page.headerType ^= (std::uint8_t) (1u << pick (r, 3)); break;
            case 5: page.sequence = pick (r, 2) == 0 ? page.sequence + 1 : (std::uint32_t) pickFrom (r, interestingValues); break;
            case 6:
            {
                // A link repeated as the next link of the chain, or one spliced in from another input.
                const auto source = other != nullptr && ! other->empty() && pick (r, 2) == 0 ? linksOf (*other) : links;
                auto link = source[pick (r, source.size())];
                renumber (link, pick (r, 4) == 0 ? links.front().front().serial : (std::uint32_t) r());
                links.insert (links.begin() + (std::ptrdiff_t) pick (r, links.size() + 1), std::move (link));
                pages = joined (links);
                break;
            }
            case 7:
                if (links.size() > 1)
                {
                    links.erase (links.begin() + (std::ptrdiff_t) pick (r, links.size()));
                    pages = joined (links);
                }
                else
                    pages.erase (pages.begin() + (std::ptrdiff_t) pick (r, pages.size()));
                break;
            case 8:
                if (links.size() > 1)
                {
                    std::swap (links[pick (r, links.size())], links[pick (r, links.size())]);
                    pages = joined (links);
                }
                break;
            default:
            {
                // A page dropped or repeated.
                const auto at = pick (r, pages.size());
                if (pick (r, 2) == 0 && pages.size() > 1)
                    pages.erase (pages.begin() + (std::ptrdiff_t) at);
                else
                    pages.insert (pages.begin() + (std::ptrdiff_t) at, pages[at]);
                break;
            }
        }
        if (pages.empty())
            return {};
    }
    auto out = serialise (pages);
    return out.size() <= maxSize ? out : Bytes();
}

std::size_t deliver (const Bytes& out, std::uint8_t* data, std::size_t size, std::size_t maxSize)
{
    if (out.empty() || out.size() > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);
    std::memcpy (data, out.data(), out.size());
    return out.size();
}

bool isOgg (const std::uint8_t* data, std::size_t size) { return size >= 4 && std::memcmp (data, "OggS", 4) == 0; }

// The length of the ID3 tag the bytes start with, by the size it states
// (the whole input when that runs past the end); 0 without one.
std::size_t id3Length (const std::uint8_t* data, std::size_t size)
{
    if (size < 10 || std::memcmp (data, "ID3", 3) != 0)
        return 0;
    const std::size_t stated = 10 + ((std::size_t) (data[6] & 0x7f) << 21 | (std::size_t) (data[7] & 0x7f) << 14
                                     | (std::size_t) (data[8] & 0x7f) << 7 | (std::size_t) (data[9] & 0x7f));
    return std::min (stated, size);
}

// An ID3 tag in front of a file, or the one there edited: a size that tells
// the truth, lies by a little or runs past the end, a damaged header, a
// second tag, or the tag taken away. The library skips a tag before it picks
// a parser for what follows.
Bytes mutateId3 (Random& r, const Bytes& file)
{
    const auto length = id3Length (reinterpret_cast<const std::uint8_t*> (file.data()), file.size());
    const Bytes audio = file.substr (length);
    if (length > 0 && pick (r, 4) == 0)
        return audio;
    const std::size_t body = pick (r, 3) == 0 ? 0 : pick (r, 64);
    std::size_t stated = body;
    switch (pick (r, 4))
    {
        case 0: stated = body + 1 + pick (r, 16); break;
        case 1: stated = body > 0 ? body - 1 : 0; break;
        case 2: stated = audio.size() + body + pick (r, 4); break;
        default: break;
    }
    Bytes tag ("ID3", 3);
    tag.push_back ((char) (2 + pick (r, 3)));
    tag.push_back ('\0');
    tag.push_back ((char) (pick (r, 4) == 0 ? 0x10 : 0));
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back ((char) ((stated >> shift) & 0x7f));
    if (pick (r, 8) == 0)
        tag[6 + pick (r, 4)] |= (char) 0x80; // not a size of seven-bit bytes
    tag += Bytes (body, '\0');
    return (pick (r, 6) == 0 ? tag : Bytes()) + tag + audio;
}

std::size_t mutateFile (Random& r, std::uint8_t* data, std::size_t size, std::size_t maxSize)
{
    if (auto file = parseChunkFile (data, size))
        return deliver (mutateChunkFile (r, std::move (*file), size, maxSize), data, size, maxSize);
    if (isOgg (data, size))
        return deliver (mutateOgg (r, parseOggPages (data, size), maxSize, nullptr), data, size, maxSize);
    return LLVMFuzzerMutate (data, size, maxSize);
}
} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    Random r (seed);
    // Now and then plain byte mutations, which find what the structure misses.
    if (pick (r, 10) == 0)
        return LLVMFuzzerMutate (data, size, maxSize);
    if (pick (r, 12) == 0)
        return deliver (mutateId3 (r, Bytes (reinterpret_cast<const char*> (data), size)), data, size, maxSize);
    // A file behind a tag is edited as the file it is, and keeps its tag.
    if (const auto tag = id3Length (data, size); tag > 0 && tag < size)
    {
        const std::size_t n = mutateFile (r, data + tag, size - tag, maxSize - tag);
        return tag + n;
    }
    return mutateFile (r, data, size, maxSize);
}

// Two inputs of the same kind: chunks of the second taken into the first,
// or links of the second chained after or inside the first.
extern "C" std::size_t LLVMFuzzerCustomCrossOver (const std::uint8_t* data1, std::size_t size1, const std::uint8_t* data2,
                                                  std::size_t size2, std::uint8_t* out, std::size_t maxOutSize, unsigned int seed)
{
    Random r (seed);
    Bytes made;
    if (isOgg (data1, size1) && isOgg (data2, size2))
    {
        const auto second = parseOggPages (data2, size2);
        made = mutateOgg (r, parseOggPages (data1, size1), maxOutSize, &second);
    }
    else if (auto first = parseChunkFile (data1, size1))
        if (auto second = parseChunkFile (data2, size2); second && second->bigEndian() == first->bigEndian() && ! second->chunks.empty())
        {
            for (std::size_t n = 1 + pick (r, 3); n > 0; --n)
            {
                const auto& c = second->chunks[pick (r, second->chunks.size())];
                first->chunks.insert (first->chunks.begin() + (std::ptrdiff_t) pick (r, first->chunks.size() + 1), c);
            }
            made = serialise (*first);
        }
    if (made.empty() || made.size() > maxOutSize)
    {
        const auto n = std::min (size1, maxOutSize);
        std::memcpy (out, data1, n);
        return n;
    }
    std::memcpy (out, made.data(), made.size());
    return made.size();
}
