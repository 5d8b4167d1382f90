#include "amp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Distance in units of the last place between two finite floats of one sign.
std::int64_t ulps (float a, float b)
{
    if (a == b)
        return 0;
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof ia);
    std::memcpy (&ib, &b, sizeof ib);
    if (ia < 0) ia = std::numeric_limits<std::int32_t>::min() - ia;
    if (ib < 0) ib = std::numeric_limits<std::int32_t>::min() - ib;
    return std::abs ((std::int64_t) ia - (std::int64_t) ib);
}

// Dense samples over [lo, hi], plus the ends.
std::vector<float> spread (float lo, float hi, int count)
{
    std::vector<float> xs;
    for (int i = 0; i <= count; ++i)
        xs.push_back (lo + (hi - lo) * (float) i / (float) count);
    return xs;
}

// Log-spaced samples over [lo, hi], both positive.
std::vector<float> logSpread (float lo, float hi, int count)
{
    std::vector<float> xs;
    for (int i = 0; i <= count; ++i)
        xs.push_back ((float) (lo * std::pow ((double) hi / lo, (double) i / count)));
    return xs;
}
} // namespace

// The fast tanh against the double-precision value rounded to float, over
// the linear range, the knee, saturation and tiny arguments: within one unit
// of the last place means the sound cannot tell them apart.
TEST (FastMath, TanhStaysWithinOneUnitOfTheLastPlace)
{
    const std::vector<std::pair<std::string, std::vector<float>>> ranges {
        { "-12..12", spread (-12.0f, 12.0f, 400001) },
        { "-0.2..0.2", spread (-0.2f, 0.2f, 200001) },
        { "1e-30..1e-2", logSpread (1.0e-30f, 1.0e-2f, 20000) },
    };
    for (const auto& [name, xs] : ranges)
    {
        std::int64_t worst = 0;
        float worstX = 0.0f;
        for (float x : xs)
        {
            const std::int64_t d = ulps (amp::fastmath::tanh (x), (float) std::tanh ((double) x));
            if (d > worst)
            {
                worst = d;
                worstX = x;
            }
        }
        EXPECT_LE (worst, 1) << name << ": " << worst << " units off at " << worstX;
    }
}

// The loop form of tanh is the same function bit for bit, so that a pedal's
// block and its one-sample path may take either: over the linear range, the
// knee, around the 9.1 where tanh() stops computing, tiny, subnormal, huge,
// infinite and NaN arguments of both signs.
TEST (FastMath, TanhInLoopIsTanhToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs = spread (-12.0f, 12.0f, 400001);
    for (float x : logSpread (1.0e-30f, 3.0e38f, 20000))
        xs.push_back (x);
    for (float x : { 9.1f, std::nextafter (9.1f, 0.0f), std::nextafter (9.1f, 20.0f), 0.0f, 1.0e-40f,
                     std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), inf })
        xs.push_back (x);
    const size_t positive = xs.size();
    for (size_t i = 0; i < positive; ++i)
        xs.push_back (-xs[i]);
    for (float x : xs)
    {
        const float expected = amp::fastmath::tanh (x), actual = amp::fastmath::tanhInLoop (x);
        ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (float)), 0) << x << ": " << actual << " for " << expected;
    }
    EXPECT_TRUE (std::isnan (amp::fastmath::tanhInLoop (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (amp::fastmath::tanhInLoop (-std::numeric_limits<float>::quiet_NaN())));
}

// The loop form of the power of two, which the swept filters' tunings take,
// is exp2() bit for bit over the range it is made for: across the integers,
// where the shifter rounds to the next one, at the halves between them, and
// at exact integers and zero.
TEST (FastMath, Exp2InLoopIsExp2ToTheBit)
{
    std::vector<double> ws;
    for (int i = 0; i <= 200000; ++i)
        ws.push_back (-1000.0 + 2000.0 * i / 200000.0);
    for (int n = -1000; n <= 1000; ++n)
        for (double d : { 0.0, 0.5, -0.5, 1e-12, -1e-12 })
            ws.push_back (n + d);
    for (double w : ws)
    {
        const double expected = amp::fastmath::exp2 (w), actual = amp::fastmath::exp2InLoop (w);
        ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (double)), 0) << w << ": " << actual << " for " << expected;
    }
}

