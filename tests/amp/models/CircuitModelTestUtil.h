#pragma once

// Small signal helpers shared by the circuit-model tests.

#include "amp/AmpModel.h"
#include "support/SameBits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace circuit_test
{
inline std::vector<float> sine (int n, double hz, double rate, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return x;
}

// Runs a whole buffer through a model in blocks, as the processor's chunks do.
inline void runBlocks (amp::AmpModel& m, std::vector<float>& x, int block = 512)
{
    for (size_t off = 0; off < x.size(); off += (size_t) block)
        m.process (x.data() + off, (int) std::min ((size_t) block, x.size() - off));
}

inline std::vector<float> processed (amp::AmpModel& m, std::vector<float> x, int block = 512)
{
    runBlocks (m, x, block);
    return x;
}

inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline double mean (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += x[i];
    return s / (double) (to - from);
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    to = std::min (to, x.size());
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (to - from));
}

// Half the peak-to-peak swing in consecutive windows: the envelope of a
// carrier, blind to a static offset.
inline std::vector<float> envelope (const std::vector<float>& x, int window)
{
    std::vector<float> env;
    for (size_t off = 0; off + (size_t) window <= x.size(); off += (size_t) window)
    {
        const auto [lo, hi] = std::minmax_element (x.begin() + (long) off, x.begin() + (long) (off + (size_t) window));
        env.push_back (0.5f * (*hi - *lo));
    }
    return env;
}

// RMS of the swing around the window's mean.
inline double acRms (const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to; ++i)
        m += x[i];
    m /= (double) (to - from);
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (x[i] - m) * (x[i] - m);
    return std::sqrt (s / (double) (to - from));
}

inline void setAll (amp::AmpModel& m, bool toMax)
{
    const auto list = m.params();
    for (size_t i = 0; i < list.size(); ++i)
        m.setParam ((int) i, toMax ? list[i].max : list[i].min);
}
// Where a model's own order of playing and the order it stands for part.
struct Parting
{
    size_t sample;
    float own, reference;
};

// Plays `in` in blocks of the lengths given, in turn, two ways: `own` from
// one place used for every block (so that a block lies where an earlier
// one's samples, which a model may carry, did) and `reference` in place.
// `between (round)` runs before each block, to move knobs. Returns the first
// sample where the two differ in any bit, if one does.
inline std::optional<Parting> firstParting (const std::vector<float>& in, const std::vector<int>& blocks,
                                            const std::function<void (float*, int)>& own,
                                            const std::function<void (float*, int)>& reference,
                                            const std::function<void (int round)>& between = {})
{
    std::vector<float> a (in.size()), b = in, place ((size_t) *std::max_element (blocks.begin(), blocks.end()) + 1);
    size_t at = 0;
    for (int round = 0; at < in.size(); ++round)
    {
        if (between)
            between (round);
        const size_t n = std::min ((size_t) blocks[(size_t) round % blocks.size()], in.size() - at);
        std::copy (in.begin() + (std::ptrdiff_t) at, in.begin() + (std::ptrdiff_t) (at + n), place.begin());
        own (place.data(), (int) n);
        std::copy (place.begin(), place.begin() + (std::ptrdiff_t) n, a.begin() + (std::ptrdiff_t) at);
        reference (b.data() + at, (int) n);
        at += n;
    }
    for (size_t i = 0; i < in.size(); ++i)
        if (! grivo::test::sameBits (a[i], b[i]))
            return Parting { i, a[i], b[i] };
    return std::nullopt;
}

} // namespace circuit_test
