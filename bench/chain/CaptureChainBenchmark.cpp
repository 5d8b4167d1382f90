// The chain playing a capture of the usual shape, as most players' captures
// are: 48 kHz, High, blocks of 128, mono, line out (no cabinet), the capture
// amplifier holding a two-array WaveNet of `channels` then half as many
// (16 channels: 13,802 weights). Row 1 builds the capture in the AVX2 row of
// the neural kernels and row 2 in the AVX-512 one, where the processor has
// them (the rest of the chain takes the processor's best either way); -1
// takes the best row.
#include "bench/chain/ChainPlay.h"

#include "amp/AmpRegistry.h"
#include "nam/simd/Kernels.h"
#include "tests/support/nam/ModelDocuments.h"

namespace
{
using chainbench::setParam;

constexpr float kLineOut = 12.0f; // the cabinet choice that plays no cabinet

void BM_ChainUsualCapture (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const nam::simd::Kernels* kernels = state.range (1) < 0 ? &nam::simd::best_kernels()
                                                            : nam::simd::kernels_for (static_cast<nam::simd::Row> (state.range (1)));
    if (kernels == nullptr)
    {
        state.SkipWithError ("the processor lacks this row");
        return;
    }
    struct Chosen
    {
        explicit Chosen (const nam::simd::Kernels* k) { nam::simd::use_kernels (k); }
        ~Chosen() { nam::simd::use_kernels (nullptr); }
    } chosen (kernels);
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
    state.SetLabel (kernels->name);
}
} // namespace

BENCHMARK (BM_ChainUsualCapture)->ArgNames ({ "channels", "row" })->ArgsProduct ({ { 16, 12, 8, 4 }, { -1, 1 } })->Unit (benchmark::kMicrosecond);
