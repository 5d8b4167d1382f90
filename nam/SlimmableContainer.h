#pragma once

// The "SlimmableContainer" architecture: complete models of increasing size
// in one document. A size value picks the one submodel that runs; every call
// is forwarded to it. Size changes may come from another thread: they reset
// the newly chosen submodel under a lock and publish it atomically, so the
// audio thread never takes the lock and never sees a half-prepared model.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace container
{

struct Submodel
{
    double max_value = 0.0;
    std::unique_ptr<DSP> model;
};

class ContainerModel : public DSP, public SlimmableModel
{
public:
    ContainerModel (std::vector<Submodel> submodels, double expected_sample_rate);

    void prewarm() override;
    void process (float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override;
    void Reset (double sample_rate, int max_buffer_size) override;
    void SetPrewarmOnReset (bool prewarm) override;
    void SetMaxBufferSize (int max_buffer_size) override;

    void SetSlimmableSize (double size) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

    size_t GetActiveIndex() const { return _active_index.load (std::memory_order_acquire); }
    const std::vector<Submodel>& submodels() const { return _submodels; }

private:
    size_t _get_index_for_slimmable_size (double size) const;
    DSP& _active() { return *_submodels[_active_index.load (std::memory_order_acquire)].model; }

    std::vector<Submodel> _submodels;
    std::atomic<size_t> _active_index { 0 };
    std::mutex _mutex;
};

struct ContainerConfig : public ModelConfig
{
    nlohmann::json config;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) override;
};

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate);

} // namespace container
} // namespace nam
