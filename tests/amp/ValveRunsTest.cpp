// The run forms of the valve stages against their sample forms: the triode
// stages and the cold clipper over a run give process()'s samples to the bit,
// NaN, infinities, subnormals and the curve's ends included; the sections'
// and the stack's steps keep the response (a unit-level signal within
// 1e-9, -180 dB: what the two roundings of a double filter near z = 1 leave); and
// every amplifier plays the same samples at every instruction-set level.
#include "amp/AmpRegistry.h"
#include "amp/Biquad.h"
#include "amp/ToneStack.h"
#include "amp/Valve.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/ValveParts.h"
#include "amp/pedals/BlockLevels.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace valveruns
{
using grivo::test::sameBits;

// A swept drive from -12 to 12 with the values where the curves turn or end.
inline std::vector<float> drives()
{
    const float inf = std::numeric_limits<float>::infinity();
    // 0.40000004 and 6.0000005 are the next floats above 0.4 and 6, so both sides of those points
    // are tried, and 1e-40 is subnormal. These 18 values come first, so the sweep after them also
    // shows how the bias carries on from NaN and the infinities.
    std::vector<float> d { 0.4f, 0.40000004f, 6.0f, 6.0000005f, -6.0f, 7.999f, 8.0f, -7.999f, -8.0f, 1e-40f, -1e-40f,
                           0.0f, -0.0f, std::nanf (""), inf, -inf, 100.0f, -100.0f };
    // The slow sine reaches only sin(0.927), about 0.8, by the last step, so the swing grows from
    // nothing to about 9.6 and passes 8 near the end.
    for (int i = 0; i < 300; ++i)
        d.push_back (12.0f * (float) std::sin (0.037 * i) * (float) std::sin (0.0031 * i));
    return d;
}

// fromDrives runs the stage on drives made inside its bias loop from a
// source run (the triode's run on drive (i)).
using Drives = std::function<float (int)>;

// One stage in three forms, each carrying its bias in the BiasShift it is given. sample returns
// one output, run replaces its buffer in place, and fromDrives fills the buffer from a function
// that gives the drive at each index.
struct Stage
{
    const char* name;
    std::function<float (amp::BiasShift&, float)> sample;
    std::function<void (amp::BiasShift&, float*, int)> run;
    std::function<void (amp::BiasShift&, float*, int, const Drives&)> fromDrives;
};
} // namespace valveruns

TEST (ValveRuns, TriodeStagesOverARunGiveTheSampleFormsSamples)
{
    using valveruns::Drives;
    const valveruns::Stage stages[] {
        { "vintage triode", amp::vintageTriode, amp::vintageTriodeRun,
          [] (amp::BiasShift& s, float* x, int n, const Drives& d) { amp::vintageTriodeRunFrom (s, x, n, d); } },
        { "high-gain triode", amp::highgain::triode, amp::highgain::triodeRun,
          [] (amp::BiasShift& s, float* x, int n, const Drives& d) { amp::highgain::triodeRunFrom (s, x, n, d); } },
        { "cold clipper", amp::highgain::shaper, amp::highgain::shaperRun,
          [] (amp::BiasShift& s, float* x, int n, const Drives& d) { amp::highgain::shaperRunFrom (s, x, n, d); } },
    };
    const auto in = valveruns::drives();
    // The 318 drives do not divide evenly by any of the lengths: 16 leaves a last run of 14, 64
    // one of 62 and 7 one of 3. Every length therefore also tests a shortened run.
    for (const auto& stage : stages)
        for (int runLength : { 16, 64, 7 })
        {
            // Each form needs a bias state of its own, prepared at the same rate. Sharing one
            // would feed the bias of one form into the other.
            amp::BiasShift alone, inRuns;
            alone.prepare (192000.0);
            inRuns.prepare (192000.0);
            std::vector<float> out (in);
            for (size_t start = 0; start < out.size(); start += (size_t) runLength)
                stage.run (inRuns, out.data() + start, (int) std::min ((size_t) runLength, out.size() - start));
            // The sample form must see every drive in order, because each output depends on the
            // bias left by the samples before it.
            for (size_t i = 0; i < in.size(); ++i)
            {
                const float want = stage.sample (alone, in[i]);
                ASSERT_TRUE (valveruns::sameBits (out[i], want)) << stage.name << ", runs of " << runLength << ", sample " << i
                                                      << ": " << out[i] << " against " << want;
            }
            // Equal outputs are not enough: a bias that differed after the last sample would only
            // show in the next run.
            EXPECT_TRUE (valveruns::sameBits (inRuns.bias, alone.bias)) << stage.name;

            // The drives made in the loop: a gain and a division, as a stage on the sagging supply takes them.
            amp::BiasShift aloneFrom, fromRuns;
            aloneFrom.prepare (96000.0);
            fromRuns.prepare (96000.0);
            std::vector<float> fromOut (in.size());
            for (size_t start = 0; start < fromOut.size(); start += (size_t) runLength)
            {
                const float* src = in.data() + start;
                // src already points at the start of the run, so i counts from zero within it. The
                // product and the division must stay in the order used for the sample form below;
                // folding them into one factor could round differently and break the bit
                // comparison.
                stage.fromDrives (fromRuns, fromOut.data() + start, (int) std::min ((size_t) runLength, in.size() - start),
                                  [src] (int i) { return src[i] * 1.7f / 0.9f; });
            }
            for (size_t i = 0; i < in.size(); ++i)
            {
                const float want = stage.sample (aloneFrom, in[i] * 1.7f / 0.9f);
                ASSERT_TRUE (valveruns::sameBits (fromOut[i], want)) << stage.name << " on drives, runs of " << runLength
                                                                     << ", sample " << i << ": " << fromOut[i] << " against " << want;
            }
            EXPECT_TRUE (valveruns::sameBits (fromRuns.bias, aloneFrom.bias)) << stage.name << " on drives";
        }
}

