// Throughput of the neural building blocks and of WaveNet models, printed
// beside the machine's measured peak: a large single-precision matrix
// product on one core, the best case for the same arithmetic.

#include <benchmark/benchmark.h>

#include <chrono>

#include <Eigen/Dense>

#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/get_dsp.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"

namespace
{

double measuredPeakMacsPerSecond()
{
    static const double peak = [] {
        const int n = 384;
        Eigen::MatrixXf a = Eigen::MatrixXf::Random (n, n), b = Eigen::MatrixXf::Random (n, n), c (n, n);
        double best = 0;
        for (int round = 0; round < 20; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            c.noalias() = a * b;
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (c.data());
            best = std::max (best, static_cast<double> (n) * n * n / seconds);
        }
        return best;
    }();
    return peak;
}

void reportMacs (benchmark::State& state, double macsPerIteration)
{
    state.counters["MACps"] = benchmark::Counter (macsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MACps"] = measuredPeakMacsPerSecond();
}

void BM_Conv1x1 (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0)), frames = 256;
    nam::Conv1x1 conv (channels, channels, true, 1);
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
        const double M = l.value ("gating_mode", nlohmann::json ("none")) == "none" ? B : 2 * B;
        macs += l["input_size"].get<double>() * C;
        for (int k : l["kernel_sizes"])
            macs += k * C * M + S * M + B * C;
        macs += B * l["head"]["out_channels"].get<double>() * l["head"]["kernel_size"].get<double>();
    }
    return macs;
}

void runWaveNet (benchmark::State& state, const nlohmann::json& doc, bool fastPath)
{
    std::unique_ptr<nam::DSP> model = fastPath ? nam::get_dsp (doc)
                                               : nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
    const int frames = 256;
    model->ResetAndPrewarm (48000.0, frames);
    std::vector<float> in = namtest::seededSignal (frames, 3), out (frames);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    for (auto _ : state)
    {
        model->process (i, o, frames);
        benchmark::DoNotOptimize (out.data());
    }
    state.counters["rtf"] = benchmark::Counter (frames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    reportMacs (state, waveNetMacsPerFrame (doc["config"]) * frames);
}

void BM_WaveNetA2Fast (benchmark::State& state)
{
    runWaveNet (state, namtest::waveNetDocument (namtest::a2WaveNet (static_cast<int> (state.range (0)))), true);
}
BENCHMARK (BM_WaveNetA2Fast)->Arg (3)->Arg (8);

void BM_WaveNetA2Generic (benchmark::State& state)
{
    runWaveNet (state, namtest::waveNetDocument (namtest::a2WaveNet (static_cast<int> (state.range (0)))), false);
}
BENCHMARK (BM_WaveNetA2Generic)->Arg (3)->Arg (8);

void BM_WaveNetMediumGeneric (benchmark::State& state)
{
    runWaveNet (state, namtest::waveNetDocument (namtest::mediumWaveNet()), true);
}
BENCHMARK (BM_WaveNetMediumGeneric);

} // namespace
