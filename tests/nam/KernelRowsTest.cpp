#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nam/get_dsp.h"
#include "nam/simd/Kernels.h"
#include "nam/wavenet.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

// Every row of kernels this processor runs against the scalar formulas and
// the baseline row; rows the processor lacks are skipped.

namespace
{
using nam::simd::Kernels;
using nam::simd::Row;
using nlohmann::json;

const char* rowName (Row row)
{
    switch (row)
    {
        case Row::Baseline: return "baseline";
        case Row::Avx2: return "avx2";
        case Row::Avx512: return "avx512";
    }
    return "?";
}

// Models built (and activations applied) inside use the given row.
struct ScopedRow
{
    explicit ScopedRow (const Kernels* k) { nam::simd::use_kernels (k); }
    ~ScopedRow() { nam::simd::use_kernels (nullptr); }
};

// |a - b| within `relative` of |b|, or of `floor` where b is smaller.
::testing::AssertionResult closeTo (double a, double b, double relative, double floor = 0.0)
{
    if (std::isnan (b))
        return std::isnan (a) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << a << " where NaN expected";
    if (std::isinf (b))
        return a == b ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << a << " where " << b << " expected";
    if (std::fabs (a - b) <= relative * std::max (std::fabs (b), floor))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << ", relative " << std::fabs (a - b) / std::fabs (b);
}

class KernelRows : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        kernels = nam::simd::kernels_for (GetParam());
        if (kernels == nullptr)
            GTEST_SKIP() << rowName (GetParam()) << " is not available on this processor";
    }
    const Kernels* kernels = nullptr;
};

struct Function
{
    const char* name;
    void (*Kernels::*kernel) (float*, long);
    std::function<float (float)> scalar; // the scalar form the layers used before
};

const Function kFunctions[] = {
    { "tanh", &Kernels::tanh, [] (float x) { return std::tanh (x); } },
    { "sigmoid", &Kernels::sigmoid, [] (float x) { return 1.0f / (std::exp (-x) + 1.0f); } },
    { "silu", &Kernels::silu, [] (float x) { return x * (1.0f / (std::exp (-x) + 1.0f)); } },
};

TEST_P (KernelRows, ActivationsFollowTheScalarFormulas)
{
    std::vector<float> xs;
    for (float x = -40.0f; x < 40.0f; x += 0.0037f)
        xs.push_back (x);
    for (float x = -1e-3f; x < 1e-3f; x += 3.1e-7f)
        xs.push_back (x);
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { 0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, 88.5f, -88.5f, 100.0f, -100.0f, 1e6f, -1e6f, 3e38f, -3e38f, inf, -inf,
                     std::numeric_limits<float>::quiet_NaN() })
        xs.push_back (x);

    for (const auto& f : kFunctions)
    {
        auto ys = xs;
        (kernels->*f.kernel) (ys.data(), static_cast<long> (ys.size()));
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // Results below the smallest normal float carry no relative precision.
            EXPECT_TRUE (closeTo (ys[i], f.scalar (xs[i]), 1e-6, 1e-37)) << f.name << " (" << xs[i] << ")";
            if (xs[i] == 0.0f && std::string (f.name) != "sigmoid")
                EXPECT_EQ (std::signbit (ys[i]), std::signbit (xs[i])) << f.name << " keeps the sign of zero";
        }
    }
}

// The LSTM's gates take tanh and sigmoid: within 2.5 float steps of the
// exact value (the step of the float nearest it), over a dense sweep of the
// range where results are normal floats.
TEST_P (KernelRows, TanhAndSigmoidAreWithinAboutTwoStepsOfTheExactValue)
{
    std::vector<float> xs;
    for (float x = -80.0f; x < 30.0f; x += 0.000917f)
        xs.push_back (x);
    for (float x = -1e-2f; x < 1e-2f; x += 1.3e-6f)
        xs.push_back (x);
    const struct
    {
        const char* name;
        void (*Kernels::*kernel) (float*, long);
        double (*exact) (double);
    } functions[] = {
        { "tanh", &Kernels::tanh, [] (double x) { return std::tanh (x); } },
        { "sigmoid", &Kernels::sigmoid, [] (double x) { return 1.0 / (1.0 + std::exp (-x)); } },
    };
    for (const auto& f : functions)
    {
        auto ys = xs;
        (kernels->*f.kernel) (ys.data(), static_cast<long> (ys.size()));
        double worst = 0;
        float worstAt = 0;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const double exact = f.exact (xs[i]);
            const float nearest = std::fabs (static_cast<float> (exact));
            if (nearest < std::numeric_limits<float>::min())
                continue;
            const double step = static_cast<double> (std::nextafter (nearest, 2.0f * nearest)) - nearest;
            const double steps = std::fabs (ys[i] - exact) / step;
            if (steps > worst)
            {
                worst = steps;
                worstAt = xs[i];
            }
        }
        EXPECT_LE (worst, 2.5) << f.name << " at " << worstAt;
    }
}

