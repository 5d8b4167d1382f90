#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

#include "nam/activations.h"
#include "nam/get_dsp.h"
#include "nam/simd/Kernels.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"
#include "support/nam/WaveNetReference.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace usual_fast_test
{

namespace
{
using nlohmann::json;
using nam::simd::Row;

struct ScopedRow
{
    explicit ScopedRow (const nam::simd::Kernels* k) { nam::simd::use_kernels (k); }
    ~ScopedRow() { nam::simd::use_kernels (nullptr); }
};

std::unique_ptr<nam::DSP> generic (const json& doc)
{
    return nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
}

bool usualShape (const json& config)
{
    return nam::wavenet::usual_fast::is_usual_shape (nam::wavenet::parse_config_json (config, -1));
}

// Blocks whose sizes cycle through `sizes`; counts what the blocks allocate.
std::vector<float> run (nam::DSP& model, const std::vector<float>& x, const std::vector<int>& sizes, long* allocations = nullptr)
{
    std::vector<float> y (x.size());
    size_t t = 0;
    for (size_t b = 0; t < x.size(); ++b)
    {
        const int n = static_cast<int> (std::min<size_t> (x.size() - t, static_cast<size_t> (sizes[b % sizes.size()])));
        std::vector<float> in (x.begin() + static_cast<long> (t), x.begin() + static_cast<long> (t) + n), out (static_cast<size_t> (n));
        float* i[] = { in.data() };
        float* o[] = { out.data() };
        {
            namtest::NoAllocationScope scope;
            model.process (i, o, n);
            if (allocations != nullptr)
                *allocations += scope.allocations();
        }
        std::copy (out.begin(), out.end(), y.begin() + static_cast<long> (t));
        t += static_cast<size_t> (n);
    }
    return y;
}

double peakOf (const std::vector<float>& s)
{
    double peak = 0;
    for (float v : s)
        peak = std::max (peak, std::fabs (static_cast<double> (v)));
    return peak;
}

// Every activation a layer can have, one per layer from `first` on (eleven
// types over ten layers, so two arrays starting one apart cover them all).
json everyActivation (int channels, int first)
{
    std::vector<float> slopes;
    for (int c = 0; c < channels; ++c)
        slopes.push_back (0.05f + 0.1f * static_cast<float> (c % 5));
    const json all[] = { "Tanh",
                         "Hardtanh",
                         "Fasttanh",
                         "ReLU",
                         { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } },
                         { { "type", "PReLU" }, { "negative_slopes", slopes } },
                         "Sigmoid",
                         "SiLU",
                         "Hardswish",
                         { { "type", "LeakyHardtanh" }, { "min_val", -0.5 }, { "max_val", 0.7 }, { "min_slope", 0.1 }, { "max_slope", 0.2 } },
                         "Softsign" };
    json list = json::array();
    for (int l = 0; l < 10; ++l)
        list.push_back (all[(first + l) % 11]);
    return list;
}

struct ShapeCase
{
    std::string name;
    json document;
};

// The usual shapes, not gated and gated, with Tanh and with every
// activation (and, gated, every gate activation and layers of both modes).
std::vector<ShapeCase> shapeCases()
{
    std::vector<ShapeCase> cases;
    for (int channels : { 16, 12, 8, 4 })
        for (bool gated : { false, true })
            for (bool every : { false, true })
            {
                namtest::WaveNetSpec s = namtest::usualWaveNet (channels);
                for (size_t a = 0; a < 2; ++a)
                {
                    auto& array = s.arrays[a];
                    if (every)
                        array.activation = everyActivation (array.channels, static_cast<int> (a));
                    if (gated && every)
                    {
                        array.gating_mode = json::array();
                        for (int l = 0; l < 10; ++l)
                            array.gating_mode.push_back (l % 3 == 2 ? "none" : "gated");
                        array.secondary_activation = everyActivation (array.channels, 5 + static_cast<int> (a));
                    }
                    else if (gated)
                        array.gating_mode = "gated";
                }
                const std::string name = std::to_string (channels) + " channels, " + (gated ? "gated, " : "") + (every ? "every activation" : "Tanh");
                json doc = namtest::waveNetDocument (s, static_cast<std::uint32_t> (30 + channels + (gated ? 1 : 0) + (every ? 2 : 0)));
                doc["weights"].back() = 1.0f; // the head scale: outputs well above the bounds' floors
                cases.push_back ({ name, doc });
            }
    return cases;
}

const nam::simd::Kernels* const* rows()
{
    static const nam::simd::Kernels* all[] = { nam::simd::kernels_for (Row::Baseline), nam::simd::kernels_for (Row::Avx2),
                                                nam::simd::kernels_for (Row::Avx512), nullptr };
    return all;
}

// Rings of every size wrap and their mirrors are read: blocks of a host
// that changes its size (whole tiles, single frames, one short of the
// maximum) and a small maximum whose rows are a single tile.
TEST (WaveNetUsualFast, EveryShapeInEveryRowMatchesTheGenericModelAndTheExactEvaluation)
{
    const auto x = namtest::seededSignal (2000, 4, 0.8f);
    const struct
    {
        int maxBlock;
        std::vector<int> sizes;
    } hosts[] = { { 256, { 1, 64, 256, 17, 255, 100 } }, { 7, { 7, 3, 1, 5 } } };
    for (const auto& c : shapeCases())
    {
        ASSERT_TRUE (usualShape (c.document["config"])) << c.name;
        const auto exact = namtest::referenceWaveNet (c.document, { x })[0];
        const double peak = peakOf (exact);
        ASSERT_GT (peak, 1e-3) << c.name << ": the exact output is silent";
        for (int r = 0; r < 3; ++r)
        {
            const nam::simd::Kernels* kernels = rows()[r];
            if (kernels == nullptr)
                continue; // the processor lacks the row
            ScopedRow row (kernels);
            auto slow = generic (c.document);
            slow->SetPrewarmOnReset (false);
            slow->Reset (48000.0, 256);
            const auto expected = run (*slow, x, { 256 });
            for (const auto& host : hosts)
            {
                nam::DspLoadOptions options;
                options.prewarm_on_reset = false;
                auto fast = nam::get_dsp (c.document, options);
                ASSERT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (fast.get()), nullptr) << c.name;
                EXPECT_EQ (fast->GetPrewarmSamples(), slow->GetPrewarmSamples()) << c.name;
                fast->Reset (48000.0, host.maxBlock);
                long allocations = 0;
                const auto y = run (*fast, x, host.sizes, &allocations);
                EXPECT_EQ (allocations, 0) << c.name;
                for (size_t t = 0; t < x.size(); ++t)
                {
                    ASSERT_NEAR (y[t], expected[t], 1e-5 * peak) << c.name << ", " << kernels->name << ", blocks of " << host.maxBlock << ", frame " << t;
                    ASSERT_NEAR (y[t], exact[t], 1e-5 + 1e-4 * peak) << c.name << ", " << kernels->name << ", blocks of " << host.maxBlock << ", frame " << t;
                }
            }
        }
    }
}

