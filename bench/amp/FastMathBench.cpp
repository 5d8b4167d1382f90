// The per-sample tanh of the amps and pedals: the maths library's tanhf
// against amp/FastMath.h, over a block of a clipper's typical arguments. A
// dependent chain (each result feeds the next argument) measures latency, as
// a per-sample filter loop sees it.
#include "amp/FastMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
template <typename F>
void run (benchmark::State& state, F f, float lo, float hi)
{
    std::vector<float> xs (512);
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = lo + (hi - lo) * (float) i / (float) xs.size();
    float carry = 0.0f;
    for (auto _ : state)
    {
        for (float x : xs)
            carry = f (x + carry * 1.0e-6f);
        benchmark::DoNotOptimize (carry);
    }
    state.counters["ns_per_call"] = benchmark::Counter ((double) xs.size() * (double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TanhLibrary (benchmark::State& s) { run (s, [] (float x) { return std::tanh (x); }, -4.0f, 4.0f); }
void BM_TanhFast (benchmark::State& s) { run (s, [] (float x) { return amp::fastmath::tanh (x); }, -4.0f, 4.0f); }
} // namespace

BENCHMARK (BM_TanhLibrary);
BENCHMARK (BM_TanhFast);
