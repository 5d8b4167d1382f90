#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <xmmintrin.h>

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

// Values from each run's start to its end in its step, then the single ones.
struct Run
{
    float from, to, step;
};

std::vector<float> sweep (std::initializer_list<Run> runs, std::initializer_list<float> singles = {})
{
    std::vector<float> values;
    for (const Run& run : runs)
        for (float x = run.from; x < run.to; x += run.step)
            values.push_back (x);
    values.insert (values.end(), singles.begin(), singles.end());
    return values;
}

TEST_P (KernelRows, ActivationsFollowTheScalarFormulas)
{
    const float inf = std::numeric_limits<float>::infinity();
    const auto xs = sweep ({ { -40.0f, 40.0f, 0.0037f }, { -1e-3f, 1e-3f, 3.1e-7f } },
                           { 0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, 88.5f, -88.5f, 100.0f, -100.0f, 1e6f, -1e6f, 3e38f, -3e38f, inf, -inf,
                             std::numeric_limits<float>::quiet_NaN() });

    for (const auto& f : kFunctions)
    {
        auto ys = xs;
        (kernels->*f.kernel) (ys.data(), static_cast<long> (ys.size()));
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // Results below the smallest normal float carry no relative precision.
            EXPECT_TRUE (closeTo (ys[i], f.scalar (xs[i]), 1e-6, 1e-37)) << f.name << " (" << xs[i] << ")";
            if (xs[i] == 0.0f && std::string (f.name) != "sigmoid")
            {
                EXPECT_EQ (std::signbit (ys[i]), std::signbit (xs[i])) << f.name << " keeps the sign of zero";
            }
        }
    }
}

// Distance from the exact value in float steps: the step of the float
// nearest `scale`, the largest magnitude that entered the result.
double stepsFrom (double value, double exact, double scale)
{
    const float nearest = static_cast<float> (std::fabs (scale));
    const double step = static_cast<double> (std::nextafter (nearest, 2.0f * nearest)) - nearest;
    return std::fabs (value - exact) / step;
}

// The layers' tanh and sigmoid: within 2.5 float steps of the exact value
// (the step of the float nearest it), over a dense sweep of the range where
// results are normal floats.
TEST_P (KernelRows, TanhAndSigmoidAreWithinAboutTwoStepsOfTheExactValue)
{
    const auto xs = sweep ({ { -80.0f, 30.0f, 0.000917f }, { -1e-2f, 1e-2f, 1.3e-6f } });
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
            if (std::fabs (static_cast<float> (exact)) < std::numeric_limits<float>::min())
                continue;
            const double steps = stepsFrom (ys[i], exact, exact);
            if (steps > worst)
            {
                worst = steps;
                worstAt = xs[i];
            }
        }
        EXPECT_LE (worst, 2.5) << f.name << " at " << worstAt;
    }
}

// One step of the LSTM cell with zero weights, so that each gate is its
// bias: the cell state f c + i tanh g and the hidden state o tanh c against
// their exact values over a sweep of gate values, saturated and clamped
// ones and a cell state of each size among them. A slow memory integrates
// the per-frame error over thousands of frames, so a few float steps here
// are what keeps whole models within 1e-5.
// Floats in the order of their values, one apart for neighbours (the two
// zeros are one value). With denormals flushed, the smallest normal float's
// neighbour is zero.
long long orderOf (float x, bool flushed)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    long long magnitude = bits & 0x7fffffff;
    if (flushed)
        magnitude = magnitude < 0x00800000 ? 0 : magnitude - 0x007fffff;
    return bits < 0 ? -magnitude : magnitude;
}

