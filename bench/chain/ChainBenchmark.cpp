// Real-time factor of the whole chain (audio seconds per CPU second) and the
// share of a core that playing in real time takes, by host rate, oversampling
// quality, host block size, mono or dual mono, at the factory settings and at
// a heavy setting: all 16 slots holding pedals, both microphones engaged and
// the limiter on.
#include "bench/chain/ChainPlay.h"

#include <cstdlib>

namespace
{
using chainbench::setParam;

void BM_Chain (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int quality = (int) state.range (1);
    const int block = (int) state.range (2);
    const bool dualMono = state.range (3) != 0;
    const bool heavy = state.range (4) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = quality;
    setParam (p, "dualmono", dualMono ? 1.0f : 0.0f);
    if (heavy)
    {
        static const int pedals[] = { 1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 21 };
        for (int s = 0; s < 16; ++s)
            setParam (p, "slot" + juce::String (s + 1) + ".type", (float) pedals[s]);
        setParam (p, "micA.position", 0.5f);
        setParam (p, "mic.blend", 50.0f);
        setParam (p, "limiter", 1.0f);
    }
    p.prepareToPlay (rate, block);

    chainbench::playTestTone (state, p, rate, block);
    state.SetLabel (juce::String (quality == 1 ? "Eco" : "High").toStdString() + (dualMono ? " dual" : " mono")
                    + (heavy ? " heavy" : " default"));
}

// The full grid takes minutes to set up (every case prepares eleven
// cabinets); the smoke run in CI measures a representative slice of it.
void registerGrid (benchmark::internal::Benchmark* b)
{
    const bool full = std::getenv ("GRIVO_CHAIN_BENCH_FULL") != nullptr;
    if (full)
    {
        for (int rate : { 44100, 48000, 96000 })
            for (int quality : { 1, 2 })
                for (int block : { 32, 128, 512 })
                    for (int dual : { 0, 1 })
                        for (int heavy : { 0, 1 })
                            b->Args ({ rate, quality, block, dual, heavy });
        return;
    }
    for (int quality : { 1, 2 })
        for (int heavy : { 0, 1 })
        {
            b->Args ({ 48000, quality, 128, 0, heavy });
            b->Args ({ 48000, quality, 128, 1, heavy });
        }
    b->Args ({ 44100, 2, 32, 0, 0 });
    b->Args ({ 44100, 2, 512, 0, 0 });
    b->Args ({ 96000, 2, 128, 0, 0 });
    b->Args ({ 96000, 2, 512, 1, 1 });
}

// What a block costs beyond its samples: the factory chain at 48 kHz, High,
// mono, over block sizes from 16 to 256. A block of n samples costs a + b n:
// a is what every block pays whatever its length (parameter reads, stage
// set-ups, meters), b a sample's share, so "ns_per_sample" is b + a / n.
void BM_ChainBlockSize (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = 2;
    p.prepareToPlay (48000.0, block);
    chainbench::playTestTone (state, p, 48000.0, block);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) block * (double) state.iterations() * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_ChainBlockSize)->ArgName ("block")->Arg (16)->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chain)->ArgNames ({ "rate", "quality", "block", "dual", "heavy" })->Apply (registerGrid)->Unit (benchmark::kMicrosecond);
