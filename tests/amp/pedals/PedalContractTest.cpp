// Properties every one of the 24 pedal types must have, checked in one table.
#include "PedalKnobs.h"

#include "amp/pedals/PedalDefs.h"
#include "amp/pedals/PedalList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using pedaltest::knobFields;

// Pedals whose modulation phase runs on through reset by design.
bool keepsModulationPhase (int type) { return type >= 13 && type <= 16; }

// Two pedals subtract a rounded bias constant and keep a tiny DC after a
// reset; all others are silent to rounding.
float silenceBound (int type) { return type == 20 || type == 23 ? 1e-3f : 1e-5f; }

std::vector<float> guitarLike (int n, double rate, unsigned seed)
{
    // A decaying pluck with harmonics plus a little noise, at full scale.
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = std::exp (-3.0 * t);
        v[(size_t) i] = (float) (env * (0.6 * std::sin (2 * M_PI * 110 * t) + 0.3 * std::sin (2 * M_PI * 330 * t)
                                        + 0.1 * std::sin (2 * M_PI * 1760 * t)))
                        + noise (rng);
    }
    return v;
}

struct KnobSetting
{
    const char* what;
    float value; // < 0: the table's defaults
};

const KnobSetting settings[] { { "defaults", -1.0f }, { "all knobs at 0", 0.0f }, { "all knobs at 10", 10.0f } };

void applyKnobs (amp::PedalSlot& slot, int type, float value)
{
    const auto fields = knobFields (slot, type);
    const auto& knobs = pedalDefs()[(size_t) type - 1].knobs;
    for (size_t i = 0; i < fields.size(); ++i)
        *fields[i] = value < 0.0f ? knobs[i].defaultValue : value;
    slot.get<amp::SilverBoost>().bright = value >= 10.0f ? 1 : 0;
    slot.get<amp::FetComp>().ratio = value >= 10.0f ? 4 : 0;
}
} // namespace

TEST (PedalContract, ClassDefaultsAreTheTablesDefaults)
{
    auto slot = std::make_unique<amp::PedalSlot>();
    for (int type = 1; type <= 24; ++type)
    {
        const auto& def = pedalDefs()[(size_t) type - 1];
        SCOPED_TRACE (def.name);
        const auto fields = knobFields (*slot, type);
        ASSERT_EQ (fields.size(), def.knobs.size());
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ (*fields[i], def.knobs[i].defaultValue) << def.knobs[i].key;
    }
}

TEST (PedalContract, EveryPedalStaysFiniteBoundedAndResettable)
{
    for (double rate : { 88200.0, 192000.0 })
        for (const auto& setting : settings)
            for (int type = 1; type <= 24; ++type)
            {
                SCOPED_TRACE (testing::Message() << pedalDefs()[(size_t) type - 1].name << ", " << setting.what << ", "
                                                 << rate << " Hz");
                auto a = std::make_unique<amp::PedalSlot>();
                auto b = std::make_unique<amp::PedalSlot>();
                applyKnobs (*a, type, setting.value);
                applyKnobs (*b, type, setting.value);
                amp::Pedal& p = *a->pedalFor (type);
                amp::Pedal& q = *b->pedalFor (type);
                p.prepare (rate);
                q.prepare (rate);

                // Full scale, and far beyond it: finite and bounded.
                const auto in = guitarLike ((int) (rate * 0.05), rate, (unsigned) type);
                for (float x : in)
                {
                    const float y = p.process (x);
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LT (std::fabs (y), 64.0f);
                }
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (p.process (i % 2 ? 100.0f : -100.0f)));

                // reset clears filters, envelopes and delay lines: silence in
                // is silence out at once.
                p.reset();
                for (int i = 0; i < (int) (rate * 0.02); ++i)
                    ASSERT_LE (std::fabs (p.process (0.0f)), silenceBound (type)) << i;

                // ... and, where no modulation phase runs on, the pedal then
                // answers exactly as a freshly prepared one, however often
                // update() has run.
                if (! keepsModulationPhase (type))
                {
                    p.reset();
                    q.update();
                    q.update();
                    const auto probe = guitarLike (512, rate, 99);
                    for (size_t i = 0; i < probe.size(); ++i)
                        ASSERT_EQ (p.process (probe[i]), q.process (probe[i])) << i;
                }
            }
}

