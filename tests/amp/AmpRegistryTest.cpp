/*
 * Pins what each registered amplifier publishes (its position, identity, parameter list and panel
 * look) against tables written out by hand. The table tests walk amp::ampFactories() in order,
 * build a fresh model from each factory and compare it with the row at the matching place, so the
 * order of the rows is itself part of what is checked. Choices, flags and groups vary in length,
 * so they are first flattened into one string that a row can hold. ThemeRelations looks models up
 * by id instead, and the last test checks the ParamSpec builders and choiceIndex without the
 * registry.
 */
#include "amp/AmpRegistry.h"
#include "amp/models/Bass300Model.h"
#include "amp/models/Bass800Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/NamModel.h"
#include "amp/models/RackDiModel.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, which makes
    // this a plain yes or no check. Every instantiation has the same signature, so a table row can
    // hold one as a function pointer. A class derived from T passes too.
    template <typename T>
    bool isA (const amp::AmpModel& m) { return dynamic_cast<const T*> (&m) != nullptr; }

    // Builds models one after another until an id matches and hands that one to the caller; those
    // tried before it are destroyed on the way. An unknown id gives a null pointer.
    std::unique_ptr<amp::AmpModel> makeById (const std::string& id)
    {
        for (auto f : amp::ampFactories())
        {
            auto m = f();
            if (m->id() == id)
                return m;
        }
        return {};
    }
}

TEST (AmpRegistry, PositionsAndIdentity)
{
    // The cabinet column is what preferredCabinet() must answer, not the model's cabinet field,
    // which the loop checks on its own.
    struct Row { bool (*isClass) (const amp::AmpModel&); const char* id; const char* name; int family, cabinet; float damping; bool stereo; size_t params; const char* description; };
    // A row's place is the expected factory position, so inserting or moving a model in the
    // registry means doing the same here. The jubilee row is the eighth, which is position 7.
    const Row rows[] = {
        { isA<amp::Black65Model>, "black65", "Black 65", 0, 0, 4, false, 6, "Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6" },
        { isA<amp::Chime30Model>, "chime30", "Chime 30", 0, 1, 1.2f, false, 5, "British class A 30W: EL84 chime, treble boost channel, no feedback, CUT control" },
        { isA<amp::Super59Model>, "super59", "Super 59", 0, 5, 3, false, 7, "Late-60s British 100W: no master volume, jumpable channels, EL34" },
        { isA<amp::SuperBass70Model>, "superbass70", "Super 92 70's", 1, 7, 3, false, 7, "70s British 100W bass head: the plexi's fatter, smoother sibling, no bright cap, EL34" },
        { isA<amp::Crystal120Model>, "crystal120", "Crystal 120", 0, 2, 40, true, 10, "Solid-state 2x60W stereo combo: crystal clean, stereo chorus, spring reverb" },
        { isA<amp::Lead2203Model>, "lead2203", "Lead 22/03", 0, 4, 4, false, 7, "Early-80s British 100W master volume: cold-clipper preamp, EL34" },
        { isA<amp::SuperBass80Model>, "superbass80", "Super 92 80's", 1, 7, 4, false, 7, "Early-80s British 100W bass head (JCM800 era): swept middle, slope control, no master volume, EL34" },
        { isA<amp::JubileeModel>, "jubilee", "Silver 25/55", 0, 4, 4, false, 9, "Late-80s British 100W: diode-clipped preamp, EL34 power amp" },
        { isA<amp::Hot100Model>, "hot100", "Hot 100", 0, 4, 4, false, 7, "Hot-rodded American 100W: cascaded high gain, clean/crunch/overdrive, 6L6" },
        { isA<amp::Dual100Model>, "dual100", "Dual 100", 0, 4, 3, false, 8, "Early-90s American 100W: modern high gain, vintage/modern, diode or tube rectifier, 6L6" },
        { isA<amp::Block120Model>, "block120", "Block 120", 0, 4, 3, false, 12, "Early-90s American 120W high gain: tight, aggressive, rhythm and lead channels, 6L6" },
        { isA<amp::Bass300Model>, "bass300", "Bass 300", 1, 6, 5, false, 8, "Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi" },
        { isA<amp::Bass800Model>, "bass800", "Bass 800", 1, 8, 60, false, 10, "Early-80s American solid-state bass head: punchy and bright, voicing filters, 4-band EQ, growling boost" },
        { isA<amp::RackDiModel>, "rackdi", "Rack DI", 1, 12, 0, false, 7, "Rackmount bass preamp / DI with tube amp emulation, blend and active 3-band EQ" },
        { isA<amp::NamModel>, "nam", "NAM Capture", 2, 12, 0, false, 5, "Neural capture: load a .nam capture of a real amp, pedal or rig" },
    };

    const auto& factories = amp::ampFactories();
    // Both calls must give the very same list and not an equal copy, so the reference taken above
    // keeps naming the one registry.
    ASSERT_EQ (&factories, &amp::ampFactories());
    // Has to end the test on a mismatch: the loop below indexes rows by factory position and would
    // run past the table if there were more factories than rows.
    ASSERT_EQ (factories.size(), std::size (rows));

    for (size_t pos = 0; pos < factories.size(); ++pos)
    {
        const auto& r = rows[pos];
        auto m = factories[pos]();
        // An ASSERT, because the checks that follow dereference m.
        ASSERT_TRUE (m != nullptr);
        // Tests the class apart from the id: a factory that built another class reporting the
        // expected id would pass the id check below but fail here.
        EXPECT_TRUE (r.isClass (*m)) << "position " << pos;
        EXPECT_EQ (m->id(), r.id);
        EXPECT_EQ (m->name(), r.name);
        EXPECT_EQ (m->description(), r.description) << r.id;
        EXPECT_EQ (m->family(), r.family) << r.id;
        EXPECT_EQ (m->preferredCabinet(), r.cabinet) << r.id;
        // Allows a few units in the last place, while the other numbers of the row must be equal.
        EXPECT_FLOAT_EQ (m->outputDamping(), r.damping) << r.id;
        EXPECT_EQ (m->isStereo(), r.stereo) << r.id;
        EXPECT_EQ (m->params().size(), r.params) << r.id;
        // A new model starts with cabinet 4 whatever it prefers: black65 prefers 0 and nam prefers
        // 12, yet both must hold 4 here.
        EXPECT_EQ (m->cabinet, 4) << r.id;

        // every call makes a new model
        auto other = factories[pos]();
        // Both models are alive at this point, so different addresses prove two objects. Had m
        // been released first, the allocator could have handed out its address again.
        EXPECT_NE (m.get(), other.get());
    }

    // the default amplifier sits at 7
    EXPECT_EQ (factories[7]()->id(), "jubilee");
}

