// The lane forms of the amplifiers' stages against the plain forms they
// stand for: a pair of sections gives each section's own samples and state,
// triode biases stepped side by side in one loop give each stage's samples
// as its run gives them (NaN, infinities, subnormals and the drive's turning
// points included), and a model makes a run's early stages ahead only when
// the next run is as long as this one. All to the bit: the amplifiers' renders
// are the same as before the lanes.
#include "amp/models/StageLanes.h"

#include "amp/models/Chime30Model.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"
#include "amp/models/ValveParts.h"
#include "support/SameBits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace stage_lanes_test
{

namespace
{
using grivo::test::sameBits;

// A swept signal from -12 to 12 with the values where the triode's step
// turns (0.4) or the curve ends, and the ones a host may hand over.
std::vector<float> signal()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> d { 0.4f, 0.40000004f, 7.999f, 8.0f, -7.999f, -8.0f, 1e-40f, -1e-40f, 0.0f, -0.0f };
    for (int i = 0; i < 400; ++i)
        d.push_back (12.0f * (float) std::sin (0.037 * i) * (float) std::sin (0.0031 * i));
    d.insert (d.end(), { std::nanf (""), inf, -inf, 100.0f, -100.0f, 0.5f });
    for (int i = 0; i < 200; ++i)
        d.push_back (0.9f * (float) std::sin (0.05 * i));
    return d;
}
} // namespace

TEST (StageLanes, APairGivesEachSectionItsOwnSamplesAndState)
{
    struct Design { amp::Biquad::Type type; double freq, q, gainDb; };
    struct Case { Design first, second; double rate; };
    const Case cases[] {
        // A corner close to z = 1 beside a high one, as a channel's high-pass and low-pass.
        { { amp::Biquad::HighPass, 6.0, 0.0, 0.0 }, { amp::Biquad::LowPass, 5200.0, 0.0, 0.0 }, 192000.0 },
        { { amp::Biquad::LowShelf, 120.0, 0.0, 1.5 }, { amp::Biquad::HighShelf, 1200.0, 0.0, 12.0 }, 88200.0 },
        { { amp::Biquad::Peak, 90.0, 1.0, 3.0 }, { amp::Biquad::HighPass, 40.0, 0.0, 0.0 }, 96000.0 },
    };
    const auto in = signal();
    for (const auto& c : cases)
        for (int runLength : { 16, 64, 5 })
        {
            amp::Biquad p, q, pAlone, qAlone;
            for (auto* s : { &p, &pAlone })
                amp::designSection (*s, c.first.type, c.rate, c.first.freq, c.first.q, c.first.gainDb);
            for (auto* s : { &q, &qAlone })
                amp::designSection (*s, c.second.type, c.rate, c.second.freq, c.second.q, c.second.gainDb);
            // Each section on its own input: the second on the signal turned and scaled.
            for (size_t start = 0; start < in.size(); start += (size_t) runLength)
            {
                amp::SectionPair pair (p, q);
                const size_t end = std::min (in.size(), start + (size_t) runLength);
                for (size_t i = start; i < end; ++i)
                {
                    const auto both = pair.run (amp::SectionPair::F::of (in[i], -0.6f * in[i]));
                    const float wantP = amp::run (pAlone, in[i]), wantQ = amp::run (qAlone, -0.6f * in[i]);
                    ASSERT_TRUE (sameBits (both[0], wantP)) << "first, runs of " << runLength << ", sample " << i;
                    ASSERT_TRUE (sameBits (both[1], wantQ)) << "second, runs of " << runLength << ", sample " << i;
                }
                pair.done();
            }
            EXPECT_TRUE (sameBits (p.s1, pAlone.s1) && sameBits (p.s2, pAlone.s2)) << "first's state, runs of " << runLength;
            EXPECT_TRUE (sameBits (q.s1, qAlone.s1) && sameBits (q.s2, qAlone.s2)) << "second's state, runs of " << runLength;
        }
}

