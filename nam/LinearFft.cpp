// The FFT engine of nam::Linear. Timing, for a tier block covering samples
// s .. s+B-1 (completed in frame s+B-1, after that frame's ring read):
// - the head (taps 0 .. h-1) is a direct dot product in the same frame;
// - the first ("immediate") tier, at offset h = B, multiplies at once and
//   transforms back as the next block begins; its contributions land at s+B
//   and later. When that next block arrives whole in one call, the head's
//   part of it joins the same inverse transform instead of the dot products;
// - every later tier sits at offset 2B and spreads its multiply-accumulate over
//   the frames s+B .. s+2B-1, finishing before its result is due at s+2B.
// All contributions land less than 2B frames ahead, inside a ring of four
// times the largest block, so the output is the full convolution with no delay.
//
// Frames go through in runs that end at the next tier boundary: every tier's
// boundaries fall on the first tier's, so a run is at most one first-tier
// block, and the per-frame work is the ring read and the head alone.

#include <algorithm>
#include <cstring>

#include <Eigen/Core>

#include "nam/Linear.h"
#include "nam/LinearFft.h"
#include "nam/TapDot.h"

namespace nam
{

namespace
{
using Complex = std::complex<float>;

void clear_tier_channel (LinearFFTState::TierChannelState& ch, const LinearFFTState::Tier& tier)
{
    std::fill (ch.input_block.begin(), ch.input_block.end(), 0.0f);
    for (auto& spectrum : ch.spectrum_ring)
        std::fill (spectrum.begin(), spectrum.end(), Complex());
    std::fill (ch.accumulator.begin(), ch.accumulator.end(), Complex());
    std::fill (ch.time_output.begin(), ch.time_output.end(), 0.0f);
    // Later tiers start half a block in, so their block boundaries fall between
    // the immediate tier's and their transforms land on different frames.
    ch.fill_position = tier.immediate ? 0 : tier.block_size / 2;
    ch.write_index = 0;
    ch.latest_index = 0;
    ch.progress = 0;
    ch.steps_done = 0;
    ch.block_start = 0;
    ch.active = false;
    ch.whole = false;
    ch.previous_whole = false;
}

// acc[b] += x[b] * w[b] over bins b0 .. b1-1, written out so that it
// vectorises and skips the library's infinity handling.
inline void multiply_accumulate (Complex* accumulator, const Complex* input, const Complex* response, int b0, int b1)
{
    float* acc = reinterpret_cast<float*> (accumulator);
    const float* x = reinterpret_cast<const float*> (input);
    const float* w = reinterpret_cast<const float*> (response);
    for (int b = b0; b < b1; ++b)
    {
        const float xr = x[2 * b], xi = x[2 * b + 1];
        const float wr = w[2 * b], wi = w[2 * b + 1];
        acc[2 * b] += xr * wr - xi * wi;
        acc[2 * b + 1] += xr * wi + xi * wr;
    }
}

// Units `from` .. `to`-1 of a tier block's multiply-accumulate, partition by
// partition, bin by bin: partition p pairs the input block p blocks back with
// response partition p, so every bin sums its partitions in one order however
// the units are spread over frames.
void accumulate_units (const LinearFFTState::Tier& tier,
                       LinearFFTState::TierChannelState& ch,
                       const std::vector<LinearFFTState::Spectrum>& response,
                       int from,
                       int to)
{
    const int bins = tier.bins;
    int p = from / bins;
    int b = from - p * bins;
    for (int u = from; u < to; ++p)
    {
        const int b1 = std::min (bins, b + (to - u));
        int slot = ch.latest_index - p;
        if (slot < 0)
            slot += tier.partitions;
        multiply_accumulate (ch.accumulator.data(), ch.spectrum_ring[size_t (slot)].data(), response[size_t (p)].data(), b, b1);
        u += b1 - b;
        b = 0;
    }
}

// Adds `count` samples into the ring from sample position `position` on.
void add_to_ring (AlignedFloats& ring, std::int64_t position, const float* samples, int count)
{
    const auto size = std::int64_t (ring.size());
    const int start = int (position & (size - 1));
    const int first = std::min (count, int (size) - start);
    float* r = ring.data();
    for (int i = 0; i < first; ++i)
        r[start + i] += samples[i];
    for (int i = first; i < count; ++i)
        r[i - first] += samples[i];
}

// Adds the ring's `count` samples from `position` on into `out` and clears them.
void take_from_ring (AlignedFloats& ring, std::int64_t position, float* out, int count)
{
    const auto size = std::int64_t (ring.size());
    const int start = int (position & (size - 1));
    const int first = std::min (count, int (size) - start);
    float* r = ring.data();
    for (int i = 0; i < first; ++i)
        out[i] += r[start + i];
    std::fill_n (r + start, first, 0.0f);
    for (int i = first; i < count; ++i)
        out[i] += r[i - first];
    std::fill_n (r, count - first, 0.0f);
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
    AlignedFloats padded;
    const auto transform_taps = [&] (const LinearFFTState::Tier& tier, const float* taps, std::int64_t count, LinearFFTState::Spectrum& spectrum) {
        std::fill (padded.begin(), padded.end(), 0.0f);
        std::copy_n (taps, count, padded.begin());
        spectrum.resize (size_t (tier.bins));
        tier.transform->forward (padded.data(), spectrum.data());
        const float scale = 1.0f / float (tier.transform_size);
        for (auto& bin : spectrum)
            bin *= scale;
    };
    while (offset < rf)
    {
        const std::int64_t remaining = (rf - offset + B - 1) / B;
        const bool immediate = state->tiers.empty();
        std::int64_t P = immediate ? std::min<std::int64_t> (remaining, 3)
                                   : (B == maximum ? remaining : std::min<std::int64_t> (remaining, 2));
        state->tiers.emplace_back();
        auto& tier = state->tiers.back();
        tier.transform = std::make_unique<RealFft> (2 * B);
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
                const std::int64_t start = offset + p * B;
                transform_taps (tier, _irs[size_t (i)].data() + start, std::min<std::int64_t> (B, rf - start), tier.ir_spectra[size_t (i)][size_t (p)]);
            }
        if (immediate)
        {
            tier.head_spectra.resize (size_t (t));
            for (int i = 0; i < t; ++i)
                transform_taps (tier, _irs[size_t (i)].data(), h, tier.head_spectra[size_t (i)]);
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
            ch.accumulator.assign (size_t (tier.bins), Complex());
            ch.time_output.assign (size_t (tier.transform_size), 0.0f);
            clear_tier_channel (ch, tier);
        }
    }

