#pragma once

#include <Eigen/Core>

namespace nam
{
// The sum of n products of taps and samples, 0 when n is not positive: the
// direct form's inner loop, which the long filter's direct head shares.
inline float tap_dot (const float* taps, const float* samples, int n)
{
    if (n <= 0)
        return 0.0f;
    return Eigen::Map<const Eigen::VectorXf> (taps, n).dot (Eigen::Map<const Eigen::VectorXf> (samples, n));
}
} // namespace nam
