/*
 * Checks the convolution layers beneath the models: the pointwise Conv1x1, the FiLM modulation
 * built on the same weight layout, and the dilated Conv1D with its history. Each is given seeded
 * weights through an iterator, sized with SetMaxBufferSize and then run, and its output is
 * compared with plain loops written out here. Small cases with numbers that can be followed by
 * hand pin down the order of the weights in the stream, the columns a call may write and the
 * movement of frames in the history buffer.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

namespace
{
using namtest::messageOf;


// One column is one frame. Eigen stores columns contiguously by default, so consecutive values
// fill a frame before the next begins. The return type makes a copy, which is needed because v is
// gone after the return.
Eigen::MatrixXf randomSignal (int rows, int frames, unsigned seed)
{
    const auto v = namtest::seededSignal (static_cast<size_t> (rows * frames), seed);
    return Eigen::Map<const Eigen::MatrixXf> (v.data(), rows, frames);
}

// Plain loops over a stream read in the documented order.
struct PlainPointwise
{
    int in, out, groups;
    bool bias;
    std::vector<float> w; // dense out x in, row-major, zero off the group blocks
    std::vector<float> b;

    // The stream holds the weights group by group, row by row within a group, and then the biases.
    // With 4 inputs, 2 outputs and 2 groups a block is 1 x 2: group 1 writes to w[1 * 4 + 1 * 2 +
    // k], so the third and fourth values land in row 1, columns 2 and 3. Both channel counts must
    // be divisible by groups.
    PlainPointwise (int in_, int out_, bool bias_, int groups_, const std::vector<float>& stream) : in (in_), out (out_), groups (groups_), bias (bias_)
    {
        w.assign (static_cast<size_t> (in * out), 0.0f);
        size_t p = 0;
        const bool depthwise = in == groups && in == out;
        const int o = out / groups, i = in / groups;
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < o; ++r)
                for (int k = 0; k < i; ++k)
                    w[static_cast<size_t> ((g * o + r) * in + g * i + k)] = stream[p++];
        (void) depthwise;
        if (bias)
            for (int c = 0; c < out; ++c)
                b.push_back (stream[p++]);
    }
    float at (const Eigen::MatrixXf& x, int r, int t) const
    {
        float s = bias ? b[static_cast<size_t> (r)] : 0.0f;
        for (int k = 0; k < in; ++k)
            s += w[static_cast<size_t> (r * in + k)] * x (k, t);
        return s;
    }
};

TEST (PointwiseConvolution, GroupChecksNameBothNumbers)
{
    // With 6 inputs and 6 outputs both counts fail to divide by 4, and the message shows that the
    // inputs are checked first.
    EXPECT_EQ (messageOf ([] { nam::Conv1x1 (6, 6, true, 4); }), "in_channels (6) must be divisible by numGroups (4)");
    EXPECT_EQ (messageOf ([] { nam::Conv1x1 (4, 6, true, 4); }), "out_channels (6) must be divisible by numGroups (4)");
    // Zero groups must throw, whatever the text, before anything is divided by it.
    EXPECT_NE (messageOf ([] { nam::Conv1x1 (4, 4, true, 0); }), "(no exception)");
    EXPECT_EQ (messageOf ([] { nam::FiLM (3, 3, true, 2); }), "in_channels (3) must be divisible by numGroups (2)");
}

TEST (PointwiseConvolution, EveryFormMatchesPlainLoops)
{
    struct Case
    {
        int in, out, groups;
        bool bias;
    };
    const Case cases[] = { { 4, 2, 2, true }, { 8, 8, 8, true }, { 8, 8, 2, false }, { 1, 1, 1, true }, { 3, 5, 1, true }, { 16, 16, 1, false } };
    for (const auto& c : cases)
    {
        const long long count = nam::Conv1x1::weight_count (c.in, c.out, c.bias, c.groups);
        // Three weights more than needed, so that reading too many shows up as a wrong iterator
        // distance and not as a read past the end.
        auto stream = namtest::seededWeights (static_cast<size_t> (count) + 3, 11);
        nam::Conv1x1 conv (c.in, c.out, c.bias, c.groups);
        auto it = stream.begin();
        conv.set_weights_ (it);
        EXPECT_EQ (it - stream.begin(), count);
        EXPECT_EQ (conv.isDepthwise(), c.in == c.groups && c.in == c.out);
        const PlainPointwise plain (c.in, c.out, c.bias, c.groups, stream);

        conv.SetMaxBufferSize (32);
        // The input is a window of rows of a larger matrix: no copy is needed.
        const Eigen::MatrixXf big = randomSignal (c.in + 2, 32, 5);
        const int n = 19;
        {
            namtest::NoAllocationScope scope;
            conv.process_ (big.middleRows (1, c.in), n);
            EXPECT_EQ (scope.allocations(), 0);
        }
        const Eigen::MatrixXf x = big.middleRows (1, c.in);
        for (int t = 0; t < n; ++t)
            for (int r = 0; r < c.out; ++r)
                ASSERT_NEAR (conv.GetOutput() (r, t), plain.at (x, r, t), 1e-5f) << c.in << "/" << c.out << "/" << c.groups;
    }
}

TEST (PointwiseConvolution, DocumentedExampleAndStaleColumns)
{
    std::vector<float> stream { 1, 2, 3, 4, 5, 6 };
    nam::Conv1x1 conv (4, 2, true, 2);
    auto it = stream.begin();
    conv.set_weights_ (it);
    Eigen::MatrixXf expected (2, 4);
    // The first four values fill the two 1 x 2 group blocks, the zeros lie outside them, and 5 and
    // 6 are the biases.
    expected << 1, 2, 0, 0, 0, 0, 3, 4;
    EXPECT_EQ (conv.weights(), expected);
    EXPECT_EQ (conv.bias(), Eigen::Vector2f (5, 6));

    conv.SetMaxBufferSize (4);
    // 42 marks columns that have not been written, so the checks below can tell which ones a call
    // touched.
    conv.GetOutput().setConstant (42.0f);
    const float* storage = conv.GetOutput().data();
    const Eigen::MatrixXf x = Eigen::MatrixXf::Ones (4, 4);
    conv.process_ (x, 0);
    EXPECT_TRUE ((conv.GetOutput().array() == 42.0f).all());
    conv.process_ (x, 2);
    // With inputs of one, row 0 gives 1 + 2 + 5 = 8. Column 2 lies past the two frames processed
    // and keeps its mark.
    EXPECT_EQ (conv.GetOutput() (0, 1), 8.0f);
    EXPECT_EQ (conv.GetOutput() (0, 2), 42.0f);
    // Asking for the same size again must keep both the storage and its contents.
    conv.SetMaxBufferSize (4);
    EXPECT_EQ (conv.GetOutput().data(), storage);
    EXPECT_EQ (conv.GetOutput() (0, 2), 42.0f);
}

TEST (FeatureModulation, ScalesAndShiftsFromTheCondition)
{
    for (const bool shift : { true, false })
    {
        nam::FiLM film (3, 4, shift, 1);
        // The inner convolution has 3 inputs and, with shift, 2 * 4 = 8 outputs: 8 * 3 + 8 biases
        // = 32. Without shift it has 4 outputs: 4 * 3 + 4 = 16.
        EXPECT_EQ (nam::FiLM::weight_count (3, 4, shift, 1), shift ? 32 : 16);
        auto stream = namtest::seededWeights (32, 3);
        auto it = stream.begin();
        film.set_weights_ (it);
        EXPECT_EQ (it - stream.begin(), shift ? 32 : 16);
        const PlainPointwise inner (3, shift ? 8 : 4, true, 1, stream);

        film.SetMaxBufferSize (16);
        const Eigen::MatrixXf x = randomSignal (4, 16, 1), cond = randomSignal (3, 16, 2);
        film.Process (x, cond, 10);
        for (int t = 0; t < 10; ++t)
            for (int c = 0; c < 4; ++c)
            {
                // The first four outputs of the inner convolution are the scales and, with shift,
                // the next four are the offsets, hence the row 4 + c.
                const float expected = x (c, t) * inner.at (cond, c, t) + (shift ? inner.at (cond, 4 + c, t) : 0.0f);
                ASSERT_NEAR (film.GetOutput() (c, t), expected, 1e-5f);
            }

        Eigen::MatrixXf y = x;
        {
            namtest::NoAllocationScope scope;
            film.Process_ (y, cond, 10);
            EXPECT_EQ (scope.allocations(), 0);
        }
        EXPECT_EQ (y.leftCols (10), film.GetOutput().leftCols (10));
        // The in-place form must leave the 6 columns after the 10 processed frames as they were.
        EXPECT_EQ (y.rightCols (6), x.rightCols (6));
    }
}

// y(t) = bias + sum_k W_k x(t - (K-1-k) d), zeros before the first frame.
Eigen::MatrixXf directConvolution (const nam::Conv1D& conv, const Eigen::MatrixXf& x)
{
    const int K = static_cast<int> (conv.get_kernel_size()), d = conv.get_dilation();
    const int out = static_cast<int> (conv.get_out_channels()), in = static_cast<int> (conv.get_in_channels());
    Eigen::MatrixXf y (out, x.cols());
    for (int t = 0; t < x.cols(); ++t)
        for (int o = 0; o < out; ++o)
        {
            float s = conv.bias().size() ? conv.bias() (o) : 0.0f;
            for (int k = 0; k < K; ++k)
            {
                const int src = t - (K - 1 - k) * d;
                if (src < 0)
                    continue;
                for (int i = 0; i < in; ++i)
                {
                    // An empty tapWeights means the depthwise form, which stores one weight per
                    // channel and tap, so an input contributes just to the output of the same
                    // index.
                    const float w = conv.tapWeights().empty() ? (i == o ? conv.depthwiseTapWeights()[static_cast<size_t> (k)] (o) : 0.0f)
                                                              : conv.tapWeights()[static_cast<size_t> (k)] (o, i);
                    s += w * x (i, src);
                }
            }
            y (o, t) = s;
        }
    return y;
}

TEST (DilatedConvolution, BlocksOfAnySizeMatchOneLongRun)
{
    struct Case
    {
        int in, out, K, dilation, groups;
        bool bias;
    };
    // The last case looks back (6 - 1) * 17 = 85 frames, more than the largest block of 64, so its
    // history has to span several calls.
    const Case cases[] = { { 2, 3, 3, 2, 1, true }, { 4, 4, 3, 5, 4, false }, { 4, 6, 2, 7, 2, true }, { 1, 1, 1, 1, 1, true }, { 8, 8, 6, 17, 1, true } };
    const int M = 64, total = 2000;
    for (const auto& c : cases)
    {
        nam::Conv1D conv;
        auto stream = namtest::seededWeights (static_cast<size_t> (nam::Conv1D::weight_count (c.in, c.out, c.K, c.bias, c.groups)), 9);
        auto it = stream.begin();
        conv.set_size_and_weights_ (c.in, c.out, c.K, c.dilation, c.bias, c.groups, it);
        ASSERT_EQ (it, stream.end());
        const Eigen::MatrixXf x = randomSignal (c.in, total, 4);
        const Eigen::MatrixXf expected = directConvolution (conv, x);

        std::mt19937 rng (3);
        for (int pattern : { 1, 7, M, 0 })
        {
            // The expected output assumes zeros before frame 0, so each pattern relies on this
            // call to clear the history left by the one before.
            conv.SetMaxBufferSize (M);
            int t = 0;
            while (t < total)
            {
                // Pattern 0 draws sizes from 1 to 64 with a fixed seed, so a failure can be
                // repeated. The minimum shortens the last block to what is left of the signal.
                const int n = std::min (total - t, pattern > 0 ? pattern : 1 + static_cast<int> (rng() % M));
                const Eigen::MatrixXf block = x.middleCols (t, n);
                {
                    namtest::NoAllocationScope scope;
                    conv.Process (block, n);
                    ASSERT_EQ (scope.allocations(), 0);
                }
                for (int j = 0; j < n; ++j)
                    for (int o = 0; o < c.out; ++o)
                        ASSERT_NEAR (conv.GetOutput() (o, j), expected (o, t + j), 1e-5f) << "pattern " << pattern << " frame " << t + j;
                t += n;
            }
        }
    }
}

TEST (DilatedConvolution, WeightOrderAndRingLayout)
{
    std::vector<float> stream { 1, 2, 3, 4, 5, 6, 7 };
    nam::Conv1D conv;
    auto it = stream.begin();
    conv.set_size_and_weights_ (2, 1, 3, 1, true, 1, it);
    // The taps of one input lie together in the stream: input 0 takes 1, 2, 3 and input 1 takes 4,
    // 5, 6, so tap 0 is (1, 4) and tap 2 is (3, 6). The bias follows as 7.
    EXPECT_EQ (conv.tapWeights()[0], (Eigen::MatrixXf (1, 2) << 1, 4).finished());
    EXPECT_EQ (conv.tapWeights()[2], (Eigen::MatrixXf (1, 2) << 3, 6).finished());
    EXPECT_EQ (conv.bias() (0), 7.0f);

    std::vector<float> dw (12);
    std::iota (dw.begin(), dw.end(), 0.0f);
    nam::Conv1D depthwise;
    auto dit = dw.begin();
    depthwise.set_size_and_weights_ (4, 4, 3, 1, false, 4, dit);
    // Channel c keeps its three taps at c * 3 + k, so channel 0 tap 1 is value 1 and channel 1 tap
    // 0 is value 3.
    EXPECT_EQ (depthwise.depthwiseTapWeights()[1] (0), 1.0f);
    EXPECT_EQ (depthwise.depthwiseTapWeights()[0] (1), 3.0f);

    // Lookback 4 and blocks of at most 8: 16 columns, and the second block
    // moves columns 8 to 11 to the front.
    nam::Conv1D ring;
    std::vector<float> ones (3, 1.0f);
    auto rit = ones.begin();
    ring.set_size_and_weights_ (1, 1, 3, 2, false, 1, rit);
    ring.SetMaxBufferSize (8);
    EXPECT_EQ (ring.GetHistory().GetStorage().cols(), 16);
    // Writing starts behind 4 columns of silence, which stand for the frames before the first.
    EXPECT_EQ (ring.GetHistory().GetWritePos(), 4);
    Eigen::MatrixXf block (1, 8);
    block << 1, 2, 3, 4, 5, 6, 7, 8;
    ring.Process (block, 8);
    EXPECT_EQ (ring.GetHistory().GetWritePos(), 12);
    // 12 + 8 would run past the 16 columns, so the last four frames, 5 to 8, move to columns 0 to
    // 3 and the new block starts at column 4.
    ring.Process (block * 10.0f, 8);
    EXPECT_EQ (ring.GetHistory().GetStorage() (0, 0), 5.0f);
    EXPECT_EQ (ring.GetHistory().GetStorage() (0, 3), 8.0f);
    EXPECT_EQ (ring.GetHistory().GetStorage() (0, 4), 10.0f);
    // Output t = x(t-4) + x(t-2) + x(t): frame 0 of the second block is 5 + 7 + 10.
    EXPECT_EQ (ring.GetOutput() (0, 0), 22.0f);

    nam::Conv1D empty;
    // A kernel size of 0 leaves a layer without channels, whatever counts are passed with it.
    empty.set_size_ (3, 2, 0, false, 1, 1);
    EXPECT_EQ (empty.get_in_channels(), 0);
    EXPECT_EQ (empty.get_kernel_size(), 0);
}

TEST (DilatedConvolution, PrewarmCacheRestoresASettledHistory)
{
    nam::Conv1D conv;
    auto stream = namtest::seededWeights (static_cast<size_t> (nam::Conv1D::weight_count (2, 2, 3, true, 1)), 2);
    auto it = stream.begin();
    conv.set_size_and_weights_ (2, 2, 3, 3, true, 1, it);
    conv.SetMaxBufferSize (16);
    const Eigen::MatrixXf constant = Eigen::MatrixXf::Constant (2, 16, 0.25f);
    conv.Process (constant, 16);
    conv.CacheStateAsPrewarmed();
    EXPECT_TRUE (conv.HasCachedPrewarmState());
    // A copy, since the later Process overwrites the output. The lookback is (3 - 1) * 3 = 6
    // frames, so the last 8 of the 16 columns compared below are fully settled.
    const Eigen::MatrixXf settled = conv.GetOutput();

    conv.SetMaxBufferSize (8);
    EXPECT_TRUE (conv.HasCachedPrewarmState());
    // Resizing keeps the cache, and restoring it makes the very first frame come out settled
    // instead of starting from silence.
    conv.PrewarmFromCache();
    conv.Process (constant, 8);
    EXPECT_TRUE (conv.GetOutput().leftCols (8).isApprox (settled.rightCols (8), 1e-6f));

    // The iterator was advanced by the first load and has to be rewound. Loading weights drops the
    // cache even when they are the same ones.
    it = stream.begin();
    conv.set_weights_ (it);
    EXPECT_FALSE (conv.HasCachedPrewarmState());
}

} // namespace