TEST (WaveNetUsualFast, ShapeTest)
{
    const json good = namtest::waveNetConfig (namtest::usualWaveNet (16));
    struct Case
    {
        const char* name;
        std::function<void (json&)> change;
        bool expected;
    };
    auto both = [] (json& c, const std::function<void (json&)>& f) {
        f (c["layers"][0]);
        f (c["layers"][1]);
    };
    const Case cases[] = {
        { "as generated", [] (json&) {}, true },
        { "gated", [&] (json& c) { both (c, [] (json& l) { l["gating_mode"] = "gated"; }); }, true },
        { "legacy gated", [&] (json& c) { both (c, [] (json& l) { l.erase ("gating_mode"); l["gated"] = true; }); }, true },
        { "one kernel_size", [&] (json& c) { both (c, [] (json& l) { l.erase ("kernel_sizes"); l["kernel_size"] = 3; }); }, true },
        { "first head with bias", [] (json& c) { c["layers"][0]["head"]["bias"] = true; }, true },
        { "legacy heads", [&] (json& c) { both (c, [] (json& l) { l["head_size"] = l["head"]["out_channels"]; l["head_bias"] = l["head"]["bias"]; l.erase ("head"); }); }, true },
        { "12 then 8", [] (json& c) { c["layers"][0]["channels"] = 12; c["layers"][1]["input_size"] = 12; }, true },
        { "16 then 16", [] (json& c) { c["layers"][0]["head"]["out_channels"] = 16; c["layers"][1]["channels"] = 16; }, true },
        { "blended", [] (json& c) { c["layers"][1]["gating_mode"] = "blended"; }, false },
        { "10 channels", [] (json& c) { c["layers"][0]["channels"] = 10; c["layers"][1]["input_size"] = 10; }, false },
        { "second array 5 channels", [] (json& c) { c["layers"][0]["head"]["out_channels"] = 5; c["layers"][1]["channels"] = 5; }, false },
        { "bottleneck below channels", [] (json& c) { c["layers"][0]["bottleneck"] = 8; }, false },
        { "kernel 2 in one layer", [] (json& c) { c["layers"][1]["kernel_sizes"][3] = 2; }, false },
        { "dilation 3 in one layer", [] (json& c) { c["layers"][0]["dilations"][1] = 3; }, false },
        { "nine layers", [&] (json& c) { both (c, [] (json& l) { l["kernel_sizes"].erase (9); l["dilations"].erase (9); }); }, false },
        { "one array", [] (json& c) { c["layers"].erase (1); }, false },
        { "three arrays", [] (json& c) { c["layers"].push_back (c["layers"][1]); c["layers"][1]["head"]["out_channels"] = 8; c["layers"][2]["input_size"] = 8; }, false },
        { "head kernel 2", [] (json& c) { c["layers"][0]["head"]["kernel_size"] = 2; }, false },
        { "two outputs", [] (json& c) { c["layers"][1]["head"]["out_channels"] = 2; }, false },
        { "head 1x1", [] (json& c) { c["layers"][0]["head1x1"] = { { "active", true }, { "out_channels", 16 }, { "groups", 1 } }; }, false },
        { "no layer 1x1", [] (json& c) { c["layers"][1]["layer1x1"] = { { "active", false }, { "groups", 1 } }; }, false },
        { "layer 1x1 groups", [] (json& c) { c["layers"][1]["layer1x1"]["groups"] = 2; }, false },
        { "groups_input", [] (json& c) { c["layers"][0]["groups_input"] = 2; }, false },
        { "FiLM", [] (json& c) { c["layers"][1]["activation_post_film"] = json::object(); }, false },
        { "condition size 2", [] (json& c) { c["layers"][0]["condition_size"] = 2; }, false },
        { "post-stack head", [] (json& c) { c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } }; }, false },
        { "two inputs", [] (json& c) { c["in_channels"] = 2; }, false },
        { "PReLU slopes for other channels", [] (json& c) { c["layers"][1]["activation"] = { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } }; }, false },
    };
    for (const auto& c : cases)
    {
        json config = good;
        c.change (config);
        bool shape = false;
        try
        {
            shape = usualShape (config);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << c.name << ": the reader refused it: " << e.what();
        }
        EXPECT_EQ (shape, c.expected) << c.name;
    }
}

