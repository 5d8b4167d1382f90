// Throughput of the neural building blocks and of WaveNet models, printed
// beside the machine's measured peak: independent vector multiply-adds on
// one core in the instruction set of the row of kernels in use (its name is
// each line's label), the best case for the same arithmetic.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <Eigen/Dense>

#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/get_dsp.h"
#include "nam/simd/Kernels.h"
#include "nam/wavenet.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

namespace
{

// Returns the best of twenty timed rounds for the given row. The result is kept for the life of
// the process, so each row is measured once, by whichever benchmark asks first. Every caller asks
// after its timed loop, which keeps the measurement out of the benchmark's own time.
double measuredPeakMacsPerSecond (const nam::simd::Kernels& kernels)
{
    // One slot per row, indexed by the row's enum value, which must therefore stay within 0 to 2.
    // Zero means not measured yet.
    static double peaks[3] = {};
    double& peak = peaks[static_cast<int> (kernels.row)];
    if (peak == 0)
    {
        // Receives the loop's result, so that the compiler cannot drop the arithmetic as unused.
        float sink = 0;
        for (int round = 0; round < 20; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            const double macs = kernels.multiply_add_loop (200000, &sink);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (sink);
            // An interruption or a low clock can only make a round slower, so the largest rate is
            // the closest to what the core can do.
            peak = std::max (peak, macs / seconds);
        }
    }
    return peak;
}

// The default argument is evaluated at each call, so it picks up the row in force at that moment.
// A benchmark that sets a row must call this while its RowArgument is still alive.
void reportMacs (benchmark::State& state, double macsPerIteration, const nam::simd::Kernels& kernels = nam::simd::active_kernels())
{
    // The library multiplies by the iteration count and divides by the elapsed time, so this takes
    // the count of a single iteration.
    state.counters["MACps"] = benchmark::Counter (macsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MACps"] = measuredPeakMacsPerSecond (kernels);
    state.SetLabel (kernels.name);
}

// The row of kernels given as a benchmark argument (0 baseline, 1 AVX2, 2
// AVX-512), set for the models built inside; false when the processor lacks it.
struct RowArgument
{
    // SkipWithError does not leave the benchmark function, so a caller must test `kernels` for
    // null before it builds or runs a model.
    explicit RowArgument (benchmark::State& state, int index) : kernels (nam::simd::kernels_for (static_cast<nam::simd::Row> (state.range (static_cast<std::size_t> (index)))))
    {
        if (kernels == nullptr)
            state.SkipWithError ("the processor lacks this row");
        else
            nam::simd::use_kernels (kernels);
    }
    // Withdraws the row, so that the next benchmark does not inherit it.
    ~RowArgument() { nam::simd::use_kernels (nullptr); }
    // Null when the row is unavailable. Not owned.
    const nam::simd::Kernels* kernels;
};

void BM_Conv1x1 (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0)), frames = 256;
    nam::Conv1x1 conv (channels, channels, true, 1);
    // Counted with the same channels, bias and last argument as the constructor above, so the
    // weights match the layer's shape.
    auto w = namtest::seededWeights (static_cast<size_t> (nam::Conv1x1::weight_count (channels, channels, true, 1)), 1);
    auto it = w.begin();
    conv.set_weights_ (it);
    conv.SetMaxBufferSize (frames);
    const Eigen::MatrixXf x = Eigen::MatrixXf::Random (channels, frames);
    for (auto _ : state)
    {
        conv.process_ (x, frames);
        benchmark::DoNotOptimize (conv.GetOutput().data());
    }
    // One channels by channels product per frame, bias additions left out: 8 channels give 8 * 8 *
    // 256 = 16384 per iteration.
    reportMacs (state, static_cast<double> (channels) * channels * frames);
}
BENCHMARK (BM_Conv1x1)->Arg (4)->Arg (8)->Arg (16);

void BM_Conv1D (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0)), frames = 256, taps = 3;
    nam::Conv1D conv;
    auto w = namtest::seededWeights (static_cast<size_t> (nam::Conv1D::weight_count (channels, channels, taps, true, 1)), 1);
    auto it = w.begin();
    conv.set_size_and_weights_ (channels, channels, taps, 64, true, 1, it);
    conv.SetMaxBufferSize (frames);
    const Eigen::MatrixXf x = Eigen::MatrixXf::Random (channels, frames);
    for (auto _ : state)
    {
        conv.Process (x, frames);
        benchmark::DoNotOptimize (conv.GetOutput().data());
    }
    // As for the 1x1 layer, times the taps: 8 channels give 8 * 8 * 3 * 256 = 49152 per iteration.
    reportMacs (state, static_cast<double> (channels) * channels * taps * frames);
}
BENCHMARK (BM_Conv1D)->Arg (4)->Arg (8)->Arg (16);