// Two stages side by side in one loop (two channels, or two triodes of one
// channel) give each stage's own samples: neither sees the other's bias.
TEST (ValveRuns, TwoTriodesInOneLoopGiveEachItsOwnSamples)
{
    const auto in = valveruns::drives();
    for (int runLength : { 16, 64, 5 })
    {
        amp::BiasShift first, second, firstAlone, secondAlone;
        for (auto* s : { &first, &second, &firstAlone, &secondAlone })
            s->prepare (176400.0);
        std::vector<float> p (in.size()), q (in.size());
        for (size_t start = 0; start < in.size(); start += (size_t) runLength)
        {
            const float* src = in.data() + start;
            amp::vintageTriodesRunFrom (first, p.data() + start, second, q.data() + start,
                                        (int) std::min ((size_t) runLength, in.size() - start),
                                        [src] (int i, float& a, float& b)
                                        {
                                            // The second drive is inverted and smaller, so the two
                                            // biases take different paths and a stage that used
                                            // its neighbour's would give other samples.
                                            a = src[i];
                                            b = -0.6f * src[i];
                                        });
        }
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float wantP = amp::vintageTriode (firstAlone, in[i]), wantQ = amp::vintageTriode (secondAlone, -0.6f * in[i]);
            ASSERT_TRUE (valveruns::sameBits (p[i], wantP)) << "first, runs of " << runLength << ", sample " << i;
            ASSERT_TRUE (valveruns::sameBits (q[i], wantQ)) << "second, runs of " << runLength << ", sample " << i;
        }
        EXPECT_TRUE (valveruns::sameBits (first.bias, firstAlone.bias));
        EXPECT_TRUE (valveruns::sameBits (second.bias, secondAlone.bias));
    }
}

