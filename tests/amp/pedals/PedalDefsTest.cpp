/*
 * Checks that the pedal definition table and the slot that hands out pedal objects agree on one
 * numbering. A pedal's type number is its table row plus one, so row order is part of the
 * contract: moving a row changes which pedal a number selects. The first tests compare pedalDefs()
 * with a hand-written copy of ids, names and knob keys, then check limits, chosen defaults and the
 * table's identity across threads. The last one walks the type numbers through a PedalSlot and
 * compares each object's class with the same row order.
 */
#include "amp/pedals/PedalDefs.h"
#include "amp/pedals/PedalBoard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
struct DefCase
{
    const char* id;
    const char* name;
    // Order matters here: keys are compared position by position with the definition's knobs, so
    // swapping two knobs fails even when both keys are present.
    std::vector<std::string> keys;
};

// The keys are what the pedal push maps onto the pedal settings, so a typo
// here silently disconnects a knob.
const std::vector<DefCase> expectedDefs {
    { "comp", "Squeeze", { "output", "sens" } },
    { "fuzz", "Round Fuzz", { "volume", "fuzz" } },
    { "od", "Green 808", { "drive", "tone", "level" } },
    { "boost", "Silver Boost", { "boost" } },
    { "ds", "Orange One", { "level", "tone", "dist" } },
    { "fet", "FET 76", { "input", "output", "attack", "release" } },
    { "klon", "Gold Horse", { "gain", "treble", "output" } },
    { "muff", "Big Pi", { "volume", "tone", "sustain" } },
    { "delay", "Pink Echo", { "rate", "echo", "intensity" } },
    { "geq", "White Seven", { "b100", "b200", "b400", "b800", "b1k6", "b3k2", "b6k4", "level" } },
    { "wah", "Black Wah", { "pedal", "auto" } },
    { "oct", "Blue Octave", { "oct2", "direct", "oct1" } },
    { "chorus", "Aqua Chorus", { "rate", "depth" } },
    { "flanger", "Purple Flange", { "manual", "depth", "rate", "res" } },
    { "phaser", "Orange Phase", { "speed" } },
    { "vibe", "Swirl Vibe", { "speed", "intensity", "volume", "mode" } },
    { "envf", "Chrome Filter", { "mode", "peak", "gain", "range", "drive" } },
    { "ns", "White Hush", { "threshold", "decay" } },
    { "sd1", "Yellow One", { "level", "tone", "drive" } },
    { "bd2", "Blue Drive", { "level", "tone", "gain" } },
    { "rat", "Rodent", { "distortion", "filter", "volume" } },
    { "hm2", "Heavy Two", { "level", "low", "high", "dist" } },
    { "bassdi", "Steel Bass", { "level", "blend", "treble", "bass", "drive", "presence" } },
    { "b7k", "Dark 7", { "level", "blend", "drive", "bass", "lomid", "himid", "treble", "grunt" } },
};
} // namespace

TEST (PedalDefs, ListsTheTwentyFourPedalsInTypeOrderWithTheirKnobKeys)
{
    const auto& defs = pedalDefs();
    // Fatal on purpose: the loop indexes both tables with i, so a longer pedalDefs() would read
    // past the end of expectedDefs.
    ASSERT_EQ (defs.size(), expectedDefs.size());

    for (size_t i = 0; i < defs.size(); ++i)
    {
        SCOPED_TRACE (expectedDefs[i].id);
        EXPECT_STREQ (defs[i].id, expectedDefs[i].id);
        EXPECT_STREQ (defs[i].name, expectedDefs[i].name);
        ASSERT_EQ (defs[i].knobs.size(), expectedDefs[i].keys.size());
        for (size_t k = 0; k < defs[i].knobs.size(); ++k)
        {
            EXPECT_EQ (std::string (defs[i].knobs[k].key), expectedDefs[i].keys[k]);
            EXPECT_NE (std::string (defs[i].knobs[k].label), "");
            EXPECT_GE (defs[i].knobs[k].defaultValue, 0.0f);
            EXPECT_LE (defs[i].knobs[k].defaultValue, 10.0f);
            // Equal to its own floor means a whole number: 5.0 passes, 5.5 fails. With the two
            // bounds above, a default is one of 0 to 10.
            EXPECT_EQ (defs[i].knobs[k].defaultValue, std::floor (defs[i].knobs[k].defaultValue));
        }
    }
}

