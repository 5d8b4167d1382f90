// Timing, for the block j being filled (B samples, transforms of 2B): the
// window transformed on each call is block j-1 followed by block j as far as
// it has arrived. Its product with the response's first partition gives every
// output of block j that the first B taps reach, and whatever lies past the
// fill point (older samples, left there) reaches no output already due, so a
// partly filled block plays at once. The later partitions k >= 1 pair with the
// windows of blocks j-k (completed, their spectra kept in a delay line); their
// sum is the same for every call into block j, so it is made once, as block
// j-1 completes, and added to each call's spectrum before the inverse
// transform. All spectra are scaled by 1 / 2B, which the inverse leaves out.
#include "amp/cabinet/CabinetConvolution.h"

#include "nam/Linear.h"
#include "nam/RealFft.h"

#include <algorithm>
#include <array>
#include <complex>
#include <cstring>

namespace amp
{

namespace
{
using Floats = nam::AlignedFloats;
using Bins = std::vector<std::complex<float>, nam::AlignedAllocator<std::complex<float>, 32>>;

// Partitions of the host block itself where the transform of twice its size
// stays fast (sizes made of 2, 3 and 5: a fixed block of 100 runs one
// transform pair per call); otherwise the next power of two, since sizes with
// large prime factors are slow in both transform libraries.
int partitionSizeFor (int maximumBlockSize)
{
    const int block = std::max (1, maximumBlockSize);
    int rest = block;
    for (int factor : { 2, 3, 5 })
        while (rest % factor == 0)
            rest /= factor;
    if (rest == 1)
        return block;
    int power = 1;
    while (power < block)
        power <<= 1;
    return power;
}

// Partitions of the later taps of a response whose first ones play in
// partitions of a quarter of this or less. Against uniform partitions of 32
// samples this takes about a third off a cabinet's cost at 48 kHz; for
// partitions of half or a quarter of it the second stage's own transforms
// cost about what it saves (bench/chain/CabinetConvolutionBench).
constexpr int laterPartition = 128;

// The first taps of a response, played as plain products at calls of 32
// samples or fewer: 128 products per sample cost less there than a transform
// pair of twice the call's size, which a partition of the call's size costs
// per call, and a short call costs its own length rather than a whole
// partition's transforms. The products run in vector registers over
// `directGroup` outputs at once, in FMA lanes where the processor has them.
constexpr int directTaps = laterPartition;
constexpr int directGroup = 32;

// directGroup outputs: y[q] = sum over j of reversed[j] * x[q + j].
#if defined(__GNUC__) || defined(__clang__)
// Four accumulators of eight lanes, each taking one product per tap: `ways`
// of 2 keeps the even and the odd taps apart (eight chains of sums), so that
// the adds need not wait on each other's latency where there are registers
// enough for them.
typedef float Lanes __attribute__ ((vector_size (32)));

template <int ways>
inline __attribute__ ((always_inline)) void directPassBody (const float* __restrict reversed, const float* __restrict x,
                                                            float* __restrict y) noexcept
{
    static_assert (directGroup == 32 && directTaps % ways == 0, "four accumulators of eight lanes");
    Lanes acc[(std::size_t) ways][4] {};
    for (int j = 0; j < directTaps; j += ways)
        for (int w = 0; w < ways; ++w)
        {
            const float r = reversed[j + w];
            for (int q = 0; q < 4; ++q)
            {
                Lanes v;
                std::memcpy (&v, x + j + w + 8 * q, sizeof (v));
                acc[w][q] += r * v;
            }
        }
    for (int q = 0; q < 4; ++q)
    {
        Lanes sum = acc[0][q];
        for (int w = 1; w < ways; ++w)
            sum += acc[w][q];
        std::memcpy (y + 8 * q, &sum, sizeof (sum));
    }
}
#else
template <int ways>
inline void directPassBody (const float* reversed, const float* x, float* y) noexcept
{
    for (int q = 0; q < directGroup; ++q)
    {
        float acc = 0.0f;
        for (int j = 0; j < directTaps; ++j)
            acc += reversed[j] * x[j + q];
        y[q] = acc;
    }
}
#endif

void directPassPlain (const float* reversed, const float* x, float* y) noexcept { directPassBody<1> (reversed, x, y); }

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
__attribute__ ((target ("avx2,fma"))) void directPassAvx2 (const float* reversed, const float* x, float* y) noexcept
{
    directPassBody<2> (reversed, x, y);
}

using DirectPass = void (*) (const float*, const float*, float*) noexcept;
DirectPass chooseDirectPass()
{
    if (CabinetConvolver::baselineProductsOnly)
        return &directPassPlain;
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") ? &directPassAvx2 : &directPassPlain;
}
#else
using DirectPass = void (*) (const float*, const float*, float*) noexcept;
DirectPass chooseDirectPass() { return &directPassPlain; }
#endif

struct DirectHead
{
    // The line holds the last directTaps - 1 inputs, then the call's, then
    // room for the last group's lanes past the call (zeros, never played).
    static constexpr int lineLength = directTaps - 1 + laterPartition + directGroup;
    struct Channel
    {
        alignas (32) std::array<float, lineLength> line {};
    };

