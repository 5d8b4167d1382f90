// Message-thread cost of the footswitch control's 20 ms tick under a flood of
// preset steps: a controller repeating "next preset" fills the queue (255
// messages) before every tick, with a presets folder of a few dozen presets.
// The tick loads one preset however many steps it drains; reported as the
// share of the 20 ms tick period it takes.
//
// The data folder is the benchmark binary's own (EditorBench.cpp points HOME
// at a temporary folder before any benchmark runs).
#include "midi/MidiControl.h"
#include "processor/GrivoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct NoDevices final : MidiDeviceSource
{
    juce::Array<juce::MidiDeviceInfo> availableDevices() override { return {}; }
    std::unique_ptr<Input> open (const juce::String&, juce::MidiInputCallback&) override { return nullptr; }
};

void BM_MidiTickUnderPresetStepFlood (benchmark::State& state)
{
    const auto presets = GrivoProcessor::getDataFolder().getChildFile ("Presets");
    presets.createDirectory();
    GrivoProcessor processor;
    // Presets as the editor writes them: the whole parameter tree.
    const auto xml = processor.parameters.copyState().createXml();
    for (int i = 0; i < 40; ++i)
        xml->writeTo (presets.getChildFile ("Flood " + juce::String (i).paddedLeft ('0', 2) + ".grivopreset"));

    MidiControl control (processor, std::make_unique<NoDevices>());
    control.stopTimer();
    const auto step = juce::MidiMessage::controllerEvent (1, MidiControl::defaultCc[0], 127);
    for (auto _ : state)
    {
        for (int i = 0; i < 255; ++i)
            control.handleIncomingMidiMessage (nullptr, step);
        control.timerCallback();
    }
    state.counters["tickShare"] = benchmark::Counter (0.020 * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    presets.deleteRecursively();
    GrivoProcessor::lastPresetFile().deleteFile();
}
} // namespace

BENCHMARK (BM_MidiTickUnderPresetStepFlood)->Unit (benchmark::kMillisecond)->UseRealTime();
