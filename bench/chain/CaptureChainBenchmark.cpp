// The chain playing a capture of the usual shape, as most players' captures
// are: 48 kHz, High, blocks of 128, mono, line out (no cabinet), the capture
// amplifier holding a two-array WaveNet of `channels` then half as many
// (16 channels: 13,802 weights).
#include "bench/chain/ChainPlay.h"

#include "amp/AmpRegistry.h"
#include "tests/support/nam/ModelDocuments.h"

namespace
{
using chainbench::setParam;

constexpr float kLineOut = 12.0f; // the cabinet choice that plays no cabinet

void BM_ChainUsualCapture (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = 2;
    const auto& factories = amp::ampFactories();
    for (size_t a = 0; a < factories.size(); ++a)
        if (factories[a]()->id() == "nam")
            setParam (p, "amp", (float) a);
    setParam (p, "cab", kLineOut);
    const auto message = p.loadNamFromText (namtest::waveNetDocument (namtest::usualWaveNet (channels), 7).dump(),
                                            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("capture.nam"), false);
    if (message.isNotEmpty())
    {
        state.SkipWithError (message.toRawUTF8());
        return;
    }
    p.prepareToPlay (48000.0, 128);
    chainbench::playTestTone (state, p, 48000.0, 128);
}
} // namespace

BENCHMARK (BM_ChainUsualCapture)->ArgName ("channels")->Arg (16)->Arg (12)->Arg (8)->Arg (4)->Unit (benchmark::kMicrosecond);