    // Four times the largest block, a power of two whenever there are tiers
    // (a ring position is then a mask away); a head alone writes no ring.
    state->ring_size = 4 * largest;
    state->outputs.resize (size_t (channels));
    for (auto& out : state->outputs)
        out.ring.assign (size_t (state->ring_size), 0.0f);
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
    for (int c = 0; c < NumOutputs(); ++c)
        std::fill_n (output[c], num_frames, _bias[size_t (c)]);
    for (int k = 0; k < _channel_indices(); ++k)
        _process_fft_channel (k, input_history[size_t (_input_for (k))].data() + history_offset, output[_output_for (k)], num_frames);
    state.sample_count += num_frames;
    _advance_input_buffer_ (num_frames);
}

void Linear::_process_fft_channel (int channel, const float* x, float* out, int num_frames)
{
    auto& state = *_fft_state;
    const int h = state.head_length;
    const float* head = _head_reversed[size_t (_ir_for (channel))].data();
    if (state.tiers.empty())
    {
        for (int j = 0; j < num_frames; ++j)
            out[j] += tap_dot (head, x + j - h + 1, h);
        return;
    }

    auto& ring = state.outputs[size_t (channel)].ring;
    auto& first = state.tiers.front();
    auto& lead = first.channels[size_t (channel)];
    const int tiers = int (state.tiers.size());
    for (int j = 0; j < num_frames;)
    {
        const std::int64_t n = state.sample_count + j;
        int run = num_frames - j;
        for (auto& tier : state.tiers)
            run = std::min (run, tier.block_size - tier.channels[size_t (channel)].fill_position);

        // The spread jobs advance first; none of them lands inside this run.
        for (int tier = 1; tier < tiers; ++tier)
            _advance_fft_job (tier, channel, run);

        // A first-tier block that this call holds whole takes its head through
        // the transform, with the last block's sum; any other plays that sum
        // from the ring and its head directly. The head of a block reaches
        // h-1 frames into the next one: a block played directly after a whole
        // one leaves out what the whole one's transform put in the ring, and a
        // whole block after a direct one adds what the direct one's frames did
        // not cover.
        const int q = lead.fill_position; // frame j's place in its first-tier block
        if (q == 0)
        {
            lead.previous_whole = lead.whole;
            lead.whole = run == first.block_size;
            if (! lead.whole)
            {
                first.transform->inverse (lead.accumulator.data(), lead.time_output.data());
                // The last sample of a B-by-B linear convolution is always zero.
                add_to_ring (ring, n, lead.time_output.data(), first.transform_size - 1);
            }
        }
        const bool whole = lead.whole;

        take_from_ring (ring, n, out + j, run);
        if (! whole && ! lead.previous_whole)
            for (int i = 0; i < run; ++i)
                out[j + i] += tap_dot (head, x + j + i - h + 1, h);
        else if (! whole)
            for (int i = 0; i < run; ++i)
            {
                const int taps = std::min (h, q + i + 1);
                out[j + i] += tap_dot (head + (h - taps), x + j + i - taps + 1, taps);
            }
        else if (! lead.previous_whole)
            for (int i = 0; i < h - 1; ++i)
                out[j + i] += tap_dot (head, x + j + i - h + 1, h - 1 - i);

        for (int tier = 0; tier < tiers; ++tier)
        {
            auto& tr = state.tiers[size_t (tier)];
            auto& ch = tr.channels[size_t (channel)];
            std::copy_n (x + j, run, ch.input_block.begin() + ch.fill_position);
            ch.fill_position += run;
            if (ch.fill_position == tr.block_size)
            {
                ch.fill_position = 0;
                _start_fft_block (tier, channel, n + run - tr.block_size, whole ? out + j : nullptr);
            }
        }
        j += run;
    }
}

void Linear::_start_fft_block (int tier, int channel, long long block_start, float* whole_block_output)
{
    auto& tr = _fft_state->tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    ch.latest_index = ch.write_index;
    auto& spectrum = ch.spectrum_ring[size_t (ch.write_index)];
    tr.transform->forward (ch.input_block.data(), spectrum.data());
    if (++ch.write_index == tr.partitions)
        ch.write_index = 0;
    std::fill_n (ch.input_block.begin(), tr.block_size, 0.0f);
    ch.block_start = block_start;

    if (tr.immediate)
    {
        const int ir = _ir_for (channel);
        if (whole_block_output != nullptr)
        {
            // The accumulator still holds the last block's sum: add this
            // block's head and transform both back at once.
            multiply_accumulate (ch.accumulator.data(), spectrum.data(), tr.head_spectra[size_t (ir)].data(), 0, tr.bins);
            tr.transform->inverse (ch.accumulator.data(), ch.time_output.data());
            for (int i = 0; i < tr.block_size; ++i)
                whole_block_output[i] += ch.time_output[size_t (i)];
            add_to_ring (_fft_state->outputs[size_t (channel)].ring, block_start + tr.block_size,
                         ch.time_output.data() + tr.block_size, tr.block_size - 1);
        }
        std::fill (ch.accumulator.begin(), ch.accumulator.end(), Complex());
        accumulate_units (tr, ch, tr.ir_spectra[size_t (ir)], 0, tr.partitions * tr.bins);
        return;
    }
    std::fill (ch.accumulator.begin(), ch.accumulator.end(), Complex());
    ch.progress = 0;
    ch.steps_done = 0;
    ch.active = true;
}

void Linear::_advance_fft_job (int tier, int channel, int frames)
{
    auto& tr = _fft_state->tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    if (! ch.active)
        return;
    // An even share of the units per frame, rounded up, so that the last of
    // the block's B frames completes it.
    const int total = tr.partitions * tr.bins;
    ch.steps_done = std::min (tr.block_size, ch.steps_done + frames);
    const int target = int ((std::int64_t (total) * ch.steps_done + tr.block_size - 1) / tr.block_size);
    accumulate_units (tr, ch, tr.ir_spectra[size_t (_ir_for (channel))], ch.progress, target);
    ch.progress = target;
    if (ch.steps_done == tr.block_size)
        _finish_fft_block (tier, channel);
}

void Linear::_finish_fft_block (int tier, int channel)
{
    auto& state = *_fft_state;
    auto& tr = state.tiers[size_t (tier)];
    auto& ch = tr.channels[size_t (channel)];
    tr.transform->inverse (ch.accumulator.data(), ch.time_output.data());
    // The last sample of a B-by-B linear convolution is always zero: skip it.
    add_to_ring (state.outputs[size_t (channel)].ring, ch.block_start + tr.offset, ch.time_output.data(), tr.transform_size - 1);
    ch.active = false;
}

} // namespace nam
