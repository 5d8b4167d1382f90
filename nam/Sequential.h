#pragma once

// The "Sequential" architecture: complete models chained output to input,
// behaving as one model. Intermediate blocks live in buffers sized by the
// maximum block size, so processing allocates nothing.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace sequential
{

class SequentialModel : public DSP
{
public:
    SequentialModel (std::vector<std::unique_ptr<DSP>> models, double expected_sample_rate);

    void process (float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override;
    void Reset (double sample_rate, int max_buffer_size) override;
    void SetPrewarmOnReset (bool prewarm) override;
    void SetMaxBufferSize (int max_buffer_size) override;

    const std::vector<std::unique_ptr<DSP>>& models() const { return _models; }

private:
    std::vector<std::unique_ptr<DSP>> _models;
    std::vector<std::vector<std::vector<float>>> _buffers;
    std::vector<std::vector<float*>> _buffer_pointers;
};

struct SequentialConfig : public ModelConfig
{
    nlohmann::json config;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) override;
};

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate);

} // namespace sequential
} // namespace nam
