// Message-thread cost of the open editor: one 33 ms refresh tick (with a
// presets folder of a few dozen presets, which the tick keeps the list in
// step with), the areas a tick repaints, and one full repaint of the window,
// at scale 1 and 2, on each page (0 STOMP with a full board, 1 AMP, 2 CAB,
// 3 TUNER reading a played string). Reported as the share of the 33 ms frame
// each takes, which is the share of one core when it happens every frame.
#include "processor/GrivoProcessor.h"
#include "ui/editor/GrivoEditor.h"
#include "ui/pages/TunerView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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
    explicit OpenEditor (float scale, int page = 1)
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
        fillBoard();
        playString();
        editor.reset (static_cast<GrivoEditor*> (processor->createEditor()));
        editor->setSize (juce::roundToInt (GrivoEditor::designWidth * scale),
                         juce::roundToInt (GrivoEditor::designHeight * scale));
        editor->timerCallback(); // the first tick builds the panel and fills the list
        if (page != 1)
            editor->showPage (page);
        // Two ticks: the tuner analyses every second one.
        editor->timerCallback();
        editor->timerCallback();
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
        GrivoProcessor::getDataFolder().getChildFile ("Presets").deleteRecursively();
    }

    // Sixteen different pedals, spread over the faces' kinds.
    void fillBoard()
    {
        for (int i = 1; i <= 16; ++i)
        {
            auto* p = processor->parameters.getParameter ("slot" + juce::String (i) + ".type");
            p->setValueNotifyingHost (p->convertTo0to1 ((float) ((i * 7) % 24 + 1)));
        }
        processor->parameters.state.setProperty ("stompSlots", 16, nullptr);
    }

    // A quarter of a second of an open A string, for the tuner to read.
    void playString()
    {
        constexpr double rate = 48000.0;
        processor->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < (int) (0.25 * rate); start += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const double t = (double) (start + i) / rate;
                const auto x = (float) (0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.1 * std::sin (4.0 * M_PI * 110.0 * t));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);
        }
    }

    // Paints what a tick marks dirty: the meters, the impulse-response name
    // and the gate lamp with its glow, each clipped as the window would, and
    // the tuner page after each of its analyses.
    void paintTickAreas (bool tunerAnalysed)
    {
        const auto s = (float) editor->getWidth() / (float) GrivoEditor::designWidth;
        std::vector<juce::Rectangle<int>> areas { editor->meterArea, editor->irNameArea, editor->gateLampArea.expanded (8) };
        if (tunerAnalysed)
            areas.push_back (editor->tunerView->getBounds());
        for (const auto area : areas)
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
    OpenEditor open ((float) state.range (0), (int) state.range (1));
    if (paint)
    {
        // The window has been painted once: the pictures of what does not
        // move are made (their making is the first paint's, measured below).
        juce::Graphics g (open.image);
        open.editor->paintEntireComponent (g, true);
    }
    float level = 0.1f;
    int ticks = 0;
    for (auto _ : state)
    {
        // Moving meters and a gate that opens and closes, as while playing.
        level = level > 0.9f ? 0.1f : level + 0.05f;
        open.processor->inputPeak = level;
        open.processor->outputPeak = level * 0.8f;
        open.processor->gateGain = level;
        open.editor->timerCallback();
        if (paint)
            open.paintTickAreas (open.editor->tunerView->isVisible() && (++ticks & 1) != 0);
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
    OpenEditor open ((float) state.range (0), (int) state.range (1));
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
    OpenEditor open (scale, (int) state.range (1));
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

// Every page at scale 1 and 2.
void everyPage (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "scale", "page" });
    for (const int page : { 0, 1, 2, 3 })
        for (const int scale : { 1, 2 })
            b->Args ({ scale, page });
}
} // namespace

BENCHMARK (BM_EditorTick)->Apply (everyPage)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorTickWithRepaint)->Apply (everyPage)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorPresetNames)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_EditorFullRepaint)->Apply (everyPage)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EditorFirstPaintAfterResize)->Apply (everyPage)->Unit (benchmark::kMillisecond)->UseRealTime();
