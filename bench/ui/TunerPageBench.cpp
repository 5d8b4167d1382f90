// The tuner page's analysis as the editor's timer runs it every second tick
// (66 ms) on the message thread: both passes over the newest 4096 ring
// samples the processor decimated from the host's input.
#include "processor/GrivoProcessor.h"
#include "ui/pages/TunerView.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void BM_TunerPageAnalysis (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const double rate = (double) state.range (0);
    const double hz = (double) state.range (1);
    GrivoProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int64_t start = 0; start < (int64_t) (0.25 * rate); start += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const double t = (double) (start + i) / rate;
            const auto x = (float) (0.3 * std::sin (2.0 * M_PI * hz * t) + 0.1 * std::sin (4.0 * M_PI * hz * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }

    TunerView page (processor);
    page.analyse();
    if (page.isIdle())
        state.SkipWithError ("no pitch found");
    for (auto _ : state)
        page.analyse();

    state.counters["ms_per_tick"] = benchmark::Counter ((double) state.iterations() * 1e-3,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Share of one core that the analysis takes while the page shows: one
    // analysis per 66 ms, in per cent.
    state.counters["core_share_pct"] = benchmark::Counter ((double) state.iterations() * 0.066 / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_TunerPageAnalysis)
    ->ArgNames ({ "rate", "hz" })
    ->Args ({ 48000, 41 })
    ->Args ({ 48000, 330 })
    ->Args ({ 96000, 41 })
    ->Args ({ 96000, 330 })
    ->Unit (benchmark::kMillisecond);
} // namespace
