// Message-thread cost of the open editor: one 33 ms refresh tick (with a
// presets folder of a few dozen presets, which the tick keeps the list in
// step with), the areas a tick repaints, and one full repaint of the window,
// at scale 1 and 2. Reported as the share of the 33 ms frame each takes,
// which is the share of one core when it happens every frame.
#include "processor/GrivoProcessor.h"
#include "ui/GrivoEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double frameSeconds = 0.033;

// The benchmark writes presets: into a data folder of its own, never the
// user's. Made before any benchmark runs, removed at exit.
struct BenchHome
{
    BenchHome()
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
    }
    ~BenchHome() { home.deleteRecursively(); }

    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("grivo-bench-home", "");
} benchHome;

struct OpenEditor
{
    explicit OpenEditor (float scale)
    {
        const auto presets = GrivoProcessor::getDataFolder().getChildFile ("Presets");
        presets.createDirectory();
        processor = std::make_unique<GrivoProcessor>();
        const auto xml = processor->parameters.copyState().createXml();
        for (int i = 0; i < 40; ++i)
            xml->writeTo (presets.getChildFile ("Bench " + juce::String (i) + ".grivopreset"));
        // A folder as it usually is while playing: last changed a while ago.
        presets.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        processor->parameters.state.setProperty ("presetName", "Bench 7", nullptr);
        editor.reset (static_cast<GrivoEditor*> (processor->createEditor()));
        editor->setSize (juce::roundToInt (GrivoEditor::designWidth * scale),
                         juce::roundToInt (GrivoEditor::designHeight * scale));
        editor->timerCallback(); // the first tick builds the panel and fills the list
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
        GrivoProcessor::getDataFolder().getChildFile ("Presets").deleteRecursively();
    }

    // Paints what a tick marks dirty: the meters, the impulse-response name
    // and the gate lamp with its glow, each clipped as the window would.
    void paintTickAreas()
    {
        const auto s = (float) editor->getWidth() / (float) GrivoEditor::designWidth;
        for (const auto area : { editor->meterArea, editor->irNameArea, editor->gateLampArea.expanded (8) })
        {
            juce::Graphics g (image);
            g.reduceClipRegion ((area.toFloat() * s).getSmallestIntegerContainer());
            editor->paintEntireComponent (g, true);
        }
    }

    std::unique_ptr<GrivoProcessor> processor;
    std::unique_ptr<GrivoEditor> editor;
    juce::Image image;
};

// Per cent of the 33 ms frame one iteration takes.
void reportShare (benchmark::State& state)
{
    state.counters["frame_share_pct"] = benchmark::Counter ((double) state.iterations() * frameSeconds / 100.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The tick alone (what the timer itself costs) and with the repaint it asks for.
void runTicks (benchmark::State& state, bool paint)
{
    juce::ScopedJuceInitialiser_GUI framework;
    OpenEditor open ((float) state.range (0));
    float level = 0.1f;
    for (auto _ : state)
    {
        // Moving meters and a gate that opens and closes, as while playing.
        level = level > 0.9f ? 0.1f : level + 0.05f;
        open.processor->inputPeak = level;
        open.processor->outputPeak = level * 0.8f;
        open.processor->gateGain = level;
        open.editor->timerCallback();
        if (paint)
            open.paintTickAreas();
    }
    reportShare (state);
}

void BM_EditorTick (benchmark::State& state) { runTicks (state, false); }
void BM_EditorTickWithRepaint (benchmark::State& state) { runTicks (state, true); }

// What step 8 of the tick asks of the presets folder: the names in it.
void BM_EditorPresetNames (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    OpenEditor open (1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (open.processor->getPresetNames().size());
    reportShare (state);
}

// A full repaint of the open window (a page switch, an exposed window): the
// window has been painted once, so the pictures of what does not move are
// made; each repaint draws from them and paints what moves.
void BM_EditorFullRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    OpenEditor open ((float) state.range (0));
    const auto paintAll = [&open]
    {
        juce::Graphics g (open.image);
        open.editor->paintEntireComponent (g, true);
    };
    paintAll(); // the first paint is measured on its own, below
    for (auto _ : state)
    {
        paintAll();
        benchmark::DoNotOptimize (open.image.getPixelAt (1, 1));
    }
    reportShare (state);
}

// The first paint after a resize or a scale change: every picture is made
// anew at the new size before the window is drawn from them.
void BM_EditorFirstPaintAfterResize (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto scale = (float) state.range (0);
    OpenEditor open (scale);
    bool wider = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        // One design unit more or less each time, so that the size changes.
        wider = ! wider;
        open.editor->setSize (juce::roundToInt (GrivoEditor::designWidth * scale) + (wider ? 1 : 0),
                              juce::roundToInt (GrivoEditor::designHeight * scale));
        state.ResumeTiming();
        juce::Graphics g (open.image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (open.image.getPixelAt (1, 1));
    }
    reportShare (state);
}
} // namespace

BENCHMARK (BM_EditorTick)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorTickWithRepaint)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorPresetNames)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorFullRepaint)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EditorFirstPaintAfterResize)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