// Multiply-adds per frame of a WaveNet configuration (biases left out).
double waveNetMacsPerFrame (const nlohmann::json& config)
{
    double macs = 0;
    for (const auto& l : config["layers"])
    {
        const double C = l["channels"], B = l.value ("bottleneck", static_cast<int> (C)), S = l["condition_size"];
        // Any mode but "none" counts as twice the bottleneck width, and a missing key counts as
        // "none".
        const double M = l.value ("gating_mode", nlohmann::json ("none")) == "none" ? B : 2 * B;
        macs += l["input_size"].get<double>() * C;
        // Each kernel size stands for one layer. With C = B = 16, S = 1 and k = 3, an ungated
        // layer adds 768 + 16 + 256 = 1040; a gated one has M = 32 and adds 1536 + 32 + 256 =
        // 1824.
        for (int k : l["kernel_sizes"])
            macs += k * C * M + S * M + B * C;
        macs += B * l["head"]["out_channels"].get<double>() * l["head"]["kernel_size"].get<double>();
    }
    return macs;
}

// The fast path goes through get_dsp, which may choose a specialised model; the other branch
// builds straight from the parsed WaveNet configuration and so bypasses that choice.
std::unique_ptr<nam::DSP> waveNetModel (const nlohmann::json& doc, bool fastPath)
{
    std::unique_ptr<nam::DSP> model = fastPath ? nam::get_dsp (doc)
                                               : nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
    // The block size here must keep up with kFrames below, the size the timed loops pass to
    // process. Prewarming happens here, before any timing.
    model->ResetAndPrewarm (48000.0, 256);
    return model;
}

constexpr int kFrames = 256;

