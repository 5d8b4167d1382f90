#pragma once

#include "common/Nonblocking.h"

#include <array>
#include <cstddef>
#include <vector>

// Two-channel oversampling by 2 or 4 in half-band stages of cascaded allpass
// filters, the framework's polyphase IIR design at its maximum quality, sample
// for sample the same arithmetic. What it adds: a pass runs on the left
// channel alone while both channels carry one signal, and the right channel's
// filters then stand for the left's ("shadowing" them). When the channels part
// again the right takes the left's state before it runs, so the output is the
// one that running both channels throughout gives, to the bit.
class ChannelOversampler
{
public:
    // Designs the stages and sizes every buffer (allocates).
    void prepare (int numStages, int maximumBlock);
    float getLatencyInSamples() const { return latency; }
    int factor() const { return 1 << (int) stages.size(); }
    void reset() noexcept;

    // Upsamples n samples of each channel; `same` tells that right holds
    // left's samples. The oversampled channels follow at up (0) and up (1).
    void processUp (const float* left, const float* right, int n, bool same) noexcept GRIVO_NONBLOCKING;
    float* up (int channel) noexcept { return stages.back().buffer[(std::size_t) channel].data(); }
    // Downsamples the oversampled channels into n samples of each channel.
    void processDown (float* left, float* right, int n) noexcept GRIVO_NONBLOCKING;

    // The passes that ran the left channel alone, for tests and benchmarks.
    long long leftOnlyPasses = 0;

private:
    struct Path
    {
        std::vector<float> coefficients;
        std::array<std::vector<float>, 2> state;
        std::array<float, 2> delay {}; // the delayed path's last output, downwards
    };
    struct Stage
    {
        Path upPath, downPath;
        std::array<std::vector<float>, 2> buffer; // at this stage's output rate
    };

    static void upChannel (Path& path, int channel, const float* in, float* out, int n) noexcept;
    static void downChannel (Path& path, int channel, const float* in, float* out, int n) noexcept;
    static void snap (Path& path, int channels) noexcept;
    // A whole pass with both channels (or the left alone) in the lanes of
    // one register; false when the stages' section counts have no such form.
    bool upInLanes (const float* left, const float* right, int n, bool both) noexcept;
    bool downInLanes (float* left, float* right, int n, bool both) noexcept;
    // The section counts of the two stages by which the oversampler by 4
    // is designed, which the lanes' forms are made for.
    static constexpr std::size_t firstUpSections = 7, secondUpSections = 5;
    static constexpr std::size_t firstDownSections = 6, secondDownSections = 4;
    // The right channel takes the left's state, when it shadows it.
    void part (bool upwards) noexcept;
    static bool sameState (const Path& path) noexcept;

    std::vector<Stage> stages;
    float latency = 0.0f;
    bool upShadowed = true, downShadowed = true;
};