std::string genericError (const json& doc)
{
    return namtest::messageOf ([&doc] { generic (doc); });
}

TEST (WaveNetUsualFast, RefusesWhatTheGenericModelRefusesWithItsMessage)
{
    const json doc = namtest::waveNetDocument (namtest::usualWaveNet (12), 3);
    const auto count = doc["weights"].size();
    EXPECT_EQ (namtest::loadError (namtest::withOneWeightMore (doc)),
               "Weight mismatch: assigned " + std::to_string (count) + " weights, but " + std::to_string (count + 1) + " were provided.");
    EXPECT_EQ (namtest::loadError (namtest::withOneWeightLess (doc)), "Weight mismatch: provided " + std::to_string (count - 1) + " weights, but the model expects more.");

    // Shapes near the usual one that the generic model refuses.
    const std::function<void (json&)> broken[] = {
        [] (json& c) { c["layers"][1]["activation"] = { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } }; },
        [] (json& c) { c["layers"][1]["input_size"] = 6; },
        [] (json& c) { c["layers"][0]["head"]["out_channels"] = 4; },
        [] (json& c) { c["layers"][1]["condition_size"] = 2; },
    };
    for (const auto& change : broken)
    {
        json bad = doc;
        change (bad["config"]);
        const std::string expected = genericError (bad);
        EXPECT_NE (expected, "(no exception)");
        EXPECT_EQ (namtest::loadError (bad), expected);
    }
}

