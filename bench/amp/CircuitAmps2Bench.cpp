// Cost of the combo, high-gain, bass and stereo circuit amps per oversampled
// sample, at a 48 kHz host in Eco (2x) and High (4x). "rtf" is audio seconds
// processed per CPU second at the host rate; "perSample" the CPU time per oversampled sample.
#include "amp/models/Bass800Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/RackDiModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

template <typename Model, bool stereo = false>
void circuitAmp (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int factor = (int) state.range (0);
    const double rate = hostRate * factor;
    const int n = hostBlock * factor;

    Model m;
    m.prepare (rate, n);
    // a settled default sound with the modulation and reverb running
    std::vector<float> source ((size_t) n), left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
        source[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * 196.0 * i / rate);

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin());
        if constexpr (stereo)
            m.processStereo (left.data(), right.data(), n);
        else
            m.process (left.data(), n);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const double samples = (double) state.iterations() * n;
    state.counters["perSample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    state.SetLabel (factor == 2 ? "Eco" : "High");
}
} // namespace

BENCHMARK_TEMPLATE (circuitAmp, amp::Black65Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Chime30Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Hot100Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Dual100Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Block120Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Bass800Model)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::RackDiModel)->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (circuitAmp, amp::Crystal120Model, true)->Arg (2)->Arg (4);
