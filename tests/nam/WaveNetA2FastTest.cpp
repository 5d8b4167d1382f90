/*
 * Checks the specialised WaveNet model that the loader picks for one particular configuration
 * shape. It is compared with the general implementation on the same document, and the shape test
 * is tried on small variations of a matching config. The last test covers the weight stream, the
 * reuse of the prewarmed state, and blocks longer than the maximum. Models have to be reset before
 * they are run, for at least the block size passed to run, since an unsized one gives silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nam/get_dsp.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

namespace
{
using nlohmann::json;

// Goes straight to the WaveNet parser, past the choice nam::get_dsp makes, so a matching document
// still yields the general model. The -1 stands for an unknown sample rate.
std::unique_ptr<nam::DSP> generic (const json& doc)
{
    return nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
}

// Feeds x through the model in blocks of random length and joins the outputs. The same seed and
// maxBlock give the same split, which the exact comparisons below depend on. Allocations are added
// to the caller's counter, which must therefore start at zero.
std::vector<float> run (nam::DSP& model, const std::vector<float>& x, int maxBlock, unsigned seed, long* allocations = nullptr)
{
    std::vector<float> y (x.size()), in (static_cast<size_t> (maxBlock)), out (static_cast<size_t> (maxBlock));
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    std::mt19937 rng (seed);
    for (size_t t = 0; t < x.size();)
    {
        // The length lies between 1 and maxBlock, cut to what is left, so it is never zero and the
        // loop ends. With maxBlock 64 and 10 frames left, a draw of 40 becomes 10.
        const int n = static_cast<int> (std::min<size_t> (x.size() - t, 1 + rng() % static_cast<unsigned> (maxBlock)));
        std::copy (x.begin() + static_cast<long> (t), x.begin() + static_cast<long> (t) + n, in.begin());
        // A new scope for each block, read right after process, so the vectors allocated above are
        // not counted.
        namtest::NoAllocationScope scope;
        model.process (i, o, n);
        if (allocations != nullptr)
            *allocations += scope.allocations();
        std::copy (out.begin(), out.begin() + n, y.begin() + static_cast<long> (t));
        t += static_cast<size_t> (n);
    }
    return y;
}

TEST (WaveNetA2Fast, ChosenForTheShapeAndEqualToTheGenericModel)
{
    for (int channels : { 3, 8 })
    {
        const json doc = namtest::waveNetDocument (namtest::a2WaveNet (channels), 21);
        EXPECT_EQ (doc["weights"].size(), channels == 3 ? 1871u : 12146u);
        int found = 0;
        EXPECT_TRUE (nam::wavenet::a2_fast::is_a2_shape (doc["config"], &found));
        EXPECT_EQ (found, channels);

        auto fast = nam::get_dsp (doc);
        // A null cast shows that the loader did not fall back to the general class; without this
        // check the comparison could pass by testing that class against itself.
        EXPECT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (fast.get()), nullptr);
        EXPECT_EQ (fast->GetPrewarmSamples(), 6347);
        auto slow = generic (doc);
        fast->ResetAndPrewarm (48000.0, 256);
        slow->ResetAndPrewarm (48000.0, 256);

        const auto x = namtest::seededSignal (9000, 3, 0.9f);
        long allocations = 0;
        // The two runs use different seeds and so different block splits. Agreement therefore also
        // shows that the output does not depend on where the blocks are cut.
        const auto a = run (*fast, x, 256, 5, &allocations);
        const auto b = run (*slow, x, 256, 6);
        EXPECT_EQ (allocations, 0);
        double peak = 0;
        for (float v : b)
            peak = std::max (peak, std::fabs (static_cast<double> (v)));
        // Two silent models would agree perfectly, so the output must be loud enough for the
        // comparison to mean something.
        ASSERT_GT (peak, 1e-3);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR (a[t], b[t], 1e-5 * peak + 1e-7) << channels << " channels, frame " << t;
    }
}

TEST (WaveNetA2Fast, ShapeTest)
{
    const json good = namtest::waveNetConfig (namtest::a2WaveNet (8));
    struct Case
    {
        const char* name;
        std::function<void (json&)> change;
        bool expected;
    };
    // A false result says only that the config is not of this shape. Per-layer settings must be
    // lists of the right length: 23 times "none" passes, while 22 entries or one bare string do
    // not. JSON types count as well, so a kernel size of 6.0 fails where 6 passes. A slope may be
    // off by 5e-8 but not by 2e-7. Options that are switched off, null or not consulted leave the
    // result true.
    const Case cases[] = {
        { "as generated", [] (json&) {}, true },
        { "4 channels", [] (json& c) { c["layers"][0]["channels"] = 4; c["layers"][0]["bottleneck"] = 4; }, false },
        { "no bottleneck", [] (json& c) { c["layers"][0].erase ("bottleneck"); }, false },
        { "no input_size", [] (json& c) { c["layers"][0].erase ("input_size"); }, false },
        { "gating none string", [] (json& c) { c["layers"][0]["gating_mode"] = "none"; }, false },
        { "23 none", [] (json& c) { c["layers"][0]["gating_mode"] = json (std::vector<std::string> (23, "none")); }, true },
        { "22 none", [] (json& c) { c["layers"][0]["gating_mode"] = json (std::vector<std::string> (22, "none")); }, false },
        { "one activation", [] (json& c) { c["layers"][0]["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } }; }, false },
        { "bare name", [] (json& c) { c["layers"][0]["activation"][4] = "LeakyReLU"; }, false },
        { "slope within tolerance", [] (json& c) { c["layers"][0]["activation"][0]["negative_slope"] = 0.01f + 5e-8f; }, true },
        { "slope outside", [] (json& c) { c["layers"][0]["activation"][0]["negative_slope"] = 0.01 + 2e-7; }, false },
        { "no slope", [] (json& c) { c["layers"][0]["activation"][0].erase ("negative_slope"); }, false },
        { "kernel 6.0", [] (json& c) { c["layers"][0]["kernel_sizes"][0] = 6.0; }, false },
        { "head scale text", [] (json& c) { c["head_scale"] = "0.3"; }, false },
        { "singular kernel_size beside", [] (json& c) { c["layers"][0]["kernel_size"] = 6; }, true },
        { "FiLM false", [] (json& c) { c["layers"][0]["conv_pre_film"] = false; }, true },
        { "FiLM inactive object", [] (json& c) { c["layers"][0]["conv_pre_film"] = { { "active", false } }; }, true },
        { "FiLM true", [] (json& c) { c["layers"][0]["conv_pre_film"] = true; }, false },
        { "FiLM active", [] (json& c) { c["layers"][0]["conv_pre_film"] = { { "active", true } }; }, false },
        { "head1x1 active", [] (json& c) { c["layers"][0]["head1x1"] = { { "active", true }, { "out_channels", 8 }, { "groups", 1 } }; }, false },
        { "groups_input 2", [] (json& c) { c["layers"][0]["groups_input"] = 2; }, false },
        { "slimmable null", [] (json& c) { c["layers"][0]["slimmable"] = nullptr; }, true },
        { "gated text not looked at", [] (json& c) { c["layers"][0]["gated"] = "yes"; }, true },
    };
    for (const auto& c : cases)
    {
        // Each change is applied to a fresh copy, so no case sees the edits of another.
        json config = good;
        c.change (config);
        EXPECT_EQ (nam::wavenet::a2_fast::is_a2_shape (config), c.expected) << c.name;
    }
}

TEST (WaveNetA2Fast, WeightCountScaleAndPrewarmCache)
{
    const json doc = namtest::waveNetDocument (namtest::a2WaveNet (3), 8);
    auto message = [] (const json& d) {
        try
        {
            nam::get_dsp (d);
        }
        catch (const std::exception& e)
        {
            return std::string (e.what());
        }
        return std::string ("(loaded)");
    };
    // The stream must be used up exactly: one weight fewer or one more is refused, unlike in the
    // LSTM, where a surplus is ignored.
    EXPECT_EQ (message (namtest::withOneWeightLess (doc)), "A2FastModel: weight stream exhausted");
    EXPECT_EQ (message (namtest::withOneWeightMore (doc)), "A2FastModel: 1 weights left over after the head scale");

    json doubled = doc;
    // The head scale is the last weight in the stream, and the output is proportional to it. The
    // config's own head_scale is set to an unrelated 7 to show that the weight decides and the
    // config value does not.
    doubled["weights"].back() = 2.0f * doc["weights"].back().get<float>();
    doubled["config"]["head_scale"] = 7.0f;
    auto a = nam::get_dsp (doc), b = nam::get_dsp (doubled);
    a->ResetAndPrewarm (48000.0, 64);
    b->ResetAndPrewarm (48000.0, 64);
    const auto x = namtest::seededSignal (500, 2);
    const auto ya = run (*a, x, 64, 1), yb = run (*b, x, 64, 1);
    // Doubling a float changes only its exponent, so the outputs can be compared exactly. Both
    // runs share seed 1 and thus the same blocks.
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_EQ (yb[t], 2.0f * ya[t]);

    // A second reset restores the settled state instead of running it again.
    a->ResetAndPrewarm (48000.0, 64);
    EXPECT_EQ (run (*a, x, 64, 1), ya);
    // Another maximum block size and another split: the settled state must still be the same one,
    // but small rounding differences are allowed.
    a->ResetAndPrewarm (48000.0, 32);
    const auto shorter = run (*a, x, 32, 9);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (shorter[t], ya[t], 1e-6f);

    // A block longer than the maximum is taken in pieces of the maximum: it
    // carries the state on as shorter blocks would, and allocates nothing.
    auto pieces = nam::get_dsp (doc);
    pieces->ResetAndPrewarm (48000.0, 32);
    // Puts this model back to the settled state, so that it starts level with the fresh one. The
    // 100 frames below exceed its maximum of 32 and are taken as 32, 32, 32 and 4.
    a->ResetAndPrewarm (48000.0, 32);
    const std::vector<float> head (x.begin(), x.begin() + 100);
    const auto expectedLong = run (*pieces, head, 32, 1);
    std::vector<float> longIn = head, longOut (100);
    float* li[] = { longIn.data() };
    float* lo[] = { longOut.data() };
    {
        namtest::NoAllocationScope scope;
        a->process (li, lo, 100);
        EXPECT_EQ (scope.allocations(), 0);
    }
    for (size_t t = 0; t < 100; ++t)
        ASSERT_NEAR (longOut[t], expectedLong[t], 1e-6f);

    // An unsized model has nowhere to put its frames: silence.
    auto unsized = nam::get_dsp (doc);
    // Filled with ones first, so the zeros checked below must have been written by the model and
    // are not left over.
    longOut.assign (100, 1.0f);
    unsized->process (li, lo, 100);
    for (float v : longOut)
        ASSERT_EQ (v, 0.0f);

    // After the prewarm, silence gives one constant value.
    a->ResetAndPrewarm (48000.0, 64);
    // The constant need not be zero. What counts is that the first frame already equals the last:
    // the prewarm was long enough for silence to have filled the model's whole history.
    const auto quiet = run (*a, std::vector<float> (200, 0.0f), 64, 4);
    for (float v : quiet)
        EXPECT_EQ (v, quiet[0]);
}

} // namespace
