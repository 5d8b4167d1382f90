// A WaveNet whose layer arrays list the channel counts they may run with.
// A loaded model plays at the full counts on the document's weights; the
// size interface stages a newly built WaveNet in a pending slot that the
// audio thread adopts at the start of its next block.
//
// The hand-over is a plain atomic pointer in both directions, so the audio
// thread neither locks nor frees: it swaps the staged model in and pushes
// the holder, now carrying the model it replaced, onto a retired list that
// the size-changing side empties and frees.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "nam/wavenet.h"

namespace nam::slimmable_wavenet
{

using nlohmann::json;
using wavenet::LayerArrayParams;

namespace
{

std::vector<double> get_ratio_breakpoints (const std::vector<std::vector<int>>& lists)
{
    std::vector<double> points;
    for (const auto& list : lists)
        for (size_t k = 1; list.size() >= 2 && k < list.size(); ++k)
            points.push_back (static_cast<double> (k) / static_cast<double> (list.size()));
    std::sort (points.begin(), points.end());
    points.erase (std::unique (points.begin(), points.end()), points.end());
    return points;
}

// Copies the kept part of a weight stream block by block. Rows are output
// channels, columns input channels; the kept values are those below both
// bounds, in stream order.
struct WeightCutter
{
    const std::vector<float>& stream;
    size_t pos = 0;
    std::vector<float> out;

    float take() { return stream.at (pos++); }

    void matrix (int rows, int cols, int taps, int keep_rows, int keep_cols)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                for (int k = 0; k < taps; ++k)
                {
                    const float v = take();
                    if (r < keep_rows && c < keep_cols)
                        out.push_back (v);
                }
    }

