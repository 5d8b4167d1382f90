// What the Japanese face costs the message thread. Reading Noto Sans CJK JP
// from its two font collections (about 20 MB each) happens once per process,
// the first time the window shows Japanese (at editor start or a language
// switch); every later font is a look-up of the faces kept.
#include "text/UiFont.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::Array<juce::File> fontFolders { juce::File ("/usr/share/fonts") };

void BM_JapaneseFaceCollectionsLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    for (auto _ : state)
    {
        const auto face = grivo::loadNotoCjkCollection (fontFolders);
        if (face.regular == nullptr)
        {
            state.SkipWithError ("Noto Sans CJK JP is not installed");
            break;
        }
        benchmark::DoNotOptimize (face.bold.get());
    }
}

// A font in the Japanese face once the faces are kept, as every painter asks.
void BM_JapaneseFontAfterLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::DoNotOptimize (grivo::japaneseFont (12.0f, false)); // the first one loads the faces
    bool bold = false;
    for (auto _ : state)
    {
        bold = ! bold;
        benchmark::DoNotOptimize (grivo::japaneseFont (12.0f, bold).getHeight());
    }
}
} // namespace

BENCHMARK (BM_JapaneseFaceCollectionsLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_JapaneseFontAfterLoad)->Unit (benchmark::kMicrosecond);
