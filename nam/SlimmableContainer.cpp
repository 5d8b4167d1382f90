/*
 * Holds several one-channel models of different sizes and runs one of them at a time. Each
 * submodel covers the sizes below its max_value, and SetSlimmableSize turns a requested size into
 * an index, resets that submodel and then makes it the active one. Processing, prewarming and
 * buffer sizing go to the active submodel alone. The others are brought up to date when they are
 * selected, from the sample rate and block size the container has stored.
 */
#include "nam/SlimmableContainer.h"

#include <sstream>
#include <stdexcept>

#include "nam/get_dsp.h"

namespace nam
{
namespace container
{

ContainerModel::ContainerModel (std::vector<Submodel> submodels, double expected_rate)
    : DSP (1, 1, expected_rate)
    , _submodels (std::move (submodels))
{
    if (_submodels.empty())
        throw std::runtime_error ("ContainerModel: no submodels provided");
    // Equal values are refused too: the second of two equal submodels could not be reached by the
    // lookup, which takes the first match.
    for (size_t i = 1; i < _submodels.size(); ++i)
        if (_submodels[i - 1].max_value >= _submodels[i].max_value)
            throw std::runtime_error ("ContainerModel: submodels must be sorted by ascending max_value");
    if (_submodels.back().max_value < 1.0)
        throw std::runtime_error ("ContainerModel: last submodel max_value must be >= 1.0");
    for (const auto& sub : _submodels)
    {
        if (! sub.model)
            throw std::runtime_error ("ContainerModel: null submodel provided");
        const double rate = sub.model->GetExpectedSampleRate();
        // The rates are compared only when both sides state one; -1.0 means unstated.
        if (rate != expected_rate && rate != -1.0 && expected_rate != -1.0)
        {
            std::ostringstream message;
            message << "ContainerModel: submodel sample rate mismatch (expected " << expected_rate << ", got " << rate << ")";
            throw std::runtime_error (message.str());
        }
        // The container hands the caller's one-channel arrays on unchanged.
        if (sub.model->NumInputChannels() != 1 || sub.model->NumOutputChannels() != 1)
            throw std::runtime_error ("ContainerModel: submodels must have one input and one output channel");
    }
    // Starts on the last submodel, the one with the highest max_value, until a size is requested.
    _active_index.store (_submodels.size() - 1, std::memory_order_release);
}

void ContainerModel::prewarm() { _active().prewarm(); }

void ContainerModel::process (float** input, float** output, int num_frames) { _active().process (input, output, num_frames); }

int ContainerModel::GetPrewarmSamples() { return _active().GetPrewarmSamples(); }

// Goes to inactive submodels as well, because a later switch resets them and they must follow the
// same setting then.
void ContainerModel::SetPrewarmOnReset (bool prewarm)
{
    DSP::SetPrewarmOnReset (prewarm);
    for (auto& sub : _submodels)
        sub.model->SetPrewarmOnReset (prewarm);
}

void ContainerModel::SetMaxBufferSize (int max_frames)
{
    DSP::SetMaxBufferSize (max_frames);
    // Wrapped in another model, the container is sized without a Reset: the
    // active submodel must take the same blocks.
    _active().SetMaxBufferSize (max_frames);
}

// The lock keeps SetSlimmableSize from switching submodels halfway through. Inactive ones are not
// reset here; the stored rate and block size are applied when one is chosen.
void ContainerModel::Reset (double sample_rate, int max_frames)
{
    std::lock_guard<std::mutex> lock (_mutex);
    processing_sample_rate = sample_rate;
    DSP::SetMaxBufferSize (max_frames);
    _active().Reset (sample_rate, max_frames);
}

// Lists the sizes at which the choice changes. Limits of 0.3, 0.6 and 1.0 give 0.3 and 0.6; the
// last is left out because nothing follows it, so a single submodel gives an empty list.
std::vector<double> ContainerModel::GetSlimmableSizeBreakpoints() const
{
    std::vector<double> breakpoints;
    for (size_t i = 0; i + 1 < _submodels.size(); ++i)
        breakpoints.push_back (_submodels[i].max_value);
    return breakpoints;
}

// Limits are exclusive: with 0.3, 0.6 and 1.0, a size of 0.29 picks index 0 and 0.3 picks index 1.
// A size of 1.0 exceeds no limit strictly below it in the list's end, so it falls through to the
// last submodel, index 2.
size_t ContainerModel::_get_index_for_slimmable_size (double size) const
{
    for (size_t i = 0; i < _submodels.size(); ++i)
        if (_submodels[i].max_value > size)
            return i;
    return _submodels.size() - 1;
}

// The first comparison avoids the lock when nothing changes; the second is needed because another
// thread may have switched while this one waited.
void ContainerModel::SetSlimmableSize (double size)
{
    const size_t index = _get_index_for_slimmable_size (size);
    if (index == _active_index.load (std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock (_mutex);
    if (index == _active_index.load (std::memory_order_acquire))
        return;
    // Before any processing rate has been set, the container's expected rate is used instead.
    const double rate = HasProcessingSampleRate() ? GetProcessingSampleRate() : GetExpectedSampleRate();
    _submodels[index].model->Reset (rate, GetMaxBufferSize());
    // Stored only after the reset, so a thread that reads the new index with acquire order also
    // sees the finished reset. If the reset throws, the previous submodel stays active.
    _active_index.store (index, std::memory_order_release);
}

// The weight list is ignored, since each entry's nested model document is what gets built. Entries
// are kept in document order and not sorted; the constructor rejects them if they do not ascend.
std::unique_ptr<DSP> ContainerConfig::create (std::vector<float>, double sample_rate)
{
    const auto& list = config.at ("submodels");
    if (! list.is_array() || list.empty())
        throw std::runtime_error ("SlimmableContainer: 'submodels' must be a non-empty array");
    std::vector<Submodel> submodels;
    for (const auto& element : list)
    {
        Submodel sub;
        sub.max_value = element.at ("max_value").get<double>();
        sub.model = get_dsp (element.at ("model"));
        submodels.push_back (std::move (sub));
    }
    return std::make_unique<ContainerModel> (std::move (submodels), sample_rate);
}

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double)
{
    auto result = std::make_unique<ContainerConfig>();
    result->config = config;
    return result;
}

} // namespace container
} // namespace nam
