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
    const long long required = LSTM::required_weights (in_channels, out_channels, num_layers, input_size, hidden_size);
    if (required < 0 || (long long) weights.size() < required)
        throw std::runtime_error ("LSTM weight list is too short: expected " + std::to_string (required) + " values, got "
                                  + std::to_string (weights.size()));
    return in_channels;
}
} // namespace

LSTMCell::LSTMCell (int input_size, int hidden_size, std::vector<float>::const_iterator& weights, const simd::Kernels& kernels)
    : _kernels (&kernels)
    , _input_size (input_size)
    , _hidden_size (hidden_size)
    , _rows (simd::lstm_rows (kernels, hidden_size))
{
    const int I = input_size, H = hidden_size, L = kernels.lanes;
    const size_t rows = size_t (_rows), paddedHidden = size_t ((H + L - 1) / L * L);
    // Document row r is gate r / H of unit r % H.
    std::vector<size_t> row (size_t (4 * H));
    for (int r = 0; r < 4 * H; ++r)
        row[size_t (r)] = size_t (simd::lstm_gate_row (kernels, H, r / H, r % H));
    _w.assign (rows * size_t (I + H), 0.0f);
    for (int r = 0; r < 4 * H; ++r)
        for (int c = 0; c < I + H; ++c)
            _w[size_t (c) * rows + row[size_t (r)]] = *weights++;
    _b.assign (rows, 0.0f);
    for (int r = 0; r < 4 * H; ++r)
        _b[row[size_t (r)]] = *weights++;
    _xh.assign (size_t (I) + paddedHidden, 0.0f);
    for (int j = 0; j < H; ++j)
        _xh[size_t (I + j)] = *weights++;
    _c.assign (paddedHidden, 0.0f);
    for (int j = 0; j < H; ++j)
        _c[size_t (j)] = *weights++;
    _ifgo.assign (rows + size_t (L), 0.0f);
}

void LSTMCell::process_ (const float* x)
{
    std::copy (x, x + _input_size, _xh.begin());
    // Every cell state is updated from the previous hidden state before any
    // hidden value is overwritten (the kernel computes all gates first).
    _kernels->lstm_cell ({ _w.data(), _b.data(), _xh.data(), _c.data(), _ifgo.data(), _input_size, _hidden_size, _rows });
}

long long LSTM::required_weights (int in_channels, int out_channels, int num_layers, int input_size, int hidden_size)
{
    (void) in_channels;
    if (num_layers < 0 || input_size < 0 || hidden_size < 0 || out_channels < 0)
        return -1;
    // 128-bit: 4 H (I + H) alone can pass 2^63 for sizes within int range.
    const __int128 H = hidden_size, I = input_size, L = num_layers;
    __int128 total = (__int128) out_channels * (H + 1);
    if (L > 0)
        total += 4 * H * (I + H) + 6 * H + (L - 1) * (8 * H * H + 6 * H);
    return total > (__int128) LLONG_MAX ? -1 : (long long) total;
}

LSTM::LSTM (int in_channels,
            int out_channels,
            int num_layers,
            int input_size,
            int hidden_size,
            const std::vector<float>& weights,
            double expected_sample_rate)
    : DSP (checked_in_channels (in_channels, out_channels, num_layers, input_size, hidden_size, weights), out_channels, expected_sample_rate)
{
    auto it = weights.cbegin();
    const simd::Kernels& kernels = simd::active_kernels();
    _layers.reserve (size_t (num_layers));
    for (int i = 0; i < num_layers; ++i)
        _layers.emplace_back (i == 0 ? input_size : hidden_size, hidden_size, it, kernels);
    _head_weight.resize (out_channels, hidden_size);
    for (int r = 0; r < out_channels; ++r)
        for (int c = 0; c < hidden_size; ++c)
            _head_weight (r, c) = *it++;
    _head_bias.resize (out_channels);
    for (int r = 0; r < out_channels; ++r)
        _head_bias (r) = *it++;
    _input = Eigen::VectorXf::Zero (input_size);
    _output = Eigen::VectorXf::Zero (out_channels);
}

void LSTM::_process_sample()
{
    if (_layers.empty())
    {
        const int n = std::min<int> (int (_input.size()), out_channels);
        _output.setZero();
        _output.head (n) = _input.head (n);
        return;
    }
    _layers.front().process_ (_input.data());
    for (size_t i = 1; i < _layers.size(); ++i)
        _layers[i].process_ (_layers[i - 1].get_hidden_state().data());
    // A dot product per output: for one or a few outputs the general
    // product's setup (a call, a clearing of the result) cost as much as
    // the products.
    const auto hidden = _layers.back().get_hidden_state();
    for (int r = 0; r < out_channels; ++r)
        _output (r) = _head_weight.row (r).dot (hidden) + _head_bias (r);
}

void LSTM::process (float** input, float** output, int num_frames)
{
    for (int i = 0; i < num_frames; ++i)
    {
        for (int k = 0; k < in_channels; ++k)
            _input (k) = input[k][i];
        _process_sample();
        for (int k = 0; k < out_channels; ++k)
            output[k][i] = _output (k);
    }
}

int LSTM::GetPrewarmSamples()
{
    const double frames = std::trunc (0.5 * GetExpectedSampleRate());
    if (! (frames > 0.0))
        return 1;
    return frames >= double (INT_MAX) ? INT_MAX : int (frames);
}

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