float floatOf (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// The quotient the layers' SiLU divides by without the divider (an
// estimate of the reciprocal, a Newton step, a last correction of the
// quotient) against the division itself, correctly rounded: every mantissa
// of the divisor (the estimate's error depends on nothing else), every
// exponent of divisor and quotient where the divisor's reciprocal is a
// normal float, and the edges (zeros, exact quotients, the range's ends,
// quotients and dividends below the normal floats). Denormals are taken as
// the row takes them, kept or flushed as the audio thread runs, and the
// division is made in the same mode. Within one float step, but within
// three (the uncorrected quotient's) where a correction is itself below
// the normal floats and flushed; with fused multiply-adds the correction
// makes it the correctly rounded quotient but for a few in ten thousand
// (the estimate of 14 bits leaves the uncorrected one off in some 6 in a
// hundred), without them it still leaves a third of the misses of the
// uncorrected quotient.
TEST_P (KernelRows, TheFastQuotientIsTheDivisionWithinAFloatStep)
{
    std::vector<float> n, d;
    // Every divisor in [1, 2), over 1 and a dividend of a full mantissa.
    for (std::uint32_t m = 0; m < (1u << 23); ++m)
    {
        n.push_back (m % 2 == 0 ? 1.0f : 1.7320508f);
        d.push_back (floatOf (0x3f800000u | m));
    }
    const size_t everyMantissa = n.size();
    // Every exponent of the divisor from the smallest normal float to
    // 2^125, each with quotients at random exponents that stay normal.
    std::mt19937 random (67);
    for (int dExponent = -126; dExponent <= 125; ++dExponent)
        for (int k = 0; k < 2048; ++k)
        {
            const auto mantissa = [&] { return static_cast<std::uint32_t> (random() & 0x7fffffu); };
            const int lowest = std::max (-126, -126 - dExponent), highest = std::min (126, 127 - dExponent);
            const int qExponent = lowest + (int) (random() % (unsigned) (highest - lowest + 1));
            const int nExponent = qExponent + dExponent;
            const auto sign = static_cast<std::uint32_t> (random() & 1u) << 31;
            d.push_back (floatOf ((std::uint32_t) (dExponent + 127) << 23 | mantissa()));
            n.push_back (floatOf (sign | (std::uint32_t) (nExponent + 127) << 23 | mantissa()));
        }
    const float smallest = std::numeric_limits<float>::min(), largest = std::numeric_limits<float>::max();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const struct { float n, d; } edges[] = {
        { 0.0f, 3.0f }, { -0.0f, 3.0f }, { 1.0f, 1.0f }, { 3.0f, 3.0f }, { -6.0f, 3.0f }, { 1.0f, 1024.0f },
        { largest, 2.0f }, { largest, 1.5f }, { -largest, 1.0000001f }, { 1.0f, smallest }, { 0.5f, smallest },
        { smallest, 1.0f }, { 4.0f * smallest, 4.0f }, { 1.0f, std::nextafter (0x1p126f, 0.0f) },
        { 1.0f, 5.54e34f }, // the sigmoid's largest divisor, e^80 + 1
        { 1.0f, 2.0f }, { 1.0f, 1.0000001f }, { 1.0f, std::nextafter (2.0f, 0.0f) },
        // Dividends below the normal floats, quotients normal and not.
        { 3.0f * denormal, 0x1p-20f }, { 1000.0f * denormal, 0x1p-30f }, { 0.75f * smallest, 3.0f },
        { 0x1p-120f, 0x1p10f }, { -0x1p-120f, 0x1p6f }, { denormal, 1.0f }, { 5.0f * denormal, 1.5f },
    };
    for (const auto& e : edges)
    {
        n.push_back (e.n);
        d.push_back (e.d);
    }

    const unsigned flushBits = 0x8040; // flush to zero, denormals are zero
    for (const bool flushed : { false, true })
    {
        SCOPED_TRACE (flushed ? "denormals flushed" : "denormals kept");
        const unsigned before = _mm_getcsr();
        _mm_setcsr (flushed ? (before | flushBits) : (before & ~flushBits));
        std::vector<float> q (n.size()), exact (n.size());
        kernels->quotient (n.data(), d.data(), q.data(), (long) n.size());
        // Through memory the compiler cannot see through, so that each
        // division is made here, now, in this mode.
        volatile float dividend = 0.0f, divisor = 1.0f;
        for (size_t i = 0; i < n.size(); ++i)
        {
            dividend = n[i];
            divisor = d[i];
            exact[i] = dividend / divisor;
        }
        _mm_setcsr (before);

        // Where a correction falls below the normal floats and is flushed
        // (a dividend or a quotient within 2^24 of the smallest normal
        // float), the uncorrected quotient's steps, and apart from them.
        long long worst = 0, worstAtEnds = 0, missed = 0;
        size_t worstAt = 0, worstAtEndsAt = 0;
        for (size_t i = 0; i < n.size(); ++i)
        {
            const long long steps = std::isnan (q[i]) ? std::numeric_limits<long long>::max()
                                                      : std::llabs (orderOf (q[i], flushed) - orderOf (exact[i], flushed));
            if (i < everyMantissa && steps != 0)
                ++missed;
            const bool atTheEnds = flushed && (std::fabs (n[i]) < 0x1p-102f || std::fabs (exact[i]) < 0x1p-102f);
            auto& worstHere = atTheEnds ? worstAtEnds : worst;
            if (steps > worstHere)
                worstHere = steps, (atTheEnds ? worstAtEndsAt : worstAt) = i;
        }
        const double share = (double) missed / (double) everyMantissa;
        std::printf ("%s, denormals %s: %.2e of the quotients by every mantissa off the division; at most %lld float steps\n",
                     rowName (GetParam()), flushed ? "flushed" : "kept", share, worst);
        EXPECT_LE (worst, 1) << std::hexfloat << n[worstAt] << " / " << d[worstAt] << " gave " << q[worstAt] << " for "
                             << exact[worstAt];
        EXPECT_LE (worstAtEnds, 3) << std::hexfloat << n[worstAtEndsAt] << " / " << d[worstAtEndsAt] << " gave "
                                   << q[worstAtEndsAt] << " for " << exact[worstAtEndsAt];
        EXPECT_LE (share, GetParam() == Row::Baseline ? 0.2 : 1e-3);
    }
}

TEST_P (KernelRows, TheCellStepIsWithinAFewFloatStepsOfTheExactOne)
{
    const auto gates = sweep ({ { -30.0f, 30.0f, 0.0071f }, { -1e-3f, 1e-3f, 7.3e-7f } },
                              { 0.0f, -0.0f, 1e-30f, -1e-30f, 86.9f, -86.9f, 87.5f, -87.5f, 88.5f, -88.5f, 89.5f, -89.5f, 100.0f, -100.0f,
                                1e6f, -1e6f, 3e38f, -3e38f });
    const float cells[] = { 0.0f, 1e-6f, -0.3f, 0.9f, -2.5f, 40.0f, -1e3f, 1e5f };
    const int count = static_cast<int> (gates.size());
    const int H = 37, lanes = kernels->lanes; // a last vector part full in every row
    const int rows = nam::simd::lstm_rows (*kernels, H), padded = (H + lanes - 1) / lanes * lanes;
    auto row = [&] (int gate, int unit) { return static_cast<size_t> (nam::simd::lstm_gate_row (*kernels, H, gate, unit)); };
    const std::vector<float> weights (static_cast<size_t> (rows * (1 + H)), 0.0f);
    std::vector<float> bias (static_cast<size_t> (rows)), xh (static_cast<size_t> (1 + padded)), cell (static_cast<size_t> (padded)),
        scratch (static_cast<size_t> (rows + lanes));

    double worstCell = 0, worstHidden = 0;
    int worstCellAt = 0, worstHiddenAt = 0;
    auto sigmoid = [] (double z) { return 1.0 / (1.0 + std::exp (-z)); };
    for (int first = 0; first < count; first += H)
    {
        // Unit k takes the k-th value as its input gate and values spread
        // over the sweep for the others.
        auto at = [&] (int k, int stride) { return gates[static_cast<size_t> ((static_cast<long> (k) * stride) % count)]; };
        for (int j = 0; j < H; ++j)
        {
            const int k = first + j;
            bias[row (0, j)] = at (k, 1);
            bias[row (1, j)] = at (k, 7919);
            bias[row (2, j)] = at (k, 104729);
            bias[row (3, j)] = at (k, 15485863);
            cell[static_cast<size_t> (j)] = cells[k % 8];
            xh[static_cast<size_t> (1 + j)] = 0.25f;
        }
        const std::vector<float> old = cell;
        kernels->lstm_cell ({ weights.data(), bias.data(), xh.data(), cell.data(), scratch.data(), 1, H, rows });
        for (int j = 0; j < H; ++j)
        {
            const size_t u = static_cast<size_t> (j);
            const double i = sigmoid (bias[row (0, j)]), f = sigmoid (bias[row (1, j)]), g = std::tanh (static_cast<double> (bias[row (2, j)])),
                         o = sigmoid (bias[row (3, j)]);
            const double kept = f * old[u], gain = i * g, c = kept + gain;
            const double cellSteps = stepsFrom (cell[u], c, std::max ({ std::fabs (kept), std::fabs (gain), 1e-30 }));
            // The hidden state from the cell state as computed, so that only
            // this step's own error counts.
            const double h = o * std::tanh (static_cast<double> (cell[u]));
            const double hiddenSteps = stepsFrom (xh[1 + u], h, std::max (std::fabs (h), 1e-30));
            if (! (cellSteps <= worstCell))
            {
                worstCell = cellSteps;
                worstCellAt = first + j;
            }
            if (! (hiddenSteps <= worstHidden))
            {
                worstHidden = hiddenSteps;
                worstHiddenAt = first + j;
            }
        }
        for (int j = H; j < padded; ++j)
            ASSERT_EQ (cell[static_cast<size_t> (j)], 0.0f) << "lanes past the last unit stay at zero";
    }
    auto describe = [&] (int k) {
        return "i " + std::to_string (gates[static_cast<size_t> (k % count)]) + ", f " + std::to_string (gates[static_cast<size_t> ((k * 7919L) % count)])
               + ", g " + std::to_string (gates[static_cast<size_t> ((k * 104729L) % count)]) + ", o "
               + std::to_string (gates[static_cast<size_t> ((k * 15485863L) % count)]) + ", c " + std::to_string (cells[k % 8]);
    };
    EXPECT_LE (worstCell, 4.0) << describe (worstCellAt);
    EXPECT_LE (worstHidden, 4.0) << describe (worstHiddenAt);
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
    const json usual = namtest::waveNetDocument (namtest::mediumWaveNet(), 5);
    cases.push_back ({ "tanh WaveNet of the usual shape", usual, generic (usual) });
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
        {
            EXPECT_LE (namtest::maxAbsDifference (y, c.reference (x)), 1e-5 * peak) << c.name << " against today's path";
        }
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
                          [] (const ::testing::TestParamInfo<Row>& row) { return std::string (rowName (row.param)); });

TEST (KernelDispatch, TheBestAvailableRowIsChosenAndNamed)
{
    const Kernels& best = nam::simd::best_kernels();
    EXPECT_STREQ (best.name, rowName (best.row));
    EXPECT_EQ (best.lanes, best.row == Row::Baseline ? 4 : best.row == Row::Avx2 ? 8 : 16);
    EXPECT_EQ (nam::simd::kernels_for (best.row), &best);
    for (Row better : { Row::Avx2, Row::Avx512 })
        if (better > best.row)
        {
            EXPECT_EQ (nam::simd::kernels_for (better), nullptr) << rowName (better) << " runs here but was not chosen";
        }
    ASSERT_NE (nam::simd::kernels_for (Row::Baseline), nullptr);

    EXPECT_EQ (&nam::simd::active_kernels(), &best);
    {
        ScopedRow row (nam::simd::kernels_for (Row::Baseline));
        EXPECT_EQ (nam::simd::active_kernels().row, Row::Baseline);
    }
    EXPECT_EQ (&nam::simd::active_kernels(), &best);
}

} // namespace
