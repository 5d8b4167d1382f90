/*
 * Convolves audio with one or more impulse responses and adds a bias per output, either by direct
 * dot products over the input history or through a partitioned FFT engine. A table picks the
 * engine and partition sizes from the response length unless the document names an engine. The
 * constructor keeps an untouched copy of the responses; Reset resamples that copy to the
 * processing rate, which can change the length and with it the engine. The reversed taps,
 * receptive_field and the engine's state therefore have to be renewed together whenever the length
 * or block size changes.
 */
#include "nam/Linear.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <stdexcept>

#include <Eigen/Core>

#include "nam/ArchitectureConfig.h"
#include "nam/document_guards.h"
#include "nam/LinearFft.h"
#include "nam/TapDot.h"

namespace nam
{
namespace linear
{

namespace
{
// Rows are searched from the top, so they must stay in ascending order of max_ir_length.
struct DispatchRow
{
    // Inclusive: 1024 taps still take the first row, 1025 the second.
    int max_ir_length;
    LinearImplementation engine;
    // Filled in for the Direct row too, because select_fft_plan reads the sizes whatever engine
    // the row names.
    int first_partition;
    int max_partition;
};

// Which engine a response length gets under "auto", and the partition sizes
// of the FFT engine: short first partitions keep the head's direct part cheap,
// longer maximum partitions keep the per-frame spectral work low for long IRs.
constexpr DispatchRow _LINEAR_FFT_DISPATCH[] = {
    { 1024, LinearImplementation::Direct, 128, 256 },
    { 2048, LinearImplementation::FFT, 128, 512 },
    { 4096, LinearImplementation::FFT, 128, 1024 },
    { 8192, LinearImplementation::FFT, 128, 2048 },
    { 48000, LinearImplementation::FFT, 64, 4096 },
    { 240000, LinearImplementation::FFT, 64, 8192 },
    { INT_MAX, LinearImplementation::FFT, 64, 8192 },
};

const DispatchRow& dispatch_row (int receptive_field)
{
    for (const auto& row : _LINEAR_FFT_DISPATCH)
        if (row.max_ir_length >= receptive_field)
            return row;
    // The last row's INT_MAX limit matches every int, so the loop has returned by now; this gives
    // the function a value on all paths.
    return _LINEAR_FFT_DISPATCH[std::size (_LINEAR_FFT_DISPATCH) - 1];
}
} // namespace

// Matching ignores case and accepts several aliases per engine. The error quotes the name as it
// was written.
LinearImplementation parse_implementation (const std::string& name)
{
    std::string lower = name;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return char (std::tolower (c)); });
    if (lower == "auto")
        return LinearImplementation::Auto;
    if (lower == "direct" || lower == "legacy" || lower == "old")
        return LinearImplementation::Direct;
    if (lower == "fft" || lower == "partitioned_fft" || lower == "partitioned-fft")
        return LinearImplementation::FFT;
    throw std::runtime_error ("Unsupported Linear implementation: " + name);
}

std::string implementation_to_string (LinearImplementation implementation)
{
    switch (implementation)
    {
        case LinearImplementation::Auto: return "auto";
        case LinearImplementation::Direct: return "direct";
        case LinearImplementation::FFT: return "fft";
    }
    // Reached only by a value cast from outside the enumeration; the Linear constructor calls this
    // function just for that check.
    throw std::runtime_error ("Unsupported Linear implementation enum");
}

LinearImplementation select_implementation (int receptive_field)
{
    return dispatch_row (receptive_field).engine;
}

// Returns the first and the maximum partition size: a response of 10000 taps falls in the 48000
// row and gets 64 and 4096.
std::pair<int, int> select_fft_plan (int receptive_field)
{
    const auto& row = dispatch_row (receptive_field);
    return { row.first_partition, row.max_partition };
}

