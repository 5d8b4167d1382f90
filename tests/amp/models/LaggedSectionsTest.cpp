// Sections in series stepped side by side in vector lanes against the same
// sections one after another: the same samples and the same states to the
// bit, for every chain length, for runs shorter and longer than the lanes'
// lag, with a scaled section and the first section's outputs, at every
// instruction-set level.
#include "amp/models/LaggedSections.h"
#include "amp/models/ValveParts.h"
#include "amp/pedals/BlockLevels.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Named, not anonymous: the test sources are compiled in batches.
namespace laggedsections
{
using grivo::test::sameBits;
using RestoreLevel = grivo::test::RestoreBlockLevel;

// A loud swept signal with steps, subnormals and a zero stretch, so that the
// sections' states run through every part of their range.
inline std::vector<float> signal (int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = 1.7f * (float) std::sin (0.021 * i + 0.00002 * i * i) + (i % 97 == 0 ? 3.0f : 0.0f);
    for (int i = 300; i < 340 && i < length; ++i)
        x[(size_t) i] = i % 2 == 0 ? 1e-40f : 0.0f;
    return x;
}

template <int K>
std::array<amp::Biquad, (size_t) K> designed (double rate)
{
    const amp::Biquad::Type types[] { amp::Biquad::HighPass, amp::Biquad::LowShelf, amp::Biquad::Peak, amp::Biquad::HighShelf,
                                      amp::Biquad::LowPass };
    std::array<amp::Biquad, (size_t) K> s;
    for (int k = 0; k < K; ++k)
        amp::designSection (s[(size_t) k], types[k % 5], rate, 15.0 * std::pow (2.7, k), k % 5 == 2 ? 0.9 : -3.0, k % 2 == 0 ? 6.0 : -9.0);
    return s;
}

struct Scaled
{
    int section;
    float first, second;
};

// The chain over runs of the given length against run() section after
// section, both from the same designs; a difference names where.
template <int K>
void expectChainMatches (double rate, int runLength, Scaled scale, bool firstOut)
{
    auto alone = designed<K> (rate);
    auto lagged = designed<K> (rate);
    typename amp::LaggedSections<K>::Sections inSeries;
    for (int k = 0; k < K; ++k)
        inSeries[(size_t) k] = &lagged[(size_t) k];

    const auto in = signal (700);
    std::vector<float> out = in, first (in.size()), want (in.size()), wantFirst (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        float v = in[i];
        for (int k = 0; k < K; ++k)
        {
            if (k == scale.section)
                v = (v * scale.first) * scale.second;
            v = amp::run (alone[(size_t) k], v);
            if (k == 0)
                wantFirst[i] = v;
        }
        want[i] = v;
    }
    for (size_t start = 0; start < in.size(); start += (size_t) runLength)
    {
        const int n = std::min (runLength, (int) (in.size() - start));
        amp::LaggedSections<K>::run (inSeries, out.data() + start, n, { scale.section, scale.first, scale.second },
                                     firstOut ? first.data() + start : nullptr);
    }

    const auto where = [&] { return ::testing::Message() << K << " sections, runs of " << runLength << ", scaled " << scale.section; };
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_TRUE (sameBits (out[i], want[i])) << where() << ", sample " << i << ": " << out[i] << " against " << want[i];
        if (firstOut)
        {
            ASSERT_TRUE (sameBits (first[i], wantFirst[i])) << where() << ", first section's sample " << i;
        }
    }
    for (int k = 0; k < K; ++k)
        EXPECT_TRUE (sameBits (lagged[(size_t) k].s1, alone[(size_t) k].s1) && sameBits (lagged[(size_t) k].s2, alone[(size_t) k].s2))
            << where() << ", state of section " << k;
}

template <int K>
void expectChainsMatch()
{
    // Runs of one sample, shorter than the lag, shorter than the whole
    // chain's lag, not a multiple of it, and a sub-block.
    for (int runLength : { 1, 3, 4, 5, 13, 29, 63, 64, 700 })
        for (double rate : { 88200.0, 192000.0 })
        {
            expectChainMatches<K> (rate, runLength, { -1, 1.0f, 1.0f }, runLength % 2 == 1);
            expectChainMatches<K> (rate, runLength, { 1, 0.35481337f, 2.2f }, true);
            expectChainMatches<K> (rate, runLength, { K - 1, 1.7f, 0.3f }, false);
        }
}
} // namespace laggedsections

using namespace laggedsections;

TEST (LaggedSections, ChainPlaysTheSectionsOwnSamplesAtEveryLevel)
{
    RestoreLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        SCOPED_TRACE (level == amp::BlockLevel::baseline ? "baseline" : "AVX2");
        expectChainsMatch<2>();
        expectChainsMatch<3>();
        expectChainsMatch<4>();
        expectChainsMatch<5>();
        expectChainsMatch<6>();
        expectChainsMatch<7>();
        expectChainsMatch<8>();
    }
}

TEST (LaggedSections, NonFiniteInputReachesEverySectionAsItWouldAlone)
{
    // A NaN or an infinity in the run poisons each section's state as it
    // would one after another, and no lane keeps an older state.
    RestoreLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            auto alone = designed<5> (96000.0);
            auto lagged = designed<5> (96000.0);
            amp::LaggedSections<5>::Sections inSeries { &lagged[0], &lagged[1], &lagged[2], &lagged[3], &lagged[4] };
            std::vector<float> x (64, 0.25f), want (64);
            x[40] = bad;
            for (size_t i = 0; i < x.size(); ++i)
            {
                float v = x[i];
                for (auto& s : alone)
                    v = amp::run (s, v);
                want[i] = v;
            }
            amp::LaggedSections<5>::run (inSeries, x.data(), 64);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (sameBits (x[i], want[i])) << "sample " << i;
            for (size_t k = 0; k < 5; ++k)
                EXPECT_TRUE (sameBits (lagged[k].s1, alone[k].s1) && sameBits (lagged[k].s2, alone[k].s2)) << "section " << k;
        }
    }
}
