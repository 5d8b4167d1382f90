#pragma once

// State of the Linear model's FFT engine: a non-uniformly partitioned
// convolution without added latency. The first taps (the head) are convolved
// directly; the rest is split into tiers whose block size doubles from the
// first partition size up to the maximum one. Each tier keeps a delay line of
// input spectra; every tier but the first spreads its multiply-accumulate over
// the B frames after its block, so that long tiers never load a single frame.
// Results are overlap-added into a per-channel ring ahead of the read point.

#include <complex>
#include <cstdint>
#include <vector>

#include <unsupported/Eigen/FFT>

namespace nam
{

struct LinearFFTState
{
    using Spectrum = std::vector<std::complex<float>>;

    struct OutputChannelState
    {
        std::vector<float> ring;
    };

    struct TierChannelState
    {
        std::vector<float> input_block;
        std::vector<Spectrum> spectrum_ring;
        Spectrum accumulator;
        std::vector<float> time_output;
        std::int32_t fill_position = 0;
        std::int32_t write_index = 0;
        std::int32_t latest_index = 0;
        std::uint64_t progress = 0;
        std::int32_t steps_left = 0;
        std::int64_t block_start = 0;
        bool active = false;
    };

    struct Tier
    {
        Tier() { transform.SetFlag (Eigen::FFT<float>::HalfSpectrum); }

        Eigen::FFT<float> transform;
        std::int32_t offset = 0;
        std::int32_t block_size = 0;
        std::int32_t transform_size = 0;
        std::int32_t bins = 0;
        std::int32_t partitions = 0;
        bool immediate = false;
        std::vector<std::vector<Spectrum>> ir_spectra; // [ir][partition]
        std::vector<TierChannelState> channels;
    };

    std::int32_t head_length = 0;
    std::int32_t ring_size = 0;
    std::int64_t sample_count = 0;
    std::vector<Tier> tiers;
    std::vector<OutputChannelState> outputs;
};

} // namespace nam