    alignas (32) std::array<float, directTaps> reversed {};
    std::array<Channel, 2> channels;
    const DirectPass pass = chooseDirectPass();

    explicit DirectHead (const std::vector<float>& response)
    {
        const int taps = std::min (directTaps, (int) response.size());
        for (int k = 0; k < taps; ++k)
            reversed[(size_t) (directTaps - 1 - k)] = response[(size_t) k];
    }

    void reset() noexcept
    {
        for (auto& ch : channels)
            ch.line.fill (0.0f);
    }

    // At most laterPartition samples in place.
    void run (Channel& ch, float* samples, int n) noexcept
    {
        float* line = ch.line.data();
        float* fresh = line + directTaps - 1;
        std::copy (samples, samples + n, fresh);
        for (int start = 0; start < n; start += directGroup)
        {
            float y[directGroup];
            pass (reversed.data(), line + start, y);
            std::copy (y, y + std::min (directGroup, n - start), samples + start);
        }
        std::memmove (line, line + n, sizeof (float) * (size_t) (directTaps - 1));
        std::fill (fresh, fresh + n, 0.0f);
    }
};

// One uniformly partitioned convolution of partitions of `blockSize`: the
// engine's first stage, or, with its first partition left empty, the later
// part of a long response in longer partitions (see CabinetConvolver::Engine).
struct Stage
{
    struct Channel
    {
        Floats window;             // block j-1, then block j up to `fill`
        std::vector<Floats> past;  // spectra of the last windows completed, newest at `newest`
        Floats older;              // the later partitions' sum for block j
        Floats due;                // the later stage's output for block j
        int fill = 0;
        int newest = 0;
    };

    const int blockSize, bins, stride, responseLength, partitionCount;
    nam::RealFft transform;
    // Spectra are kept split, real parts then imaginary parts (each `stride`
    // long, so both start aligned): the multiply-accumulate over partitions
    // then runs in full-width vector operations.
    std::vector<Floats> partitions;
    std::array<Channel, 2> channels;
    Bins spectrum, product;
    Floats output;

    Stage (const std::vector<float>& response, int partitionSize)
        : blockSize (partitionSize),
          bins (blockSize + 1),
          stride ((bins + 7) / 8 * 8),
          responseLength ((int) response.size()),
          partitionCount (std::max (1, (responseLength + blockSize - 1) / blockSize)),
          transform (2 * blockSize),
          spectrum ((size_t) bins),
          product ((size_t) bins),
          output ((size_t) (2 * blockSize))
    {
        const float scale = 1.0f / (float) (2 * blockSize);
        Floats padded ((size_t) (2 * blockSize));
        partitions.reserve ((size_t) partitionCount);
        for (int k = 0; k < partitionCount; ++k)
        {
            std::fill (padded.begin(), padded.end(), 0.0f);
            const int start = k * blockSize, end = std::min (responseLength, start + blockSize);
            if (end > start)
                std::copy (response.begin() + start, response.begin() + end, padded.begin());
            transform.forward (padded.data(), spectrum.data());
            Floats& split = partitions.emplace_back ((size_t) (2 * stride), 0.0f);
            for (int b = 0; b < bins; ++b)
            {
                split[(size_t) b] = spectrum[(size_t) b].real() * scale;
                split[(size_t) (stride + b)] = spectrum[(size_t) b].imag() * scale;
            }
        }
        for (auto& ch : channels)
        {
            ch.window.assign ((size_t) (2 * blockSize), 0.0f);
            ch.past.assign ((size_t) (partitionCount - 1), Floats ((size_t) (2 * stride), 0.0f));
            ch.older.assign ((size_t) (2 * stride), 0.0f);
            ch.due.assign ((size_t) blockSize, 0.0f);
        }
    }