// The parameter lists are the models' published vocabulary: ids, option
// orders and positions key host state and presets, labels name the host
// parameters. Flags: t toggle, c centreMark, s stackedSwitch, k choiceKnob.
TEST (AmpRegistry, ParameterListsAreFixed)
{
    // choices holds the option names joined by "|" and flags one letter per set flag; an empty
    // string means no options or no flags. index repeats the parameter's position in its model, so
    // a row that slipped is reported where it happens.
    struct Row { const char* model; int index; const char* id; const char* label; float min, max, def; const char* choices; const char* flags; };
    // Rows follow factory order, then parameter order within the model. Texts are compared
    // exactly: block120's labels "PRE GAIN" and "PRE GAIN " differ only in the trailing blank, so
    // it must be kept. The numbers are whole or end in .5, which a float holds exactly, so plain
    // equality works for them.
    const Row rows[] = {
    { "black65", 0, "volume", "VOLUME", 0, 10, 4, "", "" },
    { "black65", 1, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "black65", 2, "bass", "BASS", 0, 10, 4, "", "" },
    { "black65", 3, "reverb", "REVERB", 0, 10, 3, "", "" },
    { "black65", 4, "speed", "SPEED", 0, 10, 5, "", "" },
    { "black65", 5, "intensity", "INTENSITY", 0, 10, 0, "", "" },
    { "chime30", 0, "volume", "VOLUME", 0, 10, 5, "", "" },
    { "chime30", 1, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "chime30", 2, "bass", "BASS", 0, 10, 5, "", "" },
    { "chime30", 3, "cut", "TONE CUT", 0, 10, 3, "", "" },
    { "chime30", 4, "ch", "CHANNEL", 0, 1, 1, "NORMAL|TOP BOOST", "" },
    { "super59", 0, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "super59", 1, "bass", "BASS", 0, 10, 5, "", "" },
    { "super59", 2, "middle", "MIDDLE", 0, 10, 7, "", "" },
    { "super59", 3, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "super59", 4, "vol1", "VOLUME I", 0, 10, 6, "", "" },
    { "super59", 5, "vol2", "VOLUME II", 0, 10, 7, "", "" },
    { "super59", 6, "ch", "INPUT", 0, 2, 2, "NORMAL|HIGH TREBLE|JUMPED", "" },
    { "superbass70", 0, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "superbass70", 1, "bass", "BASS", 0, 10, 4, "", "" },
    { "superbass70", 2, "middle", "MIDDLE", 0, 10, 7, "", "" },
    { "superbass70", 3, "treble", "TREBLE", 0, 10, 7, "", "" },
    { "superbass70", 4, "vol1", "VOLUME I", 0, 10, 6, "", "" },
    { "superbass70", 5, "vol2", "VOLUME II", 0, 10, 7, "", "" },
    { "superbass70", 6, "ch", "INPUT", 0, 2, 2, "I|II|JUMPED", "" },
    { "crystal120", 0, "volume", "VOLUME", 0, 10, 4, "", "" },
    { "crystal120", 1, "treble", "TREBLE", 0, 10, 5, "", "" },
    { "crystal120", 2, "middle", "MIDDLE", 0, 10, 5, "", "" },
    { "crystal120", 3, "bass", "BASS", 0, 10, 5, "", "" },
    { "crystal120", 4, "distortion", "DISTORTION", 0, 10, 0, "", "" },
    { "crystal120", 5, "reverb", "REVERB", 0, 10, 3, "", "" },
    { "crystal120", 6, "speed", "SPEED", 0, 10, 3, "", "" },
    { "crystal120", 7, "depth", "DEPTH", 0, 10, 5, "", "" },
    { "crystal120", 8, "effect", "EFFECT", 0, 2, 1, "OFF|CHORUS|VIBRATO", "k" },
    { "crystal120", 9, "bright", "BRIGHT", 0, 1, 1, "OFF|ON", "" },
    { "lead2203", 0, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "lead2203", 1, "bass", "BASS", 0, 10, 5, "", "" },
    { "lead2203", 2, "middle", "MIDDLE", 0, 10, 6, "", "" },
    { "lead2203", 3, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "lead2203", 4, "master", "MASTER", 0, 10, 5, "", "" },
    { "lead2203", 5, "preamp", "PRE-AMP", 0, 10, 6, "", "" },
    { "lead2203", 6, "input", "INPUT", 0, 1, 0, "HIGH|LOW", "" },
    { "superbass80", 0, "slope", "SLOPE", 0, 10, 5, "", "" },
    { "superbass80", 1, "bass", "BASS", 0, 10, 5, "", "c" },
    { "superbass80", 2, "middle", "MIDDLE", 0, 10, 6, "", "" },
    { "superbass80", 3, "frequency", "MID SWEEP", 0, 10, 5, "", "" },
    { "superbass80", 4, "treble", "TREBLE", 0, 10, 5.5, "", "c" },
    { "superbass80", 5, "volume", "VOLUME", 0, 10, 6, "", "" },
    { "superbass80", 6, "input", "INPUT", 0, 1, 0, "HIGH|LOW", "" },
    { "jubilee", 0, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "jubilee", 1, "bass", "BASS", 0, 10, 5, "", "" },
    { "jubilee", 2, "middle", "MIDDLE", 0, 10, 5, "", "" },
    { "jubilee", 3, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "jubilee", 4, "output", "OUTPUT MASTER", 0, 10, 5, "", "" },
    { "jubilee", 5, "lead", "LEAD MASTER", 0, 10, 5, "", "" },
    { "jubilee", 6, "gain", "INPUT GAIN", 0, 10, 6, "", "" },
    { "jubilee", 7, "mode", "MODE", 0, 2, 1, "CLEAN|RHYTHM CLIP|LEAD", "" },
    { "jubilee", 8, "power", "OUTPUT", 0, 1, 0, "100W|50W", "" },
    { "hot100", 0, "preamp", "PREAMP", 0, 10, 6, "", "" },
    { "hot100", 1, "bass", "BASS", 0, 10, 5, "", "" },
    { "hot100", 2, "middle", "MIDDLE", 0, 10, 6, "", "" },
    { "hot100", 3, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "hot100", 4, "master", "MASTER", 0, 10, 5, "", "" },
    { "hot100", 5, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "hot100", 6, "ch", "CHANNEL", 0, 2, 2, "CLEAN|CRUNCH|OVERDRIVE", "" },
    { "dual100", 0, "gain", "GAIN", 0, 10, 6.5, "", "" },
    { "dual100", 1, "treble", "TREBLE", 0, 10, 6, "", "" },
    { "dual100", 2, "mid", "MID", 0, 10, 4, "", "" },
    { "dual100", 3, "bass", "BASS", 0, 10, 6, "", "" },
    { "dual100", 4, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "dual100", 5, "master", "MASTER", 0, 10, 5, "", "" },
    { "dual100", 6, "mode", "MODE", 0, 1, 1, "VINTAGE|MODERN", "" },
    { "dual100", 7, "rect", "RECTIFIER", 0, 1, 0, "DIODE|TUBE", "" },
    { "block120", 0, "rpre", "PRE GAIN", 0, 10, 4, "", "" },
    { "block120", 1, "bright", "BRIGHT", 0, 1, 0, "OFF|ON", "ts" },
    { "block120", 2, "crunch", "CRUNCH", 0, 1, 0, "OFF|ON", "ts" },
    { "block120", 3, "lpre", "PRE GAIN ", 0, 10, 6.5, "", "" },
    { "block120", 4, "low", "LOW", 0, 10, 6, "", "" },
    { "block120", 5, "mid", "MID", 0, 10, 5, "", "" },
    { "block120", 6, "high", "HIGH", 0, 10, 6, "", "" },
    { "block120", 7, "rpost", "POST GAIN", 0, 10, 4, "", "" },
    { "block120", 8, "lpost", "POST GAIN ", 0, 10, 3.5, "", "" },
    { "block120", 9, "resonance", "RESONANCE", 0, 10, 5, "", "" },
    { "block120", 10, "presence", "PRESENCE", 0, 10, 5, "", "" },
    { "block120", 11, "ch", "CHANNEL", 0, 1, 1, "RHYTHM|LEAD", "" },
    { "bass300", 0, "gain", "GAIN", 0, 10, 4, "", "" },
    { "bass300", 1, "ultrahi", "ULTRA HI", 0, 1, 0, "OFF|ON", "ts" },
    { "bass300", 2, "ultralo", "ULTRA LO", 0, 1, 0, "OFF|ON", "ts" },
    { "bass300", 3, "bass", "BASS", 0, 10, 6, "", "" },
    { "bass300", 4, "midrange", "MIDRANGE", 0, 10, 5, "", "" },
    { "bass300", 5, "freq", "FREQUENCY", 0, 4, 1, "220|450|800|1.6K|3K", "k" },
    { "bass300", 6, "treble", "TREBLE", 0, 10, 5, "", "" },
    { "bass300", 7, "master", "MASTER", 0, 10, 5, "", "" },
    { "bass800", 0, "volume", "VOLUME", 0, 10, 4, "", "" },
    { "bass800", 1, "locut", "LO CUT", 0, 1, 0, "OFF|ON", "ts" },
    { "bass800", 2, "contour", "MID CONTOUR", 0, 1, 0, "OFF|ON", "ts" },
    { "bass800", 3, "hiboost", "HI BOOST", 0, 1, 0, "OFF|ON", "ts" },
    { "bass800", 4, "treble", "TREBLE", 0, 10, 5, "", "c" },
    { "bass800", 5, "himid", "HI-MID", 0, 10, 5, "", "c" },
    { "bass800", 6, "lomid", "LO-MID", 0, 10, 5, "", "c" },
    { "bass800", 7, "bass", "BASS", 0, 10, 5, "", "c" },
    { "bass800", 8, "boost", "LEVEL", 0, 10, 3, "", "" },
    { "bass800", 9, "master", "MASTER", 0, 10, 5, "", "" },
    { "rackdi", 0, "drive", "DRIVE", 0, 10, 4.5, "", "" },
    { "rackdi", 1, "presence", "PRESENCE", 0, 10, 4.5, "", "" },
    { "rackdi", 2, "blend", "BLEND", 0, 10, 10, "", "" },
    { "rackdi", 3, "bass", "BASS", 0, 10, 5, "", "c" },
    { "rackdi", 4, "mid", "MID", 0, 10, 5, "", "c" },
    { "rackdi", 5, "treble", "TREBLE", 0, 10, 5, "", "c" },
    { "rackdi", 6, "level", "LEVEL", 0, 10, 5, "", "" },
    { "nam", 0, "input", "INPUT", -12, 12, 0, "", "" },
    { "nam", 1, "bass", "BASS", 0, 10, 5, "", "c" },
    { "nam", 2, "mid", "MID", 0, 10, 5, "", "c" },
    { "nam", 3, "treble", "TREBLE", 0, 10, 5, "", "c" },
    { "nam", 4, "output", "OUTPUT", -12, 12, 0, "", "" },
    };
    // The sum of the parameter counts in PositionsAndIdentity: 6+5+7+7+10+7+7+9+7+8+12+8+10+7+5 =
    // 115. Adding or removing a parameter means changing both tables and this number.
    ASSERT_EQ (std::size (rows), 115u);

    // Runs on across the models and is never reset: black65 takes rows 0 to 5, so parameter 0 of
    // chime30 is row 6.
    size_t r = 0;
    for (auto f : amp::ampFactories())
    {
        auto m = f();
        const auto list = m->params();
        // Asks a second time to show that params() gives a list of the same length on a repeated
        // call and does not grow.
        EXPECT_EQ (list.size(), m->params().size());
        for (size_t i = 0; i < list.size(); ++i, ++r)
        {
            // Ends the test before rows[r] could read past the table when the models have more
            // parameters than there are rows.
            ASSERT_LT (r, std::size (rows));
            const auto& row = rows[r];
            const auto& p = list[i];
            // The model and index checks are ASSERTs because one missing or extra row shifts all
            // that follow; going on would bury the first real difference under a failure for
            // nearly every later row.
            ASSERT_EQ (m->id(), row.model) << "row " << r;
            ASSERT_EQ ((int) i, row.index);
            EXPECT_EQ (p.id, row.id) << row.model << " " << i;
            EXPECT_EQ (p.label, row.label) << row.model << "." << row.id;
            EXPECT_EQ (p.min, row.min) << row.model << "." << row.id;
            EXPECT_EQ (p.max, row.max) << row.model << "." << row.id;
            EXPECT_EQ (p.defaultValue, row.def) << row.model << "." << row.id;
            // Puts the separator before every option but the first, so super59's three inputs
            // become "NORMAL|HIGH TREBLE|JUMPED". A knob without options stays an empty string and
            // matches "" in its row.
            std::string joined;
            for (size_t c = 0; c < p.choices.size(); ++c)
                joined += (c ? "|" : "") + p.choices[c];
            EXPECT_EQ (joined, row.choices) << row.model << "." << row.id;
            // Letters are added in the fixed order t, c, s, k, so a row must spell them that way:
            // a stacked toggle is "ts", and "st" would fail.
            std::string flags;
            if (p.toggle) flags += 't';
            if (p.centreMark) flags += 'c';
            if (p.stackedSwitch) flags += 's';
            if (p.choiceKnob) flags += 'k';
            EXPECT_EQ (flags, row.flags) << row.model << "." << row.id;
            // A parameter with options stores the option's index as its value, so its max must be
            // the last index: bass300's five frequencies give max 4. Plain knobs are left out,
            // since an empty list would ask for a max of -1.
            if (! p.choices.empty())
            {
                EXPECT_EQ (p.max, (float) p.choices.size() - 1.0f) << row.model << "." << row.id;
            }
        }
    }
    // Catches the opposite case to the bound check in the loop: table rows left over because the
    // models list fewer parameters.
    EXPECT_EQ (r, std::size (rows));
}