TEST_P (KernelRows, ActivationsChangeExactlyTheirRangeWhateverItsLengthAndPlace)
{
    // A run of any length at any offset gives each value what the whole
    // array gives it, and leaves its neighbours alone.
    const int lanes = kernels->lanes;
    std::vector<float> source (static_cast<size_t> (4 * lanes + 8));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.37f * static_cast<float> (i) - 5.0f;
    for (const auto& f : kFunctions)
    {
        auto whole = source;
        (kernels->*f.kernel) (whole.data(), static_cast<long> (whole.size()));
        for (int offset = 0; offset < 4; ++offset)
            for (int length = 0; length <= 3 * lanes + 1; ++length)
            {
                auto part = source;
                (kernels->*f.kernel) (part.data() + offset, length);
                for (int i = 0; i < static_cast<int> (part.size()); ++i)
                {
                    const bool inside = i >= offset && i < offset + length;
                    ASSERT_EQ (part[static_cast<size_t> (i)], inside ? whole[static_cast<size_t> (i)] : source[static_cast<size_t> (i)])
                        << f.name << ", offset " << offset << ", length " << length << ", index " << i;
                }
            }
    }
}

struct ModelCase
{
    const char* name;
    json document;
    // Today's code path for the same document, where there is one.
    std::function<namtest::Signal (const namtest::Signal&)> reference;
};

std::vector<ModelCase> modelCases()
{
    auto generic = [] (const json& doc) {
        return [doc] (const namtest::Signal& x) {
            auto model = nam::wavenet::parse_config_json (doc["config"], -1).create (doc["weights"].get<std::vector<float>>(), -1);
            model->SetPrewarmOnReset (false);
            model->Reset (48000.0, 256);
            return namtest::processInBlocks (*model, x, { 256 });
        };
    };
    auto doubleReference = [] (const json& doc) { return [doc] (const namtest::Signal& x) { return namtest::referenceOutput (doc, x); }; };

    std::vector<ModelCase> cases;
    for (int channels : { 3, 8 })
    {
        const json doc = namtest::waveNetDocument (namtest::a2WaveNet (channels), 21);
        cases.push_back ({ channels == 3 ? "A2 WaveNet, 3 channels" : "A2 WaveNet, 8 channels", doc, generic (doc) });
    }
    for (const namtest::LstmShape& shape : { namtest::LstmShape { 1, 1, 40 }, namtest::LstmShape { 2, 1, 3 }, namtest::LstmShape { 1, 2, 17, 2, 3 } })
    {
        const json doc = namtest::lstmDocument (shape, 17);
        cases.push_back ({ "LSTM", doc, doubleReference (doc) });
    }
    cases.push_back ({ "tanh WaveNet", namtest::waveNetDocument (namtest::mediumWaveNet(), 5), nullptr });
    namtest::WaveNetSpec gated;
    gated.arrays[0].gating_mode = json::array ({ "gated", "blended" });
    gated.arrays[0].secondary_activation = json::array ({ "Sigmoid", "Sigmoid" });
    gated.arrays[0].activation = json::array ({ "Tanh", "SiLU" });
    cases.push_back ({ "gated and blended WaveNet", namtest::waveNetDocument (gated, 6), nullptr });
    return cases;
}