// Builds the model under the row now in force, so a RowArgument has to exist before the call.
void runWaveNet (benchmark::State& state, const nlohmann::json& doc, bool fastPath)
{
    auto model = waveNetModel (doc, fastPath);
    std::vector<float> in = namtest::seededSignal (kFrames, 3), out (kFrames);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    for (auto _ : state)
    {
        model->process (i, o, kFrames);
        benchmark::DoNotOptimize (out.data());
    }
    // One block is 256 / 48000 s, about 5.33 ms of audio, so an iteration taking 1 ms gives a
    // factor of about 5.3.
    state.counters["rtf"] = benchmark::Counter (kFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    reportMacs (state, waveNetMacsPerFrame (doc["config"]) * kFrames);
}

// Arguments: channels, row.
void BM_WaveNetA2Fast (benchmark::State& state)
{
    // Named, not a temporary, so the row stays set until the function returns, through building,
    // running and reporting.
    const RowArgument row (state, 1);
    if (row.kernels != nullptr)
        runWaveNet (state, namtest::waveNetDocument (namtest::a2WaveNet (static_cast<int> (state.range (0)))), true);
}
BENCHMARK (BM_WaveNetA2Fast)->ArgNames ({ "channels", "row" })->ArgsProduct ({ { 3, 8 }, { 0, 1, 2 } });

void BM_WaveNetA2Generic (benchmark::State& state)
{
    runWaveNet (state, namtest::waveNetDocument (namtest::a2WaveNet (static_cast<int> (state.range (0)))), false);
}
BENCHMARK (BM_WaveNetA2Generic)->Arg (3)->Arg (8);

// The fast path and the generic model of the same document, timed in turn
// on the same blocks: the ratio of their speeds, and the fast path's share
// of the peak multiply-add rate.
void BM_WaveNetA2FastOverGeneric (benchmark::State& state)
{
    const nlohmann::json doc = namtest::waveNetDocument (namtest::a2WaveNet (static_cast<int> (state.range (0))));
    auto fast = waveNetModel (doc, true), generic = waveNetModel (doc, false);
    std::vector<float> in = namtest::seededSignal (kFrames, 3), out (kFrames);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    double fastSeconds = 0, genericSeconds = 0;
    for (auto _ : state)
    {
        // Alternating the models within one iteration spreads slow changes in clock speed or load
        // over both. The middle time stamp ends one span and starts the other.
        auto start = std::chrono::steady_clock::now();
        fast->process (i, o, kFrames);
        benchmark::DoNotOptimize (out.data());
        auto middle = std::chrono::steady_clock::now();
        generic->process (i, o, kFrames);
        benchmark::DoNotOptimize (out.data());
        auto end = std::chrono::steady_clock::now();
        fastSeconds += std::chrono::duration<double> (middle - start).count();
        genericSeconds += std::chrono::duration<double> (end - middle).count();
    }
    const double audio = static_cast<double> (state.iterations()) * kFrames / 48000.0;
    const double peak = measuredPeakMacsPerSecond (nam::simd::active_kernels());
    // Plain values, not library rates: the library's time covers both models together, so each
    // figure is divided by its own summed seconds.
    state.counters["fast_rtf"] = audio / fastSeconds;
    state.counters["generic_rtf"] = audio / genericSeconds;
    state.counters["fast_over_generic"] = genericSeconds / fastSeconds;
    state.counters["fast_peak_share"] = waveNetMacsPerFrame (doc["config"]) * kFrames * static_cast<double> (state.iterations()) / fastSeconds / peak;
    state.counters["peak_MACps"] = peak;
    state.SetLabel (nam::simd::active_kernels().name);
}
BENCHMARK (BM_WaveNetA2FastOverGeneric)->ArgName ("channels")->Arg (3)->Arg (8);

void BM_WaveNetMediumGeneric (benchmark::State& state)
{
    runWaveNet (state, namtest::waveNetDocument (namtest::mediumWaveNet()), false);
}
BENCHMARK (BM_WaveNetMediumGeneric);

// A capture of the usual shape as the loader builds it, in each row:
// `channels` then half as many, Tanh, not gated or gated. "peak_share" is
// the multiply-adds per second over the row's measured peak.
// Arguments: channels, row, gated.
void BM_WaveNetUsual (benchmark::State& state)
{
    const RowArgument row (state, 1);
    if (row.kernels == nullptr)
        return;
    namtest::WaveNetSpec spec = namtest::usualWaveNet (static_cast<int> (state.range (0)));
    // Gating every array doubles M in the multiply-add count as well, so the peak share stays
    // comparable with the ungated runs.
    if (state.range (2) != 0)
        for (auto& array : spec.arrays)
            array.gating_mode = "gated";
    const nlohmann::json doc = namtest::waveNetDocument (spec);
    runWaveNet (state, doc, true);
    // Multiply-adds per iteration over the peak become a fraction once the library turns them into
    // a rate: 10e9 per second against a peak of 40e9 reads 0.25.
    state.counters["peak_share"] = benchmark::Counter (waveNetMacsPerFrame (doc["config"]) * kFrames / measuredPeakMacsPerSecond (*row.kernels),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_WaveNetUsual)->ArgNames ({ "channels", "row", "gated" })->ArgsProduct ({ { 16, 12, 8, 4 }, { 0, 1, 2 }, { 0, 1 } });

// Real-time factor of an LSTM at 48 kHz in blocks of 64, in each row.
// Arguments: hidden size, row.
void BM_LstmRow (benchmark::State& state)
{
    const RowArgument row (state, 1);
    if (row.kernels == nullptr)
        return;
    auto model = nam::get_dsp (namtest::lstmDocument ({ 1, 1, static_cast<int> (state.range (0)) }, 1));
    const int block = 64;
    // Has to come before Reset, which would otherwise be free to prewarm the model.
    model->SetPrewarmOnReset (false);
    model->Reset (48000.0, block);
    std::vector<float> in = namtest::seededSignal (block, 3), out (block);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    for (auto _ : state)
    {
        model->process (i, o, block);
        benchmark::DoNotOptimize (out.data());
    }
    state.counters["rtf"] = benchmark::Counter (block / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    // Set here because reportMacs, which labels the other benchmarks, is not used: the
    // multiply-add count above reads WaveNet configurations only.
    state.SetLabel (row.kernels->name);
}
BENCHMARK (BM_LstmRow)->ArgNames ({ "hidden", "row" })->ArgsProduct ({ { 40 }, { 0, 1, 2 } });

} // namespace