// log2 and pow against the double-precision values rounded to float: the
// compressors' levels in dB over the whole range of a float, and the powers
// of the amps' clipper and tremolo curves over the arguments they meet.
TEST (FastMath, LogAndPowerStayWithinOneUnitOfTheLastPlace)
{
    std::int64_t worst = 0;
    float worstX = 0.0f;
    for (float x : logSpread (1.0e-37f, 1.0e37f, 400000))
    {
        const std::int64_t d = ulps ((float) amp::fastmath::log2 (x), (float) std::log2 ((double) x));
        if (d > worst)
        {
            worst = d;
            worstX = x;
        }
    }
    for (float x : spread (0.5f, 2.0f, 200001))   // around 1, where the result is smallest
        worst = std::max (worst, ulps ((float) amp::fastmath::log2 (x), (float) std::log2 ((double) x)));
    EXPECT_LE (worst, 1) << "log2: " << worst << " units off at " << worstX;

    for (const float y : { 0.125f, 0.2f, 0.2857143f, 0.4f, 1.0f / 6.0f, 1.0f / 2.2f, 1.4f, 1.5f, 2.2f, 5.0f, -0.5f })
    {
        std::int64_t worstPow = 0;
        float at = 0.0f;
        for (float x : logSpread (1.0e-6f, 1.0e6f, 100000))
        {
            const double exact = std::pow ((double) x, (double) y);
            if (exact > 3.0e38 || exact < 1.0e-37)
                continue;
            std::int64_t d = ulps (amp::fastmath::pow (x, y), (float) exact);
            // The clippers' vectorisable form, for the positive exponents
            // they take.
            if (y > 0.0f)
                d = std::max (d, ulps (amp::fastmath::powInLoop (x, y), (float) exact));
            if (d > worstPow)
            {
                worstPow = d;
                at = x;
            }
        }
        EXPECT_LE (worstPow, 1) << "pow (x, " << y << "): " << worstPow << " units off at " << at;
    }
}

// The fast tangent against the library's over the angles the retuned
// filters take (their corners up to 0.45 of the rate), densely, at the fold
// at pi/4 and towards 0: within a few units of double precision, so that the
// all-pass coefficients rounded to float, from the tangent or in the one
// division of allPassOfAngle, are the library's but for a last bit now and
// then.
TEST (FastMath, TangentStaysWithinDoublePrecisionOverTheFiltersAngles)
{
    const double quarter = 0.7853981633974483;
    std::vector<double> xs;
    for (int i = 0; i <= 400000; ++i)
        xs.push_back (0.45 * M_PI * i / 400000.0);
    for (int i = -1000; i <= 1000; ++i)
        xs.push_back (quarter + i * 1.0e-16 * 64.0);
    for (int e = -300; e <= -2; ++e)
        xs.push_back (std::pow (10.0, (double) e));

    double worst = 0.0, at = 0.0;
    int coefficientsOff = 0;
    for (double x : xs)
    {
        const double fast = amp::fastmath::tan (x), exact = std::tan (x);
        const double relative = exact == 0.0 ? std::abs (fast) : std::abs (fast - exact) / exact;
        if (relative > worst)
        {
            worst = relative;
            at = x;
        }
        // A coefficient scales a stage's signal: what counts is its distance
        // on the scale of 1 (near pi/4 the coefficient itself is near 0).
        const float b = (float) ((exact - 1.0) / (exact + 1.0));
        for (const float a : { (float) ((fast - 1.0) / (fast + 1.0)), (float) amp::fastmath::allPassOfAngle (x) })
        {
            EXPECT_LE (std::abs (a - b), 0x1.0p-24f) << "coefficient at " << x;
            coefficientsOff += a != b ? 1 : 0;
        }
    }
    EXPECT_LT (worst, 1.0e-15) << "at " << at;
    EXPECT_LT (coefficientsOff, (int) xs.size() / 50) << "all-pass coefficients a bit off, of " << 2 * xs.size();
    EXPECT_EQ (amp::fastmath::tan (0.0), 0.0);
}

TEST (FastMath, EdgesBehaveLikeTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using namespace amp::fastmath;

    EXPECT_EQ (tanh (inf), 1.0f);
    EXPECT_EQ (tanh (-inf), -1.0f);
    EXPECT_EQ (tanh (20.0f), 1.0f);
    EXPECT_EQ (tanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (tanh (-0.0f)));
    EXPECT_TRUE (std::isnan (tanh (nan)));

    EXPECT_EQ (log2 (1.0f), 0.0f);
    EXPECT_EQ (log2 (0.25f), -2.0f);
    EXPECT_EQ (log2 (0.0f), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (log2 (inf), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (log2 (-1.0f)));
    EXPECT_TRUE (std::isnan (log2 (nan)));
    EXPECT_NEAR (log2 (1.0e-40f), std::log2 (1.0e-40), 1.0e-4);   // subnormal

    EXPECT_EQ (pow (0.0f, 1.4f), 0.0f);
    EXPECT_EQ (pow (1.0f, 0.2f), 1.0f);
    EXPECT_EQ (pow (4.0f, 0.5f), 2.0f);
    EXPECT_TRUE (std::isnan (pow (-1.0f, 0.5f)));
    EXPECT_EQ (pow (inf, 0.5f), inf);

    EXPECT_EQ (powInLoop (1.0f, 0.4f), 1.0f);
    EXPECT_EQ (powInLoop (4.0f, 0.5f), 2.0f);
    EXPECT_EQ (powInLoop (inf, 0.4f), inf);     // an overflowed 1 + y^e: the clipper gives 0, as before
    EXPECT_EQ (powInLoop (0.0f, 2.2f), 0.0f);   // silence into a fractional exponent
    EXPECT_EQ (powInLoop (1.0e-40f, 2.2f), 0.0f);
}
