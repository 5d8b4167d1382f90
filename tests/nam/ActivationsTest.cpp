/*
 * Checks the activation functions and the JSON forms that select them. A document value goes
 * through ActivationConfig::from_json, the config through Activation::get_activation, and the
 * resulting object changes samples in place with apply. Results are compared with double-precision
 * formulas, fixed edge values, or single-sample runs of the same object. The only state the tests
 * share is the static registry Activation::_activations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "nam/activations.h"

namespace
{
using nam::activations::Activation;
using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using nlohmann::json;

// Runs one sample through the pointer-and-count overload. apply writes in place, so x is taken by
// value and the caller's number stays as it was.
float applyOne (const std::shared_ptr<Activation>& a, float x)
{
    a->apply (&x, 1);
    return x;
}

// Uses the plain string form of a config, which carries no parameters, so the function comes with
// its defaults.
std::shared_ptr<Activation> named (const char* name)
{
    return Activation::get_activation (ActivationConfig::from_json (json (name)));
}

// The functions' mathematical definitions, evaluated in double precision:
// the single-precision results must agree to within float rounding.
double reference (ActivationType t, double x)
{
    const double sigmoid = 1.0 / (1.0 + std::exp (-x));
    switch (t)
    {
        case ActivationType::Tanh: return std::tanh (x);
        case ActivationType::Hardtanh: return std::clamp (x, -1.0, 1.0);
        case ActivationType::Fasttanh:
        {
            // The rational approximation of tanh, with its constants as published to nine digits.
            const double ax = std::abs (x);
            return x * (2.45550752 + 2.45550752 * ax + (0.893229842 + 0.821226656 * ax) * x * x)
                   / (2.44506645 + (2.44506645 + x * x) * std::abs (x + 0.814642727 * x * ax));
        }
        case ActivationType::ReLU: return std::max (x, 0.0);
        case ActivationType::LeakyReLU:
        // One formula serves both, because a PReLU named without slopes has the same default slope
        // of 0.01: -4 gives -0.04.
        case ActivationType::PReLU: return x > 0 ? x : 0.01 * x;
        case ActivationType::Sigmoid: return sigmoid;
        case ActivationType::SiLU: return x * sigmoid;
        case ActivationType::Hardswish: return x * std::clamp (x + 3.0, 0.0, 6.0) / 6.0;
        // Beyond the knees at -1 and 1 both default slopes are 0.01, so -4 gives -1 + 0.01 * -3 =
        // -1.03.
        case ActivationType::LeakyHardtanh: return x < -1 ? -1 + 0.01 * (x + 1) : x > 1 ? 1 + 0.01 * (x - 1) : x;
        case ActivationType::Softsign: return x / (1.0 + std::abs (x));
    }
    return 0;
}

TEST (Activations, EveryFunctionFollowsItsFormula)
{
    // The order must match the numeric values of ActivationType: the loop index picks the name and
    // is also cast to the enumerator that reference receives.
    const char* names[] = { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU", "Hardswish", "LeakyHardtanh", "Softsign" };
    const float xs[] = { -4, -2.9f, -1.5f, -1, -0.5f, -0.001f, 0, 0.3f, 0.5f, 1, 1.5f, 3, 10, 1e6f };
    for (int t = 0; t <= 10; ++t)
    {
        const auto a = named (names[t]);
        ASSERT_NE (a, nullptr) << names[t];
        for (float x : xs)
        {
            const double expected = reference (static_cast<ActivationType> (t), x);
            // The tolerance is absolute up to a magnitude of 1 and relative above it: ReLU at 1e6
            // may be off by 0.4, results below 1 by 4e-7.
            EXPECT_NEAR (applyOne (a, x), expected, 4e-7 * std::max (1.0, std::abs (expected))) << names[t] << " " << x;
        }
    }
}

// Parameters read from a document reach the function: slopes and knees other
// than the defaults, each side of each knee.
TEST (Activations, ParametersOtherThanTheDefaults)
{
    const auto leakyHardtanh = [] (double x) { return x < -0.5 ? -0.5 + 0.1 * (x + 0.5) : x > 2 ? 2 + 0.3 * (x - 2) : x; };
    // Each expected function repeats its config's numbers by hand, so the two must change
    // together. The last case sets only max_val, which leaves the lower knee at -1 and both slopes
    // at 0.01: 3 becomes 0.5 + 0.01 * 2.5 = 0.525.
    const struct { const char* config; std::vector<double> xs; std::function<double (double)> expected; } cases[] = {
        { R"({"type":"LeakyReLU","negative_slope":0.2})", { -3, -0.5, 0, 0.7 }, [] (double x) { return x > 0 ? x : 0.2 * x; } },
        { R"({"type":"PReLU","negative_slope":0.3})", { -3, -0.5, 0.7 }, [] (double x) { return x > 0 ? x : 0.3 * x; } },
        { R"({"type":"LeakyHardtanh","min_val":-0.5,"max_val":2,"min_slope":0.1,"max_slope":0.3})",
          { -3, -0.6, -0.5, -0.4, 1.9, 2, 2.1, 5 }, leakyHardtanh },
        { R"({"type":"LeakyHardTanh","min_val":-0.5,"max_val":2,"min_slope":0.1,"max_slope":0.3})", { -3, 5 }, leakyHardtanh },
        { R"({"type":"LeakyHardtanh","max_val":0.5})", { -2, 0.4, 3 },
          [] (double x) { return x < -1 ? -1 + 0.01 * (x + 1) : x > 0.5 ? 0.5 + 0.01 * (x - 0.5) : x; } },
    };
    for (const auto& c : cases)
    {
        const auto a = Activation::get_activation (ActivationConfig::from_json (json::parse (c.config)));
        ASSERT_NE (a, nullptr) << c.config;
        // The formula gets the double and the function its float rounding, so the tolerance also
        // has to cover the rounding of the input.
        for (double x : c.xs)
            EXPECT_NEAR (applyOne (a, (float) x), c.expected (x), 1e-6 * std::max (1.0, std::abs (x))) << c.config << " at " << x;
    }

    // One slope per channel (row) of a channels x frames matrix.
    const auto prelu = Activation::get_activation (ActivationConfig::from_json (json::parse (R"({"type":"PReLU","negative_slopes":[0.1,0.5,2.0]})")));
    Eigen::MatrixXf m (3, 2);
    // The comma initialiser fills row by row, so channel 2 holds 3 and -1.5. Only negative values
    // are scaled: 3 stays, and -1.5 becomes -1.5 * 2 = -3.
    m << -1.0f, 4.0f, -2.0f, -0.5f, 3.0f, -1.5f;
    prelu->apply (m);
    Eigen::MatrixXf expected (3, 2);
    expected << -0.1f, 4.0f, -1.0f, -0.25f, 3.0f, -3.0f;
    EXPECT_TRUE (m.isApprox (expected, 1e-6f)) << m;
}

TEST (Activations, ValuesThatMatter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -4 * 0 / 6 is negative zero. EXPECT_EQ treats -0 and 0 as equal, so the sign needs a check
    // of its own.
    EXPECT_TRUE (std::signbit (applyOne (named ("Hardswish"), -4.0f)));
    EXPECT_EQ (applyOne (named ("Hardswish"), -4.0f), 0.0f);
    EXPECT_EQ (applyOne (named ("Hardswish"), 1.0f), 0.6666667f);
    EXPECT_EQ (applyOne (named ("Hardswish"), 4.0f), 4.0f);
    EXPECT_EQ (applyOne (named ("Hardtanh"), 1.5f), 1.0f);
    EXPECT_FLOAT_EQ (applyOne (named ("LeakyHardtanh"), 1.5f), 1.005f);
    EXPECT_NEAR (applyOne (named ("Fasttanh"), 1.0f), 0.7618435f, 1e-6f);
    EXPECT_NEAR (applyOne (named ("Fasttanh"), 3.0f), 0.9951084f, 1e-6f);
    // The approximation does not level off at 1. For large input it tends to the ratio of its
    // leading coefficients, about 1.008, which the check at 1e6 uses.
    EXPECT_NEAR (applyOne (named ("Fasttanh"), 10.0f), 1.00033f, 1e-5f);
    EXPECT_NEAR (applyOne (named ("Fasttanh"), 1e6f), 0.82122666f / 0.8146427f, 1e-4f);
    EXPECT_EQ (applyOne (named ("Fasttanh"), -2.5f), -applyOne (named ("Fasttanh"), 2.5f));
    // ReLU must turn NaN into 0, unlike std::max (x, 0.0) in reference, which would return the
    // NaN. The two functions after it must pass NaN on.
    EXPECT_EQ (applyOne (named ("ReLU"), nan), 0.0f);
    EXPECT_TRUE (std::isnan (applyOne (named ("LeakyReLU"), nan)));
    EXPECT_TRUE (std::isnan (applyOne (named ("Hardtanh"), nan)));
}

TEST (Activations, ReadFromDocumentForms)
{
    const auto shared = named ("LeakyReLU");
    const auto fromObject = Activation::get_activation (ActivationConfig::from_json (json { { "type", "LeakyReLU" } }));
    // These compare pointers: the string form yields the registry's own object, while the object
    // form yields another one even when it sets no parameter.
    EXPECT_EQ (shared, Activation::_activations.at ("LeakyReLU"));
    EXPECT_NE (fromObject, shared);
    EXPECT_EQ (applyOne (fromObject, -2.0f), applyOne (shared, -2.0f));

    // With both keys present the single slope wins and the list is left unset.
    auto c = ActivationConfig::from_json (json::parse (R"({"type":"PReLU","negative_slope":0.2,"negative_slopes":[0.1,0.3]})"));
    EXPECT_EQ (c.negative_slope.value(), 0.2f);
    EXPECT_FALSE (c.negative_slopes.has_value());

    c = ActivationConfig::from_json (json::parse (R"({"type":"LeakyHardTanh"})"));
    EXPECT_EQ (c.type, ActivationType::LeakyHardtanh);
    EXPECT_EQ (c.min_val.value(), -1.0f);
    EXPECT_EQ (c.max_slope.value(), 0.01f);

    // Tanh has no slope, so a value of the wrong type under that key is ignored. LeakyReLU does
    // read it, and the JSON library converts true to 1.
    EXPECT_NO_THROW (ActivationConfig::from_json (json::parse (R"({"type":"Tanh","negative_slope":"x"})")));
    EXPECT_EQ (ActivationConfig::from_json (json::parse (R"({"type":"LeakyReLU","negative_slope":true})")).negative_slope.value(), 1.0f);
    EXPECT_EQ (ActivationConfig::from_json (json::parse (R"({"type":"LeakyReLU","negative_slope":1})")).negative_slope,
               ActivationConfig::from_json (json::parse (R"({"type":"LeakyReLU","negative_slope":1.0})")).negative_slope);
}

TEST (Activations, RefusedDocumentForms)
{
    struct Case
    {
        const char* text;
        const char* messageEnd; // empty: any message
    };
    const Case cases[] = {
        { R"("leakyrelu")", "Unknown activation type: leakyrelu" },
        { R"({"type":"Swish"})", "Unknown activation type: Swish" },
        { "3", "Invalid activation config: expected string or object" },
        { "[]", "Invalid activation config: expected string or object" },
        { "null", "Invalid activation config: expected string or object" },
        { "true", "Invalid activation config: expected string or object" },
        { R"({"type":5})", "type must be string, but is number" },
        { R"({"type":"LeakyReLU","negative_slope":null})", "type must be number, but is null" },
        { R"({"type":"PReLU","negative_slopes":"a"})", "" },
        { R"({"type":"PReLU","negative_slopes":[]})", "" },
        { "{}", "" },
    };
    for (const auto& c : cases)
    {
        try
        {
            // Parsing happens inside the try as well, so each text must be valid JSON for the
            // exception to come from from_json.
            ActivationConfig::from_json (json::parse (c.text));
            ADD_FAILURE() << c.text;
        }
        catch (const std::exception& e)
        {
            // Only the end is compared, because the JSON library puts its own exception id in
            // front of the text of a type error.
            const std::string what = e.what(), end = c.messageEnd;
            // The size test must come first: with a message shorter than end, the unsigned
            // subtraction would wrap and compare would throw. An empty end matches any message.
            EXPECT_TRUE (what.size() >= end.size() && what.compare (what.size() - end.size(), end.size(), end) == 0) << c.text << ": " << what;
        }
    }
}

TEST (Activations, PReLUSlopesFollowChannels)
{
    nam::activations::ActivationPReLU prelu (std::vector<float> { 0.1f, 0.2f });
    // A plain run takes the slopes in turn, so with two channels index 4 belongs to channel 4 % 2
    // = 0 and gets 0.1 again.
    float run[] = { -1, -1, -1, -1, -1 };
    prelu.apply (run, 5);
    EXPECT_FLOAT_EQ (run[0], -0.1f);
    EXPECT_FLOAT_EQ (run[1], -0.2f);
    EXPECT_FLOAT_EQ (run[4], -0.1f);

    Eigen::MatrixXf m = Eigen::MatrixXf::Constant (2, 3, -1.0f);
    prelu.apply (m);
    EXPECT_FLOAT_EQ (m (0, 2), -0.1f);
    EXPECT_FLOAT_EQ (m (1, 2), -0.2f);
}

TEST (Activations, BlocksChangeOnlyTheirOwnValues)
{
    const Eigen::MatrixXf original = Eigen::MatrixXf::Random (6, 5) * 3.0f;
    for (const char* name : { "Tanh", "ReLU", "PReLU", "Hardswish" })
    {
        const auto a = named (name);
        Eigen::MatrixXf m = original;
        // The matrix has six rows, so the block's two columns start six floats apart. Treating it
        // as 3 * 2 consecutive values would change cells outside it.
        a->apply (m.block (1, 1, 3, 2)); // neither whole columns nor whole rows
        Eigen::MatrixXf expected = original;
        for (int c = 1; c < 3; ++c)
            for (int r = 1; r < 4; ++r)
                expected (r, c) = applyOne (a, original (r, c));
        // Comparing the whole matrix exactly catches a changed neighbour as well as a value that
        // comes out differently in a block than alone.
        EXPECT_EQ (m, expected) << name;

        m = original;
        // Whole columns are contiguous in Eigen's default column-major layout, so these 18 values
        // form a single run.
        a->apply (m.leftCols (3));
        expected = original;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 6; ++r)
                expected (r, c) = applyOne (a, original (r, c));
        EXPECT_EQ (m, expected) << name;
    }
}

TEST (Activations, RegistryHoldsTheElevenNames)
{
    named ("Tanh");
    EXPECT_EQ (Activation::_activations.size(), 11u);
    ActivationConfig bad;
    // The enumerators used above run from 0 to 10, so 11 is the first value without a function. It
    // must give a null pointer, not an exception.
    bad.type = static_cast<ActivationType> (11);
    EXPECT_EQ (Activation::get_activation (bad), nullptr);
}

} // namespace
