// Cost of each amplifier model per oversampled sample, and its real-time
// factor (audio seconds per CPU second) at a 48 kHz host in Eco (2x) and
// High (4x) quality.
#include "amp/AmpRegistry.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // The models at their defaults, or with every knob turned a little off
    // its default (no section at 0 dB, which a model may leave out).
    void playModel (benchmark::State& state, bool turned)
    {
        juce::ScopedNoDenormals noDenormals;
        const int position = (int) state.range (0);
        const int oversampling = (int) state.range (1);
        const double hostRate = 48000.0;
        const int block = 256 * oversampling;   // one 256-sample host block

        auto model = amp::ampFactories()[(size_t) position]();
        model->prepare (hostRate * oversampling, block);
        state.SetLabel (model->id() + (oversampling == 2 ? " eco" : " high") + (turned ? " turned" : ""));
        if (turned)
        {
            const auto specs = model->params();
            for (size_t k = 0; k < specs.size(); ++k)
                if (specs[k].choices.empty())
                {
                    const auto& p = specs[k];
                    const float up = p.defaultValue + 0.13f * (p.max - p.min);
                    model->setParam ((int) k, up <= p.max ? up : p.defaultValue - 0.13f * (p.max - p.min));
                }
            model->reset();
        }

        std::vector<float> input ((size_t) block), buffer ((size_t) block), right ((size_t) block);
        for (int i = 0; i < block; ++i)
            input[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * 110.0 * i / (hostRate * oversampling));

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            if (model->isStereo())
                model->processStereo (buffer.data(), right.data(), block);
            else
                model->process (buffer.data(), block);
            benchmark::DoNotOptimize (buffer.data());
        }

        const double samples = (double) state.iterations() * block;
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["rtf"] = benchmark::Counter (samples / (hostRate * oversampling), benchmark::Counter::kIsRate);
    }

    void ampModel (benchmark::State& state) { playModel (state, false); }
    void ampModelTurned (benchmark::State& state) { playModel (state, true); }
}

BENCHMARK (ampModelTurned)->ArgsProduct ({ benchmark::CreateDenseRange (0, 13, 1), { 2, 4 } })->ArgNames ({ "amp", "os" });
BENCHMARK (ampModel)->ArgsProduct ({ benchmark::CreateDenseRange (0, 14, 1), { 2, 4 } })->ArgNames ({ "amp", "os" });
