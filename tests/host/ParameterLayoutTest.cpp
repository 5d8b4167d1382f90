// The published parameter list as a host sees it: order, identifiers, names,
// ranges (through defaults and option texts), defaults and their texts. The
// expected list is written out here as data, independently of the plug-in's
// own tables, so a reordered option or a changed default shows up as a diff.
#include "tests/host/HostFixture.h"
#include "tests/support/ValueTextCases.h"

#include <vector>

using namespace grivo::hosttest;

namespace
{
// Selects which checks the layout test runs on an entry: real compares range and text, choice the
// option list, toggle the two steps.
enum class Kind { real, choice, toggle };

// One row of the expected list. Rows are built through real(), choice() and toggle() below, which
// fill the members that do not apply with zeros or empty values.
struct Expected
{
    std::string id;
    std::string name;
    Kind kind;
    // These are plain units, not the host's 0 to 1 scale; the test converts them when it compares.
    // For a choice min and max are both 0, so the range formula must not be used on it.
    float min = 0, max = 1, def = 0; // real: range and default; choice: default index
    std::string defaultText;         // real parameters only
    // Filled for choices only, in index order, because the test compares position by position.
    std::vector<std::string> options;
    // The unit the host shows beside the value. It is compared for every kind, so an entry without
    // one expects an empty label.
    std::string label;
};

// The text is passed in rather than derived from def, since some parameters show words: the gate's
// default of -90 reads "OFF" and a mic distance of 0.1 reads "4 cm".
Expected real (std::string id, std::string name, float min, float max, float def, std::string text,
               std::string label = {})
{
    return { std::move (id), std::move (name), Kind::real, min, max, def, std::move (text), {}, std::move (label) };
}

// The default is an index into options, kept as a float so that it shares the def member with the
// other kinds.
Expected choice (std::string id, std::string name, std::vector<std::string> options, int def)
{
    return { std::move (id), std::move (name), Kind::choice, 0, 0, (float) def, {}, std::move (options), {} };
}

// The default becomes exactly 0 or 1, which lets the test compare it without a tolerance.
Expected toggle (std::string id, std::string name, bool def)
{
    return { std::move (id), std::move (name), Kind::toggle, 0, 1, def ? 1.0f : 0.0f, {}, {}, {} };
}

// The default text expected of an amplifier knob: 4 gives "4.0" and 6.5 gives "6.5".
std::string oneDecimal (float v)
{
    return juce::String (v, 1).toStdString();
}

// One amplifier entry: a knob (0 to 10 unless given) or a choice.
struct AmpEntry
{
    // Both are only the last part of what the host sees; expectedLayout() puts the model's id and
    // name in front. Labels are compared exactly, so the trailing space in "PRE GAIN " matters: it
    // keeps two knobs of one model apart.
    std::string id, label;
    // A knob position, or an option index when options is filled.
    float def;
    // Empty means a knob. An entry that gives its own range must therefore write {} here to reach
    // min and max, as the -12 to 12 entries do.
    std::vector<std::string> options {};
    float min = 0, max = 10;
};

// The order of the models matters twice: it sets the option order of the "amp" choice and the
// order in which the amplifier parameters are expected.
struct AmpModelList
{
    std::string id, name;
    std::vector<AmpEntry> entries;
};

// Shared by the two-way switches of the amplifier lists and by "boost.bright"; OFF is index 0, so
// a default of 1 means on.
const std::vector<std::string> offOn { "OFF", "ON" };

// The amplifier part of the expected list, with entries in the order the host must report them.
// Adding or removing one also changes the 115 that the layout test checks.
const std::vector<AmpModelList>& ampLists()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for callers.
    static const std::vector<AmpModelList> lists {
        { "black65", "Black 65",
          { { "volume", "VOLUME", 4 }, { "treble", "TREBLE", 6 }, { "bass", "BASS", 4 }, { "reverb", "REVERB", 3 },
            { "speed", "SPEED", 5 }, { "intensity", "INTENSITY", 0 } } },
        { "chime30", "Chime 30",
          { { "volume", "VOLUME", 5 }, { "treble", "TREBLE", 6 }, { "bass", "BASS", 5 }, { "cut", "TONE CUT", 3 },
            { "ch", "CHANNEL", 1, { "NORMAL", "TOP BOOST" } } } },
        { "super59", "Super 59",
          { { "presence", "PRESENCE", 5 }, { "bass", "BASS", 5 }, { "middle", "MIDDLE", 7 }, { "treble", "TREBLE", 6 },
            { "vol1", "VOLUME I", 6 }, { "vol2", "VOLUME II", 7 },
            { "ch", "INPUT", 2, { "NORMAL", "HIGH TREBLE", "JUMPED" } } } },
        { "superbass70", "Super 92 70's",
          { { "presence", "PRESENCE", 5 }, { "bass", "BASS", 4 }, { "middle", "MIDDLE", 7 }, { "treble", "TREBLE", 7 },
            { "vol1", "VOLUME I", 6 }, { "vol2", "VOLUME II", 7 }, { "ch", "INPUT", 2, { "I", "II", "JUMPED" } } } },
        { "crystal120", "Crystal 120",
          { { "volume", "VOLUME", 4 }, { "treble", "TREBLE", 5 }, { "middle", "MIDDLE", 5 }, { "bass", "BASS", 5 },
            { "distortion", "DISTORTION", 0 }, { "reverb", "REVERB", 3 }, { "speed", "SPEED", 3 },
            { "depth", "DEPTH", 5 }, { "effect", "EFFECT", 1, { "OFF", "CHORUS", "VIBRATO" } },
            { "bright", "BRIGHT", 1, offOn } } },
        { "lead2203", "Lead 22/03",
          { { "presence", "PRESENCE", 5 }, { "bass", "BASS", 5 }, { "middle", "MIDDLE", 6 }, { "treble", "TREBLE", 6 },
            { "master", "MASTER", 5 }, { "preamp", "PRE-AMP", 6 }, { "input", "INPUT", 0, { "HIGH", "LOW" } } } },
        { "superbass80", "Super 92 80's",
          { { "slope", "SLOPE", 5 }, { "bass", "BASS", 5 }, { "middle", "MIDDLE", 6 },
            { "frequency", "MID SWEEP", 5 }, { "treble", "TREBLE", 5.5f }, { "volume", "VOLUME", 6 },
            { "input", "INPUT", 0, { "HIGH", "LOW" } } } },
        { "jubilee", "Silver 25/55",
          { { "presence", "PRESENCE", 5 }, { "bass", "BASS", 5 }, { "middle", "MIDDLE", 5 }, { "treble", "TREBLE", 6 },
            { "output", "OUTPUT MASTER", 5 }, { "lead", "LEAD MASTER", 5 }, { "gain", "INPUT GAIN", 6 },
            { "mode", "MODE", 1, { "CLEAN", "RHYTHM CLIP", "LEAD" } }, { "power", "OUTPUT", 0, { "100W", "50W" } } } },
        { "hot100", "Hot 100",
          { { "preamp", "PREAMP", 6 }, { "bass", "BASS", 5 }, { "middle", "MIDDLE", 6 }, { "treble", "TREBLE", 6 },
            { "master", "MASTER", 5 }, { "presence", "PRESENCE", 5 },
            { "ch", "CHANNEL", 2, { "CLEAN", "CRUNCH", "OVERDRIVE" } } } },
        { "dual100", "Dual 100",
          { { "gain", "GAIN", 6.5f }, { "treble", "TREBLE", 6 }, { "mid", "MID", 4 }, { "bass", "BASS", 6 },
            { "presence", "PRESENCE", 5 }, { "master", "MASTER", 5 }, { "mode", "MODE", 1, { "VINTAGE", "MODERN" } },
            { "rect", "RECTIFIER", 0, { "DIODE", "TUBE" } } } },
        { "block120", "Block 120",
          { { "rpre", "PRE GAIN", 4 }, { "bright", "BRIGHT", 0, offOn }, { "crunch", "CRUNCH", 0, offOn },
            { "lpre", "PRE GAIN ", 6.5f }, { "low", "LOW", 6 }, { "mid", "MID", 5 }, { "high", "HIGH", 6 },
            { "rpost", "POST GAIN", 4 }, { "lpost", "POST GAIN ", 3.5f }, { "resonance", "RESONANCE", 5 },
            { "presence", "PRESENCE", 5 }, { "ch", "CHANNEL", 1, { "RHYTHM", "LEAD" } } } },
        { "bass300", "Bass 300",
          { { "gain", "GAIN", 4 }, { "ultrahi", "ULTRA HI", 0, offOn }, { "ultralo", "ULTRA LO", 0, offOn },
            { "bass", "BASS", 6 }, { "midrange", "MIDRANGE", 5 },
            { "freq", "FREQUENCY", 1, { "220", "450", "800", "1.6K", "3K" } }, { "treble", "TREBLE", 5 },
            { "master", "MASTER", 5 } } },
        { "bass800", "Bass 800",
          { { "volume", "VOLUME", 4 }, { "locut", "LO CUT", 0, offOn }, { "contour", "MID CONTOUR", 0, offOn },
            { "hiboost", "HI BOOST", 0, offOn }, { "treble", "TREBLE", 5 }, { "himid", "HI-MID", 5 },
            { "lomid", "LO-MID", 5 }, { "bass", "BASS", 5 }, { "boost", "LEVEL", 3 }, { "master", "MASTER", 5 } } },
        { "rackdi", "Rack DI",
          { { "drive", "DRIVE", 4.5f }, { "presence", "PRESENCE", 4.5f }, { "blend", "BLEND", 10 },
            { "bass", "BASS", 5 }, { "mid", "MID", 5 }, { "treble", "TREBLE", 5 }, { "level", "LEVEL", 5 } } },
        { "nam", "NAM Capture",
          { { "input", "INPUT", 0, {}, -12, 12 }, { "bass", "BASS", 5 }, { "mid", "MID", 5 },
            { "treble", "TREBLE", 5 }, { "output", "OUTPUT", 0, {}, -12, 12 } } },
    };
    return lists;
}