TEST (WaveNetUsualFast, HeadScalePrewarmCacheAndLongBlocks)
{
    const json doc = namtest::waveNetDocument (namtest::usualWaveNet (8), 8);
    json doubled = doc;
    doubled["weights"].back() = 2.0f * doc["weights"].back().get<float>();
    doubled["config"]["head_scale"] = 7.0f;
    auto a = nam::get_dsp (doc), b = nam::get_dsp (doubled);
    ASSERT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (a.get()), nullptr);
    EXPECT_EQ (a->GetPrewarmSamples(), 1 + 2 * 2 * 1023);
    a->ResetAndPrewarm (48000.0, 64);
    b->ResetAndPrewarm (48000.0, 64);
    const auto x = namtest::seededSignal (700, 2);
    const auto ya = run (*a, x, { 64, 13 }), yb = run (*b, x, { 64, 13 });
    ASSERT_GT (peakOf (ya), 1e-3);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_EQ (yb[t], 2.0f * ya[t]);

    // A second reset restores the settled state instead of running it again,
    // also into rings of another size.
    a->ResetAndPrewarm (48000.0, 64);
    EXPECT_EQ (run (*a, x, { 64, 13 }), ya);
    a->ResetAndPrewarm (48000.0, 300);
    const auto wider = run (*a, x, { 300, 1 });
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (wider[t], ya[t], 1e-6f);

    // A block longer than the maximum is taken in pieces of the maximum,
    // allocating nothing.
    a->ResetAndPrewarm (48000.0, 32);
    const auto pieces = run (*a, x, { 32 });
    a->ResetAndPrewarm (48000.0, 32);
    long allocations = 0;
    EXPECT_EQ (run (*a, x, { 700 }, &allocations), pieces);
    EXPECT_EQ (allocations, 0);

    // An unsized model has nowhere to put its frames: silence.
    auto unsized = nam::get_dsp (doc);
    std::vector<float> in (100, 0.5f), out (100, 1.0f);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    unsized->process (i, o, 100);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // After the prewarm, silence gives one constant value.
    a->ResetAndPrewarm (48000.0, 64);
    const auto quiet = run (*a, std::vector<float> (200, 0.0f), { 64, 5 });
    for (float v : quiet)
        EXPECT_EQ (v, quiet[0]);
}


// Where the reader takes the weights of a usual-shape document from: per
// array the rechannel, then per layer the dilated convolution ([row][input]
// [tap]) and its bias, the input mix-in and the 1x1 with its bias, then the
// array's head ([output][channel]) and its bias; the head scale last.
struct UsualWeights
{
    struct Array
    {
        long convBias = 0, mixin = 0, head = 0; // of layer 0, and of the head
        int channels = 0;
    };
    Array arrays[2];
    long scale = 0;

    explicit UsualWeights (const namtest::WaveNetSpec& s)
    {
        long at = 0;
        for (size_t a = 0; a < 2; ++a)
        {
            const auto& spec = s.arrays[a];
            const int C = spec.channels, H = spec.head_size;
            arrays[a].channels = C;
            at += static_cast<long> (C) * spec.input_size;
            for (int l = 0; l < 10; ++l)
            {
                const json& g = spec.gating_mode;
                const bool gated = g.is_array() ? g.at (static_cast<size_t> (l)) == "gated" : g == "gated";
                const int M = gated ? 2 * C : C;
                at += static_cast<long> (M) * C * 3;
                if (l == 0)
                    arrays[a].convBias = at;
                at += M;
                if (l == 0)
                    arrays[a].mixin = at;
                at += M + static_cast<long> (C) * C + C;
            }
            arrays[a].head = at;
            at += static_cast<long> (H) * C + (spec.head_bias ? H : 0);
        }
        scale = at;
    }
};

// What one activation of the usual shape's layers is checked for: the
// document's activation of the first layer, the exact function, and how far
// the layer's may stand from it (relative to the exact value, and at least
// `absolute`). `everySum`: checked over every sum a layer can reach, the
// infinities included, where the code says what it gives; otherwise up to
// a magnitude of 1e4.
struct LayerActivation
{
    const char* name;
    json activation;
    bool gated; // tanh of a saturated first half times this activation
    double (*exact) (double);
    double relative, absolute;
    bool everySum;
};

double exactTanh (double x) { return std::tanh (x); }
double exactSigmoid (double x) { return 1.0 / (1.0 + std::exp (-x)); }
double exactSilu (double x) { return x / (1.0 + std::exp (-x)); }
double sharedFastTanh (double x) { return nam::activations::fast_tanh (static_cast<float> (x)); }

// The sums a layer can produce, as the inputs of a model whose first layer
// takes the input times `scale` as its only sum: a dense sweep where the
// functions bend, magnitudes from 1e-30 to 1e4 on both sides, and zeros.
std::vector<float> layerSums()
{
    std::vector<float> x;
    for (float v = -40.0f; v < 40.0f; v += 0.0037f)
        x.push_back (v);
    for (double m = 1e-30; m <= 1e4; m *= 1.33)
    {
        x.push_back (static_cast<float> (m));
        x.push_back (static_cast<float> (-m));
    }
    for (float v : { 1e4f, -1e4f, 0.0f, -0.0f })
        x.push_back (v);
    return x;
}

