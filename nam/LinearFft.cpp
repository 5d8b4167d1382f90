// The FFT engine of nam::Linear. Timing, for a tier block covering samples
// s .. s+B-1 (completed in frame s+B-1, after that frame's ring read):
// - the head (taps 0 .. h-1) is a direct dot product in the same frame;
// - the first ("immediate") tier, at offset h = B, multiplies and transforms
//   back at once; its contributions land at s+B and later;
// - every later tier sits at offset 2B and spreads its multiply-accumulate over
//   the frames s+B .. s+2B-1, finishing before its result is due at s+2B.
// All contributions land less than 2B frames ahead, inside a ring of four
// times the largest block, so the output is the full convolution with no delay.

#include <algorithm>
#include <cstring>

#include <Eigen/Core>

#include "nam/Linear.h"
#include "nam/LinearFft.h"

namespace nam
{

namespace
{
inline float dot (const float* a, const float* b, int n)
{
    if (n <= 0)
        return 0.0f;
    return Eigen::Map<const Eigen::VectorXf> (a, n).dot (Eigen::Map<const Eigen::VectorXf> (b, n));
}

inline std::int64_t ring_index (std::int64_t position, std::int32_t ring_size)
{
    const auto r = position % ring_size;
    return r < 0 ? r + ring_size : r;
}

void clear_tier_channel (LinearFFTState::TierChannelState& ch, const LinearFFTState::Tier& tier)
{
    std::fill (ch.input_block.begin(), ch.input_block.end(), 0.0f);
    for (auto& spectrum : ch.spectrum_ring)
        std::fill (spectrum.begin(), spectrum.end(), std::complex<float>());
    std::fill (ch.accumulator.begin(), ch.accumulator.end(), std::complex<float>());
    std::fill (ch.time_output.begin(), ch.time_output.end(), 0.0f);
    // Later tiers start half a block in, so their block boundaries fall between
    // the immediate tier's and their transforms land on different frames.
    ch.fill_position = tier.immediate ? 0 : tier.block_size / 2;
    ch.write_index = 0;
    ch.latest_index = 0;
    ch.progress = 0;
    ch.steps_left = 0;
    ch.block_start = 0;
    ch.active = false;
}
} // namespace

void Linear::_configure_fft_state()
{
    auto state = std::make_unique<LinearFFTState>();
    _fft_state.reset();
    const int rf = receptive_field;
    const int t = int (_irs.size());
    const int channels = _channel_indices();
    const auto [first, maximum] = linear::select_fft_plan (rf);
    const int h = std::min (first, rf);
    state->head_length = h;

    _head_reversed.assign (size_t (t), AlignedFloats());
    for (int i = 0; i < t; ++i)
    {
        _head_reversed[size_t (i)].resize (size_t (h));
        for (int m = 0; m < h; ++m)
            _head_reversed[size_t (i)][size_t (m)] = _irs[size_t (i)][size_t (h - 1 - m)];
    }

    std::int64_t offset = h;
    int B = h;
    int largest = h;
    std::vector<float> padded;
    while (offset < rf)
    {
        const std::int64_t remaining = (rf - offset + B - 1) / B;
        const bool immediate = state->tiers.empty();
        std::int64_t P = immediate ? std::min<std::int64_t> (remaining, 3)
                                   : (B == maximum ? remaining : std::min<std::int64_t> (remaining, 2));
        state->tiers.emplace_back();
        auto& tier = state->tiers.back();
        tier.offset = std::int32_t (offset);
        tier.block_size = B;
        tier.transform_size = 2 * B;
        tier.bins = B + 1;
        tier.partitions = std::int32_t (P);
        tier.immediate = immediate;
        tier.ir_spectra.assign (size_t (t), std::vector<LinearFFTState::Spectrum> (size_t (P)));
        padded.assign (size_t (tier.transform_size), 0.0f);
        for (int i = 0; i < t; ++i)
            for (std::int64_t p = 0; p < P; ++p)
            {
                std::fill (padded.begin(), padded.end(), 0.0f);
                const std::int64_t start = offset + p * B;
                const std::int64_t count = std::min<std::int64_t> (B, rf - start);
                std::copy_n (_irs[size_t (i)].begin() + start, count, padded.begin());
                auto& spectrum = tier.ir_spectra[size_t (i)][size_t (p)];
                spectrum.resize (size_t (tier.bins));
                tier.transform.fwd (spectrum.data(), padded.data(), tier.transform_size);
            }
        largest = std::max (largest, B);
        offset += P * B;
        if (B < maximum)
            B = std::min (2 * B, maximum);
    }

    for (auto& tier : state->tiers)
    {
        tier.channels.resize (size_t (channels));
        for (auto& ch : tier.channels)
        {
            ch.input_block.assign (size_t (tier.transform_size), 0.0f);
            ch.spectrum_ring.assign (size_t (tier.partitions), LinearFFTState::Spectrum (size_t (tier.bins)));
            ch.accumulator.assign (size_t (tier.bins), std::complex<float>());
            ch.time_output.assign (size_t (tier.transform_size), 0.0f);
            clear_tier_channel (ch, tier);
        }
    }

    state->ring_size = 4 * largest;
    state->outputs.resize (size_t (channels));
    for (auto& out : state->outputs)
        out.ring.assign (size_t (state->ring_size), 0.0f);

    // The transform caches its plans, twiddles and scratch on first use: run
    // each tier's size once here so processing never allocates.
    for (auto& tier : state->tiers)
    {
        std::vector<float> zeros (size_t (tier.transform_size), 0.0f);
        LinearFFTState::Spectrum bins (size_t (tier.bins));
        tier.transform.fwd (bins.data(), zeros.data(), tier.transform_size);
        std::fill (bins.begin(), bins.end(), std::complex<float>());
        tier.transform.inv (zeros.data(), bins.data(), tier.transform_size);
    }
    _fft_state = std::move (state);
}

void Linear::_reset_fft_state()
{
    auto& state = *_fft_state;
    state.sample_count = 0;
    for (auto& out : state.outputs)
        std::fill (out.ring.begin(), out.ring.end(), 0.0f);
    for (auto& tier : state.tiers)
        for (auto& ch : tier.channels)
            clear_tier_channel (ch, tier);
}

void Linear::_process_fft (float** input, float** output, int num_frames)
{
    _update_buffers_ (input, num_frames);
    auto& state = *_fft_state;
    const auto o = history_offset;
    const int h = state.head_length;
    const int channels = _channel_indices();
    for (int j = 0; j < num_frames; ++j)
    {
        const std::int64_t n = state.sample_count;
        for (int c = 0; c < NumOutputs(); ++c)
            output[c][j] = _bias[size_t (c)];
        for (int k = 0; k < channels; ++k)
        {
            _advance_fft_jobs (k);
            float ahead = 0.0f;
            if (state.ring_size > 0) // a zero-length response has no ring at all
            {
                float& slot = state.outputs[size_t (k)].ring[size_t (ring_index (n, state.ring_size))];
                ahead = slot;
                slot = 0.0f;
            }
            const float* history = input_history[size_t (_input_for (k))].data();
            const float head = dot (_head_reversed[size_t (_ir_for (k))].data(), history + (o + j - h + 1), h);
            output[_output_for (k)][j] += head + ahead;

            const float x = history[o + j];
            for (int tier = 0; tier < int (state.tiers.size()); ++tier)
            {
                auto& tr = state.tiers[size_t (tier)];
                auto& ch = tr.channels[size_t (k)];
                ch.input_block[size_t (ch.fill_position++)] = x;
                if (ch.fill_position == tr.block_size)
                {
                    _start_fft_block (tier, k, n - tr.block_size + 1);
                    ch.fill_position = 0;
                }
            }
        }
        ++state.sample_count;
    }
    _advance_input_buffer_ (num_frames);
}

void Linear::_start_fft_block (int tier, int channel, long long block_start)
{
    auto& tr = _fft_state->tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    ch.latest_index = ch.write_index;
    tr.transform.fwd (ch.spectrum_ring[size_t (ch.write_index)].data(), ch.input_block.data(), tr.transform_size);
    std::fill (ch.accumulator.begin(), ch.accumulator.end(), std::complex<float>());
    ch.progress = 0;
    ch.steps_left = tr.immediate ? 1 : tr.block_size;
    ch.active = true;
    ch.block_start = block_start;
    if (++ch.write_index == tr.partitions)
        ch.write_index = 0;
    std::fill_n (ch.input_block.begin(), tr.block_size, 0.0f);
    if (tr.immediate)
        _advance_fft_job (tier, channel);
}

void Linear::_advance_fft_job (int tier, int channel)
{
    auto& tr = _fft_state->tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    if (! ch.active)
        return;
    const std::uint64_t bins = std::uint64_t (tr.bins);
    const std::uint64_t total = std::uint64_t (tr.partitions) * bins;
    const std::uint64_t steps = std::uint64_t (std::max (1, ch.steps_left));
    const std::uint64_t target = std::min (total, ch.progress + (total - ch.progress + steps - 1) / steps);

    // Units run partition by partition, bin by bin; partition p pairs the input
    // block p blocks back with IR partition p. The complex multiply is written
    // out so it vectorises and skips the library's infinity handling.
    const auto& ir = tr.ir_spectra[size_t (_ir_for (channel))];
    float* acc = reinterpret_cast<float*> (ch.accumulator.data());
    std::uint64_t u = ch.progress;
    while (u < target)
    {
        const std::uint64_t p = u / bins;
        const std::uint64_t b0 = u % bins;
        const std::uint64_t b1 = std::min (bins, b0 + (target - u));
        const auto slot = (std::int64_t (ch.latest_index) - std::int64_t (p)) % tr.partitions;
        const float* x = reinterpret_cast<const float*> (ch.spectrum_ring[size_t (slot < 0 ? slot + tr.partitions : slot)].data());
        const float* w = reinterpret_cast<const float*> (ir[size_t (p)].data());
        for (std::uint64_t b = b0; b < b1; ++b)
        {
            const float xr = x[2 * b], xi = x[2 * b + 1];
            const float wr = w[2 * b], wi = w[2 * b + 1];
            acc[2 * b] += xr * wr - xi * wi;
            acc[2 * b + 1] += xr * wi + xi * wr;
        }
        u += b1 - b0;
    }
    ch.progress = target;
    --ch.steps_left;
    if (target == total)
        _finish_fft_block (tier, channel);
}

void Linear::_advance_fft_jobs (int channel)
{
    for (int tier = 0; tier < int (_fft_state->tiers.size()); ++tier)
        _advance_fft_job (tier, channel);
}

void Linear::_finish_fft_block (int tier, int channel)
{
    auto& state = *_fft_state;
    auto& tr = state.tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    tr.transform.inv (ch.time_output.data(), ch.accumulator.data(), tr.transform_size);
    auto& ring = state.outputs[size_t (channel)].ring;
    const std::int64_t base = ch.block_start + tr.offset;
    // The last sample of a B-by-B linear convolution is always zero: skip it.
    for (int i = 0; i < tr.transform_size - 1; ++i)
        ring[size_t (ring_index (base + i, state.ring_size))] += ch.time_output[size_t (i)];
    ch.active = false;
}

} // namespace nam
