#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#include "nam/RealFft.h"
#include "support/nam/ModelDocuments.h"

#if GRIVO_FFTW
 #include <fftw3.h>
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;

// The transforms want 32-byte aligned arrays, as the convolutions hand them.
template <typename T>
struct AlignedArray
{
    explicit AlignedArray (std::size_t n)
        : size (n), data (static_cast<T*> (::operator new (sizeof (T) * n, std::align_val_t (32))))
    {
        std::fill (data, data + n, T {});
    }
    AlignedArray (AlignedArray&& other) noexcept : size (other.size), data (other.data) { other.data = nullptr; }
    ~AlignedArray() { ::operator delete (data, std::align_val_t (32)); }
    AlignedArray& operator= (AlignedArray&&) = delete;
    std::size_t size;
    T* data;
};

AlignedArray<float> seededSamples (int n, std::uint32_t seed)
{
    AlignedArray<float> x (static_cast<std::size_t> (n));
    const auto v = namtest::seededSignal (std::size_t (n), seed);
    std::copy (v.begin(), v.end(), x.data);
    return x;
}

// The half spectrum by the definition, in double precision.
std::vector<std::complex<double>> directSpectrum (const float* x, int n)
{
    std::vector<std::complex<double>> twiddle (static_cast<std::size_t> (n));
    for (int k = 0; k < n; ++k)
        twiddle[std::size_t (k)] = std::polar (1.0, -2.0 * pi * k / n);
    std::vector<std::complex<double>> bins (static_cast<std::size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int t = 0; t < n; ++t)
            sum += double (x[t]) * twiddle[std::size_t ((std::int64_t (k) * t) % n)];
        bins[std::size_t (k)] = sum;
    }
    return bins;
}

double largestMagnitude (const std::vector<std::complex<double>>& bins)
{
    double m = 0.0;
    for (const auto& b : bins)
        m = std::max (m, std::abs (b));
    return m;
}
} // namespace

// Forward against the definition, and back again: the inverse does not
// scale, so the round trip gives n times the input. Rows: the smallest size,
// sizes the convolutions use, and sizes that are not powers of two. The
// bounds are a few times single precision's rounding, which grows with the
// logarithm of the size.
TEST (RealFft, ForwardMatchesTheDefinitionAndTheRoundTripScalesByTheSize)
{
    for (const int n : { 2, 6, 64, 128, 1000, 4096, 4100 })
    {
        SCOPED_TRACE (n);
        const nam::RealFft fft (n);
        EXPECT_EQ (fft.size(), n);
        const auto x = seededSamples (n, std::uint32_t (n));
        AlignedArray<std::complex<float>> bins (static_cast<std::size_t> (n / 2 + 1));
        fft.forward (x.data, bins.data);

        const auto expected = directSpectrum (x.data, n);
        const double bound = 2e-7 * std::log2 (double (n) + 1.0) * largestMagnitude (expected);
        double worst = 0.0;
        for (std::size_t k = 0; k < expected.size(); ++k)
            worst = std::max (worst, std::abs (std::complex<double> (bins.data[k]) - expected[k]));
        EXPECT_LT (worst, bound);

        AlignedArray<float> back (static_cast<std::size_t> (n));
        fft.inverse (bins.data, back.data);
        double worstBack = 0.0, peak = 0.0;
        for (int t = 0; t < n; ++t)
        {
            worstBack = std::max (worstBack, std::abs (double (back.data[t]) - double (n) * x.data[t]));
            peak = std::max (peak, double (n) * std::abs (x.data[t]));
        }
        EXPECT_LT (worstBack, 4e-7 * std::log2 (double (n) + 1.0) * peak);
    }
}

TEST (RealFft, OddAndEmptySizesAreRefused)
{
    for (const int n : { 0, -4, 1, 255 })
        EXPECT_THROW (nam::RealFft { n }, std::invalid_argument) << n;
}

// Models load on more than one thread while the window makes its own
// transforms: plans made and destroyed on many threads at once must all come
// out as they do alone (the planner shares its tables between plans).
TEST (RealFft, PlansMadeOnManyThreadsAtOnceTransformAsAlone)
{
    const int sizes[] = { 256, 512, 1000, 2048, 4096, 8192, 16384 };
    std::vector<std::vector<std::complex<float>>> alone;
    for (const int n : sizes)
    {
        const nam::RealFft fft (n);
        const auto x = seededSamples (n, 3);
        AlignedArray<std::complex<float>> bins (static_cast<std::size_t> (n / 2 + 1));
        fft.forward (x.data, bins.data);
        alone.emplace_back (bins.data, bins.data + bins.size);
    }

    constexpr int threads = 8, rounds = 12;
    std::atomic<int> mismatches { 0 }, failures { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&, t] {
            while (! go.load())
                std::this_thread::yield();
            for (int r = 0; r < rounds; ++r)
            {
                const std::size_t which = std::size_t (t + r) % std::size (sizes);
                const int n = sizes[which];
                try
                {
                    const nam::RealFft fft (n);
                    const auto x = seededSamples (n, 3);
                    AlignedArray<std::complex<float>> bins (static_cast<std::size_t> (n / 2 + 1));
                    fft.forward (x.data, bins.data);
                    if (! std::equal (bins.data, bins.data + bins.size, alone[which].begin()))
                        ++mismatches;
                }
                catch (...)
                {
                    ++failures;
                }
            }
        });
    go = true;
    for (auto& th : pool)
        th.join();
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (failures.load(), 0);
}

#if GRIVO_FFTW
// A build configured for FFTW must transform through it, not through the
// fallback (which also passes the tests above, several times slower): the
// bins are FFTW's own, to the last bit, for the plan the engine asks for.
TEST (RealFft, BuildsWithTheLibraryTransformThroughIt)
{
    EXPECT_EQ (std::strncmp (fftwf_version, "fftw-3", 6), 0) << fftwf_version;
    for (const int n : { 128, 1000, 8192 })
    {
        SCOPED_TRACE (n);
        const nam::RealFft fft (n);
        const auto x = seededSamples (n, 17);
        AlignedArray<std::complex<float>> ours (static_cast<std::size_t> (n / 2 + 1)), library (static_cast<std::size_t> (n / 2 + 1));
        fft.forward (x.data, ours.data);

        AlignedArray<float> input (static_cast<std::size_t> (n));
        const auto plan = fftwf_plan_dft_r2c_1d (n, input.data, reinterpret_cast<fftwf_complex*> (library.data), FFTW_ESTIMATE);
        ASSERT_NE (plan, nullptr);
        std::copy (x.data, x.data + n, input.data);
        fftwf_execute (plan);
        fftwf_destroy_plan (plan);
        EXPECT_EQ (std::memcmp (ours.data, library.data, sizeof (std::complex<float>) * library.size), 0);
    }
}
#endif
