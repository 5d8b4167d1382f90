#pragma once

// The "Linear" architecture: a bank of impulse responses with optional
// output biases. Two engines sit behind one process(): a direct dot product
// per output sample for short responses, and a zero-latency partitioned FFT
// convolution (LinearFft.h) for long ones. When the model knows the rate it
// was trained at, every Reset resamples the responses from the taps as loaded,
// so the model plays at any processing rate.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/AlignedAllocator.h"
#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{

enum class LinearImplementation : std::int32_t
{
    Auto = 0,
    Direct = 1,
    FFT = 2
};

struct LinearFFTState;

namespace linear
{

struct LinearConfig : public ModelConfig
{
    int receptive_field = 0;
    bool bias = false;
    int in_channels = 1;
    int out_channels = 1;
    LinearImplementation implementation = LinearImplementation::Auto;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) override;
};

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate);
LinearConfig parse_config_json (const nlohmann::json& config);

LinearImplementation parse_implementation (const std::string& name);
std::string implementation_to_string (LinearImplementation implementation);
LinearImplementation select_implementation (int receptive_field);
std::pair<int, int> select_fft_plan (int receptive_field);

} // namespace linear

class Linear : public Buffer
{
public:
    Linear (int in_channels,
            int out_channels,
            int receptive_field,
            bool bias,
            const std::vector<float>& weights,
            double expected_sample_rate,
            LinearImplementation implementation);
    ~Linear() override;

    void prewarm() override;
    void process (float** input, float** output, int num_frames) override;
    bool SupportsArbitrarySampleRate() override;
    int GetPrewarmSamples() override;
    void Reset (double sample_rate, int max_buffer_size) override;
    void SetMaxBufferSize (int max_buffer_size) override;

    // Throws std::invalid_argument unless the training rate is -1 (unknown)
    // or finite and above 0: what Reset refuses, asked by the loader too.
    static void check_training_sample_rate (double rate);

    // Read-only views for tests and the benchmark.
    LinearImplementation GetImplementation() const { return _implementation; }
    const std::vector<std::vector<float>>& GetImpulseResponses() const { return _irs; }
    const LinearFFTState* GetFFTState() const { return _fft_state.get(); }

private:
    void _configure_weights();
    void _configure_implementation();
    void _process_direct (float** input, float** output, int num_frames);

    void _configure_fft_state();
    void _process_fft (float** input, float** output, int num_frames);
    void _process_fft_channel (int channel, const float* x, float* out, int num_frames);
    void _start_fft_block (int tier, int channel, long long block_start, float* whole_block_output);
    void _advance_fft_job (int tier, int channel, int frames);
    void _finish_fft_block (int tier, int channel);
    void _reset_fft_state();

    int _ir_count() const;
    int _channel_indices() const;
    int _ir_for (int k) const { return _irs.size() == 1 ? 0 : k; }
    int _input_for (int k) const { return NumInputs() == 1 ? 0 : k; }
    int _output_for (int k) const { return NumOutputs() == 1 ? 0 : k; }
    int NumInputs() const;
    int NumOutputs() const;

    // Reversed, so that one output sample is one contiguous dot product, and
    // aligned, so that it runs in full-width vector loads.
    std::vector<AlignedFloats> _ir_reversed;
    std::vector<AlignedFloats> _head_reversed;
    std::vector<float> _bias;
    std::vector<std::vector<float>> _source_irs;
    std::vector<std::vector<float>> _irs;
    LinearImplementation _requested_implementation = LinearImplementation::Auto;
    LinearImplementation _implementation = LinearImplementation::Direct;
    std::unique_ptr<LinearFFTState> _fft_state;
};

} // namespace nam