// Three stages stepped side by side in one loop, on drives of their own, as
// a model steps its sagging triode beside the next run's preamp triodes.
TEST (StageLanes, TriodeStepsSideBySideGiveEachStageItsRunsSamples)
{
    const auto in = signal();
    const float gains[3] { 1.0f, 2.5119f, -4.4668f };
    for (int runLength : { 16, 7 })
    {
        amp::BiasShift stepped[3], alone[3];
        for (int j = 0; j < 3; ++j)
            for (auto* s : { &stepped[j], &alone[j] })
                s->prepare (j == 1 ? 88200.0 : 192000.0);
        std::vector<float> out[3], want[3];
        for (int j = 0; j < 3; ++j)
            out[j].resize (in.size()), want[j].resize (in.size());
        for (size_t start = 0; start < in.size(); start += (size_t) runLength)
        {
            const int n = (int) std::min ((size_t) runLength, in.size() - start);
            const float* src = in.data() + start;
            amp::RunArguments<3> kept;
            amp::TriodeSteps steps[3] { { stepped[0], 0.25f, -0.79999995f }, { stepped[1], 0.25f, -0.79999995f },
                                        { stepped[2], 0.25f, -0.79999995f } };
            for (int i = 0; i < n; ++i)
                for (size_t j = 0; j < 3; ++j)
                    kept.step (steps[j], j, i, src[i] * gains[j] / 0.9f);
            for (auto& s : steps)
                s.done();
            kept.outputs (*stepped[0].curve, n, { out[0].data() + start, out[1].data() + start, out[2].data() + start });
            for (int j = 0; j < 3; ++j)
                amp::vintageTriodeRunFrom (alone[j], want[j].data() + start, n,
                                           [src, g = gains[j]] (int i) { return src[i] * g / 0.9f; });
        }
        for (int j = 0; j < 3; ++j)
        {
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_TRUE (sameBits (out[j][i], want[j][i])) << "stage " << j << ", runs of " << runLength << ", sample " << i
                                                               << ": " << out[j][i] << " against " << want[j][i];
            EXPECT_TRUE (sameBits (stepped[j].bias, alone[j].bias)) << "stage " << j << "'s bias, runs of " << runLength;
        }
    }
}

// The runs of a sub-block as the supply walks them: which of them a model
// makes ahead, and which it must make itself when it comes to it.
TEST (StageLanes, RunsAreMadeAheadOnlyWhenTheNextIsAsLong)
{
    constexpr int run = amp::SagSupply::runLength;
    struct Case { int subBlock; };
    for (const Case c : { Case { 64 }, Case { 20 }, Case { 16 }, Case { 5 }, Case { 2 * run + 3 } })
    {
        float block[64] {};
        amp::RunAhead ahead;
        const int first = ahead.begin (block, c.subBlock);
        EXPECT_EQ (first, std::min (run, c.subBlock)) << c.subBlock;
        for (int start = 0; start < c.subBlock; start += run)
        {
            const int n = std::min (run, c.subBlock - start);
            EXPECT_TRUE (ahead.made (block + start) == (start == 0 || n == run)) << c.subBlock << ", run at " << start;
            const int following = c.subBlock - start - n;
            const int next = ahead.next (block + start, n);
            EXPECT_EQ (next, following >= n && n == run ? n : 0) << c.subBlock << ", run at " << start;
        }
    }
}

// The amplifiers that make a run's early stages with the last run's sagging
// ones: in blocks of one run each nothing is made ahead, in blocks of 64
// every run but the first of each is, and the runs fall on the same samples
// either way, so the two must give the same samples to the bit.
TEST (StageLanes, AmplifiersMakingRunsAheadPlayTheSameSamplesAsRunByRun)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { const char* name; std::unique_ptr<amp::AmpModel> (*make)(); };
    const Case cases[] {
        { "super59", [] () -> std::unique_ptr<amp::AmpModel> { return std::make_unique<amp::Super59Model>(); } },
        { "superbass70", [] () -> std::unique_ptr<amp::AmpModel> { return std::make_unique<amp::SuperBass70Model>(); } },
        { "superbass80", [] () -> std::unique_ptr<amp::AmpModel> { return std::make_unique<amp::SuperBass80Model>(); } },
        { "chime30", [] () -> std::unique_ptr<amp::AmpModel> { return std::make_unique<amp::Chime30Model>(); } },
    };
    std::vector<float> in (4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.8f * (float) std::sin (0.0105 * (double) i) * (float) std::exp (-0.0004 * (double) i);
    for (const auto& c : cases)
        for (double rate : { 96000.0, 192000.0 })
        {
            auto ahead = c.make(), byRun = c.make();
            for (auto* m : { ahead.get(), byRun.get() })
                m->prepare (rate, 512);
            auto b = in;
            for (size_t start = 0; start < b.size(); start += (size_t) amp::SagSupply::runLength)
                byRun->process (b.data() + start, amp::SagSupply::runLength);
            // Blocks of 64 and 16 in turn, through one place in memory: the
            // short block lies where the long one's last run did, whose early
            // stages that block made ahead; nothing of it may carry over.
            auto a = in;
            float place[64];
            size_t start = 0;
            for (bool longBlock = true; start < a.size(); longBlock = ! longBlock)
            {
                const size_t n = std::min (a.size() - start, (size_t) (longBlock ? 64 : 16));
                float* where = place + (longBlock ? 0 : 48);
                std::copy (a.begin() + (std::ptrdiff_t) start, a.begin() + (std::ptrdiff_t) (start + n), where);
                ahead->process (where, (int) n);
                std::copy (where, where + n, a.begin() + (std::ptrdiff_t) start);
                start += n;
            }
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_TRUE (sameBits (a[i], b[i])) << c.name << " at " << rate << ", sample " << i << ": " << a[i] << " against " << b[i];
        }
}

} // namespace stage_lanes_test