    void reset() noexcept
    {
        for (auto& ch : channels)
        {
            std::fill (ch.window.begin(), ch.window.end(), 0.0f);
            for (auto& s : ch.past)
                std::fill (s.begin(), s.end(), 0.0f);
            std::fill (ch.older.begin(), ch.older.end(), 0.0f);
            std::fill (ch.due.begin(), ch.due.end(), 0.0f);
            ch.fill = 0;
            ch.newest = 0;
        }
    }

    void run (Channel& ch, float* samples, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, blockSize - ch.fill);
            float* filling = ch.window.data() + blockSize + ch.fill;
            std::copy (samples + done, samples + done + count, filling);
            transform.forward (ch.window.data(), spectrum.data());
            firstPartitionPlusOlder (ch);
            transform.inverse (product.data(), output.data());
            std::copy (output.data() + blockSize + ch.fill, output.data() + blockSize + ch.fill + count, samples + done);
            ch.fill += count;
            done += count;
            if (ch.fill == blockSize)
                completeBlock (ch);
        }
    }

    // As a later stage: takes `count` input samples (no more than the block
    // has room for) and adds the output due for them. The output of block j
    // comes from the windows completed before it alone, so it is made once,
    // as block j-1 completes: one transform pair per block, none per call.
    void addLater (Channel& ch, const float* input, float* samples, int count) noexcept
    {
        std::copy (input, input + count, ch.window.data() + blockSize + ch.fill);
        for (int i = 0; i < count; ++i)
            samples[i] += ch.due[(size_t) (ch.fill + i)];
        ch.fill += count;
        if (ch.fill < blockSize)
            return;
        transform.forward (ch.window.data(), spectrum.data());
        completeBlock (ch);
        float* __restrict y = reinterpret_cast<float*> (product.data());
        const float* __restrict sr = ch.older.data();
        const float* __restrict si = sr + stride;
        for (int b = 0; b < bins; ++b)
        {
            y[2 * b] = sr[b];
            y[2 * b + 1] = si[b];
        }
        transform.inverse (product.data(), output.data());
        std::copy (output.data() + blockSize, output.data() + 2 * blockSize, ch.due.data());
    }

    // product = spectrum x first partition + older, interleaved for the
    // inverse transform.
    void firstPartitionPlusOlder (const Channel& ch) noexcept
    {
        const float* __restrict x = reinterpret_cast<const float*> (spectrum.data());
        float* __restrict y = reinterpret_cast<float*> (product.data());
        const float* __restrict hr = partitions[0].data();
        const float* __restrict hi = hr + stride;
        const float* __restrict sr = ch.older.data();
        const float* __restrict si = sr + stride;
        for (int b = 0; b < bins; ++b)
        {
            const float xr = x[2 * b], xi = x[2 * b + 1];
            y[2 * b] = xr * hr[b] - xi * hi[b] + sr[b];
            y[2 * b + 1] = xr * hi[b] + xi * hr[b] + si[b];
        }
    }

