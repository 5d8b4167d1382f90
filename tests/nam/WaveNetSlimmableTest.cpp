#include <gtest/gtest.h>

#include <cmath>

#include "nam/get_dsp.h"
#include "nam/wavenet.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/WaveNetReference.h"

namespace
{
using nlohmann::json;
using namtest::WaveNetSpec;

json slim (json allowed)
{
    json s = { { "method", "slice_channels_uniform" } };
    if (! allowed.is_null())
        s["kwargs"] = { { "allowed_channels", allowed } };
    return s;
}

std::string loadError (const json& doc)
{
    try
    {
        nam::get_dsp (doc);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(loaded)";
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
    EXPECT_THROW (size->SetSlimmableSize (0.25), std::runtime_error);
    // Still playing the full model, its history intact.
    y = play (*model, x);
    std::vector<float> twice = x;
    twice.insert (twice.end(), x.begin(), x.end());
    const auto expectedTwice = namtest::referenceWaveNet (doc, { twice })[0];
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (y[t], expectedTwice[x.size() + t], 1e-5f);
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
