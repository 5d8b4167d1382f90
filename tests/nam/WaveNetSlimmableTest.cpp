#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

#include "nam/get_dsp.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"
#include "support/nam/WaveNetReference.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace wave_net_slimmable_test
{

namespace
{
using namtest::loadError;
using nlohmann::json;
using namtest::WaveNetSpec;

json slim (json allowed)
{
    json s = { { "method", "slice_channels_uniform" } };
    if (! allowed.is_null())
        s["kwargs"] = { { "allowed_channels", allowed } };
    return s;
}


std::vector<float> play (nam::DSP& model, const std::vector<float>& x)
{
    std::vector<float> in = x, out (x.size());
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    model.process (i, o, static_cast<int> (x.size()));
    return out;
}

TEST (WaveNetSlimmable, PlaysAtFullSizeOnTheDocumentsWeights)
{
    WaveNetSpec spec;
    spec.arrays[0].slimmable = slim (json::array ({ 2, 4 }));
    const json doc = namtest::waveNetDocument (spec, 4);
    nam::DspLoadOptions cold;
    cold.prewarm_on_reset = false;
    auto model = nam::get_dsp (doc, cold);
    auto* size = dynamic_cast<nam::SlimmableModel*> (model.get());
    ASSERT_NE (size, nullptr);
    EXPECT_EQ (size->GetSlimmableSizeBreakpoints(), (std::vector<double> { 0.5 }));
    model->Reset (48000.0, 128);

    const auto x = namtest::seededSignal (128, 7);
    const auto expected = namtest::referenceWaveNet (doc, { x })[0];
    auto y = play (*model, x);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (y[t], expected[t], 1e-5f);

    EXPECT_NO_THROW (size->SetSlimmableSize (1.5));
    // Staging a smaller size and then the playing one again discards the
    // staged model: the next block plays on at full size.
    size->SetSlimmableSize (0.25);
    size->SetSlimmableSize (1.0);
    // Still playing the full model, its history intact.
    y = play (*model, x);
    std::vector<float> twice = x;
    twice.insert (twice.end(), x.begin(), x.end());
    const auto expectedTwice = namtest::referenceWaveNet (doc, { twice })[0];
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (y[t], expectedTwice[x.size() + t], 1e-5f);
}

// Plays the signal in blocks of 1 to 64 frames and counts the allocations
// of every block, the one that adopts a staged model included.
std::vector<float> playInBlocks (nam::DSP& model, const std::vector<float>& x, long& allocations)
{
    std::vector<float> y (x.size()), in (64), out (64);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    std::mt19937 rng (11);
    for (size_t t = 0; t < x.size();)
    {
        const int n = static_cast<int> (std::min<size_t> (x.size() - t, 1 + rng() % 64));
        std::copy (x.begin() + static_cast<long> (t), x.begin() + static_cast<long> (t) + n, in.begin());
        {
            namtest::NoAllocationScope scope;
            model.process (i, o, n);
            allocations += scope.allocations();
        }
        std::copy (out.begin(), out.begin() + n, y.begin() + static_cast<long> (t));
        t += static_cast<size_t> (n);
    }
    return y;
}

// Each step stages its sizes in turn and then plays; the first block adopts
// the last one staged, a freshly built WaveNet for the step's channels.
TEST (WaveNetSlimmable, ReducedSizesPlayTheNarrowedModel)
{
    struct Step
    {
        std::vector<double> sizes;
        std::vector<int> channels;
    };
    struct Case
    {
        const char* name;
        WaveNetSpec spec;
        std::vector<Step> steps;
    };
    std::vector<Case> cases;
    {
        // One array of 4 channels with allowed [2, 4]: a quarter selects 2.
        WaveNetSpec s;
        s.arrays[0].bottleneck = 4;
        s.arrays[0].slimmable = slim (json::array ({ 2, 4 }));
        cases.push_back ({ "single array, quarter size and back", s, { { { 0.25 }, { 2 } }, { { 1.0 }, { 4 } } } });
    }
    {
        // A gated first array with a smaller bottleneck and a head 1x1,
        // feeding a blended second array that slims too.
        WaveNetSpec s;
        auto& a = s.arrays[0];
        a.channels = 6;
        a.bottleneck = 4;
        a.gating_mode = "gated";
        a.head1x1 = true;
        a.head1x1_out = 2;
        a.head_size = 3;
        a.slimmable = slim (json::array ({ 2, 4, 6 }));
        namtest::ArraySpec b;
        b.input_size = 6;
        b.channels = 3;
        b.head_size = 1;
        b.gating_mode = "blended";
        b.slimmable = slim (json::array ({ 1, 3 }));
        s.arrays.push_back (b);
        cases.push_back ({ "two arrays, smallest, then first one narrowed", s, { { { 0.0 }, { 2, 1 } }, { { 0.4 }, { 4, 1 } } } });
        cases.push_back ({ "two arrays, a staged size replaced by half", s, { { { 0.0, 0.5 }, { 4, 3 } } } });
        // A later array that is not slimmable keeps its full count; its
        // input follows the narrowed array before it.
        s.arrays[1].slimmable = nullptr;
        cases.push_back ({ "second array not slimmable", s, { { { 0.0 }, { 2, 3 } } } });
    }
    {
        // Every conditioning point, with and without shift, on a gated
        // layer with a head 1x1.
        WaveNetSpec s;
        auto& a = s.arrays[0];
        a.gating_mode = "gated";
        a.head1x1 = true;
        a.head1x1_out = 2;
        a.films = { { "conv_pre_film", json::object() },
                    { "conv_post_film", { { "shift", true } } },
                    { "input_mixin_pre_film", json::object() },
                    { "input_mixin_post_film", { { "shift", false } } },
                    { "activation_pre_film", { { "shift", true } } },
                    { "activation_post_film", { { "shift", true } } },
                    { "layer1x1_post_film", { { "shift", false } } },
                    { "head1x1_post_film", { { "shift", false } } } };
        a.slimmable = slim (json::array ({ 2, 4 }));
        cases.push_back ({ "conditioning points", s, { { { 0.0 }, { 2 } } } });
    }
    const auto x = namtest::seededSignal (700, 5, 0.8f);
    for (const auto& c : cases)
    {
        const json doc = namtest::waveNetDocument (c.spec, 17);
        std::vector<int> fullCounts;
        for (const auto& a : c.spec.arrays)
            fullCounts.push_back (a.channels);
        const auto full = namtest::referenceWaveNet (doc, { x })[0];
        nam::DspLoadOptions cold;
        cold.prewarm_on_reset = false;
        auto model = nam::get_dsp (doc, cold);
        model->Reset (48000.0, 64);
        for (const auto& step : c.steps)
        {
            for (double size : step.sizes)
                dynamic_cast<nam::SlimmableModel&> (*model).SetSlimmableSize (size);
            const auto expected = namtest::referenceSlimWaveNet (doc, step.channels, { x })[0];
            double peak = 0, apart = 0;
            for (size_t t = 0; t < x.size(); ++t)
            {
                peak = std::max (peak, std::fabs (static_cast<double> (expected[t])));
                apart = std::max (apart, std::fabs (static_cast<double> (expected[t] - full[t])));
            }
            ASSERT_GT (peak, 1e-3) << c.name;
            if (step.channels != fullCounts)
            {
                ASSERT_GT (apart, 0.05 * peak) << c.name << ": the narrowed model should sound different";
            }

            long allocations = 0;
            const auto y = playInBlocks (*model, x, allocations);
            EXPECT_EQ (allocations, 0) << c.name;
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_NEAR (y[t], expected[t], 1e-4 * peak) << c.name << " frame " << t;
        }
    }
}

// Size changes come from a thread of their own while the audio thread plays:
// every block adopts whatever is staged without allocating, and afterwards
// the model still stages and plays a requested size exactly.
TEST (WaveNetSlimmable, SizeChangesFromAnotherThreadWhileBlocksPlay)
{
    WaveNetSpec spec;
    spec.arrays[0].bottleneck = 4;
    spec.arrays[0].kernel_sizes = { 3 };
    spec.arrays[0].dilations = { 1 };
    spec.arrays[0].slimmable = slim (json::array ({ 1, 2, 4 }));
    const json doc = namtest::waveNetDocument (spec, 21);
    nam::DspLoadOptions cold;
    cold.prewarm_on_reset = false;
    auto model = nam::get_dsp (doc, cold);
    model->Reset (48000.0, 32);
    auto& sized = dynamic_cast<nam::SlimmableModel&> (*model);

    std::atomic<bool> done { false };
    std::thread sizer ([&] {
        const double sizes[] = { 0.0, 0.5, 1.0, 0.4, 0.9 };
        for (int i = 0; i < 100; ++i)
            sized.SetSlimmableSize (sizes[i % 5]);
        done = true;
    });
    std::vector<float> in = namtest::seededSignal (32, 3), out (32);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    long allocations = 0, blocks = 0;
    bool finite = true;
    while (! done.load() || blocks < 10)
    {
        {
            namtest::NoAllocationScope scope;
            model->process (i, o, 32);
            allocations += scope.allocations();
        }
        for (float v : out)
            finite = finite && std::isfinite (v);
        ++blocks;
    }
    sizer.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);

    // The last request (0.9) is the full size. The loop may end before a
    // block takes it, with an older count still playing; a request for the
    // count that plays keeps that model and its history, so one block first
    // takes the full size. A quarter then stages the smallest count on a
    // fresh WaveNet, adopted by the next block.
    model->process (i, o, 32);
    sized.SetSlimmableSize (0.25);
    const auto x = namtest::seededSignal (200, 9);
    const auto expected = namtest::referenceSlimWaveNet (doc, { 1 }, { x })[0];
    long unused = 0;
    const auto y = playInBlocks (*model, x, unused);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (y[t], expected[t], 1e-5) << t;
}

TEST (WaveNetSlimmable, AReducedBuildThatIsRefusedKeepsThePlayingModel)
{
    struct Case
    {
        const char* name;
        std::function<void (WaveNetSpec&)> change;
        const char* message;
    };
    const auto twoConditionChannels = [] (WaveNetSpec& s) {
        WaveNetSpec condition = namtest::tinyWaveNet();
        condition.arrays[0].head_size = 2;
        s.condition_dsp = namtest::waveNetDocument (condition, 77);
        s.arrays[0].condition_size = 2;
    };
    const Case cases[] = {
        { "head kernel 3", [] (WaveNetSpec& s) { s.arrays[0].head_kernel_size = 3; },
          "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)" },
        { "grouped input", [] (WaveNetSpec& s) { s.arrays[0].groups_input = 2; }, "SlimmableWavenet: groups_input > 1 not supported" },
        { "grouped input mixin",
          [&] (WaveNetSpec& s) {
              twoConditionChannels (s);
              s.arrays[0].groups_input_mixin = 2;
          },
          "SlimmableWavenet: groups_input_mixin > 1 not supported" },
        { "grouped layer 1x1", [] (WaveNetSpec& s) { s.arrays[0].layer1x1_groups = 2; }, "SlimmableWavenet: layer1x1 groups > 1 not supported" },
        { "grouped head 1x1",
          [] (WaveNetSpec& s) {
              s.arrays[0].head1x1 = true;
              s.arrays[0].head1x1_out = 2;
              s.arrays[0].head1x1_groups = 2;
          },
          "SlimmableWavenet: head1x1 groups > 1 not supported" },
        // Every array is checked, also one whose count does not change.
        { "head kernel 2 on a second array that keeps its size",
          [] (WaveNetSpec& s) {
              namtest::ArraySpec second;
              second.input_size = 4;
              second.channels = 1;
              second.head_kernel_size = 2;
              s.arrays.push_back (second);
          },
          "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)" },
    };
    const auto x = namtest::seededSignal (96, 8);
    for (const auto& c : cases)
    {
        WaveNetSpec spec;
        spec.arrays[0].slimmable = slim (json::array ({ 2, 4 }));
        c.change (spec);
        const json doc = namtest::waveNetDocument (spec, 6);
        nam::DspLoadOptions cold;
        cold.prewarm_on_reset = false;
        auto model = nam::get_dsp (doc, cold);
        model->Reset (48000.0, 96);
        std::string message = "(accepted)";
        try
        {
            dynamic_cast<nam::SlimmableModel&> (*model).SetSlimmableSize (0.25);
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        EXPECT_EQ (message, c.message) << c.name;
        const auto expected = namtest::referenceWaveNet (doc, { x })[0];
        const auto y = play (*model, x);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR (y[t], expected[t], 1e-5f) << c.name;
    }
}

// One array: input 1, condition 1, 4 channels, bottleneck 4, layer 1x1, no
// gating or FiLM, one layer of kernel 3, a head of size 1 with bias. With
// allowed [2, 4] the two-channel stream keeps, by position in the full one:
TEST (WaveNetSlimmable, TheCutWeightStreamOfTheOneArrayExample)
{
    WaveNetSpec spec;
    auto& a = spec.arrays[0];
    a.bottleneck = 4;
    a.kernel_sizes = { 3 };
    a.dilations = { 1 };
    a.slimmable = slim (json::array ({ 2, 4 }));
    const json config = namtest::waveNetConfig (spec);
    const auto params = nam::wavenet::parse_config_json (config, 48000.0).layer_array_params;
    std::vector<float> positions (86); // the full list: each weight is its own position
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<float> (i);
    ASSERT_EQ (namtest::referenceWaveNetWeightCount (config), static_cast<long long> (positions.size()));

    const auto reduced = nam::slimmable_wavenet::cut_for_channels (params, positions, { 2 });
    const std::vector<float> kept = {
        0, 1,                                        // rechannel rows 0 and 1 (of 4, one column each)
        4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21,    // convolution rows 0, 1 x columns 0, 1, three taps each
        52, 53,                                      // convolution biases 0 and 1
        56, 57,                                      // input mixin rows 0 and 1
        60, 61, 64, 65,                              // layer 1x1 rows 0, 1 x columns 0, 1
        76, 77,                                      // its biases 0 and 1
        80, 81,                                      // head rechannel row 0, columns 0 and 1
        84,                                          // its bias
        85,                                          // the head scale
    };
    EXPECT_EQ (reduced.weights, kept);
    ASSERT_EQ (reduced.layer_array_params.size(), 1u);
    const auto& r = reduced.layer_array_params[0];
    EXPECT_EQ (std::vector<int> ({ r.input_size, r.condition_size, r.channels, r.bottleneck, r.head_size }), std::vector<int> ({ 1, 1, 2, 2, 1 }));

    // The model at a quarter plays a WaveNet built from exactly that list.
    json doc = namtest::waveNetDocument (spec, 3);
    nam::DspLoadOptions cold;
    cold.prewarm_on_reset = false;
    auto model = nam::get_dsp (doc, cold);
    model->Reset (48000.0, 64);
    dynamic_cast<nam::SlimmableModel&> (*model).SetSlimmableSize (0.25);
    const auto full = doc.at ("weights").get<std::vector<float>>();
    std::vector<float> cut;
    for (float p : kept)
        cut.push_back (full[static_cast<size_t> (p)]);
    nam::wavenet::WaveNet plain (1, reduced.layer_array_params, 0.5f, false, std::nullopt, cut, nullptr, 48000.0);
    plain.SetPrewarmOnReset (false);
    plain.Reset (48000.0, 64);
    const auto x = namtest::seededSignal (64, 4);
    EXPECT_EQ (play (*model, x), play (plain, x));
}

TEST (WaveNetSlimmable, AllowedListsAndTheirErrors)
{
    struct Case
    {
        const char* name;
        json slimmable;
        bool secondArray;
        json head;
        const char* message;
    };
    const json head = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
    const Case cases[] = {
        { "equal neighbours", slim (json::array ({ 2, 2, 4 })), false, nullptr, "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "descending", slim (json::array ({ 3, 2, 4 })), false, nullptr, "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "last not full", slim (json::array ({ 1, 2 })), false, nullptr, "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array" },
        { "empty list", slim (json::array()), false, nullptr, "SlimmableWavenet: at least one layer array must have allowed_channels" },
        { "post-stack head", slim (nullptr), false, head, "SlimmableWavenet: post-stack head is not supported" },
        { "other method later", json { { "method", "other" } }, true, nullptr, "SlimmableWavenet: unsupported slimmable method 'other'" },
        { "no kwargs", slim (nullptr), false, nullptr, "(loaded)" },
    };
    for (const auto& c : cases)
    {
        WaveNetSpec spec;
        spec.head = c.head;
        if (c.secondArray)
        {
            auto second = spec.arrays[0];
            second.input_size = 4;
            second.channels = 1;
            second.bottleneck = 0;
            second.slimmable = c.slimmable;
            spec.arrays[0].slimmable = slim (nullptr);
            spec.arrays.push_back (second);
        }
        else
            spec.arrays[0].slimmable = c.slimmable;
        EXPECT_EQ (loadError (namtest::waveNetDocument (spec)), c.message) << c.name;
    }

    WaveNetSpec wide;
    wide.arrays[0].channels = 16;
    wide.arrays[0].kernel_sizes = { 1 };
    wide.arrays[0].dilations = { 1 };
    wide.arrays[0].slimmable = slim (nullptr);
    auto model = nam::get_dsp (namtest::waveNetDocument (wide));
    const auto points = dynamic_cast<nam::SlimmableModel*> (model.get())->GetSlimmableSizeBreakpoints();
    ASSERT_EQ (points.size(), 15u);
    EXPECT_EQ (points.front(), 1.0 / 16);
}

TEST (WaveNetSlimmable, AsAConditionModelItIsSizedThroughTheOuterModel)
{
    WaveNetSpec inner = namtest::tinyWaveNet();
    inner.arrays[0].slimmable = slim (json::array ({ 1, 2 }));
    WaveNetSpec outer;
    outer.condition_dsp = namtest::waveNetDocument (inner, 3);
    auto model = nam::get_dsp (namtest::waveNetDocument (outer, 9));
    model->ResetAndPrewarm (48000.0, 64);
    const auto y = play (*model, namtest::seededSignal (64, 2));
    for (float v : y)
        EXPECT_TRUE (std::isfinite (v));
}

} // namespace
} // namespace wave_net_slimmable_test