    // The window just transformed is whole: its spectrum joins the delay
    // line, the next block's sum of later partitions is made, and the block
    // moves to the window's first half.
    void completeBlock (Channel& ch) noexcept
    {
        const int depth = partitionCount - 1;
        if (depth > 0)
        {
            ch.newest = ch.newest + 1 < depth ? ch.newest + 1 : 0;
            float* __restrict nr = ch.past[(size_t) ch.newest].data();
            float* __restrict ni = nr + stride;
            const float* __restrict x = reinterpret_cast<const float*> (spectrum.data());
            for (int b = 0; b < bins; ++b)
            {
                nr[b] = x[2 * b];
                ni[b] = x[2 * b + 1];
            }

            float* __restrict sr = ch.older.data();
            float* __restrict si = sr + stride;
            std::fill (ch.older.begin(), ch.older.end(), 0.0f);
            // Partition k pairs with the window completed k - 1 blocks ago.
            int slot = ch.newest;
            for (int k = 1; k <= depth; ++k)
            {
                const float* __restrict xr = ch.past[(size_t) slot].data();
                const float* __restrict xi = xr + stride;
                const float* __restrict hr = partitions[(size_t) k].data();
                const float* __restrict hi = hr + stride;
                for (int b = 0; b < stride; ++b)
                {
                    sr[b] += xr[b] * hr[b] - xi[b] * hi[b];
                    si[b] += xr[b] * hi[b] + xi[b] * hr[b];
                }
                slot = slot > 0 ? slot - 1 : depth - 1;
            }
        }
        std::copy (ch.window.begin() + blockSize, ch.window.end(), ch.window.begin());
        ch.fill = 0;
    }
};
} // namespace

// A response that reaches well past short partitions plays in two stages:
// its first `laterPartition` taps in partitions of the call's size, the rest
// in partitions of `laterPartition`. Each call then transforms only the short
// window of the first stage; the later taps cost one transform pair per long
// block and a sum over a few long partitions instead of many short ones. The
// later stage's output for a block depends only on the blocks before it, so
// nothing is delayed.
struct CabinetConvolver::Engine
{
    Stage head;
    std::unique_ptr<Stage> later;
    // With the later stage, the first taps play as products instead of the
    // head's partitions.
    std::unique_ptr<DirectHead> direct;
    const int responseLength;

    Engine (const std::vector<float>& response, int partitionSize)
        : head (firstTaps (response, partitionSize), partitionSize),
          later (usesLaterStage (response, partitionSize) ? std::make_unique<Stage> (laterTaps (response), laterPartition) : nullptr),
          direct (later != nullptr ? std::make_unique<DirectHead> (response) : nullptr),
          responseLength ((int) response.size())
    {
    }

    static bool usesLaterStage (const std::vector<float>& response, int partitionSize)
    {
        return 4 * partitionSize <= laterPartition && (int) response.size() > laterPartition;
    }

    static std::vector<float> firstTaps (const std::vector<float>& response, int partitionSize)
    {
        if (! usesLaterStage (response, partitionSize))
            return response;
        return { response.begin(), response.begin() + laterPartition };
    }

    // The whole response with the first stage's taps left out, so that the
    // later stage's first partition is empty and never played.
    static std::vector<float> laterTaps (const std::vector<float>& response)
    {
        std::vector<float> taps = response;
        std::fill (taps.begin(), taps.begin() + laterPartition, 0.0f);
        return taps;
    }

    void reset() noexcept
    {
        head.reset();
        if (later != nullptr)
            later->reset();
        if (direct != nullptr)
            direct->reset();
    }

    void run (int channel, float* samples, int n) noexcept
    {
        auto& first = head.channels[(size_t) channel];
        if (later == nullptr)
            return head.run (first, samples, n);
        auto& rest = later->channels[(size_t) channel];
        auto& firstTaps = direct->channels[(size_t) channel];
        float input[laterPartition];
        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, laterPartition - rest.fill);
            std::copy (samples + done, samples + done + count, input);
            direct->run (firstTaps, samples + done, count);
            later->addLater (rest, input, samples + done, count);
            done += count;
        }
    }
};

CabinetConvolver::CabinetConvolver() = default;
CabinetConvolver::~CabinetConvolver() = default;

void CabinetConvolver::prepare (const std::vector<float>& response, int maximumBlockSize, int minimumPartition)
{
    engine = std::make_unique<Engine> (response, partitionSizeFor (std::max (maximumBlockSize, minimumPartition)));
}

void CabinetConvolver::reset() noexcept
{
    if (engine != nullptr)
        engine->reset();
}

void CabinetConvolver::process (float* left, float* right, int n) noexcept
{
    if (engine == nullptr || n <= 0)
        return;
    engine->run (0, left, n);
    if (right != nullptr)
        engine->run (1, right, n);
}

int CabinetConvolver::getResponseLength() const noexcept { return engine != nullptr ? engine->responseLength : 0; }

int CabinetConvolver::getPartitionSize() const noexcept { return engine != nullptr ? engine->head.blockSize : 0; }

} // namespace amp