LinearConfig parse_config_json (const nlohmann::json& config)
{
    LinearConfig c;
    c.receptive_field = config_read::required_int (config, "Linear", "receptive_field");
    if (c.receptive_field < 0)
        throw std::runtime_error ("Linear 'receptive_field' must not be negative");
    c.bias = config_read::required (config, "Linear", "bias").get<bool>();
    c.in_channels = config_read::optional_int (config, "Linear", "in_channels", 1);
    c.out_channels = config_read::optional_int (config, "Linear", "out_channels", 1);
    // The lookups above have already thrown for a config that is not an object. Without the key,
    // the struct's own default stays.
    if (config.contains ("implementation"))
        c.implementation = parse_implementation (config.at ("implementation").get<std::string>());
    return c;
}

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double)
{
    return std::make_unique<LinearConfig> (parse_config_json (config));
}

std::unique_ptr<DSP> LinearConfig::create (std::vector<float> weights, double sample_rate)
{
    return std::make_unique<Linear> (in_channels, out_channels, receptive_field, bias, weights, sample_rate, implementation);
}

} // namespace linear

namespace
{
// Everything a document can get wrong is checked before the base allocates
// its 32 x rf history per input channel: the layout, the weight count (in 64
// bits, so no product wraps) and the total number of taps.
int checked_receptive_field (int in, int out, int rf, bool bias, const std::vector<float>& weights)
{
    if (in <= 0 || out <= 0)
        return rf; // the base rejects the channel counts before it allocates
    if (rf < 0)
        throw std::runtime_error ("Linear 'receptive_field' must not be negative");
    // One to many and many to one are allowed, as are equal counts; 2 in and 3 out is refused.
    if (in != out && in != 1 && out != 1)
        throw std::runtime_error ("Linear requires equal channel counts or one input/output channel");
    // Equal counts share one response and one bias. With 100 taps and bias, 2 in and 2 out need
    // 101 weights, 1 in and 2 out need 202, and 2 in and 1 out need 201.
    const std::int64_t irs = in == out ? 1 : std::max (in, out);
    const std::int64_t biases = in == out ? 1 : out;
    const std::int64_t expected = std::int64_t (rf) * irs + (bias ? biases : 0);
    if (std::int64_t (weights.size()) != expected)
        throw std::runtime_error ("Linear parameter count does not match impulse responses and output biases");
    if (std::int64_t (rf) * std::max (in, out) > guard::kMaxHistoryFrames)
        throw std::runtime_error ("Linear impulse responses are too long");
    return rf;
}

// Cubic interpolation through four neighbouring taps. ratio is the new rate over the old, so the
// length grows with it; gain offsets the changed number of taps, keeping the response's sum
// roughly the same.
std::vector<float> resample_ir (const std::vector<float>& source, double ratio, double gain)
{
    const auto L = std::int64_t (source.size());
    const double length = std::ceil (double (L) * ratio);
    // Tested before the conversion to an integer, which is undefined for a value out of range.
    if (! std::isfinite (length) || length > double (INT_MAX))
        throw std::length_error ("Resampled Linear impulse response is too large");
    // An empty response becomes a single zero tap, so a resampled response has at least one.
    const auto n = std::max<std::int64_t> (1, std::int64_t (length));
    std::vector<float> result (size_t (n), 0.0f);
    // Positions beyond either end read as silence, which lets the four-point window run over the
    // edges.
    auto tap = [&] (std::int64_t i) { return i >= 0 && i < L ? double (source[size_t (i)]) : 0.0; };
    for (std::int64_t j = 0; j < n; ++j)
    {
        // Output tap j sits at j / ratio in the source. At ratio 2, j = 3 gives x = 1.5, so i = 1
        // and u = 0.5, and the value is (-p0 + 9 p1 + 9 p2 - p3) / 16. When u is 0 it is exactly
        // p1.
        const double x = double (j) / ratio;
        const double fi = std::floor (x);
        const auto i = std::int64_t (fi);
        const double u = x - fi;
        const double p0 = tap (i - 1), p1 = tap (i), p2 = tap (i + 1), p3 = tap (i + 2);
        const double value = p1 + 0.5 * u * ((p2 - p0) + u * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + u * (3.0 * (p1 - p2) + p3 - p0)));
        result[size_t (j)] = float (value * gain);
    }
    return result;
}
} // namespace

