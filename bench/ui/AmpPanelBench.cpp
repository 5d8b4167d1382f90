// One full repaint of the AMP page, as the window draws it after an amplifier
// change or a resize: the panel's face and every child control. Reported as
// the share of one core a page repainted at the editor's 30 Hz would take.
#include "processor/GrivoProcessor.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/AmpPanel.h"

#include <benchmark/benchmark.h>

namespace
{
int indexOf (const GrivoProcessor& processor, const char* ampId)
{
    for (size_t i = 0; i < processor.ampInfos.size(); ++i)
        if (processor.ampInfos[i].id == ampId)
            return (int) i;
    return 0;
}

void reportShare (benchmark::State& state)
{
    // Seconds per repaint times 30 repaints a second.
    state.counters["coreShareAt30Hz"] = benchmark::Counter ((double) state.iterations() / 30.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The first paint of a new panel, as after an amplifier change: the face
// and every knob are drawn from scratch.
void firstPaintOfAmpPage (benchmark::State& state, const char* ampId)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor processor;
    AmpLookAndFeel look;
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1068 * scale), juce::roundToInt (358 * scale), true);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto panel = std::make_unique<AmpPanel> (processor, indexOf (processor, ampId));
        panel->setLookAndFeel (&look);
        panel->setSize (1068, 358);
        state.ResumeTiming();

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));

        state.PauseTiming();
        panel->setLookAndFeel (nullptr);
        panel.reset();
        state.ResumeTiming();
    }
    reportShare (state);
}

// A repaint of a panel already on screen (a page switch or an exposed window).
void repaintAmpPage (benchmark::State& state, const char* ampId)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor processor;
    AmpLookAndFeel look;
    AmpPanel panel (processor, indexOf (processor, ampId));
    panel.setLookAndFeel (&look);
    panel.setSize (1068, 358);

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1068 * scale), juce::roundToInt (358 * scale), true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, true);
    };
    paintOnce();   // the panel's first paint is measured on its own
    for (auto _ : state)
    {
        paintOnce();
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    reportShare (state);
    panel.setLookAndFeel (nullptr);
}
} // namespace

// The badge plate's hexagon mesh and ten drop-shadowed knobs make block120
// the heaviest face; the grille and the diamond plate follow.
BENCHMARK_CAPTURE (firstPaintOfAmpPage, block120, "block120")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (repaintAmpPage, block120, "block120")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (repaintAmpPage, hot100, "hot100")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (repaintAmpPage, dual100, "dual100")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
