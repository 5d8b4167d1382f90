#include "amp/models/DiodeCurve.h"
#include "amp/pedals/BlockLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // The direct form the pieces replace.
    float direct (float c)
    {
        const float k = std::abs (1.6f * c);
        return c / std::pow (1.0f + k * k * k * std::sqrt (k), 0.2857143f);
    }

    float unitInLastPlace (float v) { return std::nextafter (std::abs (v), 100.0f) - std::abs (v); }
}

// Every 64th float from 1e-6 to 8, and the knots themselves: the pieces must
// be at least as close to the exact curve as the direct form they replace.
TEST (DiodeCurve, WithinAboutOneUnitOfTheLastPlaceAcrossTheRange)
{
    const auto& curve = amp::diodeCurve();
    double worst = 0.0, worstDirect = 0.0;
    float worstAt = 0.0f;
    auto check = [&] (float c)
    {
        const double exact = amp::diodeCurveExact (c);
        const double ulp = unitInLastPlace ((float) exact);
        const double e = std::abs (curve (c) - exact) / ulp;
        if (e > worst)
        {
            worst = e;
            worstAt = c;
        }
        worstDirect = std::max (worstDirect, std::abs (direct (c) - exact) / ulp);
        ASSERT_EQ (curve (-c), -curve (c)) << c;
    };
    for (float c = 1e-6f; c <= 8.0f; c = std::nextafter (c, 9.0f))
    {
        std::uint32_t bits;
        std::memcpy (&bits, &c, sizeof bits);
        if ((bits & 63u) == 0)
            check (c);
    }
    for (int j = 0; j <= 8 * amp::DiodeCurve::perUnit; ++j)
        check ((float) j / (float) amp::DiodeCurve::perUnit);
    EXPECT_LT (worst, 1.1) << "at " << worstAt;
    EXPECT_LE (worst, worstDirect + 0.01);
}

TEST (DiodeCurve, ZeroEndsAndNaN)
{
    const auto& curve = amp::diodeCurve();
    EXPECT_EQ (curve (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (curve (-0.0f)));
    EXPECT_NEAR (curve (8.0f), direct (8.0f), 2.0f * unitInLastPlace (direct (8.0f)));
    EXPECT_NEAR (curve (-8.0f), direct (-8.0f), 2.0f * unitInLastPlace (direct (8.0f)));
    EXPECT_NEAR (curve (1e-30f), 1e-30f, 1e-36f);
    EXPECT_TRUE (std::isnan (curve (std::numeric_limits<float>::quiet_NaN())));
}

// The curve over a run takes four values at a time, each lane its own
// piece: every lane must give the curve's value to the bit, across the
// range, past both ends, at infinities and NaN, in runs whose last values
// make no full vector, at every instruction-set level.
TEST (DiodeCurve, RunIsTheCurveToTheBitAtEveryLevel)
{
    std::vector<float> values;
    for (int i = -1100; i <= 1100; ++i)
        values.push_back ((float) i * (1.0f / 128.0f) + (float) (i % 5) * (1.0f / 2048.0f));   // -8.6 to +8.6
    for (float v : { 0.0f, -0.0f, 8.0f, -8.0f, 8.0001f, -8.0001f, 1.0e30f, -1.0e30f, 1.0e-40f, -1.0e-40f,
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN() })
        values.push_back (v);

    const auto& curve = amp::diodeCurve();
    struct Restore
    {
        ~Restore() { amp::setBlockLevel (amp::bestBlockLevel()); }
    } restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2, amp::BlockLevel::avx512 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (int n : { (int) values.size(), 1, 3, 7, 8, 12, 15, 16 })
            for (int offset = 0; offset < 8 && offset < n; ++offset)
            {
                // Each offset moves every value into the next lane.
                const float* from = values.data() + (values.size() - (size_t) n) + offset;
                const int count = n - offset;
                std::vector<float> x (from, from + count);
                curve.run (x.data(), count);
                for (int i = 0; i < count; ++i)
                {
                    const float want = curve (from[i]);
                    ASSERT_EQ (std::memcmp (&x[(size_t) i], &want, sizeof want), 0)
                        << "value " << from[i] << ": " << x[(size_t) i] << " against " << want << " at set " << (int) level;
                }
            }
    }
}
