#pragma once

#include "common/Nonblocking.h"

#include <memory>
#include <vector>

namespace amp
{

// Plays a built-in cabinet's response on the left and right channels with no
// added latency: a uniformly partitioned convolution whose partitions are the
// size of the prepared block B, each transformed once to a spectrum of size
// 2B. The spectra of the input's completed blocks wait in a delay line; once
// per completed block their products with the response's later partitions
// are summed, so that a call costs one transform pair of the block being
// filled (against the response's first partition) plus that sum. Calls of any
// length play at once; calls of the prepared block, on its boundaries, cost
// least.
//
// For the short cabinet responses (20 to 40 ms) uniform partitions cost less
// than a head of shorter ones down to blocks of 64. With blocks of 32 or less
// the response's first 128 taps play as plain products, in vector registers,
// and the rest in partitions of 128, made once per 128 samples from the
// completed input alone: less than many short partitions, or a transform pair
// per call, at every call (bench/chain).
class CabinetConvolver
{
public:
    CabinetConvolver();
    ~CabinetConvolver();
    CabinetConvolver (const CabinetConvolver&) = delete;
    CabinetConvolver& operator= (const CabinetConvolver&) = delete;

    // Takes `response` as it is (not trimmed, not normalised) for calls of
    // at most `maximumBlockSize` samples, and starts from silence. Allocates:
    // not on the audio thread. Partitions are at least `minimumPartition`
    // long: a long response costs less in partitions longer than a short
    // host block, each call then transforming a window of twice that size.
    void prepare (const std::vector<float>& response, int maximumBlockSize, int minimumPartition = 1);

    // Back to silence; the response stays.
    void reset() noexcept;

    // Convolves `n` samples in place, on the left channel alone when `right`
    // is null: the right channel's state then stands still. Before prepare,
    // leaves the samples as they are.
    void process (float* left, float* right, int n) noexcept GRIVO_NONBLOCKING;

    int getResponseLength() const noexcept;
    int getPartitionSize() const noexcept;

    // For tests: the first taps' products in the form that every x86-64
    // processor runs, as on one without AVX2 and FMA. Read by prepare.
    static inline bool baselineProductsOnly = false;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace amp
