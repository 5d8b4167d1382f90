#pragma once

// State of the Linear model's FFT engine: a non-uniformly partitioned
// convolution without added latency. The first taps (the head) are convolved
// directly, or, for a block of the first tier that arrives whole in one call,
// through that tier's transform; the rest is split into tiers whose block size
// doubles from the first partition size up to the maximum one. Each tier keeps
// a delay line of input spectra; every tier but the first spreads its
// multiply-accumulate over the B frames after its block, so that long tiers
// never load a single frame. Results are overlap-added into a per-channel ring
// ahead of the read point.

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "nam/Linear.h"
#include "nam/RealFft.h"

namespace nam
{

struct LinearFFTState
{
    using Spectrum = std::vector<std::complex<float>, AlignedAllocator<std::complex<float>, 32>>;

    struct OutputChannelState
    {
        AlignedFloats ring;
    };

    struct TierChannelState
    {
        AlignedFloats input_block;
        std::vector<Spectrum> spectrum_ring;
        Spectrum accumulator;
        AlignedFloats time_output;
        std::int32_t fill_position = 0;
        std::int32_t write_index = 0;
        std::int32_t latest_index = 0;
        // Multiply-accumulate units done, of partitions x bins, and frames of
        // the spread still to come.
        std::int32_t progress = 0;
        std::int32_t steps_done = 0;
        std::int64_t block_start = 0;
        bool active = false;
        // First tier: whether the block being filled, and the one before it,
        // took their head through the transform (arrived whole in one call).
        bool whole = false;
        bool previous_whole = false;
    };

    struct Tier
    {
        std::unique_ptr<RealFft> transform;
        std::int32_t offset = 0;
        std::int32_t block_size = 0;
        std::int32_t transform_size = 0;
        std::int32_t bins = 0;
        std::int32_t partitions = 0;
        bool immediate = false;
        // Scaled by 1 / transform_size, which the inverse transform leaves out.
        std::vector<std::vector<Spectrum>> ir_spectra; // [ir][partition]
        std::vector<Spectrum> head_spectra; // [ir], first tier only: taps 0 .. B-1
        std::vector<TierChannelState> channels;
    };

    std::int32_t head_length = 0;
    std::int32_t ring_size = 0;
    std::int64_t sample_count = 0;
    std::vector<Tier> tiers;
    std::vector<OutputChannelState> outputs;
};

} // namespace nam