namtest::Signal runModel (const Kernels* kernels, const json& doc, const namtest::Signal& x)
{
    ScopedRow row (kernels);
    auto model = nam::get_dsp (doc);
    model->SetPrewarmOnReset (false);
    model->Reset (48000.0, 256);
    return namtest::processInBlocks (*model, x, { 1, 64, 256, 17, 255, 100 });
}

double peakOf (const namtest::Signal& s)
{
    double peak = 0;
    for (const auto& channel : s)
        for (float v : channel)
            peak = std::max (peak, std::fabs (static_cast<double> (v)));
    return peak;
}

TEST_P (KernelRows, ModelsMatchTheBaselineRowAndTodaysPath)
{
    const Kernels* baseline = nam::simd::kernels_for (Row::Baseline);
    for (const auto& c : modelCases())
    {
        const int channels = c.document["config"].value ("in_channels", c.document["config"].value ("input_size", 1));
        const auto x = namtest::seededInput (channels, 3000, 3);
        const auto y = runModel (kernels, c.document, x);
        const auto base = runModel (baseline, c.document, x);
        const double peak = peakOf (base);
        ASSERT_GT (peak, 1e-3) << c.name;
        EXPECT_LE (namtest::maxAbsDifference (y, base), 1e-5 * peak) << c.name;
        if (c.reference)
            EXPECT_LE (namtest::maxAbsDifference (y, c.reference (x)), 1e-5 * peak) << c.name << " against today's path";
    }
}

// A slow memory (forget gates near 1) sums the cell's per-frame error over
// thousands of frames: a bias of a float step in 1 - f became a drift of
// 1e-4 of the output. The LSTM alone and a WaveNet it conditions, run in
// blocks of each size a host gives, against the exact evaluation.
TEST_P (KernelRows, SlowMemoryModelsStayWithinTheExactEvaluation)
{
    const json lstm = namtest::slowMemoryLstmDocument (16, 9);
    namtest::WaveNetSpec conditioned = namtest::tinyWaveNet();
    conditioned.condition_dsp = lstm;
    const struct
    {
        const char* name;
        json document;
    } cases[] = { { "LSTM", lstm }, { "WaveNet conditioned by the LSTM", namtest::with (namtest::waveNetDocument (conditioned, 4), "sample_rate", 48000.0) } };

    const auto x = namtest::seededInput (1, 20000, 5);
    ScopedRow row (kernels);
    for (const auto& c : cases)
    {
        const auto exact = namtest::referenceOutput (c.document, x);
        const double peak = peakOf (exact);
        ASSERT_GT (peak, 1e-3) << c.name;
        for (int block : { 1, 17, 64, 255, 256, 2048 })
        {
            auto model = nam::get_dsp (c.document);
            model->SetPrewarmOnReset (false);
            model->Reset (48000.0, block);
            EXPECT_LE (namtest::maxAbsDifference (namtest::processInBlocks (*model, x, { block }), exact), 1e-5 * peak)
                << c.name << ", blocks of " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRow, KernelRows, ::testing::Values (Row::Baseline, Row::Avx2, Row::Avx512),
                          [] (const ::testing::TestParamInfo<Row>& info) { return std::string (rowName (info.param)); });

TEST (KernelDispatch, TheBestAvailableRowIsChosenAndNamed)
{
    const Kernels& best = nam::simd::best_kernels();
    EXPECT_STREQ (best.name, rowName (best.row));
    EXPECT_EQ (best.lanes, best.row == Row::Baseline ? 4 : best.row == Row::Avx2 ? 8 : 16);
    EXPECT_EQ (nam::simd::kernels_for (best.row), &best);
    for (Row better : { Row::Avx2, Row::Avx512 })
        if (better > best.row)
            EXPECT_EQ (nam::simd::kernels_for (better), nullptr) << rowName (better) << " runs here but was not chosen";
    ASSERT_NE (nam::simd::kernels_for (Row::Baseline), nullptr);

    EXPECT_EQ (&nam::simd::active_kernels(), &best);
    {
        ScopedRow row (nam::simd::kernels_for (Row::Baseline));
        EXPECT_EQ (nam::simd::active_kernels().row, Row::Baseline);
    }
    EXPECT_EQ (&nam::simd::active_kernels(), &best);
}

} // namespace
