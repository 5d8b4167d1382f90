/*
 * Chains complete models so that each one's output block becomes the next one's input. The
 * config's children are built first, then the constructor checks that they are present, agree on a
 * sample rate and have matching channel counts. SetMaxBufferSize sizes one intermediate buffer per
 * link and passes the limit on to the children; it or Reset must run before blocks are processed.
 * Reset also holds back the children's own prewarming, so that the chain is warmed as a whole.
 */
#include "nam/Sequential.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <stdexcept>

#include "nam/get_dsp.h"

namespace nam
{
namespace sequential
{

namespace
{
using Models = std::vector<std::unique_ptr<DSP>>;

// Repeated in each helper below, because the helpers dereference models while the base class is
// being initialised, before the constructor's body could check anything.
void validate_models_present (const Models& models)
{
    if (models.empty())
        throw std::runtime_error ("Sequential: 'models' must be a non-empty array");
    for (const auto& m : models)
        if (! m)
            throw std::runtime_error ("SequentialModel: null model provided");
}

// A rate of -1.0 stands for "not stated" and is skipped. If the caller states none, the first
// child that does sets it: children at -1, 48000 and 48000 resolve to 48000, while a further one
// at 44100 throws. If none states a rate, the result stays -1.0.
double resolve_expected_sample_rate (const Models& models, double rate)
{
    validate_models_present (models);
    for (const auto& m : models)
    {
        const double child = m->GetExpectedSampleRate();
        if (child == -1.0)
            continue;
        if (rate == -1.0)
            rate = child;
        else if (child != rate)
        {
            std::ostringstream message;
            message << "SequentialModel: submodel sample rate mismatch (expected " << rate << ", got " << child << ")";
            throw std::runtime_error (message.str());
        }
    }
    return rate;
}

// Compares each model with its predecessor, since both use the same intermediate buffer. A single
// model has no link to check.
void validate_channel_links (const Models& models)
{
    validate_models_present (models);
    for (size_t j = 1; j < models.size(); ++j)
    {
        const int outputs = models[j - 1]->NumOutputChannels();
        const int inputs = models[j]->NumInputChannels();
        if (outputs != inputs)
            throw std::runtime_error ("SequentialModel: channel mismatch between submodels " + std::to_string (j - 1) + " and "
                                      + std::to_string (j) + " (" + std::to_string (outputs) + " output channels versus "
                                      + std::to_string (inputs) + " input channels)");
    }
}

int first_inputs (const Models& models)
{
    validate_models_present (models);
    return models.front()->NumInputChannels();
}

int last_outputs (const Models& models)
{
    validate_models_present (models);
    return models.back()->NumOutputChannels();
}

// Checks each child's required keys before building it, so the error names the problem in the
// chain's terms. If a later child throws, those already built are released with the vector.
Models build_models (const nlohmann::json& config)
{
    if (! config.is_object() || ! config.contains ("models"))
        throw std::runtime_error ("Sequential: config must contain a 'models' array");
    const auto& list = config.at ("models");
    if (! list.is_array() || list.empty())
        throw std::runtime_error ("Sequential: 'models' must be a non-empty array");
    Models models;
    for (const auto& child : list)
    {
        if (! child.is_object() || ! child.contains ("version") || ! child.contains ("architecture") || ! child.contains ("config")
            || ! child.contains ("weights"))
            throw std::runtime_error ("Sequential: each child must be a complete NAM model with version, architecture, config, and weights");
        models.push_back (get_dsp (child));
    }
    return models;
}
} // namespace

// The base is initialised before `_models`, so the three helpers still see the full list; after
// the move only `_models` may be used, as the body does.
SequentialModel::SequentialModel (Models models, double expected_rate)
    : DSP (first_inputs (models), last_outputs (models), resolve_expected_sample_rate (models, expected_rate))
    , _models (std::move (models))
{
    validate_channel_links (_models);
}

void SequentialModel::process (float** input, float** output, int num_frames)
{
    if (num_frames < 0)
        throw std::runtime_error ("SequentialModel: num_frames cannot be negative");
    // The intermediate buffers hold max_buffer_size frames per channel, so a longer block would
    // write past their end.
    if (num_frames > max_buffer_size)
        throw std::runtime_error ("SequentialModel: num_frames exceeds the maximum buffer size provided to Reset");
    const size_t n = _models.size();
    for (size_t j = 0; j < n; ++j)
    {
        // With three models the path is input, buffer 0, buffer 1, output. A single model reads
        // the caller's input and writes the caller's output directly.
        float** in = j == 0 ? input : _buffer_pointers[j - 1].data();
        float** out = j + 1 == n ? output : _buffer_pointers[j].data();
        _models[j]->process (in, out, num_frames);
    }
}

// Adds up the children's needs, counting negative ones as zero. The sum is held in 64 bits and
// capped at INT_MAX after each addition, so it cannot overflow before the cast.
int SequentialModel::GetPrewarmSamples()
{
    long long total = 0;
    for (const auto& m : _models)
        total = std::min<long long> (INT_MAX, total + std::max (0, m->GetPrewarmSamples()));
    return int (total);
}

void SequentialModel::Reset (double sample_rate, int max_frames)
{
    processing_sample_rate = sample_rate;
    SetMaxBufferSize (max_frames);
    // The chain prewarms all children together below, so none prewarms alone.
    std::vector<bool> flags;
    // Children may have been given different settings individually, so each flag is remembered by
    // position instead of assuming the chain's own.
    flags.reserve (_models.size());
    for (const auto& m : _models)
        flags.push_back (m->GetPrewarmOnReset());
    auto restore = [&] {
        for (size_t j = 0; j < _models.size(); ++j)
            _models[j]->SetPrewarmOnReset (flags[j]);
    };
    for (const auto& m : _models)
        m->SetPrewarmOnReset (false);
    // A child's Reset may throw; the flags are put back on that path too, otherwise the children
    // would stay with prewarming switched off.
    try
    {
        for (const auto& m : _models)
            m->Reset (sample_rate, max_frames);
    }
    catch (...)
    {
        restore();
        throw;
    }
    restore();
    // Comes last because warming runs audio through the children, which must already be reset to
    // the new rate and block size.
    if (GetPrewarmOnReset())
        prewarm();
}

// Sets the same flag on the children, replacing any set on them individually.
void SequentialModel::SetPrewarmOnReset (bool prewarm)
{
    DSP::SetPrewarmOnReset (prewarm);
    for (const auto& m : _models)
        m->SetPrewarmOnReset (prewarm);
}

void SequentialModel::SetMaxBufferSize (int size)
{
    DSP::SetMaxBufferSize (size);
    const size_t frames = size_t (std::max (0, size));
    // Cannot wrap around, as the constructor refuses an empty chain. One model gives zero links
    // and no buffers.
    const size_t links = _models.size() - 1;
    _buffers.resize (links);
    _buffer_pointers.resize (links);
    for (size_t j = 0; j < links; ++j)
    {
        const auto channels = size_t (_models[j]->NumOutputChannels());
        _buffers[j].resize (channels);
        _buffer_pointers[j].resize (channels);
        for (size_t c = 0; c < channels; ++c)
        {
            // Resizing may move the samples, so the pointer is taken again right after it. A
            // negative size was turned into zero frames above.
            _buffers[j][c].resize (frames, 0.0f);
            _buffer_pointers[j][c] = _buffers[j][c].data();
        }
    }
    // Every child must be able to take the blocks the chain passes on, also
    // when the chain is prewarmed or processed before its children were reset.
    for (const auto& m : _models)
        m->SetMaxBufferSize (size);
}

// Weights given at this level would belong to no child, so they are refused rather than dropped.
std::unique_ptr<DSP> SequentialConfig::create (std::vector<float> weights, double sample_rate)
{
    if (! weights.empty())
        throw std::runtime_error ("Sequential: top-level weights must be empty; weights belong to the child models");
    return std::make_unique<SequentialModel> (build_models (config), sample_rate);
}

// Keeps a copy of the whole config; the children are checked and built in create.
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double)
{
    auto result = std::make_unique<SequentialConfig>();
    result->config = config;
    return result;
}

} // namespace sequential
} // namespace nam
