#pragma once

// Test signals and the plain convolution, in double precision, that the
// convolution engines' outputs are held against.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace testsupport
{
// Uniform noise in [-1, 1) from `seed`, each sample scaled by e^(-decay i).
inline std::vector<float> noise (int length, unsigned seed, float decay = 0.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = uniform (generator) * std::exp (-decay * (float) i);
    return samples;
}

// `x` through the response `h`, as long as `x`.
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t m = 0; m < h.size() && m <= n; ++m)
            y[n] += (double) h[m] * (double) x[n - m];
    return y;
}

// Largest difference of `output` from `input` through `response`, over the
// peak of the latter (the plain difference where that is silent).
inline double relativeError (const std::vector<float>& output, const std::vector<float>& input,
                             const std::vector<float>& response)
{
    const auto expected = directConvolution (input, response);
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs (expected[i] - (double) output[i]));
    }
    return peak > 0.0 ? error / peak : error;
}
} // namespace testsupport