// Compares each model's theme() with a row field by field, so a failure names the model and the
// value that moved rather than only saying that two themes differ.
TEST (AmpRegistry, PanelThemes)
{
    // colours follows the order in which the loop collects them from the theme. flags is a list of
    // field names separated by blanks, and groups holds entries of the form "first-last title",
    // with a colour in hex at the end where one is set, separated by semicolons.
    struct Row { const char* model; uint32_t colours[8]; int kstyle, numbers, groupBoxes; const char* flags; const char* badge; const char* groups; };
    const Row rows[] = {
    { "black65", { 0xff1f1f21, 0xff0b0b0c, 0xff262628, 0xff121213, 0xfff2f0ea, 0xfff2f0ea, 0xffd0d3d8, 0x60e8e8e8 }, 1, 0, 0, "chromeFrame valuePopup", "", "" },
    { "chime30", { 0xff222222, 0xff0c0c0c, 0xff9e1a1c, 0xff6a0e10, 0xffe6e3df, 0xfff1ede8, 0xff1d1d1f, 0x90d8d4ce }, 2, 0, 0, "", "", "0-2 TOP BOOST;3-3 MASTER" },
    { "super59", { 0xff2c2622, 0xff120f0d, 0xfff6e2a2, 0xffd8b25a, 0xff1b140a, 0xfff3ead2, 0xffe2c36f, 0xccf3ead2 }, 0, 2, 0, "", "", "" },
    { "superbass70", { 0xff2c2622, 0xff120f0d, 0xfff6e2a2, 0xffd8b25a, 0xff1b140a, 0xfff3ead2, 0xffe2c36f, 0xccf3ead2 }, 0, 2, 0, "", "", "" },
    { "crystal120", { 0xff1f1f21, 0xff0a0a0b, 0xff2b2d30, 0xff1c1d20, 0xfff1f2f3, 0xfff1f2f3, 0xffc9ccd1, 0xa0c8ccd2 }, 4, 0, 1, "chromeFrame", "", "0-5 CHANNEL;6-8 CHORUS ffc8b478" },
    { "lead2203", { 0xff2a2a2c, 0xff0e0e0f, 0xffe9cf86, 0xffbf9845, 0xff17130c, 0xfff2f0ea, 0xffd8b864, 0x80e8e4d8 }, 0, 1, 0, "", "", "" },
    { "superbass80", { 0xff2a2a2c, 0xff0e0e0f, 0xffe9cf86, 0xffbf9845, 0xff17130c, 0xfff2f0ea, 0xffd9dadd, 0x80e8e4d8 }, 0, 1, 0, "", "", "" },
    { "jubilee", { 0xffc9cbcf, 0xffa4a7ab, 0xfff1f2f3, 0xffe3e4e6, 0xff151515, 0xff1a1a1c, 0xffd9dadd, 0x80ffffff }, 0, 1, 0, "", "", "" },
    { "hot100", { 0xff202022, 0xff0a0a0b, 0xfff3f4f5, 0xffdcdee1, 0xff121214, 0xfff4f5f6, 0xffd4d6d9, 0x90d0d4d9 }, 8, 0, 0, "darkTitlePlate", "", "" },
    { "dual100", { 0xff1c1c1e, 0xff070708, 0xff2a2b2e, 0xff121214, 0xffe9eaec, 0xff141416, 0xffd8dbdf, 0x70c0c4ca }, 0, 0, 0, "diamondPlate", "", "" },
    { "block120", { 0xff1e1e20, 0xff0a0a0b, 0xffdfe1e3, 0xffb9bcc0, 0xff111111, 0xffeeeeec, 0xff1a1a1a, 0x70c8ccd0 }, 6, 0, 1, "badgePlate", "120", "0-1 RHYTHM;2-2 LEAD;3-5 EQUALIZATION;6-6 RHYTHM;7-7 LEAD;8-9 POWER AMP" },
    { "bass300", { 0xff1d1d1f, 0xff0a0a0b, 0xff1b1c1e, 0xff0f1011, 0xffeeeeee, 0xffd9dce0, 0xffd4d6da, 0x80c8ccd2 }, 5, 0, 0, "chromeFrame", "", "" },
    { "bass800", { 0xff222326, 0xff0b0b0c, 0xffb4b8bd, 0xff989ca2, 0xff16171a, 0xfff0f0ec, 0xffd4d6da, 0x60c8ccd2 }, 4, 0, 1, "sideHandles switchesSideBySide", "", "0-0 VOLUME;1-1 VOICING FILTERS;2-5 ACTIVE EQUALIZATION;6-6 BOOST;7-7 MASTER VOLUME" },
    { "rackdi", { 0xff1b1c1e, 0xff111213, 0xff151617, 0xff0e0f10, 0xfff0f0f0, 0xfff0f0f0, 0xffc9ccd1, 0x60b0b4ba }, 6, 0, 0, "sideHandles", "", "" },
    { "nam", { 0xff23262b, 0xff121418, 0xff2c3036, 0xff1a1d21, 0xffe8ecef, 0xffe8ecef, 0xff3fb7a8, 0x603fb7a8 }, 3, 0, 0, "", "", "" },
    };

    const auto& factories = amp::ampFactories();
    // Checked before the loop, which uses one position for both the row and the factory.
    ASSERT_EQ (std::size (rows), factories.size());
    for (size_t pos = 0; pos < factories.size(); ++pos)
    {
        const auto& row = rows[pos];
        auto m = factories[pos]();
        // Ends the test if the row belongs to another model, as each comparison after it would
        // then be made against the wrong theme.
        ASSERT_EQ (m->id(), row.model);
        const auto t = m->theme();
        // The order here must stay that of the rows' colours column. Swapping two entries, say ink
        // and titleInk, would go unnoticed for black65, where both are the same, and fail for
        // chime30, where they differ.
        const uint32_t colours[] = { t.panelTop, t.panelBottom, t.stripTop, t.stripBottom, t.ink, t.titleInk, t.cap, t.outline };
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ (colours[c], row.colours[c]) << row.model << " colour " << c;
        EXPECT_EQ (t.kstyle, row.kstyle) << row.model;
        EXPECT_EQ (t.numbers, row.numbers) << row.model;
        EXPECT_EQ (t.groupBoxes, row.groupBoxes) << row.model;

        // Names are collected in this fixed order whatever the order in the theme, so black65
        // gives "chromeFrame valuePopup" and a row listing them the other way round would fail.
        std::vector<std::string> flags;
        if (t.diamondPlate) flags.push_back ("diamondPlate");
        if (t.chromeFrame) flags.push_back ("chromeFrame");
        if (t.sideHandles) flags.push_back ("sideHandles");
        if (t.valuePopup) flags.push_back ("valuePopup");
        if (t.darkTitlePlate) flags.push_back ("darkTitlePlate");
        if (t.badgePlate) flags.push_back ("badgePlate");
        if (t.switchesSideBySide) flags.push_back ("switchesSideBySide");
        std::string joined;
        for (size_t i = 0; i < flags.size(); ++i)
            joined += (i ? " " : "") + flags[i];
        EXPECT_EQ (joined, row.flags) << row.model;
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ (t.badge, row.badge) << row.model;
        // These two have no column because every registered model must leave them at the same
        // values. A model that sets its own would need them moved into the rows.
        EXPECT_EQ (t.labelPlate, 0u) << row.model;
        EXPECT_EQ (t.labelText, 0xffffffffu) << row.model;

        // Flattens the groups in their stored order, so reordering them fails even when the set is
        // the same. A theme without groups gives an empty string.
        std::string groups;
        // Reused for one group at a time, and snprintf cuts anything beyond 127 characters, so a
        // title has to fit along with its numbers and colour.
        char buf[128];
        for (size_t g = 0; g < t.groups.size(); ++g)
        {
            const auto& gr = t.groups[g];
            // Colour 0 is left out of the text. For crystal120 the first group has none and the
            // second has one, which gives "0-5 CHANNEL;6-8 CHORUS ffc8b478". %08x writes
            // lower-case digits and keeps leading zeros, so the row must do so too.
            if (gr.colour != 0)
                std::snprintf (buf, sizeof (buf), "%s%d-%d %s %08x", g ? ";" : "", gr.first, gr.last, gr.title.c_str(), gr.colour);
            else
                std::snprintf (buf, sizeof (buf), "%s%d-%d %s", g ? ";" : "", gr.first, gr.last, gr.title.c_str());
            groups += buf;
        }
        EXPECT_EQ (groups, row.groups) << row.model;
    }
}

