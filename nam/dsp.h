#pragma once

#include "common/Nonblocking.h"

// The neural model interface every architecture implements, and the input
// history that the models without their own ring buffers derive from.
//
// Sizing protocol: construct, take the weights, Reset / SetMaxBufferSize
// (allocates, on the loading thread), then process blocks of at most that
// many frames. process never allocates, locks or touches a file.

#include <cstdint>
#include <optional>
#include <vector>

namespace nam
{

// Whether models built on this thread prewarm inside Reset. Per thread, so
// a load that overrides it never changes models built elsewhere meanwhile.
extern thread_local bool gPrewarmOnResetDefault;

class ScopedPrewarmOnResetDefault
{
public:
    explicit ScopedPrewarmOnResetDefault (bool value);
    ~ScopedPrewarmOnResetDefault();
    ScopedPrewarmOnResetDefault (const ScopedPrewarmOnResetDefault&) = delete;
    ScopedPrewarmOnResetDefault& operator= (const ScopedPrewarmOnResetDefault&) = delete;

private:
    bool _previous;
};

class DSP
{
public:
    DSP (int in_channels, int out_channels, double expected_sample_rate);
    virtual ~DSP() = default;

    // Runs GetPrewarmSamples() frames of silence so the state settles.
    // Allocates its silent runs: loading side only.
    virtual void prewarm();
    // input: in_channels runs of num_frames samples; output: out_channels
    // writable runs (an output run may alias its input run).
    virtual void process (float** input, float** output, int num_frames) GRIVO_NONBLOCKING;
    virtual bool SupportsArbitrarySampleRate() { return false; }
    virtual int GetPrewarmSamples() { return 0; }
    virtual void Reset (double sample_rate, int max_buffer_size);
    virtual void SetPrewarmOnReset (bool prewarm);
    virtual void SetMaxBufferSize (int max_buffer_size);

    double GetLoudness() const;
    void SetLoudness (double value);
    bool HasLoudness() const { return loudness.has_value(); }
    double GetExpectedSampleRate() const { return expected_sample_rate; }
    bool GetPrewarmOnReset() const { return prewarm_on_reset; }
    // Reset with prewarm forced on for this one call; the flag is restored
    // afterwards, also when Reset throws.
    void ResetAndPrewarm (double sample_rate, int max_buffer_size);
    void SetInputLevel (double value) { input_level = static_cast<float> (value); }
    void SetOutputLevel (double value) { output_level = static_cast<float> (value); }

    int NumInputChannels() const { return in_channels; }
    int NumOutputChannels() const { return out_channels; }
    int GetMaxBufferSize() const { return max_buffer_size; }
    bool HasProcessingSampleRate() const { return processing_sample_rate.has_value(); }
    double GetProcessingSampleRate() const { return processing_sample_rate.value_or (-1.0); }
    std::optional<float> GetInputLevel() const { return input_level; }
    std::optional<float> GetOutputLevel() const { return output_level; }

protected:
    std::optional<double> loudness;
    double expected_sample_rate;
    std::optional<double> processing_sample_rate;
    int max_buffer_size = 0;
    bool prewarm_on_reset;
    int in_channels;
    int out_channels;
    std::optional<float> input_level;
    std::optional<float> output_level;
};

// A second interface for models whose channel counts can be reduced.
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;
    virtual void SetSlimmableSize (double size) = 0;
    virtual std::vector<double> GetSlimmableSizeBreakpoints() const = 0;
};

// A model that reads the last receptive_field input samples before every
// frame straight out of a flat history, without a ring index. The history
// is rewound (only receptive_field samples copied) when a block would run
// past its end.
class Buffer : public DSP
{
public:
    Buffer (int in_channels, int out_channels, int receptive_field, double expected_sample_rate);

protected:
    void _set_receptive_field (int receptive_field, std::int64_t input_buffer_size);
    void _set_receptive_field (int receptive_field);
    virtual void _update_buffers_ (float** input, int num_frames);
    virtual void _rewind_buffers_();
    void _reset_input_buffer() { history_offset = receptive_field; }
    void _advance_input_buffer_ (int num_frames) { history_offset += num_frames; }

    int receptive_field = 0;
    std::int64_t history_offset = 0;
    std::vector<std::vector<float>> input_history;
    std::vector<std::vector<float>> output_block;
};

} // namespace nam
