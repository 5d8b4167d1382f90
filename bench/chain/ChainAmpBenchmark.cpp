// The whole chain at its factory settings but for the amplifier, which is the
// one named: 48 kHz, blocks of 128, mono, at Eco and at High. What one
// amplifier's cost means to a player is its share of the chain's.
#include "bench/chain/ChainPlay.h"

#include "amp/AmpRegistry.h"

#include <string>

namespace
{
using chainbench::setParam;

void chainWithAmp (benchmark::State& state, const std::string& id)
{
    const int quality = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = quality;
    const auto& factories = amp::ampFactories();
    bool found = false;
    for (size_t a = 0; a < factories.size(); ++a)
        if (factories[a]()->id() == id)
        {
            setParam (p, "amp", (float) a);
            found = true;
        }
    if (! found)
    {
        state.SkipWithError ("no such amplifier");
        return;
    }
    p.prepareToPlay (48000.0, 128);
    chainbench::playTestTone (state, p, 48000.0, 128);
    state.SetLabel (id + (quality == 1 ? " Eco" : " High"));
}
} // namespace

BENCHMARK_CAPTURE (chainWithAmp, lead2203, std::string ("lead2203"))->ArgName ("quality")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