// A pedal picked in a slot is designed for the knobs as they stand, reset
// and designed again (the pedal push). Its start must not depend on where it
// last played or on the knobs it was last designed for, since an empty slot
// does not carry knob values to its pedals: one that has played with other
// knobs must answer exactly as one freshly prepared with these, wherever no
// modulation phase runs on by design (and but for the wah, which keeps the
// filter it last designed for its first seven samples after a reset).
TEST (PedalContract, APickedPedalStartsFromItsKnobsWhateverItPlayedBefore)
{
    for (double rate : { 88200.0, 192000.0 })
        for (const auto& setting : settings)
            for (int type = 1; type <= 24; ++type)
            {
                if (keepsModulationPhase (type) || type == 11)
                    continue;
                SCOPED_TRACE (testing::Message() << pedalDefs()[(size_t) type - 1].name << ", " << setting.what << ", "
                                                 << rate << " Hz");
                const float earlier = setting.value < 0.0f ? 10.0f : 10.0f - setting.value;
                auto played = std::make_unique<amp::PedalSlot>();
                auto fresh = std::make_unique<amp::PedalSlot>();
                applyKnobs (*played, type, earlier);
                amp::Pedal& p = *played->pedalFor (type);
                p.prepare (rate);
                for (float x : guitarLike ((int) (rate * 0.03), rate, (unsigned) type + 40))
                    p.process (x);
                applyKnobs (*played, type, setting.value);

                applyKnobs (*fresh, type, setting.value);
                amp::Pedal& q = *fresh->pedalFor (type);
                q.prepare (rate);

                for (auto* pedal : { &p, &q })
                {
                    pedal->update();
                    pedal->reset();
                    pedal->update();
                }
                const auto probe = guitarLike (2048, rate, 5);
                for (size_t i = 0; i < probe.size(); ++i)
                {
                    const float a = p.process (probe[i]), b = q.process (probe[i]);
                    ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << i << ": " << a << " against " << b;
                }
            }
}

TEST (PedalContract, SilenceAfterTheTailAtDefaultKnobs)
{
    const double rate = 96000.0;
    for (int type = 1; type <= 24; ++type)
    {
        SCOPED_TRACE (pedalDefs()[(size_t) type - 1].name);
        auto slot = std::make_unique<amp::PedalSlot>();
        amp::Pedal& p = *slot->pedalFor (type);
        p.prepare (rate);
        for (float x : guitarLike ((int) (rate * 0.05), rate, 3))
            p.process (x);
        // Two seconds covers the echo's repeats and the slowest release.
        float tail = 0.0f;
        for (int i = 0; i < (int) (rate * 2.0); ++i)
            tail = std::fabs (p.process (0.0f));
        EXPECT_LE (tail, 1e-4f);
    }
}

