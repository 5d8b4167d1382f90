/*
 * Checks the input history that nam::Buffer keeps so that past samples stay readable.
 * _update_buffers_ writes a block behind the earlier samples, then _advance_input_buffer_ moves
 * history_offset past it. When a block no longer fits, the latest samples, as many as the
 * receptive field, move to the front; when a block is too large for the history's size, the
 * history grows and is cleared.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "nam/dsp.h"

namespace
{

// Exposes the history so the tests can watch it.
class History : public nam::Buffer
{
public:
    explicit History (int receptiveField, int channels = 1) : Buffer (channels, 1, receptiveField, 48000.0) {}
    using Buffer::_advance_input_buffer_;
    using Buffer::_update_buffers_;
    using Buffer::history_offset;
    using Buffer::input_history;
    using Buffer::output_block;

    void feed (std::vector<float>& block)
    {
        // Both pointers name the same block, which serves a history of one or two channels.
        float* in[] = { block.data(), block.data() };
        _update_buffers_ (in, static_cast<int> (block.size()));
        _advance_input_buffer_ (static_cast<int> (block.size()));
    }
};

TEST (InputHistory, GrowsClearsAndRewindsAsDescribed)
{
    History h (10);
    ASSERT_EQ (h.input_history[0].size(), 320u);
    EXPECT_EQ (h.history_offset, 10);
    EXPECT_TRUE (h.output_block[0].empty());

    std::vector<float> block (100);
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 100; ++i)
            block[static_cast<size_t> (i)] = static_cast<float> (b * 100 + i);
        h.feed (block);
        if (b == 0)
        {
            // The sizes expected after a block match receptive field + 32 * frames, rounded up to
            // a power of two: 10 + 3200 gives 4096, and 200 frames later give 10 + 6400, so 8192.
            EXPECT_EQ (h.input_history[0].size(), 4096u);
            EXPECT_EQ (h.input_history[0][9], 0.0f);
            EXPECT_EQ (h.input_history[0][10], 0.0f); // frame 0 of the first block
            EXPECT_EQ (h.input_history[0][11], 1.0f);
            EXPECT_EQ (h.output_block[0].size(), 100u);
        }
    }
    // 10 + 40 * 100 = 4010, and another 100 samples would end at 4110, beyond the 4096 cells.
    EXPECT_EQ (h.history_offset, 4010);
    // The 41st block rewinds: the ten samples before the offset move to the front.
    for (auto& v : block)
        v = -1.0f;
    h.feed (block);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (h.input_history[0][static_cast<size_t> (i)], static_cast<float> (3990 + i));
    EXPECT_EQ (h.input_history[0][10], -1.0f);
    EXPECT_EQ (h.history_offset, 110);

    std::vector<float> keeps (120, 2.0f);
    h.feed (keeps);
    EXPECT_EQ (h.input_history[0].size(), 4096u);
    EXPECT_EQ (h.input_history[0][0], 3990.0f);

    std::vector<float> grows (200, 3.0f);
    h.feed (grows);
    EXPECT_EQ (h.input_history[0].size(), 8192u);
    EXPECT_EQ (h.input_history[0][0], 0.0f) << "a grown history starts from silence";
}

TEST (InputHistory, ZeroReceptiveField)
{
    History h (0);
    EXPECT_TRUE (h.input_history[0].empty());
    std::vector<float> one { 1.0f };
    h.feed (one);
    EXPECT_EQ (h.input_history[0].size(), 32u);
    EXPECT_EQ (h.history_offset, 1);
}

TEST (InputHistory, PastBeforeEveryBlockIsTheLastInputs)
{
    const int rf = 37;
    History h (rf, 2);
    std::mt19937 rng (7);
    std::vector<float> all;
    for (int b = 0; b < 3000; ++b)
    {
        // Later blocks hold 1 to 100 samples, never more than the first, so the history does not
        // grow and lose its past midway.
        std::vector<float> block (b == 0 ? 100 : 1 + rng() % 100);
        for (auto& v : block)
        {
            // Counting from 1 keeps every real sample distinct from the zeros of the initial
            // silence.
            v = static_cast<float> (all.size() + 1);
            all.push_back (v);
        }
        float* in[] = { block.data(), block.data() };
        // Called separately instead of through feed, because the check belongs between the two
        // steps, while history_offset still marks the block's first sample.
        h._update_buffers_ (in, static_cast<int> (block.size()));
        const auto start = static_cast<long long> (all.size() - block.size());
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i <= rf; ++i)
            {
                const float expected = start - i >= 0 ? all[static_cast<size_t> (start - i)] : 0.0f;
                ASSERT_EQ (h.input_history[static_cast<size_t> (c)][static_cast<size_t> (h.history_offset - i)], expected) << b;
            }
        h._advance_input_buffer_ (static_cast<int> (block.size()));
    }
}

} // namespace
