// libFuzzer's mutator for the decoder_answer target: an input is four bytes
// of bounds and then an answer of the decoder program, edited as a hostile
// child would write it: a header field set to a count or length that lies
// (0, 1, one off, 2^31, 2^32 - 1, all ones), the answer cut anywhere (a
// child that died mid-answer) or running on, a sample made NaN, infinite or
// huge; or a server's reply record put in front, whose length may lie. Whatever else, libFuzzer's own byte mutations.
#include "decoder/DecoderProtocol.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

extern "C" std::size_t LLVMFuzzerMutate (std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace
{
using Random = std::minstd_rand;

std::size_t pick (Random& r, std::size_t n) { return n == 0 ? 0 : (std::size_t) (r() % n); }

// The widths of the answer header's fields, in order.
constexpr int fieldWidths[] = { 4, 4, 4, 8, 4, 8, 4, 8, 4, 4 };

constexpr std::uint64_t lies[] = { 0, 1, 2, 3, 7, 8, 255, 256, 4095, 4096, 44100, 48000, 65535, 65536, 0x7fffffff,
                                   0x80000000, 0xfffffffe, 0xffffffff, 0x100000000ull, 0x7fffffffffffffffull,
                                   0xffffffffffffffffull };
} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    Random r (seed);
    constexpr std::size_t boundsBytes = 4, header = grivo::decoder::answerHeaderSize;
    if (size < boundsBytes + header || pick (r, 8) == 0)
        return LLVMFuzzerMutate (data, size, maxSize);
    std::uint8_t* answer = data + boundsBytes;
    switch (pick (r, 6))
    {
        case 5: // a reply record in front: sound, or lying about the length
        {
            constexpr std::size_t record = grivo::decoder::replyHeaderSize;
            if (size + record > maxSize)
                return LLVMFuzzerMutate (data, size, maxSize);
            grivo::decoder::Reply reply;
            reply.length = size - boundsBytes;
            if (pick (r, 2) == 0)
                reply.length = lies[pick (r, std::size (lies))];
            const auto bytes = grivo::decoder::encodeReply (reply);
            std::memmove (answer + record, answer, size - boundsBytes);
            std::memcpy (answer, bytes.data(), record);
            return size + record;
        }
        case 0: // a field that lies, or is one off
        {
            std::size_t offset = 0;
            const auto field = pick (r, std::size(fieldWidths));
            for (std::size_t i = 0; i < field; ++i)
                offset += (std::size_t) fieldWidths[i];
            const int width = fieldWidths[field];
            std::uint64_t value = 0;
            std::memcpy (&value, answer + offset, (std::size_t) width);
            if (pick (r, 3) == 0)
                value += pick (r, 2) == 0 ? 1 : (std::uint64_t) -1;
            else
                value = lies[pick (r, std::size (lies))];
            std::memcpy (answer + offset, &value, (std::size_t) width);
            return size;
        }
        case 1: // cut short: a child that died mid-answer
            return boundsBytes + pick (r, size - boundsBytes);
        case 2: // running on
        {
            const std::size_t more = std::min<std::size_t> (maxSize - size, 1 + pick (r, 64));
            for (std::size_t i = 0; i < more; ++i)
                data[size + i] = (std::uint8_t) r();
            return size + more;
        }
        case 3: // a sample that is no number, or too large
        {
            if (size < boundsBytes + header + 4)
                return LLVMFuzzerMutate (data, size, maxSize);
            const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f, 1.0e-45f };
            const float v = values[pick (r, std::size (values))];
            const std::size_t at = boundsBytes + header + 4 * pick (r, (size - boundsBytes - header) / 4);
            std::memcpy (data + at, &v, 4);
            return size;
        }
        default: // other bounds asked for
            for (std::size_t i = 0; i < boundsBytes; ++i)
                data[i] = (std::uint8_t) r();
            return size;
    }
}