// Ties themes to each other rather than to literal values. When a theme is changed on purpose, the
// relation has to be kept as well, or this test changed together with the table above.
TEST (AmpRegistry, ThemeRelations)
{
    // Returns the theme by value, because the model it came from is destroyed when the statement
    // ends. The result of makeById is dereferenced unchecked, so only ids present in the registry
    // may be passed.
    auto themeOf = [] (const char* id) { return makeById (id)->theme(); };
    // Takes part in equality by a hand-written list of fields: one added to PanelTheme is not
    // compared until it is added here.
    auto same = [] (const amp::PanelTheme& a, const amp::PanelTheme& b)
    {
        // Must come first: the loop runs to the size of a.groups and indexes b.groups with the
        // same i, which would read past a shorter b.
        if (a.groups.size() != b.groups.size())
            return false;
        for (size_t i = 0; i < a.groups.size(); ++i)
            if (a.groups[i].first != b.groups[i].first || a.groups[i].last != b.groups[i].last
                || a.groups[i].title != b.groups[i].title || a.groups[i].colour != b.groups[i].colour)
                return false;
        // badge is turned into a std::string so that its text is compared; two equal texts at
        // different addresses must count as the same.
        return a.panelTop == b.panelTop && a.panelBottom == b.panelBottom && a.stripTop == b.stripTop
            && a.stripBottom == b.stripBottom && a.ink == b.ink && a.titleInk == b.titleInk && a.cap == b.cap
            && a.outline == b.outline && a.kstyle == b.kstyle && a.diamondPlate == b.diamondPlate
            && a.labelPlate == b.labelPlate && a.labelText == b.labelText && a.chromeFrame == b.chromeFrame
            && a.sideHandles == b.sideHandles && a.numbers == b.numbers && a.valuePopup == b.valuePopup
            && a.darkTitlePlate == b.darkTitlePlate && a.badgePlate == b.badgePlate
            && std::string (a.badge) == b.badge && a.switchesSideBySide == b.switchesSideBySide
            && a.groupBoxes == b.groupBoxes;
    };

    // superbass70 and super59 share one look, so a change to the theme of either has to be made to
    // both.
    EXPECT_TRUE (same (themeOf ("superbass70"), themeOf ("super59")));

    auto jubilee = themeOf ("jubilee");
    // Pins the value before it is overwritten below. Without this check, a jubilee whose numbers
    // had become 0 would still pass the last comparison.
    EXPECT_EQ (jubilee.numbers, 1);
    // Edits only the local copy. With this one field set back to 0, everything else must match a
    // default PanelTheme, so jubilee differs from the defaults in numbers alone, and changing a
    // default means looking at jubilee too.
    jubilee.numbers = 0;
    EXPECT_TRUE (same (jubilee, amp::PanelTheme {}));
}