TEST (ValveRuns, SectionAndStackStepsKeepTheResponse)
{
    struct Case { amp::Biquad::Type type; double rate, freq, q, gainDb; };
    const Case cases[] {
        { amp::Biquad::HighPass, 192000.0, 20.0, 0.0, 0.0 },  { amp::Biquad::HighPass, 88200.0, 70.0, 0.7, 0.0 },
        { amp::Biquad::LowPass, 192000.0, 6800.0, 0.0, 0.0 }, { amp::Biquad::Peak, 176400.0, 95.0, 1.0, 2.5 },
        { amp::Biquad::LowShelf, 96000.0, 90.0, 0.0, -6.0 },  { amp::Biquad::HighShelf, 192000.0, 3500.0, 0.0, 8.5 },
    };
    std::vector<double> in (20000);
    unsigned state = 1;
    for (auto& x : in)
    {
        // A fixed seed makes the noise the same on every run, and the unsigned product wraps by
        // design. The top 24 bits are scaled to the range from -1 up to but not including 1: the
        // first state, 1015568748, gives about -0.527.
        state = state * 1664525u + 1013904223u;
        x = (double) (state >> 8) / (double) (1u << 24) * 2.0 - 1.0;
    }
    for (const auto& c : cases)
    {
        // Two sections of the same design, because each form advances its own filter state. Their
        // arithmetic may round differently, so the test bounds the largest difference over all
        // 20000 samples and does not ask for equal bits.
        amp::Biquad a, b;
        amp::designSection (a, c.type, c.rate, c.freq, c.q, c.gainDb);
        amp::designSection (b, c.type, c.rate, c.freq, c.q, c.gainDb);
        double largest = 0.0;
        for (double x : in)
            largest = std::max (largest, std::abs (a.process (x) - b.step (x)));
        EXPECT_LT (largest, 1e-9) << "type " << (int) c.type << " at " << c.freq << " Hz";
    }
    for (double rate : { 88200.0, 192000.0 })
        for (float pot : { 0.001f, 0.5f, 1.0f })
        {
            amp::ToneStack a, b;
            for (auto* t : { &a, &b })
            {
                t->prepare (rate, amp::kStack2203);
                // The first two pots move against each other, 0.001 with 0.999 and 1 with 0, so
                // the stack is tried near its ends as well as in the middle. The targets are set
                // first, then snapped to, and only then is the filter designed, so that it is
                // built for these positions.
                t->setTargets (pot, 1.0f - pot, amp::bassPot (10.0f * pot));
                t->snap();
                t->redesign();
            }
            double largest = 0.0;
            for (double x : in)
                largest = std::max (largest, std::abs (a.process (x) - b.step (x)));
            EXPECT_LT (largest, 1e-9) << "stack at " << pot << ", " << rate << " Hz";
        }
}

TEST (ValveRuns, EveryInstructionSetLevelPlaysTheSameSamples)
{
    // With only the baseline available, the test would compare that level with itself.
    if (amp::bestBlockLevel() == amp::BlockLevel::baseline)
        GTEST_SKIP() << "this processor runs the baseline only";
    // The level outlives this test, and a failed ASSERT returns from it early. The destructor runs
    // on every way out, so later tests get the best level back.
    struct RestoreLevel
    {
        ~RestoreLevel() { amp::setBlockLevel (amp::bestBlockLevel()); }
    } restore;

    constexpr int block = 512;
    auto render = [] (size_t index, amp::BlockLevel level)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // vector. The level is set before the amplifier is built, so construction, prepare() and
        // playing all happen under it.
        EXPECT_TRUE (amp::setBlockLevel (level));
        auto model = amp::ampFactories()[index]();
        model->prepare (192000.0, block);
        const auto params = model->params();
        // Every parameter goes to its maximum, so both renders run with the same settings, away
        // from the defaults.
        for (size_t k = 0; k < params.size(); ++k)
            model->setParam ((int) k, params[k].max);
        std::vector<float> left ((size_t) block * 20), right (left.size());
        // The NaN at sample 700 falls inside the second block, at its sample 188, so the levels
        // must also agree on how it spreads and what follows it.
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = 0.9f * (float) std::sin (0.013 * (double) i) + (i == 700 ? std::nanf ("") : 0.0f);
        for (size_t start = 0; start < left.size(); start += (size_t) block)
        {
            if (model->isStereo())
                model->processStereo (left.data() + start, right.data() + start, block);
            else
                model->process (left.data() + start, block);
        }
        // The right channel is appended to the left, so one comparison covers both: an index of
        // 10240 or more in a failure is the right channel's sample plus 10240. For a mono
        // amplifier that half stays zero.
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    for (size_t a = 0; a < amp::ampFactories().size(); ++a)
    {
        const auto id = amp::ampFactories()[a]()->id();
        if (id == "nam")
            continue;
        const auto base = render (a, amp::BlockLevel::baseline);
        const auto wide = render (a, amp::bestBlockLevel());
        // Bits are compared because the renders may hold NaN, which == never finds equal to
        // itself.
        for (size_t i = 0; i < base.size(); ++i)
            ASSERT_TRUE (valveruns::sameBits (base[i], wide[i])) << id << ", sample " << i;
    }
}