Linear::Linear (int in_count,
                int out_count,
                int field,
                bool bias,
                const std::vector<float>& weights,
                double expected_rate,
                LinearImplementation implementation)
    : Buffer (in_count, out_count, checked_receptive_field (in_count, out_count, field, bias, weights), expected_rate)
    , _requested_implementation (implementation)
    , _implementation (LinearImplementation::Direct)
{
    (void) linear::implementation_to_string (implementation); // rejects values outside the enumeration

    const int t = _ir_count();
    const int rf = field;
    _irs.resize (size_t (t));
    // Responses lie back to back, with the biases after the last one. With 3 taps, 1 in and 2 out,
    // the responses are weights 0-2 and 3-5 and the biases 6 and 7.
    for (int k = 0; k < t; ++k)
        _irs[size_t (k)].assign (weights.begin() + std::ptrdiff_t (k) * rf, weights.begin() + std::ptrdiff_t (k + 1) * rf);
    // Reset starts from this copy each time, so repeated rate changes do not pile up interpolation
    // errors.
    _source_irs = _irs;
    _configure_weights();

    _bias.assign (size_t (NumOutputs()), 0.0f);
    if (bias)
    {
        const size_t first = size_t (rf) * size_t (t);
        // With equal channel counts one stored bias serves every output; otherwise each output has
        // its own.
        const int e = NumInputs() == NumOutputs() ? 1 : NumOutputs();
        for (int c = 0; c < NumOutputs(); ++c)
            _bias[size_t (c)] = weights[first + (e == 1 ? 0 : size_t (c))];
    }
    _configure_implementation();
}

Linear::~Linear() = default;

int Linear::NumInputs() const { return in_channels; }
int Linear::NumOutputs() const { return out_channels; }

int Linear::_ir_count() const
{
    return NumInputs() == NumOutputs() ? 1 : std::max (NumInputs(), NumOutputs());
}

// Number of input-to-output paths, which differs from the number of responses when the counts are
// equal: 2 in and 2 out have two paths sharing one response, 1 in and 3 out have three of each.
int Linear::_channel_indices() const { return std::max (NumInputs(), NumOutputs()); }

// Reversed, the taps line up with history in ascending time: a, b, c becomes c, b, a against
// x[n-2], x[n-1], x[n], so a plain dot product gives the convolution. receptive_field must already
// equal the length of each response.
void Linear::_configure_weights()
{
    const int rf = receptive_field;
    _ir_reversed.assign (_irs.size(), AlignedFloats());
    for (size_t k = 0; k < _irs.size(); ++k)
    {
        auto& reversed = _ir_reversed[k];
        reversed.resize (size_t (rf));
        for (int m = 0; m < rf; ++m)
            reversed[size_t (m)] = _irs[k][size_t (rf - 1 - m)];
    }
}

// Starts from the requested engine, not the current one, so "auto" is decided anew after a length
// change: 1000 taps run directly, but resampled to 2000 they go to the FFT.
void Linear::_configure_implementation()
{
    auto engine = _requested_implementation;
    if (engine == LinearImplementation::Auto)
        engine = linear::select_implementation (receptive_field);
    if (engine == LinearImplementation::FFT)
    {
        _implementation = LinearImplementation::FFT;
        _configure_fft_state();
    }
    else
    {
        _implementation = LinearImplementation::Direct;
        // prewarm takes a present state to mean that the FFT engine is in use, so none may be left
        // behind.
        _fft_state.reset();
        _head_reversed.clear();
    }
}

void Linear::process (float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    if (_implementation == LinearImplementation::FFT)
        _process_fft (input, output, num_frames);
    else
        _process_direct (input, output, num_frames);
}

