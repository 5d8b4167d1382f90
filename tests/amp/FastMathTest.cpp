#include "amp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
}
