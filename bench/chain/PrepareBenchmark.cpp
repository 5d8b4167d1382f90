// Time of one prepareToPlay of the whole processor at the factory settings:
// a host re-prepares on every transport start and buffer change, and a long
// preparation is a click or a stall. Rows: the same rate and block again, the
// same rate with a new block, and a new rate (alternating 44.1 and 48 kHz, so
// that every call changes the rate).
#include "processor/GrivoProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_PrepareToPlay (benchmark::State& state)
{
    const int kind = (int) state.range (0); // 0 same rate, 1 new block, 2 new rate
    const int quality = (int) state.range (1);

    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = quality;
    p.prepareToPlay (48000.0, 512);

    bool flip = false;
    for (auto _ : state)
    {
        flip = ! flip;
        const double rate = kind == 2 && flip ? 44100.0 : 48000.0;
        const int block = kind == 1 && flip ? 256 : 512;
        p.prepareToPlay (rate, block);
        benchmark::ClobberMemory();
    }
    state.SetLabel (kind == 0 ? "same rate" : kind == 1 ? "new block" : "new rate");
}
} // namespace

BENCHMARK (BM_PrepareToPlay)
    ->ArgNames ({ "kind", "quality" })
    ->Args ({ 0, 2 })
    ->Args ({ 1, 2 })
    ->Args ({ 2, 2 })
    ->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond);