void Linear::_process_direct (float** input, float** output, int num_frames)
{
    _update_buffers_ (input, num_frames);
    const auto o = history_offset;
    const int rf = receptive_field;
    // Outputs start at their bias and the paths add to them, so with several inputs and one output
    // the contributions sum while the bias counts once.
    for (int c = 0; c < NumOutputs(); ++c)
        std::fill (output[c], output[c] + num_frames, _bias[size_t (c)]);
    for (int k = 0; k < _channel_indices(); ++k)
    {
        const float* taps = _ir_reversed[size_t (_ir_for (k))].data();
        const float* history = input_history[size_t (_input_for (k))].data();
        float* out = output[_output_for (k)];
        // The window ends at the current frame: with 3 taps, offset 10 and i = 0 it covers history
        // 8 to 10. At least rf - 1 older frames must therefore lie before the offset.
        for (int i = 0; i < num_frames; ++i)
            out[i] += tap_dot (taps, history + (o + i - rf + 1), rf);
    }
    _advance_input_buffer_ (num_frames);
}

void Linear::check_training_sample_rate (double rate)
{
    // -1 stands for an unknown rate. NaN fails both tests and is refused.
    if (! (rate == -1.0 || (std::isfinite (rate) && rate > 0.0)))
        throw std::invalid_argument ("Linear training sample rate must be finite and positive, or unknown (-1)");
}

// Checks and resampling work on locals, so an exception before the move below leaves the current
// response in use.
void Linear::Reset (double sample_rate, int max_frames)
{
    if (! std::isfinite (sample_rate) || sample_rate <= 0.0)
        throw std::invalid_argument ("Linear processing sample rate must be finite and positive");
    const double training = GetExpectedSampleRate();
    check_training_sample_rate (training);
    if (max_frames < 0)
        throw std::invalid_argument ("Linear maximum buffer size must be non-negative");

    std::vector<std::vector<float>> irs = _source_irs;
    // With an unknown or equal rate the taps are used unchanged. From 48000 to 96000, ratio is 2
    // and gain 0.5, and 1000 taps become 2000.
    if (training != -1.0 && training != sample_rate)
    {
        const double ratio = sample_rate / training;
        const double gain = training / sample_rate;
        for (auto& ir : irs)
            ir = resample_ir (ir, ratio, gain);
        // A document rate far from the processing rate must not turn a modest
        // response into gigabytes; four times the document limit still covers
        // any real rate change (48 kHz to 192 kHz).
        if (std::int64_t (irs.front().size()) * _channel_indices() > 4 * guard::kMaxHistoryFrames)
            throw std::length_error ("Resampled Linear impulse response is too large");
    }
    const std::int64_t new_rf = std::int64_t (irs.front().size());
    if (new_rf + 32 * std::int64_t (max_frames) > INT_MAX)
        throw std::length_error ("Linear input buffer is too large");

    _irs = std::move (irs);
    receptive_field = int (new_rf);
    _configure_weights();
    // Runs last, after the new length and taps are in place.
    DSP::Reset (sample_rate, max_frames);
}

void Linear::SetMaxBufferSize (int max_frames)
{
    // The sum is formed in 64 bits, so the int arithmetic in the call below cannot overflow.
    if (max_frames < 0 || 32 * std::int64_t (max_frames) + receptive_field > INT_MAX)
        throw std::length_error ("Linear input buffer is too large");
    DSP::SetMaxBufferSize (max_frames);
    _set_receptive_field (receptive_field, 32 * max_frames + receptive_field);
    for (auto& scratch : output_block)
        scratch.resize (size_t (max_frames), 0.0f);
    _configure_implementation();
}

// A finite response fed only silence ends with a history of zeros, so clearing the buffers
// replaces running silent frames through the model.
void Linear::prewarm()
{
    // A model that was never sized gets room for 4096 frames first.
    if (max_buffer_size == 0)
        SetMaxBufferSize (4096);
    for (auto& history : input_history)
        std::fill (history.begin(), history.end(), 0.0f);
    for (auto& scratch : output_block)
        std::fill (scratch.begin(), scratch.end(), 0.0f);
    _reset_input_buffer();
    if (_fft_state)
        _reset_fft_state();
}

int Linear::GetPrewarmSamples() { return receptive_field; }

// Reset can adapt the response only when the training rate is known; an unknown rate of -1 gives
// false.
bool Linear::SupportsArbitrarySampleRate()
{
    const double training = GetExpectedSampleRate();
    return std::isfinite (training) && training > 0.0;
}

} // namespace nam