// Checks what the builders fill in by themselves, since a model's parameter list can only rely on
// ranges and flags that are set here.
TEST (ParamSpec, Builders)
{
    const auto sw = amp::ParamSpec::toggleSwitch ("bright", "BRIGHT");
    EXPECT_EQ (sw.choices, (std::vector<std::string> { "OFF", "ON" }));
    EXPECT_EQ (sw.min, 0.0f);
    EXPECT_EQ (sw.max, 1.0f);
    EXPECT_EQ (sw.defaultValue, 0.0f);
    EXPECT_TRUE (sw.toggle);
    // The builder sets toggle and nothing more. Parameters marked "ts" in the registry table
    // therefore need stackedSwitch set in addition; it does not follow from being a toggle.
    EXPECT_FALSE (sw.centreMark || sw.stackedSwitch || sw.choiceKnob);

    // Four options give the range 0 to 3, and the last argument is the index of the default, here
    // "C". toggle must stay off: a two-way choice such as crystal120's BRIGHT has the options OFF
    // and ON but is not flagged as a toggle.
    const auto ch = amp::ParamSpec::choice ("ch", "INPUT", { "A", "B", "C", "D" }, 2);
    EXPECT_EQ (ch.max, 3.0f);
    EXPECT_EQ (ch.defaultValue, 2.0f);
    EXPECT_FALSE (ch.toggle || ch.centreMark || ch.stackedSwitch || ch.choiceKnob);

    // A spec with nothing set is a knob from 0 to 10 resting at 5. Changing these defaults would
    // shift every parameter that relies on them.
    const amp::ParamSpec plain;
    EXPECT_EQ (plain.min, 0.0f);
    EXPECT_EQ (plain.max, 10.0f);
    EXPECT_EQ (plain.defaultValue, 5.0f);
    EXPECT_TRUE (plain.choices.empty());

    struct Case { float value; int index; };
    // Rounds to the nearest index with halves going away from zero: 0.5 gives 1, 2.5 gives 3 and
    // -0.5 gives -1. Rounding halves to even would give 0, 2 and 0, and adding 0.5 before taking
    // the floor would give 0 for -0.5. The result is not clamped, so a caller has to check the
    // bounds before using it to index a list.
    for (const auto& c : { Case { 1.4f, 1 }, Case { 1.6f, 2 }, Case { 0.5f, 1 }, Case { 2.5f, 3 }, Case { 0.0f, 0 }, Case { -0.5f, -1 }, Case { -0.4f, 0 } })
        EXPECT_EQ (amp::choiceIndex (c.value), c.index) << c.value;
}