    void biases (int count, int keep)
    {
        for (int i = 0; i < count; ++i)
        {
            const float v = take();
            if (i < keep)
                out.push_back (v);
        }
    }
};

// One dense block with its biases: out_full rows of in_full values, then
// out_full biases.
void extract_conv1x1 (WeightCutter& stream, int in_full, int out_full, int in_keep, int out_keep)
{
    if (out_full <= 0)
        return;
    stream.matrix (out_full, in_full, 1, out_keep, in_keep);
    stream.biases (out_full, std::min (out_keep, out_full));
}

bool isGatedOrBlended (wavenet::GatingMode mode) { return mode != wavenet::GatingMode::NONE; }

// The cutting rule only knows dense blocks and a head of one tap.
void checkNarrowable (const LayerArrayParams& p)
{
    if (p.head_kernel_size != 1)
        throw std::runtime_error ("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)");
    if (p.groups_input != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input > 1 not supported");
    if (p.groups_input_mixin != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input_mixin > 1 not supported");
    if (p.layer1x1.active && p.layer1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: layer1x1 groups > 1 not supported");
    if (p.head1x1.active && p.head1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: head1x1 groups > 1 not supported");
}

} // namespace

// Every block keeps its lowest-numbered rows and columns, so the reduced list
// is read by the same weight-loading code as the full one.
ReducedWaveNet cut_for_channels (const std::vector<LayerArrayParams>& full, const std::vector<float>& weights, const std::vector<int>& ch)
{
    if (ch.size() != full.size())
        throw std::invalid_argument ("SlimmableWavenet: one channel count per layer array is needed");
    WeightCutter w { weights, 0, {} };
    ReducedWaveNet reduced;
    const size_t arrays = full.size();
    for (size_t l = 0; l < arrays; ++l)
    {
        const LayerArrayParams& p = full[l];
        checkNarrowable (p);
        const int C = p.channels, c = ch[l];
        const int B = p.bottleneck;
        const int b = p.layer1x1.active ? std::max (1, static_cast<int> ((static_cast<long long> (B) * c) / C)) : c;
        const int I = p.input_size, i2 = l == 0 ? I : ch[l - 1];
        const int S = p.condition_size;
        const int Hs = p.head_size, h2 = l + 1 < arrays ? ch[l + 1] : Hs;
        const int H1 = p.head1x1.out_channels;
        const int Hin = p.head1x1.active ? H1 : B, hin2 = p.head1x1.active ? H1 : b;
        // FiLM blocks keep every column: the condition is never narrowed.
        auto film = [&] (const wavenet::_FiLMParams& f, int width_full, int width_keep) {
            if (! f.active)
                return;
            const int m = f.shift ? 2 : 1;
            extract_conv1x1 (w, S, m * width_full, S, m * width_keep);
        };

        w.matrix (C, I, 1, c, i2); // rechannel, no biases
        for (size_t j = 0; j < p.kernel_sizes.size(); ++j)
        {
            const bool two = isGatedOrBlended (p.gating_modes[j]);
            const int P = two ? 2 * B : B, p2 = two ? 2 * b : b;
            w.matrix (P, C, p.kernel_sizes[j], p2, c);
            w.biases (P, p2);
            w.matrix (P, S, 1, p2, S); // input mixin, no biases
            if (p.layer1x1.active)
                extract_conv1x1 (w, B, C, b, c);
            if (p.head1x1.active)
                extract_conv1x1 (w, B, H1, b, H1);
            film (p.conv_pre_film, C, c);
            film (p.conv_post_film, P, p2);
            film (p.input_mixin_pre_film, S, S);
            film (p.input_mixin_post_film, P, p2);
            film (p.activation_pre_film, P, p2);
            film (p.activation_post_film, B, b);
            if (p.layer1x1.active)
                film (p.layer1x1_post_film, C, c);
            if (p.head1x1.active)
                film (p.head1x1_post_film, H1, H1);
        }
        if (Hs > 0)
        {
            w.matrix (Hs, Hin, 1, h2, hin2);
            if (p.head_bias)
                w.biases (Hs, h2);
        }
        reduced.layer_array_params.emplace_back (i2, S, h2, p.head_dilation, p.head_kernel_size, c, b, p.kernel_sizes, p.dilations,
                                                 p.activation_configs, p.gating_modes, p.head_bias, p.groups_input, p.groups_input_mixin,
                                                 p.layer1x1, p.head1x1, p.secondary_activation_configs, p.conv_pre_film, p.conv_post_film,
                                                 p.input_mixin_pre_film, p.input_mixin_post_film, p.activation_pre_film,
                                                 p.activation_post_film, p.layer1x1_post_film, p.head1x1_post_film);
    }
    w.out.push_back (w.take()); // the head scale
    reduced.weights = std::move (w.out);
    return reduced;
}

namespace
{

class SlimmableWavenet : public DSP, public SlimmableModel
{
    struct StagedSlimModel;
    static_assert (std::atomic<StagedSlimModel*>::is_always_lock_free, "the hand-over must not lock");

public:
    SlimmableWavenet (std::vector<LayerArrayParams> layer_array_params, std::vector<std::vector<int>> per_array_allowed_channels,
                      int in_channels_, float head_scale, bool with_head, json condition_dsp, std::vector<float> weights,
                      double expected_sample_rate_)
        : DSP (in_channels_, layer_array_params.back().head_size, expected_sample_rate_),
          _layer_array_params (std::move (layer_array_params)),
          _per_array_allowed_channels (std::move (per_array_allowed_channels)),
          _in_channels (in_channels_),
          _head_scale (head_scale),
          _with_head (with_head),
          _condition_dsp_config (std::move (condition_dsp)),
          _weights (std::move (weights))
    {
        if (_per_array_allowed_channels.size() != _layer_array_params.size())
            throw std::runtime_error ("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");
        bool any = false;
        for (size_t a = 0; a < _layer_array_params.size(); ++a)
        {
            const auto& list = _per_array_allowed_channels[a];
            if (list.empty())
                continue;
            any = true;
            for (size_t i = 1; i < list.size(); ++i)
                if (list[i] <= list[i - 1])
                    throw std::runtime_error ("SlimmableWavenet: allowed_channels must be sorted ascending");
            if (list.back() != _layer_array_params[a].channels)
                throw std::runtime_error ("SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
        }
        if (! any)
            throw std::runtime_error ("SlimmableWavenet: at least one layer array must have allowed_channels");
        if (_with_head)
            throw std::runtime_error ("SlimmableWavenet: post-stack head is not supported");
        _rebuild_model (fullChannels());
    }

    ~SlimmableWavenet() override
    {
        delete _pending_exchange_take_acq_rel();
        _free_retired();
    }

    void process (float** input, float** output, int num_frames) GRIVO_NONBLOCKING override
    {
        if (StagedSlimModel* staged = _pending_exchange_take_acq_rel())
        {
            // Swaps only: the replaced model and channel list leave with the
            // holder and are freed on the size-changing side.
            std::swap (_active_model, staged->dsp);
            std::swap (_current_channels, staged->channel_counts);
            _retire (staged);
        }
        if (_active_model)
            _active_model->process (input, output, num_frames);
    }

    void Reset (double sample_rate, int max_buffer_size_) override
    {
        _free_retired();
        _last_sample_rate = sample_rate;
        _last_max_buffer_size = max_buffer_size_;
        processing_sample_rate = sample_rate;
        DSP::SetMaxBufferSize (max_buffer_size_);
        if (_active_model)
            _active_model->Reset (sample_rate, max_buffer_size_);
        if (auto staged = pending())
            staged->dsp->Reset (sample_rate, max_buffer_size_);
    }

    // Used as a condition model the WaveNet around it sizes it only through
    // this call, so it is passed on rather than just recorded.
    void SetMaxBufferSize (int max_buffer_size_) override
    {
        DSP::SetMaxBufferSize (max_buffer_size_);
        _last_max_buffer_size = max_buffer_size_;
        if (_active_model)
            _active_model->SetMaxBufferSize (max_buffer_size_);
        if (auto staged = pending())
            staged->dsp->SetMaxBufferSize (max_buffer_size_);
    }

    void prewarm() override
    {
        if (_active_model)
            _active_model->prewarm();
        if (auto staged = pending())
            staged->dsp->prewarm();
    }

    void SetPrewarmOnReset (bool on) override
    {
        DSP::SetPrewarmOnReset (on);
        if (_active_model)
            _active_model->SetPrewarmOnReset (on);
        if (auto staged = pending())
            staged->dsp->SetPrewarmOnReset (on);
    }

    int GetPrewarmSamples() override { return 0; }

    void SetSlimmableSize (double size) override { _stage_rebuild_model (_get_channels_for_slimmable_size (size)); }
    std::vector<double> GetSlimmableSizeBreakpoints() const override { return get_ratio_breakpoints (_per_array_allowed_channels); }

    std::vector<int> _get_channels_for_slimmable_size (double size) const
    {
        std::vector<int> channels;
        for (size_t a = 0; a < _layer_array_params.size(); ++a)
        {
            const auto& list = _per_array_allowed_channels[a];
            if (list.empty())
                channels.push_back (_layer_array_params[a].channels);
            else
            {
                // In double throughout, so that a huge size cannot overflow
                // the index; negative and NaN sizes select the first entry.
                const double n = static_cast<double> (list.size());
                const double index = std::floor (n * size);
                const size_t chosen = index >= n - 1 ? list.size() - 1 : index > 0 ? static_cast<size_t> (index) : 0;
                channels.push_back (list[chosen]);
            }
        }
        return channels;
    }

private:
    struct StagedSlimModel
    {
        std::shared_ptr<DSP> dsp;
        std::vector<int> channel_counts;
        StagedSlimModel* next_retired = nullptr;
    };

    // The slot operations. The slot owns what it points to; a holder taken
    // out of it is owned by the taker.
    StagedSlimModel* _pending_load_acquire() const { return _pending.load (std::memory_order_acquire); }
    StagedSlimModel* _pending_exchange_take_acq_rel() noexcept GRIVO_NONBLOCKING { return _pending.exchange (nullptr, std::memory_order_acq_rel); }
    void _pending_store_release (std::unique_ptr<StagedSlimModel> staged)
    {
        _free_retired();
        delete _pending.exchange (staged.release(), std::memory_order_acq_rel);
    }
    void _pending_clear_release() { _pending_store_release (nullptr); }

    // Audio thread: a lock-free push; only the other side ever pops (all at once).
    void _retire (StagedSlimModel* holder) noexcept GRIVO_NONBLOCKING
    {
        holder->next_retired = _retired.load (std::memory_order_relaxed);
        while (! _retired.compare_exchange_weak (holder->next_retired, holder, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    void _free_retired()
    {
        StagedSlimModel* holder = _retired.exchange (nullptr, std::memory_order_acquire);
        while (holder != nullptr)
        {
            StagedSlimModel* next = holder->next_retired;
            delete holder;
            holder = next;
        }
    }

    // Loading side only, with process not running (as the base protocol asks).
    StagedSlimModel* pending() const { return _pending_load_acquire(); }

    std::vector<int> fullChannels() const
    {
        std::vector<int> c;
        for (const auto& p : _layer_array_params)
            c.push_back (p.channels);
        return c;
    }

    std::unique_ptr<DSP> _create_wavenet_for_channels (const std::vector<int>& channels)
    {
        std::optional<ReducedWaveNet> reduced;
        if (channels != fullChannels())
            reduced = cut_for_channels (_layer_array_params, _weights, channels);
        std::unique_ptr<DSP> condition;
        if (! _condition_dsp_config.is_null())
            condition = get_dsp (_condition_dsp_config, DspLoadOptions {});
        const double rate = _last_sample_rate > 0 ? _last_sample_rate : expected_sample_rate;
        auto model = reduced ? std::make_unique<wavenet::WaveNet> (_in_channels, std::move (reduced->layer_array_params), _head_scale, _with_head,
                                                                   std::nullopt, std::move (reduced->weights), std::move (condition), rate)
                             : std::make_unique<wavenet::WaveNet> (_in_channels, _layer_array_params, _head_scale, _with_head, std::nullopt,
                                                                   _weights, std::move (condition), rate);
        model->SetPrewarmOnReset (GetPrewarmOnReset());
        return model;
    }

    void _rebuild_model (const std::vector<int>& channels)
    {
        if (channels == _current_channels && _active_model)
            return;
        _pending_clear_release();
        _active_model = _create_wavenet_for_channels (channels);
        _current_channels = channels;
        _adopted_view = channels;
        _published_view.reset();
        if (_last_max_buffer_size > 0)
            _active_model->Reset (_last_sample_rate, _last_max_buffer_size);
    }

    // The comparisons run on views that only this side keeps: the channels
    // the audio thread runs once it has adopted what was published, and the
    // channels still waiting in the slot. Whether the slot was taken is read
    // from the slot itself, never from the audio thread's members.
    void _stage_rebuild_model (const std::vector<int>& channels)
    {
        _free_retired();
        if (_published_view && _pending_load_acquire() == nullptr)
            _adopt_published_view();
        if (_published_view)
        {
            if (*_published_view == channels)
                return;
            if (channels == _adopted_view)
            {
                if (StagedSlimModel* taken = _pending_exchange_take_acq_rel())
                {
                    delete taken;
                    _published_view.reset();
                    return;
                }
                _adopt_published_view(); // adopted meanwhile: stage the request below
            }
        }
        else if (channels == _adopted_view)
            return;

        auto staged = std::make_unique<StagedSlimModel>();
        staged->dsp = _create_wavenet_for_channels (channels);
        staged->channel_counts = channels;
        if (_last_max_buffer_size > 0)
            staged->dsp->Reset (_last_sample_rate, _last_max_buffer_size);
        if (StagedSlimModel* replaced = _pending.exchange (staged.release(), std::memory_order_acq_rel))
            delete replaced; // never adopted
        else if (_published_view)
            _adopt_published_view();
        _published_view = channels;
    }

    void _adopt_published_view()
    {
        _adopted_view = std::move (*_published_view);
        _published_view.reset();
    }

    std::vector<LayerArrayParams> _layer_array_params;
    std::vector<std::vector<int>> _per_array_allowed_channels;
    int _in_channels;
    float _head_scale;
    bool _with_head;
    json _condition_dsp_config;
    std::vector<float> _weights;
    std::shared_ptr<DSP> _active_model;
    std::atomic<StagedSlimModel*> _pending { nullptr };
    std::atomic<StagedSlimModel*> _retired { nullptr };
    std::vector<int> _current_channels;
    std::vector<int> _adopted_view;
    std::optional<std::vector<int>> _published_view;
    int _last_max_buffer_size = 0;
    double _last_sample_rate = 0;
};

std::vector<int> allowedList (const json& layer)
{
    const auto read = read_slimmable (layer);
    if (read.block == nullptr)
        return {};
    if (read.method != SLIMMABLE_METHOD)
        throw unsupported_method (read.method);
    const json& slimmable = *read.block;
    std::vector<int> list;
    if (slimmable.contains ("kwargs") && slimmable.at ("kwargs").is_object() && slimmable.at ("kwargs").contains ("allowed_channels"))
    {
        const json& allowed = slimmable.at ("kwargs").at ("allowed_channels");
        if (allowed.is_array() || allowed.is_object())
            for (const auto& v : allowed)
                list.push_back (guard::to_int_at_least (v, 1, "allowed_channels"));
        else if (! allowed.is_null())
            list.push_back (guard::to_int_at_least (allowed, 1, "allowed_channels"));
        return list;
    }
    const int n = guard::to_int_at_least (layer.contains ("channels") ? layer.at ("channels") : json(), 1, "channels");
    for (int c = 1; c <= n; ++c)
        list.push_back (c);
    return list;
}

struct SlimmableWavenetConfig : ModelConfig
{
    json _config_json;
    double _expected_sample_rate = -1;

    std::unique_ptr<DSP> create (std::vector<float> weights, double expected_sample_rate) override
    {
        const json& cfg = _config_json.is_object() && _config_json.contains ("model") ? _config_json.at ("model") : _config_json;
        wavenet::WaveNetConfig parsed = wavenet::parse_config_json (cfg, expected_sample_rate);
        std::vector<std::vector<int>> lists;
        for (const auto& layer : cfg.at ("layers"))
            lists.push_back (allowedList (layer));
        json condition = cfg.contains ("condition_dsp") && ! cfg.at ("condition_dsp").is_null() ? cfg.at ("condition_dsp") : json();
        return std::make_unique<SlimmableWavenet> (std::move (parsed.layer_array_params), std::move (lists), parsed.in_channels, parsed.head_scale,
                                                   parsed.with_head, std::move (condition), std::move (weights), expected_sample_rate);
    }
};

} // namespace

SlimmableLayer read_slimmable (const json& layer)
{
    SlimmableLayer read;
    if (! layer.is_object() || ! layer.contains ("slimmable") || ! layer.at ("slimmable").is_object())
        return read;
    read.block = &layer.at ("slimmable");
    if (read.block->contains ("method"))
    {
        const json& method = read.block->at ("method");
        if (! method.is_string())
            guard::throw_type_error (method, "string");
        read.method = method.get<std::string>();
    }
    return read;
}

std::runtime_error unsupported_method (const std::string& method)
{
    return std::runtime_error ("SlimmableWavenet: unsupported slimmable method '" + method + "'");
}

std::unique_ptr<ModelConfig> create_config (const json& config, double expected_sample_rate)
{
    auto result = std::make_unique<SlimmableWavenetConfig>();
    result->_config_json = config;
    result->_expected_sample_rate = expected_sample_rate;
    return result;
}

} // namespace nam::slimmable_wavenet
