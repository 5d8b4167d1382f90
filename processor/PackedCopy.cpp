// The packed form of the files a state embeds, and its guarded reader.
#include "processor/PackedCopy.h"

#include <zlib.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

namespace grivo
{
namespace
{
std::atomic<juce::uint64> unpacksBegun { 0 };

// Inflates a zlib stream of at most `limit` bytes into `out` (emptied first);
// false when the stream is damaged before any byte comes out, or inflates
// beyond the limit. Memory comes from the standard allocators, so that a
// failure throws rather than handing a null buffer on.
bool inflateBounded (const juce::MemoryBlock& packed, juce::int64 limit, juce::MemoryBlock& out)
{
    out.reset();
    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        throw std::bad_alloc();
    struct End
    {
        z_stream& s;
        ~End() { inflateEnd (&s); }
    } end { stream };

    std::vector<unsigned char> chunk (65536);
    stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (packed.getData())); // zlib only reads it
    stream.avail_in = (uInt) packed.getSize();
    for (;;)
    {
        stream.next_out = chunk.data();
        stream.avail_out = (uInt) chunk.size();
        const int result = inflate (&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        const auto got = chunk.size() - stream.avail_out;
        if ((juce::int64) out.getSize() + (juce::int64) got > limit)
        {
            out.reset();
            return false;
        }
        out.append (chunk.data(), got);
        // What came out up to the end of the stream or the first damage is
        // the result.
        if (result != Z_OK || got == 0)
            break;
    }
    return out.getSize() > 0;
}
} // namespace

juce::String packCopy (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9); // window bits 0: the zlib wrapper
        zip.write (bytes.getData(), bytes.getSize());
        zip.flush();
    }
    return packed.getMemoryBlock().toBase64Encoding();
}

Unpacked unpackCopy (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    if (text.isEmpty())
        return Unpacked::absent;
    try
    {
        // The framework's decoder trusts the byte count before the dot: check
        // it against the length of the text first.
        const int dot = text.indexOfChar ('.');
        if (dot < 1 || dot > 10)
            return Unpacked::absent;
        const auto countText = text.substring (0, dot);
        if (! countText.containsOnly ("0123456789"))
            return Unpacked::absent;
        const auto count = countText.getLargeIntValue();
        if (count < 1 || count > maxEmbeddedBytes || (juce::int64) (text.length() - dot - 1) != (8 * count + 5) / 6)
            return Unpacked::absent;

        unpacksBegun.fetch_add (1);
        juce::MemoryBlock packed;
        if (! packed.fromBase64Encoding (text))
            return Unpacked::absent;
        return inflateBounded (packed, maxEmbeddedBytes, out) ? Unpacked::bytes : Unpacked::absent;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return Unpacked::noMemory;
    }
    catch (const std::exception&)
    {
        out.reset();
        return Unpacked::absent;
    }
}

juce::uint64 copiesUnpacked() { return unpacksBegun.load(); }
} // namespace grivo
