/*
 * Turns a flat list of weights into stacked recurrent cells with a linear head, and runs audio
 * blocks through them with vector kernels. A parsed config builds the model, whose sizes and
 * weight count are checked while the base class is being initialised, before any buffer is sized.
 * One read position then walks the list through the layers, the head weights and the head bias, so
 * that order is the storage format. Processing hands the kernels raw views of the cells, whose
 * hidden and cell state persists between blocks.
 */
#include "nam/Lstm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "nam/ArchitectureConfig.h"

namespace nam
{
namespace lstm
{

namespace
{
// Everything is checked before anything is sized: the sizes a document gives
// drive the allocations, and a short weight list must never be read past.
int checked_in_channels (int in_channels, int out_channels, int num_layers, int input_size, int hidden_size, const std::vector<float>& weights)
{
    if (in_channels <= 0 || out_channels <= 0)
        return in_channels; // the base rejects the channel counts
    if (num_layers < 0)
        throw std::runtime_error ("LSTM 'num_layers' must not be negative");
    if (input_size < 1 || hidden_size < 1)
        throw std::runtime_error ("LSTM 'input_size' and 'hidden_size' must be at least 1");
    if (in_channels != input_size)
        throw std::runtime_error ("LSTM 'in_channels' must equal 'input_size'");
    // The count comes back as -1 when it does not fit in 64 bits, so that case is refused here
    // together with a short list. A list longer than required is accepted and its tail is not
    // read.
    const long long required = LSTM::required_weights (in_channels, out_channels, num_layers, input_size, hidden_size);
    if (required < 0 || (long long) weights.size() < required)
        throw std::runtime_error ("LSTM weight list is too short: expected " + std::to_string (required) + " values, got "
                                  + std::to_string (weights.size()));
    return in_channels;
}
} // namespace

// Takes 4H(I + H) gate weights, 4H biases, H hidden and H cell values, in that order. The position
// is a reference, so the next cell carries on where this one stopped. The caller must have checked
// the list's length, as nothing here does.
LSTMCell::LSTMCell (int input_size, int hidden_size, std::vector<float>::const_iterator& weights, const simd::Kernels& kernels)
    : _input_size (input_size)
    , _hidden_size (hidden_size)
    , _rows (simd::lstm_rows (kernels, hidden_size))
{
    // Sizes are rounded up to whole vectors: with 4 lanes, 3 hidden units occupy (3 + 3) / 4 * 4 =
    // 4 floats and 5 occupy 8.
    const int I = input_size, H = hidden_size, L = kernels.lanes;
    const size_t rows = size_t (_rows), paddedHidden = size_t ((H + L - 1) / L * L);
    // Document row r is gate r / H of unit r % H.
    std::vector<size_t> row (size_t (4 * H));
    // With H = 3, document row 7 is gate 2, unit 1. The kernels decide where that row lies, so the
    // table is worked out once and used for both weights and biases.
    for (int r = 0; r < 4 * H; ++r)
        row[size_t (r)] = size_t (simd::lstm_gate_row (kernels, H, r / H, r % H));
    _w.assign (rows * size_t (I + H), 0.0f);
    // The list runs along rows while the buffer runs down columns, so consecutive values land
    // `rows` floats apart. Padding rows keep the zero they were assigned.
    for (int r = 0; r < 4 * H; ++r)
        for (int c = 0; c < I + H; ++c)
            _w[size_t (c) * rows + row[size_t (r)]] = *weights++;
    _b.assign (rows, 0.0f);
    for (int r = 0; r < 4 * H; ++r)
        _b[row[size_t (r)]] = *weights++;
    // The hidden state starts at index I, directly after the unpadded input; only the hidden part
    // is rounded up to whole vectors.
    _xh.assign (size_t (I) + paddedHidden, 0.0f);
    for (int j = 0; j < H; ++j)
        _xh[size_t (I + j)] = *weights++;
    _c.assign (paddedHidden, 0.0f);
    for (int j = 0; j < H; ++j)
        _c[size_t (j)] = *weights++;
    _ifgo.assign (rows + size_t (L), 0.0f);
}

// Sums the head, out * (H + 1), the first layer, 4H(I + H) + 6H, and 8H² + 6H for each later
// layer, whose input is the H outputs of the one before. The 6H are 4H biases and two initial
// states. For one output, I = 1, H = 3 and two layers: 4 + 66 + 90 = 160.
long long LSTM::required_weights (int in_count, int out_count, int num_layers, int input_size, int hidden_size)
{
    (void) in_count;
    if (num_layers < 0 || input_size < 0 || hidden_size < 0 || out_count < 0)
        return -1;
    // 128-bit: 4 H (I + H) alone can pass 2^63 for sizes within int range.
    __extension__ typedef __int128 Wide; // (every compiler here has it; the standard names none)
    const Wide H = hidden_size, I = input_size, L = num_layers;
    Wide total = (Wide) out_count * (H + 1);
    if (L > 0)
        total += 4 * H * (I + H) + 6 * H + (L - 1) * (8 * H * H + 6 * H);
    // A total beyond 64 bits shares the -1 of negative sizes, so callers must test for a negative
    // result before comparing.
    return total > (Wide) LLONG_MAX ? -1 : (long long) total;
}

LSTM::LSTM (int in_count,
            int out_count,
            int num_layers,
            int input_size,
            int hidden_size,
            const std::vector<float>& weights,
            double expected_rate)
    : DSP (checked_in_channels (in_count, out_count, num_layers, input_size, hidden_size, weights), out_count, expected_rate)
{
    // One position serves the whole constructor: reordering the loops below would assign values to
    // the wrong place without any error.
    auto it = weights.cbegin();
    _kernels = &simd::active_kernels();
    _layers.reserve (size_t (num_layers));
    for (int i = 0; i < num_layers; ++i)
        _layers.emplace_back (i == 0 ? input_size : hidden_size, hidden_size, it, *_kernels);
    _cells.resize (size_t (num_layers));
    const int L = _kernels->lanes;
    // Same rounding as the cells' hidden state, so a head row and the padded state have equal
    // length and the extra products are with zero weights.
    _head_stride = (hidden_size + L - 1) / L * L;
    _head_weight.assign (size_t (out_count) * size_t (_head_stride), 0.0f);
    for (int r = 0; r < out_count; ++r)
        for (int c = 0; c < hidden_size; ++c)
            _head_weight[size_t (r) * size_t (_head_stride) + size_t (c)] = *it++;
    _head_bias.assign (size_t (out_count), 0.0f);
    for (int r = 0; r < out_count; ++r)
        _head_bias[size_t (r)] = *it++;
}

void LSTM::process (float** input, float** output, int num_frames)
{
    if (_layers.empty())
    {
        // No cell: the first channels pass through, the others are silent.
        for (int k = 0; k < out_channels; ++k)
            for (int i = 0; i < num_frames; ++i)
                output[k][i] = k < in_channels ? input[k][i] : 0.0f;
        return;
    }
    // The views hold raw pointers into the cells' buffers, so they are taken afresh at each call
    // rather than kept from construction.
    for (size_t i = 0; i < _layers.size(); ++i)
        _cells[i] = _layers[i].data();
    _kernels->lstm_frames (_cells.data(), int (_cells.size()), { _head_weight.data(), _head_bias.data(), out_channels, _head_stride }, input, output,
                           num_frames);
}

// Half a second of frames: 48000 gives 24000. An unset rate of -1 gives no positive count and
// falls back to 1.
int LSTM::GetPrewarmSamples()
{
    const double frames = std::trunc (0.5 * GetExpectedSampleRate());
    // Written as a negated comparison so that a NaN rate also ends up here.
    if (! (frames > 0.0))
        return 1;
    // Clamped before the cast, because converting a double outside int's range is undefined.
    return frames >= double (INT_MAX) ? INT_MAX : int (frames);
}

// Only reads the values; their ranges are checked when the model is constructed. The channel
// counts may be left out and default to 1.
LSTMConfig parse_config_json (const nlohmann::json& config)
{
    LSTMConfig c;
    c.num_layers = config_read::required_int (config, "LSTM", "num_layers");
    c.input_size = config_read::required_int (config, "LSTM", "input_size");
    c.hidden_size = config_read::required_int (config, "LSTM", "hidden_size");
    c.in_channels = config_read::optional_int (config, "LSTM", "in_channels", 1);
    c.out_channels = config_read::optional_int (config, "LSTM", "out_channels", 1);
    return c;
}

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double)
{
    return std::make_unique<LSTMConfig> (parse_config_json (config));
}

std::unique_ptr<DSP> LSTMConfig::create (std::vector<float> weights, double sample_rate)
{
    return std::make_unique<LSTM> (in_channels, out_channels, num_layers, input_size, hidden_size, weights, sample_rate);
}

} // namespace lstm
} // namespace nam