// A usual-shape document in which only the first layer's first channel
// sees a sum, the input times `scale` (the convolutions, biases and 1x1s are
// zero, the mix-in is `scale`), and whose output is that channel's activated
// value: every other value it passes is zero, and it goes through weights of
// one. A gated first layer gets a first half of tanh (30), one to a float step.
json isolatedActivation (int channels, const LayerActivation& a, float scale)
{
    namtest::WaveNetSpec s = namtest::usualWaveNet (channels);
    json first = json::array();
    json gating = json::array();
    for (int l = 0; l < 10; ++l)
    {
        first.push_back (l == 0 && ! a.gated ? a.activation : json ("Tanh"));
        gating.push_back (l == 0 && a.gated ? "gated" : "none");
    }
    s.arrays[0].activation = first;
    s.arrays[0].gating_mode = gating;
    if (a.gated)
    {
        json secondary = json::array();
        for (int l = 0; l < 10; ++l)
            secondary.push_back (l == 0 ? a.activation : json ("Sigmoid"));
        s.arrays[0].secondary_activation = secondary;
    }
    json doc = namtest::waveNetDocument (s, 1);
    const UsualWeights at (s);
    auto& w = doc["weights"];
    if (static_cast<long> (w.size()) != at.scale + 1)
        throw std::logic_error ("the weight layout does not match the document");
    for (auto& v : w)
        v = 0.0f;
    const int C = at.arrays[0].channels;
    if (a.gated)
    {
        w[static_cast<size_t> (at.arrays[0].convBias)] = 30.0f;
        w[static_cast<size_t> (at.arrays[0].mixin + C)] = scale;
    }
    else
        w[static_cast<size_t> (at.arrays[0].mixin)] = scale;
    w[static_cast<size_t> (at.arrays[0].head)] = 1.0f; // first head output from channel 0
    w[static_cast<size_t> (at.arrays[1].head)] = 1.0f; // the output from the second array's channel 0
    w[static_cast<size_t> (at.scale)] = 1.0f;
    return doc;
}

// Every activation of the layers, in every row, against the exact function
// over the sums a layer can produce: sums of up to 1e4, and for tanh and
// the sigmoid also the far ones up to the largest floats and the
// infinities that sums overflow to. The layers clamp their tanh on both
// sides; a tanh or a gate that lost either clamp would turn far sums into
// the rational's tail.
TEST (WaveNetUsualFast, LayerActivationsFollowTheExactOnesOverEverySumALayerCanReach)
{
    const LayerActivation cases[] = {
        { "Tanh", "Tanh", false, exactTanh, 6e-7, 1e-38, true },
        { "Sigmoid", "Sigmoid", false, exactSigmoid, 6e-7, 2.5e-7, true },
        // A gate's error is its two factors' together.
        { "gated Tanh x Sigmoid", "Sigmoid", true, exactSigmoid, 1.2e-6, 2.5e-7, true },
        { "gated Tanh x Tanh", "Tanh", true, exactTanh, 1.2e-6, 1e-38, true },
        { "SiLU", "SiLU", false, exactSilu, 6e-7, 1e-30, false },
        { "Fasttanh", "Fasttanh", false, sharedFastTanh, 6e-7, 1e-38, false },
    };
    const auto x = layerSums();
    for (int channels : { 4, 8, 16 })
        for (const auto& a : cases)
            for (float scale : { 1.0f, 1e30f, 1e36f })
            {
                if (scale != 1.0f && ! a.everySum)
                    continue;
                const json doc = isolatedActivation (channels, a, scale);
                for (int r = 0; r < 3; ++r)
                {
                    const nam::simd::Kernels* kernels = rows()[r];
                    if (kernels == nullptr)
                        continue;
                    ScopedRow row (kernels);
                    nam::DspLoadOptions options;
                    options.prewarm_on_reset = false;
                    auto fast = nam::get_dsp (doc, options);
                    ASSERT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (fast.get()), nullptr) << a.name;
                    fast->Reset (48000.0, 256);
                    const auto y = run (*fast, x, { 256, 67 });
                    int failures = 0;
                    for (size_t t = 0; t < x.size() && failures < 5; ++t)
                    {
                        const float sum = x[t] * scale;
                        const double exact = a.exact (sum);
                        const double allowed = std::max (a.relative * std::fabs (exact), a.absolute);
                        if (! (std::fabs (y[t] - exact) <= allowed))
                        {
                            ++failures;
                            ADD_FAILURE() << a.name << ", " << channels << " channels, " << kernels->name << ": sum " << sum << " gives " << y[t]
                                          << ", exact " << exact;
                        }
                    }
                }
            }
}

