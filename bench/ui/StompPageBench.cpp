// One repaint of the STOMP page with all 16 slots holding pedals (the first
// group on screen, as the window shows it), and one paint of the whole strip
// of 16 slots (the most a scroll across the board can draw). Reported as the
// share of the editor's 33 ms frame that one repaint takes.
#include "processor/GrivoProcessor.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/StompView.h"

#include <benchmark/benchmark.h>

namespace
{
GrivoProcessor& fillBoard (GrivoProcessor& processor)
{
    for (int i = 1; i <= 16; ++i)
    {
        // Sixteen different pedals, spread over the faces' kinds.
        const int type = (i * 7) % 24 + 1;
        auto* p = processor.parameters.getParameter ("slot" + juce::String (i) + ".type");
        p->setValueNotifyingHost (p->convertTo0to1 ((float) type));
    }
    processor.parameters.state.setProperty ("stompSlots", 16, nullptr);
    return processor;
}

// The STOMP page over a full board, at the window's size and up to date with
// the board, as the window shows it.
struct FullStompPage
{
    FullStompPage()
    {
        page.setLookAndFeel (&look);
        page.setSize (1068, 358);
        page.timerCallback();
    }
    ~FullStompPage() { page.setLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor processor;
    AmpLookAndFeel look;
    StompView page { fillBoard (processor) };
};

void reportFrameShare (benchmark::State& state)
{
    // Seconds per repaint over the 33 ms frame.
    state.counters["shareOf33msFrame"] = benchmark::Counter ((double) state.iterations() * 0.033,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void paintRepeatedly (benchmark::State& state, juce::Component& c, int width, int height)
{
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
    };
    paintOnce();
    for (auto _ : state)
    {
        paintOnce();
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    reportFrameShare (state);
}

void repaintStompPage (benchmark::State& state)
{
    FullStompPage stomp;
    paintRepeatedly (state, stomp.page, 1068, 358);
}

void paintAllSixteenSlots (benchmark::State& state)
{
    FullStompPage stomp;
    paintRepeatedly (state, stomp.page.strip, stomp.page.strip.getWidth(), stomp.page.strip.getHeight());
}
} // namespace

BENCHMARK (repaintStompPage)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (paintAllSixteenSlots)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