// Each pedal's output calibration, read back in decibels in double precision:
// the level every pedal is matched at.
TEST (PedalContract, CalibrationGainsSitAtTheirDecibels)
{
    const struct { const char* pedal; float gain; double db; } cases[] = {
        { "Round Fuzz", amp::RoundFuzz::kCal, -12.5 }, { "Big Pi", amp::BigPi::kCal, -8.7 },
        { "Silver Boost", amp::SilverBoost::kCal, -0.5 }, { "Steel Bass", amp::SteelBass::kCal, -6.0 },
        { "Dark 7", amp::Dark7::kCal, -4.0 }, { "Squeeze", amp::SqueezeComp::kCal, 1.8 },
        { "Black Wah", amp::BlackWah::kCal, 4.5 }, { "Blue Octave sub", amp::BlueOctave::kSubCal, 6.0 },
        { "Green 808", amp::Green808::kCal, -12.75 }, { "Yellow One", amp::YellowOne::kCal, -12.0 },
        { "Orange One", amp::OrangeOne::kCal, -8.1 }, { "Gold Horse", amp::GoldHorse::kCal, -6.9 },
        { "Blue Drive", amp::BlueDrive::kCal, -12.0 }, { "Rodent", amp::Rodent::kCal, -6.0 },
        { "Heavy Two", amp::HeavyTwo::kCal, -8.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (20.0 * std::log10 ((double) c.gain), c.db, 1e-5) << c.pedal;
}

// A slot that sounds fully runs its pedal a block at a time; the pedals that
// split a block into runs of filters and clippers must give exactly the
// samples that one sample at a time gives, across run boundaries and for
// blocks of any length.
TEST (PedalContract, BlockProcessingGivesExactlyTheSampleBySampleOutput)
{
    constexpr double rate = 192000.0;
    const auto input = guitarLike (4000, rate, 7);
    const int blockLengths[] { 1, 7, 64, 65, 129, 512, 1000 };
    for (const auto& setting : settings)
        for (int type = 1; type <= 24; ++type)
        {
            SCOPED_TRACE (std::string (pedalDefs()[(size_t) type - 1].name) + ", " + setting.what);
            auto bySample = std::make_unique<amp::PedalSlot>();
            auto byBlock = std::make_unique<amp::PedalSlot>();
            for (auto* slot : { bySample.get(), byBlock.get() })
            {
                applyKnobs (*slot, type, setting.value);
                slot->pedalFor (type)->prepare (rate);
            }
            amp::Pedal& one = *bySample->pedalFor (type);
            amp::Pedal& block = *byBlock->pedalFor (type);

            std::vector<float> expected (input), actual (input);
            for (auto& s : expected)
                s = one.process (s);
            size_t start = 0;
            for (int b = 0; start < actual.size(); ++b)
            {
                const size_t n = std::min ((size_t) blockLengths[b % 7], actual.size() - start);
                block.processBlock (actual.data() + start, (int) n);
                start += n;
            }
            size_t firstDifference = 0;
            while (firstDifference < actual.size()
                   && std::memcmp (&actual[firstDifference], &expected[firstDifference], sizeof (float)) == 0)
                ++firstDifference;
            EXPECT_EQ (firstDifference, actual.size()) << "first different sample";
        }
}

// The blocks run at the widest instruction set the processor has (AVX2 or
// AVX-512 where it has them); every level must give the baseline's samples
// to the bit. The signal drives the clippers far into their knees, passes
// through exact silence, negative zero and values near the float floor (the
// powers' and roots' edge cases), and comes in blocks that end part-way
// through a vector and a run. Levels the processor lacks are left out.
TEST (PedalContract, EveryInstructionSetGivesTheBaselineBlocksToTheBit)
{
    struct RestoreLevel
    {
        ~RestoreLevel() { amp::setBlockLevel (amp::bestBlockLevel()); }
    } restore;

    constexpr double rate = 192000.0;
    auto input = guitarLike (3000, rate, 11);
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (i >= 700 && i < 800)
            input[i] = i % 2 ? 0.0f : -0.0f;
        else if (i >= 800 && i < 900)
            input[i] = (i % 3 ? 1.0e-37f : -3.0e-38f);
        else
            input[i] *= 40.0f;
    }
    const int blockLengths[] { 1, 3, 15, 17, 31, 33, 63, 64, 65, 100, 257, 8 };
    constexpr size_t numLengths = std::size (blockLengths);

    auto runBlocks = [&] (amp::BlockLevel level, int type, float knobs) {
        EXPECT_TRUE (amp::setBlockLevel (level));
        auto slot = std::make_unique<amp::PedalSlot>();
        applyKnobs (*slot, type, knobs);
        amp::Pedal& pedal = *slot->pedalFor (type);
        pedal.prepare (rate);
        std::vector<float> out (input);
        size_t start = 0;
        for (size_t b = 0; start < out.size(); ++b)
        {
            const size_t n = std::min ((size_t) blockLengths[b % numLengths], out.size() - start);
            pedal.processBlock (out.data() + start, (int) n);
            start += n;
        }
        return out;
    };

    int levelsRun = 0;
    for (amp::BlockLevel level : { amp::BlockLevel::avx2, amp::BlockLevel::avx512 })
    {
        if (! amp::blockLevelRuns (level))
            continue;
        ++levelsRun;
        for (const auto& setting : settings)
            for (int type = 1; type <= 24; ++type)
            {
                SCOPED_TRACE (testing::Message() << pedalDefs()[(size_t) type - 1].name << ", " << setting.what
                                                 << ", level " << (int) level);
                const auto expected = runBlocks (amp::BlockLevel::baseline, type, setting.value);
                const auto actual = runBlocks (level, type, setting.value);
                size_t firstDifference = 0;
                while (firstDifference < actual.size()
                       && std::memcmp (&actual[firstDifference], &expected[firstDifference], sizeof (float)) == 0)
                    ++firstDifference;
                EXPECT_EQ (firstDifference, actual.size())
                    << "first different sample: " << actual[std::min (firstDifference, actual.size() - 1)]
                    << " against " << expected[std::min (firstDifference, actual.size() - 1)];
            }
    }
    if (levelsRun == 0)
        GTEST_SKIP() << "this processor runs only the baseline level";
}