// Documents one respect away from a fast shape: the usual two arrays, or
// the fixed 23-layer one.
struct NearMiss
{
    const char* name;
    namtest::WaveNetSpec spec;
};

std::vector<NearMiss> nearMisses()
{
    std::vector<NearMiss> v;
    auto usual = [&v] (const char* name, const std::function<void (namtest::WaveNetSpec&)>& change) {
        namtest::WaveNetSpec s = namtest::usualWaveNet (8);
        s.head_scale = 1.0f;
        change (s);
        v.push_back ({ name, s });
    };
    auto fixed = [&v] (const char* name, const std::function<void (namtest::ArraySpec&)>& change) {
        namtest::WaveNetSpec s = namtest::a2WaveNet (8);
        change (s.arrays[0]);
        v.push_back ({ name, s });
    };
    usual ("a condition model", [] (namtest::WaveNetSpec& s) { s.condition_dsp = namtest::waveNetDocument (namtest::tinyWaveNet(), 77); });
    usual ("a post-stack head", [] (namtest::WaveNetSpec& s) {
        s.head = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
    });
    usual ("a first head of two taps", [] (namtest::WaveNetSpec& s) { s.arrays[0].head_kernel_size = 2; });
    usual ("a head 1x1", [] (namtest::WaveNetSpec& s) { s.arrays[1].head1x1 = true; s.arrays[1].head1x1_out = 4; });
    usual ("kernel 2 in one layer", [] (namtest::WaveNetSpec& s) { s.arrays[1].kernel_sizes[3] = 2; });
    usual ("dilation 3 in one layer", [] (namtest::WaveNetSpec& s) { s.arrays[0].dilations[1] = 3; });
    usual ("dilations in another order", [] (namtest::WaveNetSpec& s) { std::swap (s.arrays[1].dilations[8], s.arrays[1].dilations[9]); });
    usual ("one blended layer", [] (namtest::WaveNetSpec& s) {
        s.arrays[0].gating_mode = json (std::vector<std::string> (10, "gated"));
        s.arrays[0].gating_mode[4] = "blended";
    });
    usual ("a FiLM before the activation", [] (namtest::WaveNetSpec& s) { s.arrays[1].films["activation_pre_film"] = { { "active", true } }; });
    fixed ("one slope of another value", [] (namtest::ArraySpec& a) { a.activation[7]["negative_slope"] = 0.02; });
    fixed ("one layer of another activation", [] (namtest::ArraySpec& a) { a.activation[7] = "Tanh"; });
    fixed ("one gated layer", [] (namtest::ArraySpec& a) {
        a.gating_mode = json (std::vector<std::string> (23, "none"));
        a.gating_mode[11] = "gated";
    });
    fixed ("a head of 15 taps", [] (namtest::ArraySpec& a) { a.head_kernel_size = 15; });
    return v;
}

// Each near miss takes the generic model, which gives what it gives when
// built directly, and the exact evaluation: a fast path that took it for its
// shape would drop what makes it differ.
TEST (WaveNetUsualFast, DocumentsOneRespectAwayFromAFastShapeTakeTheGenericModel)
{
    const auto x = namtest::seededSignal (1500, 9, 0.8f);
    for (const auto& m : nearMisses())
    {
        const json doc = namtest::waveNetDocument (m.spec, 21);
        nam::DspLoadOptions options;
        options.prewarm_on_reset = false; // the exact evaluation starts from silence
        auto loaded = nam::get_dsp (doc, options);
        ASSERT_NE (dynamic_cast<nam::wavenet::WaveNet*> (loaded.get()), nullptr) << m.name << ": not the generic model";
        auto direct = generic (doc);
        direct->SetPrewarmOnReset (false);
        loaded->Reset (48000.0, 64);
        direct->Reset (48000.0, 64);
        const auto y = run (*loaded, x, { 64, 9 });
        EXPECT_EQ (y, run (*direct, x, { 64, 9 })) << m.name;
        const auto exact = namtest::referenceWaveNet (doc, { x })[0];
        const double peak = peakOf (exact);
        ASSERT_GT (peak, 1e-3) << m.name << ": the exact output is silent";
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR (y[t], exact[t], 1e-5 + 1e-4 * peak) << m.name << ", frame " << t;
    }
}

} // namespace

} // namespace usual_fast_test
