#include "amp/pedals/PedalBoard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace pedal_board_test
{

namespace
{
constexpr int kGreen808 = 3;
constexpr int kWhiteSeven = 10;

// What the processor's pedal push does on a change of the type parameter.
void selectType (amp::PedalSlot& slot, float parameter)
{
    const int t = (int) parameter;
    if (t == slot.type)
        return;
    slot.xfade = 0.0f;
    slot.prevType = slot.type;
    slot.type = t;
    if (auto* p = slot.pedalFor (t))
        p->reset();
}

std::vector<float> noise (int n, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}

// A board on the heap (it is large), prepared at `rate` with every slot empty.
std::unique_ptr<amp::PedalBoard> preparedBoard (double rate)
{
    auto board = std::make_unique<amp::PedalBoard>();
    board->prepare (rate);
    return board;
}

// Green 808 at level 0 outputs exact zeros: the wet signal is then known.
void muteGreen808 (amp::PedalSlot& slot)
{
    slot.get<amp::Green808>().level = 0.0f;
    slot.get<amp::Green808>().update();
}

// The ramp as the board computes it, in single precision.
struct Ramp
{
    float value, step;
    float advance (bool up)
    {
        value = up ? value + step : value - step;
        value = ! (value >= 0.0f) ? 0.0f : std::fmin (value, 1.0f);
        return value;
    }
};
} // namespace

TEST (PedalBoard, PreparedEmptyBoardLeavesTheSignalUntouched)
{
    auto board = preparedBoard (96000.0);
    EXPECT_TRUE (board->isIdle());
    auto in = noise (512);
    auto out = in;
    board->process (out.data(), (int) out.size());
    EXPECT_EQ (out, in);
}

TEST (PedalBoard, RampsLastTenMillisecondsAtThePreparedRate)
{
    for (double rate : { 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto board = preparedBoard (rate);
        auto& slot = board->slots[0];
        EXPECT_EQ (slot.step, (float) (1.0 / (0.01 * rate)));

        selectType (slot, kGreen808);
        const int expected = (int) std::lround (0.01 * rate);
        std::vector<float> buf (1, 0.0f);
        int samples = 0;
        while (slot.mix < 1.0f && samples < 2 * expected)
        {
            board->process (buf.data(), 1);
            ++samples;
        }
        EXPECT_NEAR (samples, expected, 1);
        EXPECT_EQ (slot.xfade, 1.0f);
    }
}

TEST (PedalBoard, FadeInBlendsLinearlyFromDryThenPlaysThePedalAlone)
{
    auto board = preparedBoard (48000.0);
    auto& slot = board->slots[3];
    muteGreen808 (slot);
    selectType (slot, kGreen808);

    // From an empty slot both ramps start together and the previous side is
    // dry: out = x + mix * (xfade * 0 + (1 - xfade) * x - x).
    auto in = noise (1000);
    auto out = in;
    board->process (out.data(), (int) out.size());

    Ramp mix { 0.0f, slot.step }, fade { 0.0f, slot.step };
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float m = mix.advance (true), f = fade.advance (true);
        const float expected = in[i] + m * ((1.0f - f) * in[i] - in[i]);
        ASSERT_NEAR (out[i], expected, 1e-6f) << i;
    }
    // Settled: the fast path plays the pedal, bit for bit.
    for (size_t i = 482; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (PedalBoard, SwitchingOffFadesToDryResetsThePedalsAndThenSkipsTheSlot)
{
    auto board = preparedBoard (48000.0);
    auto& slot = board->slots[0];
    selectType (slot, kGreen808);
    auto warm = noise (2000, 7);
    board->process (warm.data(), (int) warm.size());
    ASSERT_EQ (slot.mix, 1.0f);

    slot.on = false;
    auto in = noise (600, 3);
    auto out = in;
    board->process (out.data(), (int) out.size());
    EXPECT_EQ (slot.mix, 0.0f);
    // After the ramp the slot outputs the dry signal.
    for (size_t i = 482; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << i;

    // Every pedal was reset in the chunk that reached silence: the drive
    // answers a step exactly as a freshly prepared one does.
    amp::Green808 fresh;
    fresh.prepare (48000.0);
    EXPECT_EQ (slot.get<amp::Green808>().process (0.25f), fresh.process (0.25f));

    auto again = noise (256, 4);
    auto copy = again;
    board->process (copy.data(), (int) copy.size());
    EXPECT_EQ (copy, again);
}

TEST (PedalBoard, TypeChangeCrossFadesFromTheOldPedalToTheNew)
{
    auto board = preparedBoard (48000.0);
    auto& slot = board->slots[5];
    muteGreen808 (slot);
    selectType (slot, kGreen808);
    board->prepare (48000.0); // settled on Green 808
    ASSERT_EQ (slot.mix, 1.0f);

    // White Seven at its defaults passes the signal unchanged.
    selectType (slot, kWhiteSeven);
    EXPECT_EQ (slot.prevType, kGreen808);

    auto in = noise (800, 9);
    auto out = in;
    board->process (out.data(), (int) out.size());
    Ramp fade { 0.0f, slot.step };
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float f = fade.advance (true);
        ASSERT_NEAR (out[i], f * in[i], 1e-6f) << i;
    }
    EXPECT_EQ (slot.mix, 1.0f);
    EXPECT_EQ (slot.prevType, kGreen808);
}

TEST (PedalBoard, OnlyAChangeOfTheTruncatedTypeRestartsTheCrossFade)
{
    auto board = preparedBoard (48000.0);
    auto& slot = board->slots[0];
    selectType (slot, 3.7f);
    EXPECT_EQ (slot.type, 3);
    std::vector<float> buf (600, 0.1f);
    board->process (buf.data(), (int) buf.size());
    ASSERT_EQ (slot.xfade, 1.0f);

    selectType (slot, 3.2f);
    EXPECT_EQ (slot.xfade, 1.0f);
}

TEST (PedalBoard, InactiveSlotsFadeOutWhetherSwitchedOffOrEmptied)
{
    struct Case { const char* what; bool on; float type; };
    const Case cases[] { { "switched off", false, (float) kWhiteSeven }, { "emptied while on", true, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto board = preparedBoard (48000.0);
        auto& slot = board->slots[2];
        selectType (slot, kWhiteSeven);
        board->prepare (48000.0);
        slot.on = c.on;
        selectType (slot, c.type);

        auto in = noise (700, 11);
        auto out = in;
        board->process (out.data(), (int) out.size());
        // White Seven passes the signal, so the fade is invisible; the slot
        // must nonetheless reach silence within 10 ms and end dry.
        EXPECT_EQ (slot.mix, 0.0f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i], 1e-6f) << i;
        EXPECT_TRUE (board->isIdle());
    }
}

TEST (PedalBoard, TypeChangedWhileOffIsSilentUntilSwitchedOnThenBothRampsRun)
{
    auto board = preparedBoard (48000.0);
    auto& slot = board->slots[1];
    slot.on = false;
    board->prepare (48000.0);
    muteGreen808 (slot);
    selectType (slot, kGreen808);

    auto in = noise (300, 5);
    auto out = in;
    board->process (out.data(), (int) out.size());
    EXPECT_EQ (out, in);

    slot.on = true;
    out = in;
    board->process (out.data(), (int) out.size());
    // The cross-fade ran on from the type change (it advances only while
    // the slot is processed), so both ramps start from 0 together here.
    Ramp mix { 0.0f, slot.step }, fade { 0.0f, slot.step };
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float m = mix.advance (true), f = fade.advance (true);
        ASSERT_NEAR (out[i], in[i] + m * ((1.0f - f) * in[i] - in[i]), 1e-6f) << i;
    }
}

TEST (PedalBoard, TypesOutsideTheTableActAsTheDrySignal)
{
    for (int bad : { -1, 25, 99 })
    {
        SCOPED_TRACE (bad);
        auto board = preparedBoard (48000.0);
        auto& slot = board->slots[0];
        slot.type = bad;
        slot.prevType = -7;
        slot.xfade = 0.0f;
        auto in = noise (600, 2);
        auto out = in;
        board->process (out.data(), (int) out.size());
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i], 1e-6f);
    }
}
} // namespace pedal_board_test
