/*
 * Checks the WaveNet model for sound, memory use and loading. Each test starts from a WaveNetSpec,
 * which the support code turns into a JSON document or a bare config. For sound, the same document
 * goes to the model and to a plain reference, and the two outputs are compared frame by frame.
 * Models under comparison are reset without prewarming before their first block, so their history
 * is that of a fresh model. The configuration tests change one config at a time and compare the
 * error text or the parsed parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nam/get_dsp.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"
#include "support/nam/WaveNetReference.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace wave_net_test
{

namespace
{
using nlohmann::json;
using namtest::ArraySpec;
using namtest::WaveNetSpec;

using namtest::endsWith;
using namtest::loadError;

// Goes through the public loader, so the model may be a fixed-shape one. Use genericCold where the
// test needs the WaveNet class itself. The model comes back already prepared for blocks of up to
// maxBlock frames.
std::unique_ptr<nam::DSP> loadCold (const json& doc, int maxBlock)
{
    nam::DspLoadOptions options;
    options.prewarm_on_reset = false;
    auto model = nam::get_dsp (doc, options);
    model->Reset (48000.0, maxBlock);
    return model;
}

// The generic model of a document, also for a shape the loader builds as a
// fixed-shape model.
std::unique_ptr<nam::DSP> genericCold (const json& doc, int maxBlock)
{
    // This path skips get_dsp and therefore its load options, so prewarming has to be turned off
    // on the model itself, and before the Reset below.
    auto model = nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
    model->SetPrewarmOnReset (false);
    model->Reset (48000.0, maxBlock);
    return model;
}

// Runs the model over the signal in blocks of varying size (1 to maxBlock),
// checking that no block allocates.
std::vector<float> runInBlocks (nam::DSP& model, const std::vector<float>& x, int maxBlock, unsigned seed, long* allocations)
{
    // All buffers are made here, outside the counting scope, so that only what process itself
    // allocates is counted.
    std::vector<float> y (x.size());
    std::mt19937 rng (seed);
    // t is the number of frames already played. Each pass advances it by at least one, because the
    // block size below is never 0 while samples remain.
    size_t t = 0;
    std::vector<float> in (static_cast<size_t> (maxBlock)), out (static_cast<size_t> (maxBlock));
    float* inPtr[] = { in.data() };
    float* outPtr[] = { out.data() };
    while (t < x.size())
    {
        // The first block has the full maxBlock frames, which tries the largest prepared size at
        // once. Later ones have 1 + rng() % maxBlock frames, cut to what is left. With maxBlock 7
        // the remainder is 0 to 6, so the size is 1 to 7. The generator is seeded, so a failing
        // run repeats with the same blocks.
        const int n = static_cast<int> (std::min<size_t> (x.size() - t, t == 0 ? static_cast<size_t> (maxBlock) : 1 + rng() % static_cast<unsigned> (maxBlock)));
        std::copy (x.begin() + static_cast<long> (t), x.begin() + static_cast<long> (t) + n, in.begin());
        {
            // The scope encloses the process call alone. The count is added to the caller's
            // variable, which must start at 0 since nothing here clears it.
            namtest::NoAllocationScope scope;
            model.process (inPtr, outPtr, n);
            *allocations += scope.allocations();
        }
        // Only the first n frames belong to this block; the rest of the buffer still holds output
        // from earlier ones.
        std::copy (out.begin(), out.begin() + n, y.begin() + static_cast<long> (t));
        t += static_cast<size_t> (n);
    }
    return y;
}

// A shape to try, with the name that goes into the failure message, as the loop over variants has
// no other way to tell which one broke.
struct Variant
{
    const char* name;
    WaveNetSpec spec;
};

// Builds the shapes for the reference comparison. Each block below starts from a default
// WaveNetSpec, one array of 4 channels with two layers, and changes several features together, so
// a failure in one variant may come from any of the features it combines.
std::vector<Variant> variants()
{
    std::vector<Variant> v;
    v.push_back ({ "tiny", namtest::tinyWaveNet() });
    v.push_back ({ "medium", namtest::mediumWaveNet() });
    {
        // The bottleneck of 3 differs from the 4 channels and from the 2 rows of the head 1x1, so
        // mixing up any two of these widths changes the weight layout or the sound.
        WaveNetSpec s;
        s.arrays[0].gating_mode = "gated";
        s.arrays[0].bottleneck = 3;
        s.arrays[0].head1x1 = true;
        s.arrays[0].head1x1_out = 2;
        s.arrays[0].head_size = 1;
        v.push_back ({ "gated with head 1x1", s });
    }
    {
        // The lists have one entry per layer, and the default array has two. The first layer
        // blends and the second does not, which checks that the mode is taken per layer and not
        // once for the whole array.
        WaveNetSpec s;
        s.arrays[0].gating_mode = json::array ({ "blended", "none" });
        s.arrays[0].secondary_activation = json::array ({ "Sigmoid", "Tanh" });
        s.arrays[0].activation = json::array ({ "ReLU", json { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } } });
        v.push_back ({ "blended then none", s });
    }
    {
        WaveNetSpec s;
        auto& a = s.arrays[0];
        a.condition_size = 1;
        // An empty object switches a conditioning point on with its defaults, shift included. The
        // entry with shift false covers scaling without an offset, which also needs fewer weights.
        a.films = { { "conv_pre_film", json::object() },
                    { "conv_post_film", { { "shift", false } } },
                    { "input_mixin_pre_film", json::object() },
                    { "input_mixin_post_film", json::object() },
                    { "activation_pre_film", json::object() },
                    { "activation_post_film", { { "shift", true } } },
                    { "layer1x1_post_film", json::object() },
                    { "head1x1_post_film", json::object() } };
        // The head 1x1 must be on here, since head1x1_post_film is refused without it.
        a.head1x1 = true;
        a.head1x1_out = 2;
        a.head_size = 1;
        v.push_back ({ "every conditioning point", s });
    }
    {
        // The numbers have to divide: 4 channels go into 2 groups for the convolution and for the
        // layer 1x1, while the input mixin stays at 1 group because the condition has one row.
        // PReLU needs one slope per channel, hence four.
        WaveNetSpec s;
        auto& a = s.arrays[0];
        a.channels = 4;
        a.groups_input = 2;
        a.groups_input_mixin = 1;
        a.layer1x1_groups = 2;
        a.head_kernel_size = 3;
        // Kernel 3 at dilation 2 makes the head look back 2 x 2 = 4 frames, so the head has a
        // history of its own that must survive block borders.
        a.head_dilation = 2;
        a.head_size = 2;
        a.activation = json { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2, 0.3, 0.4 } } };
        s.head = { { "channels", 3 }, { "out_channels", 1 }, { "kernel_sizes", { 3, 2 } }, { "activation", "Tanh" } };
        v.push_back ({ "groups, wide head and post-stack head", s });
    }
    {
        WaveNetSpec s;
        s.arrays[0].legacy_head = true;
        // Without a layer 1x1 nothing maps the bottleneck back to the channels, so the two must be
        // equal. The spec leaves the bottleneck alone for that reason.
        s.arrays[0].layer1x1 = false;
        s.arrays[0].gating_mode = "gated";
        WaveNetSpec cond = namtest::tinyWaveNet();
        // The condition model puts out two channels, and condition_size below must be the same 2.
        // Without a condition model the condition is the input itself, with one channel.
        cond.arrays[0].head_size = 2;
        s.condition_dsp = namtest::waveNetDocument (cond, 77);
        s.arrays[0].condition_size = 2;
        v.push_back ({ "condition model, legacy head, no layer 1x1", s });
    }
    return v;
}

// Every variant plays the same signal at three block limits and once in a single call. The
// expected output is computed once per variant, because the result must not depend on how the
// signal is cut into blocks.
TEST (WaveNetModel, MatchesThePlainLoopReferenceInBlocksOfAnySize)
{
    const auto x = namtest::seededSignal (1500, 12, 0.8f);
    for (const auto& v : variants())
    {
        const json doc = namtest::waveNetDocument (v.spec, 5);
        const auto expected = namtest::referenceWaveNet (doc, { x })[0];
        double peak = 0;
        for (float e : expected)
            peak = std::max (peak, std::fabs (static_cast<double> (e)));
        // A silent reference would let a silent model pass, and the tolerance below scales with
        // this peak.
        ASSERT_GT (peak, 1e-4) << v.name << ": the reference output is silent";

        // Size 1 forces all history to come from stored state, 7 does not line up with powers of
        // two, and 64 is a more ordinary block.
        for (int maxBlock : { 1, 7, 64 })
        {
            // A fresh model for each limit, as the history of an earlier run would colour the
            // first frames.
            auto model = genericCold (doc, maxBlock);
            ASSERT_NE (dynamic_cast<nam::wavenet::WaveNet*> (model.get()), nullptr);
            long allocations = 0;
            const auto y = runInBlocks (*model, x, maxBlock, 3, &allocations);
            EXPECT_EQ (allocations, 0) << v.name;
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_NEAR (y[t], expected[t], 1e-5 + 1e-4 * peak) << v.name << " block " << maxBlock << " frame " << t;
        }

        // One call far beyond the prepared maximum is taken in pieces of it.
        auto model = genericCold (doc, 64);
        // With 1500 frames and a prepared maximum of 64, this makes 23 full pieces and a last one
        // of 28. The buffers are made before the scope opens, so a count above 0 comes from
        // process.
        std::vector<float> in = x, out (x.size());
        float* inPtr[] = { in.data() };
        float* outPtr[] = { out.data() };
        {
            namtest::NoAllocationScope scope;
            model->process (inPtr, outPtr, static_cast<int> (x.size()));
            EXPECT_EQ (scope.allocations(), 0) << v.name;
        }
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR (out[t], expected[t], 1e-5 + 1e-4 * peak) << v.name << " in one call, frame " << t;
    }
}

// Pins the weight count from both sides, one too many and one too few, and then shows that the
// gain comes from the end of the weight list and not from the config.
TEST (WaveNetModel, TheLastWeightIsTheHeadScaleAndTheCountIsExact)
{
    const json doc = namtest::waveNetDocument (namtest::tinyWaveNet(), 2);
    const size_t count = doc["weights"].size();
    ASSERT_EQ (static_cast<long long> (count), nam::wavenet::WaveNet::weight_count (nam::wavenet::parse_config_json (doc["config"], -1).layer_array_params, std::nullopt));

    // With a surplus the message names both numbers, used and provided. With a shortage, checked
    // next, it names only the number provided.
    EXPECT_EQ (loadError (namtest::withOneWeightMore (doc)),
               "Weight mismatch: assigned " + std::to_string (count) + " weights, but " + std::to_string (count + 1) + " were provided.");
    EXPECT_EQ (loadError (namtest::withOneWeightLess (doc)), "Weight mismatch: provided " + std::to_string (count - 1) + " weights, but the model expects more.");

    json one = doc, two = doc;
    one["weights"].back() = 1.0f;
    two["weights"].back() = 2.0f;
    // This value must have no effect. The two models differ in their last weight, 1 against 2, so
    // the second is expected to be twice as loud whatever head_scale says.
    two["config"]["head_scale"] = 0.5f;
    auto a = loadCold (one, 16), b = loadCold (two, 16);
    std::vector<float> x = namtest::seededSignal (16, 1), ya (16), yb (16);
    float* in[] = { x.data() };
    float* oa[] = { ya.data() };
    float* ob[] = { yb.data() };
    a->process (in, oa, 16);
    b->process (in, ob, 16);
    // Exact equality is right here, because multiplying by 2 only changes the exponent of a float
    // and rounds nothing.
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (yb[static_cast<size_t> (t)], 2.0f * ya[static_cast<size_t> (t)]);
}

// Covers the number of prewarm frames for known shapes, and then that prewarming again brings back
// the same starting state, also after a change of block size.
TEST (WaveNetModel, PrewarmLengthAndCache)
{
    WaveNetSpec s;
    s.arrays[0].kernel_sizes = { 3, 3, 3 };
    s.arrays[0].dilations = { 1, 2, 4 };
    // Kernel 3 reaches back two steps of its dilation, so the layers add 2, 4 and 8 frames. With
    // the current frame that makes 14 + 1 = 15.
    EXPECT_EQ (nam::get_dsp (namtest::waveNetDocument (s))->GetPrewarmSamples(), 15);
    EXPECT_EQ (nam::get_dsp (namtest::waveNetDocument (namtest::a2WaveNet (3)))->GetPrewarmSamples(), 6347);

    auto model = genericCold (namtest::waveNetDocument (namtest::mediumWaveNet()), 256);
    auto* wavenet = dynamic_cast<nam::wavenet::WaveNet*> (model.get());
    ASSERT_NE (wavenet, nullptr);
    const auto x = namtest::seededSignal (256, 4);
    // Plays the first frames of the signal from a copy. The model keeps its history between calls,
    // so two runs are comparable only when each follows a reset. The block may not exceed the 256
    // frames of x.
    auto run = [&] (int block) {
        std::vector<float> in (x.begin(), x.begin() + block), out (static_cast<size_t> (block));
        float* i[] = { in.data() };
        float* o[] = { out.data() };
        model->process (i, o, block);
        return out;
    };
    model->ResetAndPrewarm (48000.0, 256);
    EXPECT_TRUE (wavenet->HasCachedPrewarmState());
    const auto first = run (256);
    // The run above has moved the history on, so equal output shows that the second prewarm
    // restores the state to the last bit.
    model->ResetAndPrewarm (48000.0, 256);
    EXPECT_EQ (run (256), first);
    // The smaller maximum changes how the work is cut up, so rounding may differ slightly and a
    // tolerance replaces the exact comparison. Only the first 64 frames can be compared.
    model->ResetAndPrewarm (48000.0, 64);
    const auto shorter = run (64);
    for (int t = 0; t < 64; ++t)
        EXPECT_NEAR (shorter[static_cast<size_t> (t)], first[static_cast<size_t> (t)], 1e-6f);
}

// Each case breaks one default config and names the end of the expected message. Some cases also
// fix which check comes first when a config has more than one fault.
TEST (WaveNetConfiguration, DocumentErrorsAndTheirMessages)
{
    auto base = [] { return namtest::waveNetConfig (WaveNetSpec {}); };
    auto layer = [] (json c) -> json& { return c["layers"][0]; };
    (void) layer;
    struct Case
    {
        // Printed with the message received when the case fails.
        const char* name;
        std::function<void (json&)> change;
        // Only the end is compared, because errors thrown by the JSON library begin with a prefix
        // naming the exception type and its number.
        const char* messageEnd;
    };
    // The numbers in the messages come from the default array of 4 channels and two dilations. In
    // "no head scale" the layer list is emptied as well, yet the missing key is reported, so
    // head_scale is read before the list is checked. The "bottleneck without layer 1x1" case sets
    // layer1x1_post_film to false, so that the error about that conditioning point cannot come
    // first.
    const Case cases[] = {
        { "both kernel keys", [] (json& c) { c["layers"][0]["kernel_size"] = 3; }, "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "no kernel key", [] (json& c) { c["layers"][0].erase ("kernel_sizes"); }, "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided" },
        { "kernel_sizes text", [] (json& c) { c["layers"][0]["kernel_sizes"] = "3"; }, "Layer array 0: kernel_sizes must be an array" },
        { "kernel count", [] (json& c) { c["layers"][0]["kernel_sizes"] = { 3, 3, 3 }; }, "Layer array 0: kernel_sizes array size (3) must match dilations size (2)" },
        { "activation count", [] (json& c) { c["layers"][0]["activation"] = { "Tanh" }; }, "Layer array 0: activation array size (1) must match dilations size (2)" },
        { "secondary too short", [] (json& c) { c["layers"][0]["gating_mode"] = { "none", "gated" }; c["layers"][0]["secondary_activation"] = { "ReLU" }; },
          "Layer array 0: secondary_activation array size must be at least 2" },
        { "secondary count", [] (json& c) { c["layers"][0]["gating_mode"] = { "none", "gated" }; c["layers"][0]["secondary_activation"] = { "ReLU", "Tanh", "Tanh" }; },
          "Layer array 0: secondary_activation array size (3) must match dilations size (2)" },
        { "gating name", [] (json& c) { c["layers"][0]["gating_mode"] = "Gated"; }, "Invalid gating_mode: Gated" },
        { "gating count", [] (json& c) { c["layers"][0]["gating_mode"] = { "none" }; }, "Layer array 0: gating_mode array size (1) must match dilations size (2)" },
        { "head kernel", [] (json& c) { c["layers"][0]["head"] = { { "out_channels", 1 }, { "kernel_size", 0 }, { "bias", true } }; }, "Layer array 0: head.kernel_size must be >= 1" },
        { "head not object", [] (json& c) { c["layers"][0]["head"] = 5; }, "Layer array 0: 'head' must be a JSON object" },
        { "no head", [] (json& c) { c["layers"][0].erase ("head"); }, "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'" },
        { "head without bias", [] (json& c) { c["layers"][0]["head"].erase ("bias"); }, "key 'bias' not found" },
        { "FiLM true", [] (json& c) { c["layers"][0]["conv_pre_film"] = true; }, "cannot use value() with boolean" },
        { "FiLM after no layer 1x1", [] (json& c) { c["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } }; c["layers"][0]["layer1x1_post_film"] = { { "active", true } }; },
          "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false" },
        { "no layers", [] (json& c) { c["layers"] = json::array(); }, "WaveNet config requires at least one layer array" },
        { "no head scale", [] (json& c) { c["layers"] = json::array(); c.erase ("head_scale"); }, "key 'head_scale' not found" },
        { "head in_channels", [] (json& c) { c["head"] = { { "in_channels", 2 }, { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } }; },
          "WaveNet config: head.in_channels (2) must equal last layer's head_size (1)" },
        { "head kernels empty", [] (json& c) { c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", json::array() }, { "activation", "Tanh" } }; },
          "WaveNet config: head.kernel_sizes must be non-empty" },
        { "bottleneck without layer 1x1", [] (json& c) { c["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } }; c["layers"][0]["bottleneck"] = 2; c["layers"][0]["layer1x1_post_film"] = false; },
          "When layer1x1.active is false, bottleneck (2) must equal channels (4)" },
        { "head FiLM without head 1x1", [] (json& c) { c["layers"][0]["head1x1_post_film"] = json::object(); }, "Do not use post-head 1x1 FiLM if there is no head 1x1" },
        { "slimmable method", [] (json& c) { c["layers"][0]["slimmable"] = { { "method", "prune" } }; }, "SlimmableWavenet: unsupported slimmable method 'prune'" },
        { "input size", [] (json& c) { c["layers"][0]["input_size"] = 2; }, "input_size of layer 0 (2) must be 1" },
        { "condition size", [] (json& c) { c["layers"][0]["condition_size"] = 2; }, "condition_size of layer 0 (2) must equal the input channels (1)" },
        { "groups 0", [] (json& c) { c["layers"][0]["groups_input"] = 0; }, "groups_input (0) must be at least 1" },
        { "channels 0", [] (json& c) { c["layers"][0]["channels"] = 0; }, "channels (0) must be at least 1" },
        { "channels -1", [] (json& c) { c["layers"][0]["channels"] = -1; }, "channels (-1) must be at least 1" },
        { "channels 1e10", [] (json& c) { c["layers"][0]["channels"] = 1e10; }, "channels is out of range" },
        { "channels 6.5", [] (json& c) { c["layers"][0]["channels"] = 6.5; }, "channels must be a whole number" },
        { "channels text", [] (json& c) { c["layers"][0]["channels"] = "4"; }, "type must be number, but is string" },
        { "dilation -1", [] (json& c) { c["layers"][0]["dilations"] = { 1, -1 }; }, "dilations (-1) must be at least 0" },
        { "dilation huge", [] (json& c) { c["layers"][0]["dilations"] = { 1, 1 << 30 }; }, "exceeds the limit of 1048576" },
        { "kernel 0", [] (json& c) { c["layers"][0]["kernel_sizes"] = { 0, 3 }; }, "kernel_sizes (0) must be at least 1" },
        { "huge channels few weights", [] (json& c) { c["layers"][0]["channels"] = 100000; }, "but the model expects more." },
        { "PReLU slopes", [] (json& c) { c["layers"][0]["activation"] = { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } }; }, "PReLU has 2 slopes for 4 channels" },
    };
    for (const auto& c : cases)
    {
        // A new config for each case, so that changes do not add up.
        json config = base();
        c.change (config);
        // The weights are counted only after the shape is read; give a
        // valid count where the reference can count it.
        std::vector<float> weights (1000, 0.01f);
        // Counting may throw on a broken config. The assign has not started by then, so the 1000
        // weights stay and the loader is still asked for its own error.
        try
        {
            weights.assign (static_cast<size_t> (namtest::referenceWaveNetWeightCount (config)), 0.01f);
        }
        catch (...)
        {
        }
        const std::string message = loadError (namtest::document ("WaveNet", config, weights));
        EXPECT_TRUE (endsWith (message, c.messageEnd)) << c.name << " -> " << message;
    }
}

// A shape that cannot be built reports its own error whatever the length of
// the weight list: the weights are counted only for shapes that divide.
TEST (WaveNetConfiguration, ShapeErrorsComeBeforeTheWeightCount)
{
    // Here the whole message is compared, as these errors come without a library prefix.
    struct Case
    {
        const char* name;
        std::function<void (json&)> change;
        const char* message;
    };
    // The divisibility cases leave a remainder, such as 4 channels in 3 groups. In the second case
    // the 4 input channels do divide by 4, which lets the check reach the 3 output rows. The head
    // cases put a bad kernel size first and then second, so each entry must be checked and not
    // just the first.
    const Case cases[] = {
        { "groups_input 3 on 4 channels", [] (json& c) { c["layers"][0]["groups_input"] = 3; }, "in_channels (4) must be divisible by numGroups (3)" },
        { "3 output rows, groups_input 4", [] (json& c) { c["layers"][0]["bottleneck"] = 3; c["layers"][0]["groups_input"] = 4; },
          "out_channels (3) must be divisible by numGroups (4)" },
        { "input mixin groups 2 on 1 condition row", [] (json& c) { c["layers"][0]["groups_input_mixin"] = 2; }, "in_channels (1) must be divisible by numGroups (2)" },
        { "layer 1x1 groups 3", [] (json& c) { c["layers"][0]["layer1x1"]["groups"] = 3; }, "in_channels (4) must be divisible by numGroups (3)" },
        { "head kernel 0", [] (json& c) { c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 0 } }, { "activation", "Tanh" } }; },
          "WaveNet Head: kernel_sizes entries must be >= 1" },
        { "second head stage -1", [] (json& c) { c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 2, -1 } }, { "activation", "Tanh" } }; },
          "WaveNet Head: kernel_sizes entries must be >= 1" },
    };
    // No weights, a few and many: if the count were checked first, these lengths would give a
    // mismatch message in place of the shape error.
    for (const auto& c : cases)
        for (size_t count : { size_t (0), size_t (7), size_t (1000) })
        {
            json config = namtest::waveNetConfig (WaveNetSpec {});
            c.change (config);
            EXPECT_EQ (loadError (namtest::document ("WaveNet", config, std::vector<float> (count, 0.01f))), c.message)
                << c.name << ", " << count << " weights";
        }
}

// Looks at the parsed parameters only, so no weights are needed, except for the last check, which
// loads a whole document.
TEST (WaveNetConfiguration, DefaultsAndLegacyForms)
{
    auto parse = [] (const std::function<void (json&)>& change) {
        json c = namtest::waveNetConfig (WaveNetSpec {});
        change (c);
        return nam::wavenet::parse_config_json (c, -1);
    };
    // kernel_sizes has to go first, since giving both keys is an error. The single number is then
    // repeated for each dilation, so 3 with three dilations becomes 3, 3, 3.
    const auto p = parse ([] (json& c) { c["layers"][0].erase ("kernel_sizes"); c["layers"][0]["kernel_size"] = 3; c["layers"][0]["dilations"] = { 1, 2, 4 }; });
    EXPECT_EQ (p.layer_array_params[0].kernel_sizes, (std::vector<int> { 3, 3, 3 }));
    EXPECT_EQ (p.in_channels, 1);
    EXPECT_EQ (p.layer_array_params[0].bottleneck, 4);

    // One name stands for all layers. The checks read index 1, the second layer, to show that the
    // value was spread and not just stored in the first.
    const auto blended = parse ([] (json& c) { c["layers"][0]["gating_mode"] = "blended"; c["layers"][0]["secondary_activation"] = "Tanh"; });
    EXPECT_EQ (blended.layer_array_params[0].gating_modes[1], nam::wavenet::GatingMode::BLENDED);
    EXPECT_EQ (blended.layer_array_params[0].secondary_activation_configs[1].type, nam::activations::ActivationType::Tanh);

    // The older boolean key selects gating, with Sigmoid as the secondary activation although the
    // change names none.
    const auto gated = parse ([] (json& c) { c["layers"][0]["gated"] = true; });
    EXPECT_EQ (gated.layer_array_params[0].gating_modes[0], nam::wavenet::GatingMode::GATED);
    EXPECT_EQ (gated.layer_array_params[0].secondary_activation_configs[0].type, nam::activations::ActivationType::Sigmoid);
    // When both keys are there, gating_mode decides and the boolean is ignored.
    const auto ungated = parse ([] (json& c) { c["layers"][0]["gated"] = true; c["layers"][0]["gating_mode"] = "none"; });
    EXPECT_EQ (ungated.layer_array_params[0].gating_modes[0], nam::wavenet::GatingMode::NONE);

    const auto legacyHead = parse ([] (json& c) { c["layers"][0]["head_size"] = 3; c["layers"][0]["head_bias"] = false; });
    EXPECT_EQ (legacyHead.layer_array_params[0].head_size, 1) << "a head object wins over the legacy keys";

    // An empty object means active with shift, while false means off.
    const auto film = parse ([] (json& c) { c["layers"][0]["conv_pre_film"] = json::object(); c["layers"][0]["conv_post_film"] = false; });
    EXPECT_TRUE (film.layer_array_params[0].conv_pre_film.active);
    EXPECT_TRUE (film.layer_array_params[0].conv_pre_film.shift);
    EXPECT_FALSE (film.layer_array_params[0].conv_post_film.active);

    // Condition models must agree on the rate.
    WaveNetSpec s;
    // The rate is set on the inner document here and on the outer one below. They differ, 44100
    // against 48000, and the load must fail with exactly this text, line break included.
    s.condition_dsp = namtest::with (namtest::waveNetDocument (namtest::tinyWaveNet()), "sample_rate", 44100);
    EXPECT_EQ (loadError (namtest::with (namtest::waveNetDocument (s), "sample_rate", 48000)),
               "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n");
}

} // namespace
} // namespace wave_net_test
