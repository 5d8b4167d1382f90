/*
 * Builds audio files in memory, ordinary ones and deliberately malformed ones, as input for
 * decoders. The functions ending in Body make the chunks' contents, wav(), aiff() and rf64()
 * gather them in a ChunkFile, and serialise() turns that into bytes, working out each size unless
 * a claimedSize overrides it. The parse functions go the other way, so that a file can be taken
 * apart, edited and written back. Ogg streams come from the Vorbis and Opus encoders and can be
 * edited page by page, serialise() renewing the checksums. faultFiles() combines all this into a
 * list of named files.
 */
#include "HostileAudio.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace testsupport::hostile
{
// Appends the lowest `bytes` bytes of the value, least significant first, and drops the rest:
// 0x1234 in 2 bytes gives 34 12. `bytes` must not exceed 8, as a shift by 64 or more is undefined.
void putLe (Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}

// As putLe, but most significant byte first: 0x1234 in 2 bytes gives 12 34.
void putBe (Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}

namespace
{
void put (Bytes& out, std::uint64_t value, int bytes, bool bigEndian)
{
    bigEndian ? putBe (out, value, bytes) : putLe (out, value, bytes);
}

std::uint32_t get32 (const std::uint8_t* p, bool bigEndian)
{
    // Each byte is widened to unsigned before its shift: left as it is, it would be promoted to a
    // signed int, whose sign bit a top byte of 0x80 or more would reach.
    return bigEndian ? (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3]
                     : (std::uint32_t) p[3] << 24 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[1] << 8 | p[0];
}

// Four characters, cut or padded with spaces.
Bytes fourCc (const std::string& id)
{
    // An id has to fill exactly four bytes, or the size field behind it would be read from the
    // wrong place.
    Bytes out = id.substr (0, 4);
    out.resize (4, ' ');
    return out;
}

// An AIFF text of one length byte, padded to an even total.
void putPascal (Bytes& out, const std::string& text)
{
    // The length is a single byte, so text beyond 255 characters is cut.
    const auto n = std::min<std::size_t> (text.size(), 255);
    out.push_back ((char) n);
    out += text.substr (0, n);
    // The length byte counts towards the even total: "Room" takes 1 + 4 = 5 bytes and gets a pad,
    // a text of three characters takes 4 and gets none.
    if ((n + 1) % 2 != 0)
        out.push_back ('\0');
}

const char* formId (Container c)
{
    switch (c)
    {
        case Container::wav: return "RIFF";
        case Container::rf64: return "RF64";
        case Container::aiff:
        case Container::aifc: return "FORM";
    }
    return "RIFF";
}

const char* formType (Container c)
{
    switch (c)
    {
        case Container::aiff: return "AIFF";
        case Container::aifc: return "AIFC";
        case Container::wav:
        case Container::rf64: return "WAVE";
    }
    return "WAVE";
}
} // namespace

// ---------------------------------------------------------------------------

Bytes serialise (const std::vector<Chunk>& chunks, bool bigEndian)
{
    Bytes out;
    for (const auto& c : chunks)
    {
        out += fourCc (c.id);
        // A claimed size changes only the number written. The body still goes out whole, so the
        // claim can be larger or smaller than what really follows.
        put (out, c.claimedSize.value_or ((std::uint32_t) c.body.size()), 4, bigEndian);
        out += c.body;
        // The pad follows from the body's real length and is not part of the size: a body of 7
        // bytes is written with size 7 and takes 8.
        if (c.body.size() % 2 != 0)
            out.push_back ('\0');
    }
    return out;
}

Bytes serialise (const ChunkFile& file)
{
    const Bytes chunks = serialise (file.chunks, file.bigEndian());
    Bytes out = formId (file.container);
    // The outer size counts the four bytes of the form type and the chunks, but not the id and the
    // size itself: chunks of 100 bytes give 104. RF64 puts all ones here and keeps the real size
    // in its ds64 chunk.
    const auto size = file.container == Container::rf64 ? 0xffffffffu : (std::uint32_t) (4 + chunks.size());
    put (out, file.claimedSize.value_or (size), 4, file.bigEndian());
    out += formType (file.container);
    return out + chunks;
}

// Walks the chunk headers until fewer than 8 bytes are left; such a remainder is dropped. No
// claim, however large, makes it read past `size`.
std::vector<Chunk> parseChunks (const std::uint8_t* data, std::size_t size, bool bigEndian)
{
    std::vector<Chunk> chunks;
    std::size_t pos = 0;
    while (pos + 8 <= size)
    {
        Chunk c;
        c.id.assign (reinterpret_cast<const char*> (data + pos), 4);
        const auto claimed = get32 (data + pos + 4, bigEndian);
        pos += 8;
        // With a claim of 1000 and 20 bytes left, the body gets those 20 and claimedSize keeps the
        // 1000, so serialise() writes the same claim again. The loop's condition keeps pos at or
        // below size here, so the subtraction cannot wrap.
        const auto held = std::min<std::size_t> (claimed, size - pos);
        c.body.assign (reinterpret_cast<const char*> (data + pos), held);
        if (held < claimed)
            c.claimedSize = claimed;
        // Skipping the pad may put pos one past the end, when an odd body closes the data without
        // one; the loop's condition then ends the walk.
        pos += held + (held % 2);
        chunks.push_back (std::move (c));
    }
    return chunks;
}

std::optional<ChunkFile> parseChunkFile (const std::uint8_t* data, std::size_t size)
{
    // The outer id, the size and the form type take 12 bytes, all of which are read below.
    if (size < 12)
        return std::nullopt;
    const std::string id (reinterpret_cast<const char*> (data), 4);
    const std::string type (reinterpret_cast<const char*> (data + 8), 4);
    ChunkFile file;
    // BW64 shares the container of RF64, so such a file is written back with the id RF64.
    if ((id == "RIFF" || id == "RF64" || id == "BW64") && type == "WAVE")
        file.container = id == "RIFF" ? Container::wav : Container::rf64;
    else if (id == "FORM" && (type == "AIFF" || type == "AIFC"))
        file.container = type == "AIFF" ? Container::aiff : Container::aifc;
    else
        return std::nullopt;
    file.chunks = parseChunks (data + 12, size - 12, file.bigEndian());
    const auto claimed = get32 (data + 4, file.bigEndian());
    // Compares the size field that serialise() would write with the one in the data, and keeps the
    // latter only where they differ. A file whose size was consistent thus gets a fresh size after
    // its chunks are edited, while a false claim survives the edit.
    if (Bytes (serialise (file), 4, 4) != Bytes (reinterpret_cast<const char*> (data + 4), 4))
        file.claimedSize = claimed;
    return file;
}

// Returns the first chunk of that id, or null. The pointer leads into file.chunks, so inserting or
// removing chunks makes it invalid.
Chunk* find (ChunkFile& file, const std::string& id)
{
    for (auto& c : file.chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Puts the chunk directly in front of the first audio chunk, or at the end where there is none.
// Repeated calls therefore leave the chunks in the order of the calls.
void insertBeforeAudio (ChunkFile& file, Chunk chunk)
{
    auto at = file.chunks.begin();
    while (at != file.chunks.end() && at->id != "data" && at->id != "SSND")
        ++at;
    file.chunks.insert (at, std::move (chunk));
}

// ---------------------------------------------------------------------------

Bytes fmtBody (int formatTag, int channels, int rate, int bits, int blockAlign)
{
    // Samples take whole bytes: 12 bits need a container of 2, 24 bits one of 3.
    const int container = (bits + 7) / 8;
    // A negative blockAlign asks for the matching value, such as 2 * 2 = 4 for two channels of 12
    // bits. Any other value is written as given and goes into the byte rate too.
    if (blockAlign < 0)
        blockAlign = channels * container;
    Bytes b;
    putLe (b, (std::uint32_t) formatTag, 2);
    putLe (b, (std::uint32_t) channels, 2);
    putLe (b, (std::uint32_t) rate, 4);
    putLe (b, (std::uint32_t) rate * (std::uint32_t) blockAlign, 4);
    putLe (b, (std::uint32_t) blockAlign, 2);
    // The extensible format gives the container's width where plain PCM gives the sample's, and
    // the sample's real width follows in the extension.
    if (formatTag == 0xfffe)
    {
        putLe (b, (std::uint32_t) container * 8, 2);
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of subformat
        // make 22.
        putLe (b, 22, 2);
        putLe (b, (std::uint32_t) bits, 2);
        // The speaker mask: 3 is front left and front right, 4 is front centre.
        putLe (b, channels == 2 ? 3 : 4, 4);
        // The PCM subformat.
        const std::uint8_t guid[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        b.append (reinterpret_cast<const char*> (guid), 16);
    }
    else
        putLe (b, (std::uint32_t) bits, 2);
    return b;
}

Bytes ds64Body (std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t frames)
{
    Bytes b;
    putLe (b, riffSize, 8);
    putLe (b, dataSize, 8);
    putLe (b, frames, 8);
    // The number of table entries, none here, which makes the body 8 + 8 + 8 + 4 = 28 bytes.
    putLe (b, 0, 4);
    return b;
}

Bytes listBody (const std::string& type, const std::vector<Chunk>& children)
{
    // The children are laid out little-endian, as LIST belongs to the RIFF files.
    return fourCc (type) + serialise (children, false);
}

Chunk cueLabel (const char* id, std::uint32_t cueId, const std::string& text)
{
    Chunk c { id, {}, {} };
    putLe (c.body, cueId, 4);
    // Text gets a closing zero byte. An empty text adds nothing, not even that byte, so the body
    // is the 4-byte cue id alone; faultFiles() relies on this for its empty labels.
    if (! text.empty())
        c.body += text + '\0';
    return c;
}

Chunk labelledText (std::uint32_t cueId, std::uint32_t length, const std::string& text)
{
    Chunk c { "ltxt", {}, {} };
    putLe (c.body, cueId, 4);
    putLe (c.body, length, 4);
    c.body += "rgn ";
    putLe (c.body, 0, 8); // country, language, dialect, code page
    c.body += text;
    return c;
}

// `loops` is the number the header claims and `written` the number of entries that follow. They
// are separate so that a chunk can claim 2^31 - 1 loops and hold one.
Bytes smplBody (std::uint32_t loops, int written)
{
    Bytes b;
    // The third value is the sample period in nanoseconds, 1000000000 / 48000 = 20833 rounded
    // down, and the fourth the MIDI note, 60.
    for (const std::uint32_t v : { 0u, 0u, 20833u, 60u, 0u, 0u, 0u })
        putLe (b, v, 4);
    putLe (b, loops, 4);
    putLe (b, 0, 4);
    for (int i = 0; i < written; ++i)
        for (const std::uint32_t v : { (std::uint32_t) i, 0u, 10u, 100u, 0u, 0u })
            putLe (b, v, 4);
    return b;
}

// As in smplBody(), the claimed count and the entries written are independent. Ids start at 1 and
// positions step by 50 frames, so the third point has id 3 and position 100.
Bytes cueBody (std::uint32_t points, int written)
{
    Bytes b;
    putLe (b, points, 4);
    for (int i = 0; i < written; ++i)
    {
        putLe (b, (std::uint32_t) i + 1, 4);
        putLe (b, (std::uint32_t) i * 50, 4);
        b += "data";
        putLe (b, 0, 8);
        putLe (b, (std::uint32_t) i * 50, 4);
    }
    return b;
}

Bytes bextBody (const std::string& description, const std::string& history)
{
    // The fields up to the history have fixed widths, so the description is cut or filled with
    // zeros to exactly 256 bytes; any other length would shift all that follows.
    Bytes b = description.substr (0, 256);
    b.resize (256, '\0');
    Bytes originator = "grivo tests";
    originator.resize (64, '\0'); // originator and its reference
    // The date's 10 characters and the time's 8 are separate fields that touch, hence no space
    // between them.
    b += originator + "2026-01-0112:00:00";
    putLe (b, 48000, 8); // time reference
    putLe (b, 2, 2);     // version
    // This closes the fixed part at 256 + 64 + 18 + 8 + 2 + 254 = 602 bytes, where the history, of
    // free length, begins.
    b.resize (b.size() + 64 + 10 + 180, '\0'); // UMID, loudness, reserved
    return b + history;
}

Bytes acidBody()
{
    Bytes b;
    putLe (b, 1, 4);  // one-shot
    putLe (b, 60, 2); // root note
    putLe (b, 0x8000, 2);
    putLe (b, 0, 4);
    putLe (b, 4, 4); // beats
    putLe (b, 4, 2);
    putLe (b, 4, 2);
    float tempo = 120.0f;
    std::uint32_t bits;
    // Copies the float's bit pattern so that putLe can write it as an integer: 120.0 is 0x42f00000
    // and is stored as 00 00 f0 42.
    std::memcpy (&bits, &tempo, 4);
    putLe (b, bits, 4);
    return b;
}

Bytes wavInstBody()
{
    // The length is passed because the bytes include zeros, at the first of which a plain literal
    // would be taken to end. Seven is odd, so serialise() adds a pad byte.
    return Bytes ("\x3c\x00\x00\x00\x7f\x01\x7f", 7);
}

// Depth 2 gives two opening tags, then two closing ones, inside the root element. The tags
// balance, so it is the depth alone that strains a parser.
Bytes nestedXml (const std::string& root, int depth)
{
    Bytes b = "<?xml version=\"1.0\"?><" + root + ">";
    // Each level costs 7 bytes, 3 to open and 4 to close, so 100000 levels come to 700000.
    b.reserve (b.size() + 7 * (std::size_t) depth + root.size() + 3);
    for (int i = 0; i < depth; ++i)
        b += "<a>";
    for (int i = 0; i < depth; ++i)
        b += "</a>";
    return b + "</" + root + ">";
}

// ---------------------------------------------------------------------------

Bytes extended80 (double value)
{
    Bytes b;
    // Written as a negation so that NaN, which fails every comparison, comes in here as well. Zero
    // and negative values become ten zero bytes, infinity the exponent 0x7fff with an empty
    // mantissa, and NaN the same exponent with the two top mantissa bits set.
    if (! (value > 0.0) || ! std::isfinite (value))
    {
        putBe (b, value > 0.0 || std::isnan (value) ? 0x7fff : 0, 2);
        putBe (b, std::isnan (value) ? 0xc000000000000000ull : 0, 8);
        return b;
    }
    int exponent = 0;
    const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    // The format counts its mantissa from 1 up to 2 and frexp from 0.5 up to 1, hence the 1 taken
    // off before the bias of 16383. 48000 is 0.732421875 * 2^16, so 15 + 16383 = 0x400e is
    // written.
    putBe (b, (std::uint64_t) (exponent - 1 + 16383), 2);
    // Unlike a double, this format stores the leading 1 bit. A mantissa of at least 0.5 times 2^64
    // always has the top bit set and stays below 2^64: 48000 gives bb 80 and six zero bytes.
    putBe (b, (std::uint64_t) std::ldexp (mantissa, 64), 8);
    return b;
}

// `frames` is written as given and not checked against the sound data. A null `compression` leaves
// the 18 bytes of plain AIFF; otherwise the string serves twice, as the four-character type and as
// the name in words.
Bytes commBody (int channels, std::uint32_t frames, int sampleSize, double rate, const char* compression)
{
    Bytes b;
    putBe (b, (std::uint32_t) channels, 2);
    putBe (b, frames, 4);
    putBe (b, (std::uint32_t) sampleSize, 2);
    b += extended80 (rate);
    if (compression != nullptr)
    {
        b += fourCc (compression);
        putPascal (b, compression);
    }
    return b;
}

Bytes ssndBody (const Bytes& samples)
{
    Bytes b;
    putBe (b, 0, 8); // offset and block size
    return b + samples;
}

Bytes aiffInstBody()
{
    Bytes b ("\x3c\x00\x00\x7f\x01\x7f", 6);
    putBe (b, 0, 2); // gain
    // Both loops, sustain and release, refer to markers 1 and 2, the ids that markBody() gives its
    // first two entries.
    for (int loop = 0; loop < 2; ++loop)
    {
        putBe (b, 1, 2); // forward
        putBe (b, 1, 2); // begin marker
        putBe (b, 2, 2); // end marker
    }
    return b;
}

// `markers` is the count claimed and `written` the entries present. Ids start at 1, and
// putPascal() keeps each entry at an even length.
Bytes markBody (std::uint16_t markers, int written)
{
    Bytes b;
    putBe (b, markers, 2);
    for (int i = 0; i < written; ++i)
    {
        putBe (b, (std::uint32_t) i + 1, 2);
        putBe (b, (std::uint32_t) i * 50, 4);
        putPascal (b, "marker " + std::to_string (i + 1));
    }
    return b;
}

Bytes comtBody (std::uint16_t comments, int written)
{
    Bytes b;
    putBe (b, comments, 2);
    for (int i = 0; i < written; ++i)
    {
        const std::string text = "comment " + std::to_string (i + 1);
        putBe (b, 0, 4);
        // The id of the marker the comment belongs to, numbered as markBody() numbers them.
        putBe (b, (std::uint32_t) i + 1, 2);
        putBe (b, text.size(), 2);
        b += text;
        // The pad is not counted in the length above: "comment 1" is stored as length 9 and takes
        // 10 bytes.
        if (text.size() % 2 != 0)
            b.push_back ('\0');
    }
    return b;
}

Bytes applBody (const std::string& signature, const Bytes& data)
{
    return fourCc (signature) + data;
}

// ---------------------------------------------------------------------------

juce::AudioBuffer<float> click (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    // A new buffer's samples are not initialised, and the loop below writes no more than the first
    // 2000 frames.
    buffer.clear();
    // The first channel starts at 0.8, the others at -0.5 and with a higher frequency, so the
    // first can be told from the rest. By frame 2000 the decay has reached e^-8, about 0.0003, so
    // stopping there leaves no audible step.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < std::min (frames, 2000); ++i)
            buffer.setSample (ch, i, (ch == 0 ? 0.8f : -0.5f) * std::exp (-0.004f * (float) i)
                                         * std::cos (0.05f * (float) i * (float) (ch + 1)));
    return buffer;
}

Bytes pcmSamples (int channels, int frames, int bits, bool bigEndian)
{
    // At least one byte, so that a claimed width of 0 bits still comes with sound data.
    const int container = std::max (1, (bits + 7) / 8);
    Bytes b;
    // These widths would break the scaling and the shift further down. 32767 bits make a container
    // of 4096 bytes, so two channels of two frames give 16384 bytes of pattern.
    if (bits < 1 || bits > 32)
    {
        // No width a sample can have: a pattern of the size a reader would
        // take the samples to have.
        for (std::size_t i = 0; i < (std::size_t) channels * (std::size_t) frames * (std::size_t) container; ++i)
            b.push_back ((char) (i % 11 == 0 ? 0x21 : 0));
        return b;
    }
    const auto signal = click (channels, frames);
    // The largest positive sample, 32767 for 16 bits. The signal's peak of 0.8 becomes 26214.
    const double top = std::ldexp (1.0, bits - 1) - 1.0;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            auto v = (std::int64_t) std::lround (signal.getSample (ch, i) * top);
            // Samples sit at the top of their container with zeros below: at 12 bits, 0.8 * 2047
            // rounds to 1638, or 0x666, and is stored as 0x6660. The cast comes first so that a
            // negative sample is shifted as an unsigned value.
            auto stored = (std::uint64_t) v << (container * 8 - bits);
            // Silence becomes 128 and a sample of -64 becomes 64. AIFF keeps its one-byte samples
            // signed.
            if (container == 1 && ! bigEndian)
                stored = (stored + 128) & 0xff; // 8-bit WAV samples are unsigned
            put (b, stored, container, bigEndian);
        }
    return b;
}

ChunkFile wav (int channels, int rate, int bits, int frames)
{
    ChunkFile f;
    // The format chunk goes first and the audio last; rf64() counts on finding the audio at the
    // back.
    f.chunks.push_back ({ "fmt ", fmtBody (1, channels, rate, bits), {} });
    f.chunks.push_back ({ "data", pcmSamples (channels, frames, bits, false), {} });
    return f;
}

ChunkFile aiff (int channels, double rate, int bits, int frames)
{
    ChunkFile f;
    f.container = Container::aiff;
    f.chunks.push_back ({ "COMM", commBody (channels, (std::uint32_t) frames, bits, rate), {} });
    f.chunks.push_back ({ "SSND", ssndBody (pcmSamples (channels, frames, bits, true)), {} });
    return f;
}

ChunkFile rf64 (int channels, int rate, int bits, int frames)
{
    auto f = wav (channels, rate, bits, frames);
    f.container = Container::rf64;
    // Read before the insertion below, since the real length has to go into ds64.
    const auto data = f.chunks.back().body.size();
    // All ones in a 32-bit size tells the reader to take the 64-bit one from ds64.
    f.chunks.back().claimedSize = 0xffffffffu;
    f.chunks.insert (f.chunks.begin(), { "ds64", ds64Body (4 + 8 + 28 + 8 + 24 + 8 + data, data, (std::uint64_t) frames), {} });
    return f;
}

ChunkFile wavWithEveryChunk (int channels, int rate, int bits, int frames)
{
    auto f = wav (channels, rate, bits, frames);
    const std::vector<Chunk> info { { "INAM", "Room", {} }, { "IART", "grivo tests", {} }, { "ICMT", "a click", {} } };
    // The cue ids 1 and 2 match the two points of the "cue " chunk below, so each label and the
    // region have a point to belong to.
    const std::vector<Chunk> adtl { cueLabel ("labl", 1, "start"), cueLabel ("note", 1, "a note"),
                                    labelledText (2, 100, "region") };
    for (auto c : std::vector<Chunk> { { "fact", Bytes ("\x00\x00\x00\x00", 4), {} },
                                       { "LIST", listBody ("INFO", info), {} },
                                       { "bext", bextBody ("a click", "A=PCM,F=48000,W=16,M=mono\r\n"), {} },
                                       { "iXML", nestedXml ("BWFXML", 3), {} },
                                       { "axml", nestedXml ("ebuCoreMain", 3), {} },
                                       { "acid", acidBody(), {} },
                                       { "inst", wavInstBody(), {} },
                                       { "smpl", smplBody (1, 1), {} },
                                       { "cue ", cueBody (2, 2), {} },
                                       { "LIST", listBody ("adtl", adtl), {} },
                                       { "JUNK", Bytes (28, '\0'), {} } })
        insertBeforeAudio (f, std::move (c));
    return f;
}

// The counterpart of wavWithEveryChunk(). The instrument's loops and the comments refer to markers
// 1 and 2, both of which the MARK chunk holds; COMM stays first and SSND last.
ChunkFile aiffWithEveryChunk (int channels, double rate, int bits, int frames)
{
    auto f = aiff (channels, rate, bits, frames);
    for (auto c : std::vector<Chunk> { { "FVER", Bytes ("\xa2\x80\x51\x40", 4), {} },
                                       { "NAME", "Room", {} },
                                       { "AUTH", "grivo tests", {} },
                                       { "(c) ", "2026", {} },
                                       { "ANNO", "a click", {} },
                                       { "COMT", comtBody (2, 2), {} },
                                       { "MARK", markBody (2, 2), {} },
                                       { "INST", aiffInstBody(), {} },
                                       { "APPL", applBody ("grvo", "settings"), {} } })
        insertBeforeAudio (f, std::move (c));
    return f;
}

// ---------------------------------------------------------------------------

namespace
{
// With `flush`, all packets held are written out, even as a short page; without it, a page comes
// only once libogg has gathered enough. The page points into the stream's own memory, so its bytes
// are copied before the next call on the stream.
void appendPages (ogg_stream_state& stream, Bytes& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush (&stream, &page) : ogg_stream_pageout (&stream, &page))
    {
        out.append (reinterpret_cast<const char*> (page.header), (std::size_t) page.header_len);
        out.append (reinterpret_cast<const char*> (page.body), (std::size_t) page.body_len);
    }
}

// libogg copies the packet's bytes, so the caller may reuse its buffer at once.
void packetIn (ogg_stream_state& stream, unsigned char* data, long bytes, ogg_int64_t number, ogg_int64_t granule,
               bool first, bool last)
{
    ogg_packet packet {};
    packet.packet = data;
    packet.bytes = bytes;
    packet.b_o_s = first ? 1 : 0;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = granule;
    packet.packetno = number;
    ogg_stream_packetin (&stream, &packet);
}

Bytes vorbisLink (const juce::AudioBuffer<float>& buffer, int rate, std::uint32_t serial)
{
    vorbis_info info;
    vorbis_info_init (&info);
    if (vorbis_encode_init_vbr (&info, buffer.getNumChannels(), rate, 0.4f) != 0)
    {
        vorbis_info_clear (&info);
        throw std::runtime_error ("the Vorbis encoder takes no such stream");
    }
    vorbis_comment comment;
    vorbis_comment_init (&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block block;
    vorbis_block_init (&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init (&stream, (int) serial);

    Bytes out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout (&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin (&stream, &header);
    ogg_stream_packetin (&stream, &comments);
    ogg_stream_packetin (&stream, &codebooks);
    // Flushed so that the audio starts on a page of its own, as Vorbis in Ogg requires.
    appendPages (stream, out, true);

    const int frames = buffer.getNumSamples();
    float** in = vorbis_analysis_buffer (&dsp, frames);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        std::memcpy (in[ch], buffer.getReadPointer (ch), sizeof (float) * (std::size_t) frames);
    vorbis_analysis_wrote (&dsp, frames);
    // A length of zero declares the end of the signal. Without it the encoder would hold back the
    // last blocks and mark no packet as the final one.
    vorbis_analysis_wrote (&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout (&dsp, &block) == 1)
    {
        vorbis_analysis (&block, nullptr);
        vorbis_bitrate_addblock (&block);
        while (vorbis_bitrate_flushpacket (&dsp, &packet))
        {
            ogg_stream_packetin (&stream, &packet);
            appendPages (stream, out, packet.e_o_s != 0);
        }
    }
    appendPages (stream, out, true);
    // The info is cleared last, because the encoder state refers to it.
    ogg_stream_clear (&stream);
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return out;
}
} // namespace

// The encoder runs at 48000 Hz whatever `headerRate` says; that number only goes into the header
// as the rate of the source. `packetFrames` must be a length Opus knows, such as 960 for 20 ms or
// 5760 for 120 ms.
Bytes opusLink (const juce::AudioBuffer<float>& buffer, int packetFrames, std::uint32_t serial, int headerRate)
{
    const int channels = buffer.getNumChannels();
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create (48000, channels, OPUS_APPLICATION_AUDIO, &error);
    if (encoder == nullptr)
        throw std::runtime_error ("opus encoder");
    opus_int32 preSkip = 0;
    opus_encoder_ctl (encoder, OPUS_GET_LOOKAHEAD (&preSkip));

    Bytes out;
    ogg_stream_state stream;
    ogg_stream_init (&stream, (int) serial);

    // Format version 1 and the channel count. The bytes not set here or below stay zero: no output
    // gain, and the simple channel mapping of one or two channels.
    unsigned char head[19] = { 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, (unsigned char) channels };
    head[10] = (unsigned char) preSkip;
    head[11] = (unsigned char) (preSkip >> 8);
    for (int i = 0; i < 4; ++i)
        head[12 + i] = (unsigned char) ((juce::uint32) headerRate >> (8 * i));
    packetIn (stream, head, sizeof (head), 0, 0, true, false);
    appendPages (stream, out, true);

    // The eight bytes behind the name are two 32-bit zeros, an empty vendor text and a count of no
    // comments.
    unsigned char tags[16] = { 'O', 'p', 'u', 's', 'T', 'a', 'g', 's' };
    packetIn (stream, tags, sizeof (tags), 1, 0, false, false);
    appendPages (stream, out, true);

    // The encoder's look-ahead is the pre-skip the decoder drops.
    const int total = buffer.getNumSamples() + preSkip;
    std::vector<float> interleaved ((std::size_t) packetFrames * (std::size_t) channels);
    std::vector<unsigned char> encoded (8000);
    ogg_int64_t granule = 0;
    // The two header packets took the numbers 0 and 1.
    ogg_int64_t packetNumber = 2;
    for (int start = 0; start < total; start += packetFrames)
    {
        for (int i = 0; i < packetFrames; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const int source = start + i;
                // Past the signal's end the packets are filled with silence, which pushes the
                // look-ahead's worth of sound out of the encoder.
                interleaved[(std::size_t) (i * channels + ch)] = source < buffer.getNumSamples() ? buffer.getSample (ch, source) : 0.0f;
            }
        const int size = opus_encode_float (encoder, interleaved.data(), packetFrames, encoded.data(), (opus_int32) encoded.size());
        if (size < 0)
        {
            // The encoder and the stream are C objects with no destructor, so they are released by
            // hand before the throw.
            opus_encoder_destroy (encoder);
            ogg_stream_clear (&stream);
            throw std::runtime_error ("opus encode");
        }
        const bool last = start + packetFrames >= total;
        // The last granule position gives the real end, so the decoder can drop the filling. With
        // a look-ahead of 312, 60000 frames make a total of 60312; 63 packets of 960 hold 60480,
        // of which 168 are cut.
        granule = last ? total : granule + packetFrames;
        packetIn (stream, encoded.data(), size, packetNumber++, granule, false, last);
        appendPages (stream, out, last);
    }
    ogg_stream_clear (&stream);
    opus_encoder_destroy (encoder);
    return out;
}

// Encodes each link as a complete stream and appends it to the one before. The serial number goes
// up with every link, as chained streams must not share one.
Bytes oggChain (const std::vector<OggLink>& links)
{
    Bytes out;
    std::uint32_t serial = 0x47520000;
    for (const auto& link : links)
    {
        const auto signal = click (link.channels, link.frames);
        out += link.codec == OggLink::Codec::vorbis ? vorbisLink (signal, link.rate, ++serial)
                                                     : opusLink (signal, link.opusPacketFrames, ++serial, link.rate);
    }
    return out;
}

namespace
{
// The page checksum of Ogg: a CRC taken from the top bit down, starting at 0 and with no inversion
// at the end. The page's own checksum field must be zero while this runs.
std::uint32_t oggChecksum (const Bytes& page)
{
    std::uint32_t crc = 0;
    for (const char byte : page)
    {
        // The inner cast keeps a byte of 0x80 or more from being sign-extended over the higher
        // bits.
        crc ^= (std::uint32_t) (std::uint8_t) byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
} // namespace

// Collects the pages in order without checking their checksums. Bytes that do not start a page are
// stepped over one at a time, and a header cut off in its lacing table ends the search.
std::vector<OggPage> parseOggPages (const std::uint8_t* data, std::size_t size)
{
    std::vector<OggPage> pages;
    std::size_t pos = 0;
    while (pos + 27 <= size)
    {
        if (std::memcmp (data + pos, "OggS", 4) != 0)
        {
            ++pos;
            continue;
        }
        const std::uint8_t* h = data + pos;
        const std::size_t segments = h[26];
        if (pos + 27 + segments > size)
            break;
        OggPage page;
        page.headerType = h[5];
        // Reads the eight little-endian bytes from the last, h[13], down to h[6], shifting as
        // unsigned because the position may be negative.
        for (int i = 7; i >= 0; --i)
            page.granule = (std::int64_t) ((std::uint64_t) page.granule << 8 | h[6 + i]);
        page.serial = get32 (h + 14, false);
        page.sequence = get32 (h + 18, false);
        page.lacing.assign (h + 27, h + 27 + segments);
        // The lacing values add up to the body's length: 255 and 45 mean 300 bytes.
        std::size_t bodySize = 0;
        for (const auto l : page.lacing)
            bodySize += l;
        const std::size_t start = pos + 27 + segments;
        // A body cut off by the end of the data keeps the bytes there are. Its lacing no longer
        // adds up, so serialise() would lace it anew.
        bodySize = std::min (bodySize, size - start);
        page.body.assign (reinterpret_cast<const char*> (data + start), bodySize);
        pages.push_back (std::move (page));
        pos = start + bodySize;
    }
    return pages;
}

// Works on a copy of each page, so the caller's pages stay as they were. The checksum is always
// computed afresh, so an edited field does not make a reader reject the page for its checksum.
Bytes serialise (const std::vector<OggPage>& pages)
{
    Bytes out;
    for (auto page : pages)
    {
        std::size_t laced = 0;
        for (const auto l : page.lacing)
            laced += l;
        if (laced != page.body.size())
        {
            // An edited body: laced again as one packet, as long as a page holds.
            page.body.resize (std::min<std::size_t> (page.body.size(), 255 * 254));
            page.lacing.assign (page.body.size() / 255, 255);
            // A packet ends at the first lacing value below 255, so this one is needed even when
            // it is 0: 300 bytes give 255, 45 and 510 give 255, 255, 0. At 255 * 254 bytes the
            // table has 255 entries, the most its one-byte count can express.
            page.lacing.push_back ((std::uint8_t) (page.body.size() % 255));
        }
        Bytes p = "OggS";
        p.push_back ('\0');
        p.push_back ((char) page.headerType);
        putLe (p, (std::uint64_t) page.granule, 8);
        putLe (p, page.serial, 4);
        putLe (p, page.sequence, 4);
        // Holds the place of the checksum, which is computed over these zeros and then written
        // over them at offset 22.
        putLe (p, 0, 4);
        p.push_back ((char) page.lacing.size());
        p.append (page.lacing.begin(), page.lacing.end());
        p += page.body;
        const auto crc = oggChecksum (p);
        for (int i = 0; i < 4; ++i)
            p[(std::size_t) (22 + i)] = (char) (crc >> (8 * i));
        out += p;
    }
    return out;
}

// ---------------------------------------------------------------------------

std::vector<NamedFile> faultFiles()
{
    std::vector<NamedFile> files;
    const auto add = [&files] (const std::string& name, const ChunkFile& file) { files.push_back ({ name, serialise (file) }); };

    // A LIST/adtl claiming more bytes than the file holds: the reader's loop
    // over its sub-chunks never reached the claimed end.
    {
        auto f = wav (1, 48000, 16, 400);
        Chunk list { "LIST", listBody ("adtl", { cueLabel ("labl", 1, "start") }), {} };
        // The claim reaches 65536 bytes beyond the body, and the list is the last chunk, so
        // nothing follows to fill it.
        list.claimedSize = (std::uint32_t) list.body.size() + 65536;
        f.chunks.push_back (list);
        add ("wav-adtl-past-end.wav", f);
    }
    // Frames wider than the reader's buffer, and sample sizes of no whole
    // byte. The sound data may come before the common chunk, which the
    // reader took to hold frames of no bytes at all.
    const auto audioFirst = [] (ChunkFile f)
    {
        // aiff() makes exactly two chunks, so exchanging the first and the last puts the sound
        // data before COMM.
        std::swap (f.chunks.front(), f.chunks.back());
        return f;
    };
    add ("aiff-2-channels-of-32767-bits.aiff", aiff (2, 48000.0, 32767, 2));
    add ("aiff-sample-size-65535.aiff", audioFirst (aiff (1, 48000.0, 65535, 2)));
    for (int size = 0; size < 8; ++size)
        add ("aiff-sample-size-" + std::to_string (size) + ".aiff", audioFirst (aiff (1, 48000.0, size, 100)));
    // XML chunks nested far past the stack's depth.
    for (const auto& [id, root] : std::vector<std::pair<std::string, std::string>> { { "iXML", "BWFXML" }, { "axml", "ebuCoreMain" } })
    {
        auto f = wav (1, 48000, 16, 400);
        insertBeforeAudio (f, { id, nestedXml (root, 100000), {} });
        add ("wav-" + juce::String (id).toLowerCase().toStdString() + "-100000-levels.wav", f);
    }
    // Chains whose second link has fewer channels than the first, the Opus
    // ones longer than a response plays, so that the decoding stops inside
    // the mono link.
    files.push_back ({ "ogg-vorbis-stereo-then-mono.ogg", oggChain ({ { OggLink::Codec::vorbis, 2, 44100, 4000 },
                                                                  { OggLink::Codec::vorbis, 1, 44100, 4000 } }) });
    files.push_back ({ "ogg-opus-stereo-then-mono.opus", oggChain ({ { OggLink::Codec::opus, 2, 48000, 60000, 960 },
                                                                     { OggLink::Codec::opus, 1, 48000, 60000, 960 } }) });
    files.push_back ({ "ogg-opus-stereo-then-mono-120ms.opus", oggChain ({ { OggLink::Codec::opus, 2, 48000, 60000, 5760 },
                                                                           { OggLink::Codec::opus, 1, 48000, 60000, 5760 } }) });
    // Loop and cue-point counts of 2^31 - 1 in chunks claiming 24 MB and 2 GB.
    for (const auto& [name, id, claim] : std::vector<std::tuple<std::string, std::string, std::uint32_t>> {
             { "wav-smpl-24mb-2147483647-loops.wav", "smpl", 24u << 20 },
             { "wav-cue-24mb-2147483647-points.wav", "cue ", 24u << 20 },
             { "wav-smpl-2gb-2147483647-loops.wav", "smpl", 0x80000000u } })
    {
        auto f = wav (1, 48000, 16, 400);
        // The body has room for one entry only; both the count in it and the size claimed for it
        // go far beyond what the file holds.
        f.chunks.push_back ({ id, id == "smpl" ? smplBody (0x7fffffff, 1) : cueBody (0x7fffffff, 1), claim });
        add (name, f);
    }
    // 2 MB of empty labels: each one's text was "the rest of the chunk".
    {
        auto f = wav (1, 48000, 16, 400);
        // An empty label takes 12 bytes, 8 of header and 4 of cue id, so 2 MB hold 174762 of them.
        std::vector<Chunk> labels ((2u << 20) / 12, cueLabel ("labl", 1, ""));
        f.chunks.push_back ({ "LIST", listBody ("adtl", labels), {} });
        add ("wav-2mb-of-empty-labels.wav", f);
    }
    // Chunks claiming about 4 GB, allocated as claimed.
    {
        auto f = wav (1, 48000, 16, 400);
        f.chunks.push_back ({ "bext", bextBody ("a click", ""), 0xfffffff0u });
        add ("wav-bext-4gb.wav", f);
        auto a = aiff (1, 48000.0, 16, 400);
        a.chunks.push_back ({ "INST", aiffInstBody(), 0xfffffff0u });
        add ("aiff-inst-4gb.aiff", a);
    }
    // 12-bit PCM: loaded as success with a response of whatever the memory held.
    add ("wav-pcm-12-bits.wav", wav (1, 48000, 12, 2400));
    add ("aiff-pcm-12-bits.aiff", aiff (1, 48000.0, 12, 2400));

    // A LIST sub-chunk of 0xFFFFFFF4 bytes: the decoder library adds the size
    // to a 32-bit count, which wraps and sends its reader back to the
    // list's start for ever. Alone (32 bytes) and in a playable file.
    {
        Bytes tiny = "RIFF";
        // Counts what follows: 4 bytes of WAVE, 8 of the LIST header and the list's 12, which are
        // INFO, ISFT and the sub-chunk's size.
        putLe (tiny, 24, 4);
        tiny += "WAVELIST";
        putLe (tiny, 12, 4);
        tiny += "INFOISFT";
        // This is 2^32 - 12, so adding 12 to it gives exactly 0 in 32 bits.
        putLe (tiny, 0xFFFFFFF4u, 4);
        files.push_back ({ "wav-list-sub-chunk-of-4gb-alone.wav", tiny });
        auto f = wav (1, 48000, 16, 400);
        Bytes info = "INFOISFT";
        putLe (info, 0xFFFFFFF4u, 4);
        insertBeforeAudio (f, { "LIST", info, {} });
        add ("wav-list-sub-chunk-of-4gb.wav", f);
    }
    // An Opus stream whose pages are all in sequence but whose granule
    // positions pass 2^32 half-way: the library took the wrapped step for a
    // packet's length and handed back frames it never wrote.
    {
        const auto plain = oggChain ({ { OggLink::Codec::opus, 2, 48000, 9600, 960 } });
        auto pages = parseOggPages (reinterpret_cast<const std::uint8_t*> (plain.data()), plain.size());
        // Only the later half is moved, so the jump lies between two neighbouring pages. Positions
        // of 0, as on the header pages, are left alone.
        for (std::size_t i = pages.size() / 2; i < pages.size(); ++i)
            if (pages[i].granule > 0)
                pages[i].granule += std::int64_t (1) << 32;
        files.push_back ({ "ogg-opus-granules-past-2-to-the-32.opus", serialise (pages) });
    }
    // An ID3 tag in front of a file of a format not accepted (Sun's AU):
    // the library skipped the tag and chose a parser by what followed. And
    // one in front of a WAV file, which loaded shifted by the tag.
    {
        // The tag's size field reads 0x14, the 20 zero bytes appended next; its own 10 header
        // bytes are not counted.
        Bytes tag ("ID3\x04\x00\x00\x00\x00\x00\x14", 10);
        tag += Bytes (20, '\0');
        Bytes au = ".snd";
        // The sound starts at byte 24, behind six fields of 4 bytes, and is 800 bytes long: 400
        // frames of one 16-bit channel.
        putBe (au, 24, 4);
        putBe (au, 800, 4);
        putBe (au, 3, 4); // 16-bit PCM
        putBe (au, 48000, 4);
        putBe (au, 1, 4);
        au += pcmSamples (1, 400, 16, true);
        files.push_back ({ "id3-before-au.mp3", tag + au });
        files.push_back ({ "id3-before-wav.wav", tag + serialise (wav (2, 48000, 16, 400)) });
    }
    // What the decoding fuzz target found in the library, as it found them:
    // an INFO chunk at the top of an RF64 file whose sub-chunk size wraps
    // the library's count (it hung as the LIST chunk above did), and FLAC
    // comment blocks holding an empty entry, which the library handed to
    // memchr as a null pointer (the second behind a first block of no known
    // kind, which the library reads past).
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>> {
        { "rf64-info-chunk-sub-chunk-wrapping.wav",
          Bytes (
            "\x52\x46\x36\x34\xff\xff\xff\xff\x57\x41\x56\x45\x49\x4e\x46\x4f\x04\x00\x00\x00\x49\x00\x6c\x74"
            "\x49\x4e\x46\x4f\xff\xff\xff\xff\x49\x00\x78\x74\x05\x00\x00\x00\x2c\x01\x00\x00\x00\x00\x50\x45"
            "\x41\x4b\xf0\xff\xff\xff\x49\x4e\x46\x4f\xff\xff\xff\xff\x49\x00",
              64) },
        { "flac-empty-comment-entry.flac",
          Bytes (
            "\x66\x4c\x61\x43\x00\x00\x00\x22\x10\x00\x10\x00\x00\x01\xc7\x00\x01\xc7\x17\x70\x01\x70\x00\x00"
            "\x02\x58\xba\x40\x43\x23\xa6\x4a\xfb\x5a\x5d\x26\x11\x70\x81\x79\x51\xbd\x84\x00\x00\x28\x01\x00"
            "\x00\x00\x00\x7b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfa\xb8\x4f\xdf\xe1\x48\x6a\x17\xaa\x7f\x4d\xe7\xa2\x2f"
            "\x2a\xb8\x86\x52",
              100) },
        { "flac-empty-comment-entry-behind-an-unknown-first-block.flac",
          Bytes (
            "\x66\x4c\x61\x43\x08\x00\x00\x22\x10\x00\x10\x00\x00\x01\xc7\x00\x01\x38\xe8\x8f\xfe\x70\x00\x00"
            "\x02\x58\xba\x40\x43\x23\xa6\x4a\x11\x26\xfb\x5b\x5d\x70\x81\x79\x51\xbd\x84\x00\x00\x28\x01\x00"
            "\x00\x00\x00\x7b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x00\x01\xc7\x00\x01\xc7\x17\x70\x01\x70\x00\x4d\xe7\xa2\x2f\x2a\xb8\x86\x52",
              92) },
    })
        files.push_back ({ name, bytes });
    return files;
}
} // namespace testsupport::hostile