// Builds the full list in host order: general and microphone parameters, the pedal slots, three
// later single ones, then each amplifier's entries. The test compares by index, so one row out of
// place shifts every row after it.
std::vector<Expected> expectedLayout()
{
    // Taken from the same table as the amplifier parameters, so the choice and the parameter
    // groups cannot disagree about order.
    std::vector<std::string> ampNames;
    for (const auto& m : ampLists())
        ampNames.push_back (m.name);

    const std::vector<std::string> cabinets { "1x12 Open Back", "2x12 Open Back (Alnico)", "2x12 Open Back (Clean)",
                                              "2x12 Closed Back (British)", "4x12 Closed Back (Modern)",
                                              "4x12 Closed Back (Vintage)", "8x10 Bass", "4x12 Bass (British)",
                                              "4x10 Bass + Horn", "1x15 Bass (Vintage)", "1x18 Bass (British)",
                                              "Custom IR", "Line Out (No Cab)" };
    const std::vector<std::string> mics { "Dynamic", "Ribbon", "Condenser" };
    const std::vector<std::string> pedals { "Empty", "Squeeze", "Round Fuzz", "Green 808", "Silver Boost",
                                            "Orange One", "FET 76", "Gold Horse", "Big Pi", "Pink Echo",
                                            "White Seven", "Black Wah", "Blue Octave", "Aqua Chorus",
                                            "Purple Flange", "Orange Phase", "Swirl Vibe", "Chrome Filter",
                                            "White Hush", "Yellow One", "Blue Drive", "Rodent", "Heavy Two",
                                            "Steel Bass", "Dark 7" };

    // Choice defaults are indices: amp 7 is "Silver 25/55" and cab 4 is "4x12 Closed Back
    // (Modern)", both counted from 0.
    std::vector<Expected> e {
        choice ("amp", "Amp", ampNames, 7),
        real ("input", "Input", -24, 12, 0, "0.0", "dB"),
        real ("gate", "Noise Gate", -90, -30, -90, "OFF"),
        choice ("cab", "Cabinet", cabinets, 4),
        real ("output", "Output", -40, 6, -10, "-10.0", "dB"),
        toggle ("limiter", "Limiter", true),
        toggle ("dualmono", "Dual Mono", false),
        choice ("micA.type", "Mic A Type", mics, 0),
        real ("micA.position", "Mic A Position", 0, 1, 0.3f, "Cap edge"),
        real ("micA.distance", "Mic A Distance", 0, 1, 0.1f, "4 cm"),
        choice ("micB.type", "Mic B Type", mics, 1),
        real ("micB.position", "Mic B Position", 0, 1, 0.6f, "Cone"),
        real ("micB.distance", "Mic B Distance", 0, 1, 0.25f, "8 cm"),
    };
    // Each slot adds 12 rows: type, on, eight knobs, ratio and meter. Sixteen slots give 192,
    // which with the 13 rows before and the 3 after makes the fixed 208. Slot and knob numbers
    // start at 1 in both ids and names.
    for (int n = 1; n <= 16; ++n)
    {
        const auto id = "slot" + std::to_string (n);
        const auto name = "Pedal " + std::to_string (n);
        e.push_back (choice (id + ".type", name + " Type", pedals, 0));
        e.push_back (toggle (id + ".on", name + " On", true));
        for (int k = 1; k <= 8; ++k)
            e.push_back (real (id + ".k" + std::to_string (k), name + " Knob " + std::to_string (k), 0, 10, 5, "5.0"));
        e.push_back (choice (id + ".ratio", name + " Ratio", { "4", "8", "12", "20", "ALL" }, 0));
        e.push_back (choice (id + ".meter", name + " Meter", { "GR", "+4", "+8" }, 0));
    }
    // These three stand after the slots instead of beside related parameters, and that position is
    // part of what is checked.
    e.push_back (choice ("boost.bright", "Silver Boost Bright", offOn, 0));
    e.push_back (real ("mic.blend", "Mic Blend", 0, 100, 0, "A 100 / B 0"));
    e.push_back (toggle ("bypass", "Bypass", false));

    // Parameters of all models are expected at once, whichever amplifier is selected.
    for (const auto& model : ampLists())
        for (const auto& entry : model.entries)
        {
            // Gives for example "black65.volume" with the name "Black 65 VOLUME".
            const auto id = model.id + "." + entry.id;
            const auto name = model.name + " " + entry.label;
            // The option list alone decides the kind. Knobs get no unit label, even the two with a
            // -12 to 12 range.
            if (entry.options.empty())
                e.push_back (real (id, name, entry.min, entry.max, entry.def, oneDecimal (entry.def)));
            else
                e.push_back (choice (id, name, entry.options, (int) entry.def));
        }
    return e;
}
} // namespace