TEST (PedalDefs, IdsAreUniqueAndNoPedalHasMoreKnobsThanASlot)
{
    std::set<std::string> ids;
    size_t largest = 0;
    for (const auto& def : pedalDefs())
    {
        // Stored as std::string, so ids are compared by text and not by pointer. Two equal ids
        // would collapse into one entry and leave 23 at the count below.
        ids.insert (def.id);
        largest = std::max (largest, def.knobs.size());
        EXPECT_GE (def.knobs.size(), 1u);
    }
    EXPECT_EQ (ids.size(), 24u);
    EXPECT_EQ (largest, 8u);
}

TEST (PedalDefs, DefaultsAtTheEndsOfTheScale)
{
    // type counts from 1, so { 11, "auto" } reads row 10, the wah. The last two cases pin values
    // inside the scale, 6 and 3.
    struct Case { int type; const char* key; float value; };
    const Case cases[] {
        { 11, "auto", 0.0f }, { 12, "oct2", 0.0f }, { 16, "mode", 0.0f }, { 17, "range", 0.0f },
        { 17, "drive", 10.0f }, { 23, "blend", 10.0f }, { 2, "fuzz", 6.0f }, { 4, "boost", 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto& knobs = pedalDefs()[(size_t) c.type - 1].knobs;
        auto it = std::find_if (knobs.begin(), knobs.end(), [&] (const PedalKnobDef& k) { return std::string (k.key) == c.key; });
        // Must come before the dereference, since a misspelt key leaves it at end().
        ASSERT_NE (it, knobs.end());
        EXPECT_EQ (it->defaultValue, c.value);
    }
}

TEST (PedalDefs, IsOneTableForEveryCallerAndThread)
{
    const std::vector<PedalDef>* seen[8] {};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the joins below make those
    // writes visible before they are read.
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = &pedalDefs(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, &pedalDefs());
}

TEST (PedalSlot, TypeNumberSelectsThePedalThatTheTableNames)
{
    amp::PedalSlot slot;
    // One class per table row, in table order.
    const std::type_info* classes[] {
        &typeid (amp::SqueezeComp), &typeid (amp::RoundFuzz), &typeid (amp::Green808), &typeid (amp::SilverBoost),
        &typeid (amp::OrangeOne), &typeid (amp::FetComp), &typeid (amp::GoldHorse), &typeid (amp::BigPi),
        &typeid (amp::PinkEcho), &typeid (amp::WhiteSeven), &typeid (amp::BlackWah), &typeid (amp::BlueOctave),
        &typeid (amp::AquaChorus), &typeid (amp::PurpleFlange), &typeid (amp::OrangePhase), &typeid (amp::SwirlVibe),
        &typeid (amp::ChromeFilter), &typeid (amp::WhiteHush), &typeid (amp::YellowOne), &typeid (amp::BlueDrive),
        &typeid (amp::Rodent), &typeid (amp::HeavyTwo), &typeid (amp::SteelBass), &typeid (amp::Dark7),
    };
    std::set<amp::Pedal*> distinct;
    for (int t = 1; t <= 24; ++t)
    {
        amp::Pedal* p = slot.pedalFor (t);
        // Stops before typeid (*p), which throws std::bad_typeid for a null pointer to a
        // polymorphic class.
        ASSERT_NE (p, nullptr) << t;
        EXPECT_EQ (typeid (*p), *classes[t - 1]) << pedalDefs()[(size_t) t - 1].name;
        distinct.insert (p);
    }
    EXPECT_EQ (distinct.size(), 24u);

    // 0 and 25 sit just outside the valid range. The smallest int catches a lookup that subtracts
    // 1 before checking the range, because that subtraction overflows.
    for (int t : { 0, -1, 25, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (slot.pedalFor (t), nullptr) << t;
}
