#include "processor/ChannelOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// What the oversampled stage does to the two channels: the same to both,
// something else to the right one, or nothing.
enum class Middle { same, rightApart, none };

struct Stretch
{
    int blocks;
    bool inputsSame;
    Middle middle;
};

bool bitsEqual (const float* a, const float* b, int n) { return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0; }
} // namespace

// Against the framework's oversampler running both channels throughout, to
// the bit: while the channels carry one signal the left runs alone, and
// when they part (at the input, or only in the oversampled stage) the right
// one starts from the state the left's shadowing gave it. Stretches of one
// signal follow stretches apart, in blocks of changing size, near silence
// too (where the filters' states are flushed to zero).
TEST (ChannelOversampler, MatchesTheFrameworksOversamplerToTheBit)
{
    const Stretch stretches[] = {
        { 6, true, Middle::same }, { 5, false, Middle::same }, { 7, true, Middle::same },
        { 4, true, Middle::rightApart }, { 9, true, Middle::none }, { 3, false, Middle::none },
        { 8, true, Middle::same }, { 2, true, Middle::rightApart }, { 6, true, Middle::same },
    };
    for (int stagesCount : { 1, 2 })
    {
        constexpr int maxBlock = 96;
        juce::dsp::Oversampling<float> reference (2, (size_t) stagesCount, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        reference.initProcessing (maxBlock);
        ChannelOversampler ours;
        ours.prepare (stagesCount, maxBlock);
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

        std::vector<float> refL (maxBlock), refR (maxBlock), ourL (maxBlock), ourR (maxBlock);
        int t = 0, block = 0;
        for (const auto& stretch : stretches)
            for (int b = 0; b < stretch.blocks; ++b, ++block)
            {
                const int n = 1 + (block * 37) % maxBlock;
                // Every third block fades far below the filters' flush level.
                const float level = block % 3 == 2 ? 1.0e-9f : 0.5f;
                for (int i = 0; i < n; ++i, ++t)
                {
                    refL[(size_t) i] = level * std::sin (0.031f * (float) t);
                    refR[(size_t) i] = stretch.inputsSame ? refL[(size_t) i] : level * std::sin (0.047f * (float) t + 1.0f);
                }
                std::copy (refL.begin(), refL.begin() + n, ourL.begin());
                std::copy (refR.begin(), refR.begin() + n, ourR.begin());

                float* refChannels[] = { refL.data(), refR.data() };
                juce::dsp::AudioBlock<float> hostBlock (refChannels, 2, (size_t) n);
                auto up = reference.processSamplesUp (juce::dsp::AudioBlock<const float> (hostBlock));
                ours.processUp (ourL.data(), ourR.data(), n, stretch.inputsSame);
                const int m = (int) up.getNumSamples();
                ASSERT_EQ (m, n * ours.factor());
                ASSERT_TRUE (bitsEqual (up.getChannelPointer (0), ours.up (0), m)) << stagesCount << " stages, block " << block;
                ASSERT_TRUE (bitsEqual (up.getChannelPointer (1), ours.up (1), m)) << stagesCount << " stages, block " << block;

                for (float* channel : { up.getChannelPointer (0), up.getChannelPointer (1), ours.up (0), ours.up (1) })
                    for (int i = 0; i < m && stretch.middle != Middle::none; ++i)
                        channel[i] = std::tanh (3.0f * channel[i]);
                if (stretch.middle == Middle::rightApart)
                    for (float* channel : { up.getChannelPointer (1), ours.up (1) })
                        for (int i = 0; i < m; ++i)
                            channel[i] *= 0.7f;

                reference.processSamplesDown (hostBlock);
                ours.processDown (ourL.data(), ourR.data(), n);
                ASSERT_TRUE (bitsEqual (refL.data(), ourL.data(), n)) << stagesCount << " stages, block " << block;
                ASSERT_TRUE (bitsEqual (refR.data(), ourR.data(), n)) << stagesCount << " stages, block " << block;
            }
        EXPECT_GT (ours.leftOnlyPasses, 40) << "the channels' shared stretches ran the left alone";
    }
}

// A reset returns every filter to rest: the output afterwards is that of a
// freshly prepared oversampler.
TEST (ChannelOversampler, ResetStartsFromRest)
{
    ChannelOversampler used, fresh;
    used.prepare (2, 64);
    fresh.prepare (2, 64);
    std::vector<float> l (64, 0.3f), r (64, -0.2f);
    used.processUp (l.data(), r.data(), 64, false);
    used.processDown (l.data(), r.data(), 64);
    used.reset();

    std::vector<float> a (64), b (64), c (64), d (64);
    for (int i = 0; i < 64; ++i)
        a[(size_t) i] = c[(size_t) i] = std::sin (0.1f * (float) i), b[(size_t) i] = d[(size_t) i] = std::cos (0.1f * (float) i);
    used.processUp (a.data(), b.data(), 64, false);
    fresh.processUp (c.data(), d.data(), 64, false);
    used.processDown (a.data(), b.data(), 64);
    fresh.processDown (c.data(), d.data(), 64);
    EXPECT_TRUE (bitsEqual (a.data(), c.data(), 64));
    EXPECT_TRUE (bitsEqual (b.data(), d.data(), 64));
}