// Walks the expected list and the host's list side by side. EXPECT failures let the walk go on,
// while an ASSERT failure ends the test and leaves later parameters unchecked.
TEST (HostParameterLayout, EveryParameterInOrderWithItsDefault)
{
    const auto expected = expectedLayout();
    ASSERT_EQ (expected.size(), 208u + 115u); // the table itself: fixed part plus amplifier lists

    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    const auto& params = loaded->plugin().getParameters();
    // Equal sizes make it valid to index both lists with the same i below.
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& x = expected[i];
        auto* p = params[(int) i];
        // Names the position and id in each failure message, which shows whether one parameter
        // changed or the whole list moved.
        SCOPED_TRACE (std::to_string (i) + " " + x.id);
        // The parameter ID is read through this derived type, so a parameter of another type ends
        // the test rather than being dereferenced as null.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        // The host does not see the plug-in's own id, so the expected one goes through the same
        // conversion first.
        EXPECT_EQ (hosted->getParameterID(), grivo::host::hostParameterId (x.id));
        // The length limit of 1024 is far above the longest name, so nothing is cut before the
        // comparison.
        EXPECT_EQ (p->getName (1024).toStdString(), x.name);
        EXPECT_EQ (p->getLabel().toStdString(), x.label);
        EXPECT_TRUE (p->isAutomatable());

        // Hosts see defaults on a 0 to 1 scale, so each case below maps between that and the row's
        // own units.
        const float def = p->getDefaultValue();
        switch (x.kind)
        {
            case Kind::real:
                EXPECT_FALSE (p->isDiscrete());
                // Maps the default linearly into its range: input at 0 in -24 to 12 gives 24 / 36,
                // about 0.667. A plug-in range with a skew would fail here unless the default sat
                // at an end.
                EXPECT_NEAR (def, (x.def - x.min) / (x.max - x.min), 1.0e-5);
                EXPECT_EQ (p->getText (def, 1024).toStdString(), x.defaultText);
                break;
            case Kind::choice:
            {
                const auto options = grivo::host::LoadedPlugin::optionTexts (*p);
                // Must hold before the loop, which indexes both lists by the expected count.
                ASSERT_EQ ((size_t) options.size(), x.options.size());
                for (size_t k = 0; k < x.options.size(); ++k)
                    EXPECT_EQ (options[(int) k].toStdString(), x.options[k]);
                // Turns the 0 to 1 value back into an index. The cabinet has 13 options, so its
                // default 4 arrives as 4 / 12, and times 12 it is 4 again. The tolerance absorbs
                // float rounding.
                EXPECT_NEAR (def * (float) (options.size() - 1), x.def, 1.0e-4);
                break;
            }
            case Kind::toggle:
                EXPECT_EQ (p->getNumSteps(), 2);
                EXPECT_EQ (def, x.def);
                // Toggles read "On" and "Off" here, unlike the two-way choices, whose options are
                // in capitals.
                EXPECT_EQ (p->getText (def, 1024), x.def > 0.5f ? "On" : "Off");
                break;
        }
        // A fresh instance stands at its defaults.
        EXPECT_NEAR (p->getValue(), def, 1.0e-6);
    }
}

// Covers texts away from the defaults, which the layout test does not reach. The cases come from a
// shared table and carry their own ranges.
TEST (HostParameterLayout, ValueTextsAtTheirBoundaries)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    for (const auto& c : testsupport::valueTextCases())
    {
        SCOPED_TRACE (std::string (c.id) + " at " + std::to_string (c.value));
        auto* p = loaded->findParameter (c.id);
        ASSERT_NE (p, nullptr);
        // The text is asked for by normalised value without setting the parameter, so the cases do
        // not affect each other. A case at min asks for 0 and one at max for 1; the two must
        // differ, or this divides by zero.
        EXPECT_EQ (p->getText ((c.value - c.min) / (c.max - c.min), 1024), c.text);
    }
}

// Checks that the parameter the host uses for its own bypass control is the published "bypass"
// entry, not a separate one.
TEST (HostParameterLayout, HostBypassIsTheBypassParameter)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (loaded->plugin().getBypassParameter());
    // Catches both a plug-in that reports no bypass parameter and one whose type carries no ID,
    // since the cast gives null for either.
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), grivo::host::hostParameterId ("bypass"));
}
