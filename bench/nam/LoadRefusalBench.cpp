// Time the capture amplifier takes to refuse a document whose probe alone is
// past the loader's work bound: an LSTM of 400 units without a rate, 13 MB of
// text. Its weights are counted from the text before it is parsed.
#include "processor/GrivoProcessor.h"
#include "support/nam/ArchitectureDocuments.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_RefuseOversizedCapture (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    const auto text = juce::String::fromUTF8 (namtest::lstmDocument ({ 1, 1, 400 }, 1, std::nullopt).dump().c_str());
    const juce::File file ("/nonexistent/Oversized.nam");
    for (auto _ : state)
    {
        const auto message = p.loadNamFromText (text, file, false);
        if (! message.contains ("probe"))
            state.SkipWithError (message.toRawUTF8());
        benchmark::DoNotOptimize (message);
    }
    state.counters["text_MB"] = (double) text.getNumBytesAsUTF8() / 1.0e6;
}
} // namespace

BENCHMARK (BM_RefuseOversizedCapture)->Unit (benchmark::kMillisecond);
