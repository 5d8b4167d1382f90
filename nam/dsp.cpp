/*
 * Supplies the default behaviour of a model, which passes audio through, and the flat sample
 * history for models that look back over their input. Reset stores the rate, sizes the buffers and
 * may then prewarm, which feeds silence through the virtual process. In Buffer, a block is written
 * at history_offset without moving it, so a derived class advances the offset once it has read the
 * block.
 */
#include "nam/dsp.h"

#include <algorithm>
#include <stdexcept>

namespace nam
{

thread_local bool gPrewarmOnResetDefault = true;

// Models copy the default when constructed, so the scope must cover their construction; existing
// ones keep their flag.
ScopedPrewarmOnResetDefault::ScopedPrewarmOnResetDefault (bool value) : _previous (gPrewarmOnResetDefault)
{
    gPrewarmOnResetDefault = value;
}

ScopedPrewarmOnResetDefault::~ScopedPrewarmOnResetDefault()
{
    gPrewarmOnResetDefault = _previous;
}

DSP::DSP (int in_channels_, int out_channels_, double expected_sample_rate_)
    : expected_sample_rate (expected_sample_rate_),
      prewarm_on_reset (gPrewarmOnResetDefault),
      in_channels (in_channels_),
      out_channels (out_channels_)
{
    // Rejected before a derived constructor runs, since a negative count cast to size_t would ask
    // for an enormous vector.
    if (in_channels <= 0 || out_channels <= 0)
        throw std::runtime_error ("Channel counts must be positive");
}

void DSP::prewarm()
{
    if (max_buffer_size == 0)
        SetMaxBufferSize (4096);
    const int samples = GetPrewarmSamples();
    if (samples == 0)
        return;
    const int block = std::max (1, max_buffer_size);

    std::vector<std::vector<float>> inputs (static_cast<size_t> (in_channels), std::vector<float> (static_cast<size_t> (block), 0.0f));
    std::vector<std::vector<float>> outputs (static_cast<size_t> (out_channels), std::vector<float> (static_cast<size_t> (block), 0.0f));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& v : inputs)
        inPtrs.push_back (v.data());
    for (auto& v : outputs)
        outPtrs.push_back (v.data());

    // Runs whole blocks only, so the count is rounded up: 5000 samples in blocks of 4096 take two
    // calls, or 8192 frames. The long long counter cannot overflow when it steps past an int
    // limit.
    for (long long done = 0; done < samples; done += block)
        process (inPtrs.data(), outPtrs.data(), block);
}

void DSP::process (float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    const int copied = std::min (in_channels, out_channels);
    // With two inputs and one output the second input is ignored; with one input and two outputs
    // the second output is silent. An output that is its own input already holds the result.
    for (int c = 0; c < copied; ++c)
        if (output[c] != input[c])
            std::copy (input[c], input[c] + num_frames, output[c]);
    for (int c = copied; c < out_channels; ++c)
        std::fill (output[c], output[c] + num_frames, 0.0f);
}

void DSP::Reset (double sample_rate, int max_buffer_size_)
{
    processing_sample_rate = sample_rate;
    // Sizing follows the rate, so an override can read it, and precedes the prewarm, whose block
    // length it sets.
    SetMaxBufferSize (max_buffer_size_);
    if (GetPrewarmOnReset())
        prewarm();
}

void DSP::SetPrewarmOnReset (bool prewarm)
{
    prewarm_on_reset = prewarm;
}

void DSP::SetMaxBufferSize (int max_buffer_size_)
{
    max_buffer_size = max_buffer_size_;
}

double DSP::GetLoudness() const
{
    if (! loudness.has_value())
        throw std::runtime_error ("Asked for loudness of a model that doesn't know how loud it is!");
    return *loudness;
}

void DSP::SetLoudness (double value)
{
    loudness = value;
}

void DSP::ResetAndPrewarm (double sample_rate, int max_buffer_size_)
{
    const bool previous = GetPrewarmOnReset();
    SetPrewarmOnReset (true);
    try
    {
        Reset (sample_rate, max_buffer_size_);
    }
    catch (...)
    {
        SetPrewarmOnReset (previous);
        throw;
    }
    SetPrewarmOnReset (previous);
}

// ---------------------------------------------------------------------------

Buffer::Buffer (int in_channels_, int out_channels_, int receptive_field_, double expected_sample_rate_)
    : DSP (in_channels_, out_channels_, expected_sample_rate_)
{
    _set_receptive_field (receptive_field_);
}

void Buffer::_set_receptive_field (int receptive_field_)
{
    // The product is formed in 64 bits, as a large field times 32 would overflow int. A field of
    // 100 gives 3200 samples per channel.
    _set_receptive_field (receptive_field_, 32 * static_cast<std::int64_t> (receptive_field_));
}

void Buffer::_set_receptive_field (int receptive_field_, std::int64_t input_buffer_size)
{
    receptive_field = receptive_field_;
    input_history.resize (static_cast<size_t> (in_channels));
    for (auto& h : input_history)
        h.assign (static_cast<size_t> (input_buffer_size), 0.0f);
    output_block.resize (static_cast<size_t> (out_channels));
    // Starting at receptive_field leaves that many zeros before the first sample, so early frames
    // look back on silence.
    _reset_input_buffer();
}

void Buffer::_update_buffers_ (float** input, int num_frames)
{
    // For 64 frames and a field of 100 this is 2148, which the doubling below rounds up to 4096.
    const std::int64_t required = 32 * static_cast<std::int64_t> (num_frames) + receptive_field;
    for (auto& h : input_history)
    {
        if (static_cast<std::int64_t> (h.size()) < required)
        {
            std::int64_t length = 2;
            while (length < required)
                length *= 2;
            h.assign (static_cast<size_t> (length), 0.0f);
        }
    }
    // All channels have equal length, so the first one speaks for them.
    if (! input_history.empty() && history_offset + num_frames > static_cast<std::int64_t> (input_history[0].size()))
        _rewind_buffers_();

    for (size_t c = 0; c < input_history.size(); ++c)
        std::copy (input[c], input[c] + num_frames, input_history[c].begin() + history_offset);

    for (auto& block : output_block)
        block.assign (static_cast<size_t> (std::max (0, num_frames)), 0.0f);
}

void Buffer::_rewind_buffers_()
{
    // With a field of 100 and an offset of 4068, samples 3968 to 4067 move to 0 to 99 and writing
    // resumes at 100. The copy runs forwards to a lower address, so overlapping ranges are fine.
    if (! input_history.empty() && receptive_field >= 1)
        for (auto& h : input_history)
            std::copy (h.begin() + (history_offset - receptive_field), h.begin() + history_offset, h.begin());
    history_offset = receptive_field;
}

} // namespace nam
