#include "midi/MidiControl.h"
#include "processor/GrivoProcessor.h"

#include "../processor/ProcessorTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "support/FullDisk.h"
#include "support/GestureRecorder.h"
#include "text/Localisation.h"

#include <gtest/gtest.h>

namespace
{
juce::File presetsFolder() { return GrivoProcessor::getDataFolder().getChildFile ("Presets"); }

void writePresets (std::initializer_list<const char*> names)
{
    presetsFolder().createDirectory();
    for (auto* name : names)
        presetsFolder().getChildFile (juce::String (name) + ".grivopreset").replaceWithText ("<Grivo/>");
}

// A controller on a plug-in processor (which has none of its own), fed
// through the MIDI callback exactly as a device thread would feed it.
struct MidiRig : ::testing::Test
{
    GrivoProcessor p;
    FakeMidiDevices devices;
    std::unique_ptr<MidiControl> control;

    void SetUp() override { make(); }
    void TearDown() override
    {
        control.reset();
        MidiControl::settingsFile().deleteFile();
        presetsFolder().deleteRecursively();
    }

    void make()
    {
        control.reset();
        control = std::make_unique<MidiControl> (p, devices.source());
        control->stopTimer(); // the test drives the timer
    }

    void send (const juce::MidiMessage& m) { control->handleIncomingMidiMessage (nullptr, m); }
    void tick() { control->timerCallback(); }

    void cc (int number, int value, int channel = 1)
    {
        send (juce::MidiMessage::controllerEvent (channel, number, value));
        tick();
    }

    void program (int number, int channel = 1)
    {
        send (juce::MidiMessage::programChange (channel, number));
        tick();
    }

    float normalised (const juce::String& id) { return p.parameters.getParameter (id)->getValue(); }
    juce::String current() { return p.getCurrentPresetName(); }
};

constexpr int tunerCc = 84;

//==============================================================================
// Which values of a footswitch run its action, in both modes. A momentary
// switch sends 127 on press and 0 on release; a latching one sends 127 and 0
// on alternate presses. The wire looks the same: what the mode decides is
// whether a 0 is a press.
TEST_F (MidiRig, FootswitchFilterRunsActionsOnTheRightValues)
{
    struct Case
    {
        const char* what;
        bool toggleMode;
        std::vector<std::pair<int, int>> valuesAndChannels;
        int expectedRuns;
    };
    const Case cases[] = {
        { "momentary switch, two presses, momentary mode", false, { { 127, 1 }, { 0, 1 }, { 127, 1 }, { 0, 1 } }, 2 },
        { "momentary switch, two presses, toggle mode", true, { { 127, 1 }, { 0, 1 }, { 127, 1 }, { 0, 1 } }, 4 },
        { "latching switch, four presses, toggle mode", true, { { 127, 1 }, { 0, 1 }, { 127, 1 }, { 0, 1 } }, 4 },
        { "latching switch, four presses, momentary mode", false, { { 127, 1 }, { 0, 1 }, { 127, 1 }, { 0, 1 } }, 2 },
        { "momentary threshold lies between 63 and 64", false, { { 63, 1 }, { 64, 1 }, { 1, 1 }, { 100, 1 } }, 2 },
        { "toggle mode ignores a repeated value", true, { { 127, 1 }, { 127, 1 }, { 127, 1 } }, 1 },
        { "toggle mode: the first value always passes, even 0", true, { { 0, 1 }, { 0, 1 } }, 1 },
        { "toggle mode: channels share one last value", true, { { 127, 1 }, { 127, 2 }, { 0, 16 } }, 2 },
        { "momentary mode: repeats of a high value all run", false, { { 127, 1 }, { 127, 1 } }, 2 },
    };

    for (const auto& c : cases)
    {
        make();
        control->toggleMode = c.toggleMode;
        for (auto [value, channel] : c.valuesAndChannels)
            cc (tunerCc, value, channel);
        EXPECT_EQ (control->tunerRequests.load(), c.expectedRuns) << c.what;
    }
}

TEST_F (MidiRig, FirstValueInToggleModeIsPerControllerNumber)
{
    control->toggleMode = true;
    control->cc[6] = 20;
    cc (21, 127); // an unassigned number remembers its value too
    cc (20, 127);
    EXPECT_EQ (control->tunerRequests.load(), 1);
}

//==============================================================================
TEST_F (MidiRig, PedalSwitchesFlipTheirSlotAsOneGestureEach)
{
    GestureRecorder gestures (p);
    for (int pedal = 1; pedal <= 4; ++pedal)
    {
        const auto id = "slot" + juce::String (pedal) + ".on";
        const float before = normalised (id);
        gestures.clear();
        cc (79 + pedal, 127);
        EXPECT_NE (normalised (id), before) << id;
        EXPECT_TRUE (gestures.oneGesture (id)) << id;
        for (int other = 1; other <= 16; ++other)
            if (other != pedal)
            {
                EXPECT_TRUE (gestures.of ("slot" + juce::String (other) + ".on").empty());
            }

        cc (79 + pedal, 0);   // the release does nothing
        cc (79 + pedal, 127); // the next press flips back
        EXPECT_EQ (normalised (id), before) << id;
    }
    EXPECT_EQ (control->tunerRequests.load(), 0);
}

// A mapping read from the file may give one number to several actions: all
// of them run, in action order.
TEST_F (MidiRig, ANumberHeldByTwoActionsRunsBoth)
{
    control->cc[2] = 80;
    control->cc[3] = 80;
    control->cc[6] = 80;
    const float one = normalised ("slot1.on"), two = normalised ("slot2.on");
    cc (80, 127);
    EXPECT_NE (normalised ("slot1.on"), one);
    EXPECT_NE (normalised ("slot2.on"), two);
    EXPECT_EQ (control->tunerRequests.load(), 1);
}

//==============================================================================
// The expression pedal sweeps the Black Wah of every slot that holds one, on
// every value, without gestures, and nothing else.
TEST_F (MidiRig, ExpressionMovesEveryBlackWahWithoutGestures)
{
    grivo::test::setParam (p, "slot2.type", 11.0f);
    grivo::test::setParam (p, "slot5.type", 11.0f);
    grivo::test::setParam (p, "slot16.type", 11.0f);
    grivo::test::setParam (p, "slot3.type", 1.0f);
    const float otherBefore = normalised ("slot3.k1");
    const float emptyBefore = normalised ("slot1.k1");

    for (bool toggle : { false, true })
    {
        control->toggleMode = toggle;
        GestureRecorder gestures (p);
        for (int v : { 0, 0, 64, 127, 127, 13 })
        {
            cc (11, v);
            // (the knob keeps to its 0.01 steps on the 0..10 scale)
            for (auto* id : { "slot2.k1", "slot5.k1", "slot16.k1" })
                EXPECT_NEAR (normalised (id), (float) v / 127.0f, 0.0006f) << id << " v " << v;
        }
        EXPECT_FLOAT_EQ (normalised ("slot3.k1"), otherBefore);
        EXPECT_FLOAT_EQ (normalised ("slot1.k1"), emptyBefore);
        for (const auto& e : gestures.events)
            EXPECT_EQ (e.kind, GestureRecorder::Kind::value) << e.id;
        EXPECT_EQ (gestures.of ("slot2.k1").size(), 6u); // repeats included
    }
}

// When the expression number is also another action's, only the wah acts.
TEST_F (MidiRig, ExpressionNumberSharedWithASwitchRunsOnlyTheWah)
{
    writePresets ({ "A", "B" });
    grivo::test::setParam (p, "slot1.type", 11.0f);
    control->cc[0] = 11;
    control->cc[6] = 11;
    cc (11, 127);
    EXPECT_FLOAT_EQ (normalised ("slot1.k1"), 1.0f);
    EXPECT_TRUE (current().isEmpty());
    EXPECT_EQ (control->tunerRequests.load(), 0);

    // and the wah's values leave the switch filter's memory alone
    control->toggleMode = true;
    control->cc[7] = 12;
    cc (11, 127);
    EXPECT_EQ (control->tunerRequests.load(), 1);
}

TEST_F (MidiRig, ExpressionWithoutABlackWahDoesNothing)
{
    GestureRecorder gestures (p);
    cc (11, 90);
    EXPECT_TRUE (gestures.events.empty());
}

//==============================================================================
TEST_F (MidiRig, LearningFollowsTheAcceptanceRules)
{
    struct Case
    {
        const char* what;
        int action;
        bool toggleMode;
        int number, value;
        bool accepted;
    };
    const Case cases[] = {
        { "a footswitch release is not learned", 0, false, 20, 30, false },
        { "63 is still a release", 0, false, 20, 63, false },
        { "a press is learned", 0, false, 20, 64, true },
        { "the expression pedal is learned from any value", 7, false, 20, 0, true },
        { "in toggle mode every value is a press", 2, true, 20, 0, true },
    };

    for (const auto& c : cases)
    {
        MidiControl::settingsFile().deleteFile();
        make();
        control->toggleMode = c.toggleMode;
        control->learnIndex = c.action;
        cc (c.number, c.value);
        if (c.accepted)
        {
            EXPECT_EQ (control->cc[(size_t) c.action], c.number) << c.what;
            EXPECT_EQ (control->learnIndex, -1) << c.what;
            auto xml = juce::parseXML (MidiControl::settingsFile());
            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getIntAttribute ("cc" + juce::String (c.action)), c.number) << c.what;
        }
        else
        {
            EXPECT_EQ (control->cc[(size_t) c.action], MidiControl::defaultCc[(size_t) c.action]) << c.what;
            EXPECT_EQ (control->learnIndex, c.action) << c.what;
            EXPECT_FALSE (MidiControl::settingsFile().exists()) << c.what;
        }
        EXPECT_EQ (control->lastMessage, "CC 20 = " + juce::String (c.value) + " (ch 1)");
    }
}

TEST_F (MidiRig, LearningANumberTakesItFromEveryOtherAction)
{
    control->cc[3] = 85;
    control->cc[5] = 85; // a file may have given one number twice
    control->learnIndex = 0;
    cc (85, 127);

    const std::array<int, 8> expected { 85, -1, 80, -1, 82, -1, 84, 11 };
    EXPECT_EQ (control->cc, expected);
    auto xml = juce::parseXML (MidiControl::settingsFile());
    ASSERT_NE (xml, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (xml->getIntAttribute ("cc" + juce::String (i)), expected[(size_t) i]);

    // learning a number the action already has keeps it
    control->learnIndex = 0;
    cc (85, 127);
    EXPECT_EQ (control->cc[0], 85);
}

// While learning, the footswitch being learned runs nothing and is not
// remembered: after learning, its first value in toggle mode still passes.
TEST_F (MidiRig, LearningRunsNoActionAndLeavesTheFilterAlone)
{
    control->toggleMode = true;
    control->learnIndex = 6;
    const float pedal = normalised ("slot1.on");
    cc (80, 127); // pedal 1's number, now the tuner's
    EXPECT_EQ (control->cc[6], 80);
    EXPECT_EQ (control->cc[2], -1);
    EXPECT_EQ (normalised ("slot1.on"), pedal);
    EXPECT_EQ (control->tunerRequests.load(), 0);

    cc (80, 127);
    EXPECT_EQ (control->tunerRequests.load(), 1);
    EXPECT_EQ (normalised ("slot1.on"), pedal);
}

//==============================================================================
TEST_F (MidiRig, ProgramChangeLoadsPresetsByPositionOnly)
{
    writePresets ({ "10 Lead", "01 Clean", "02 Crunch" });
    struct Case { int program, channel; const char* loaded; const char* shown; };
    const Case cases[] = {
        { 0, 1, "01 Clean", "Program Change 1 (ch 1)" },
        { 2, 16, "10 Lead", "Program Change 3 (ch 16)" },
        { 1, 5, "02 Crunch", "Program Change 2 (ch 5)" },
        { 3, 1, "02 Crunch", "Program Change 4 (ch 1)" },    // beyond the list: nothing loaded
        { 127, 1, "02 Crunch", "Program Change 128 (ch 1)" },
    };
    for (const auto& c : cases)
    {
        const int loadsBefore = p.stateLoadCount.load();
        program (c.program, c.channel);
        EXPECT_EQ (current(), c.loaded) << c.program;
        EXPECT_EQ (control->lastMessage, c.shown);
        EXPECT_EQ (p.stateLoadCount.load(), loadsBefore + (c.program < 3 ? 1 : 0)) << c.program;
    }
}

TEST_F (MidiRig, ProgramChangeWithoutPresetsChangesOnlyTheLastMessage)
{
    program (0);
    EXPECT_EQ (control->lastMessage, "Program Change 1 (ch 1)");
    EXPECT_EQ (p.stateLoadCount.load(), 0);
}

TEST_F (MidiRig, OtherMessagesAreIgnored)
{
    cc (1, 2, 3);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01 };
    const juce::MidiMessage others[] = {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::channelPressureChange (1, 50),
        juce::MidiMessage::aftertouchChange (1, 60, 50),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::midiStart(),
        juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)),
    };
    for (const auto& m : others)
    {
        send (m);
        EXPECT_EQ (control->queue.waiting(), 0u) << m.getDescription();
        control->handle (m); // and handled directly, still nothing
    }
    tick();
    EXPECT_EQ (control->lastMessage, "CC 1 = 2 (ch 3)");
    EXPECT_EQ (control->tunerRequests.load(), 0);
}

//==============================================================================
TEST_F (MidiRig, PresetSteppingWrapsAndStartsFromTheEnds)
{
    writePresets ({ "01 Clean", "02 Crunch", "03 Lead" });
    struct Case { const char* from; int direction; const char* to; };
    const Case cases[] = {
        { "", +1, "01 Clean" },         // nothing loaded yet
        { "", -1, "03 Lead" },
        { "Deleted", +1, "01 Clean" },  // its file is gone
        { "Deleted", -1, "03 Lead" },
        { "02 crunch", +1, "01 Clean" }, // names compare exactly
        { "01 Clean", +1, "02 Crunch" },
        { "02 Crunch", -1, "01 Clean" },
        { "03 Lead", +1, "01 Clean" },
        { "01 Clean", -1, "03 Lead" },
    };
    for (const auto& c : cases)
    {
        if (*c.from == 0)
            p.parameters.state.removeProperty ("presetName", nullptr);
        else
            p.parameters.state.setProperty ("presetName", c.from, nullptr);
        cc (c.direction > 0 ? 86 : 85, 127);
        EXPECT_EQ (current(), c.to) << c.from << " " << c.direction;
    }
}

TEST_F (MidiRig, PresetSteppingWithoutPresetsDoesNothing)
{
    cc (86, 127);
    cc (85, 127);
    EXPECT_EQ (p.stateLoadCount.load(), 0);
    EXPECT_TRUE (current().isEmpty());
}

TEST_F (MidiRig, StepOverOneUnreadablePresetStaysPut)
{
    writePresets ({ "A", "C" });
    presetsFolder().getChildFile ("B.grivopreset").replaceWithText ("not xml");
    p.parameters.state.setProperty ("presetName", "A", nullptr);
    cc (86, 127);
    EXPECT_EQ (current(), "A");
}

// A flood of preset steps (a footswitch held down on a controller that
// repeats, or a runaway device) loads one preset per tick: the one the last
// step lands on, counted from the steps before it. Program changes join the
// same choice, and a pedal switch between steps lands on the preset chosen
// before it, as it would with every step loaded.
TEST_F (MidiRig, PresetStepsOfOneTickLoadOnce)
{
    writePresets ({ "01 Clean", "02 Crunch", "03 Lead", "04 Solo" });
    constexpr int ccMsg = 0, programMsg = -1;
    auto burst = [this] (const std::vector<std::pair<int, int>>& messages)
    {
        const int before = p.stateLoadCount.load();
        for (auto [kind, number] : messages)
            send (kind < 0 ? juce::MidiMessage::programChange (1, number)
                           : juce::MidiMessage::controllerEvent (1, number, 127));
        tick();
        return p.stateLoadCount.load() - before;
    };

    EXPECT_EQ (burst (std::vector<std::pair<int, int>> (255, { ccMsg, 86 })), 1);
    EXPECT_EQ (current(), "03 Lead"); // the first step lands on 01, 254 more: (0 + 254) mod 4
    EXPECT_EQ (p.lastPresetFile().loadFileAsString(), "03 Lead");

    EXPECT_EQ (burst ({ { ccMsg, 86 }, { ccMsg, 85 }, { ccMsg, 85 } }), 1);
    EXPECT_EQ (current(), "02 Crunch");
    EXPECT_EQ (burst ({ { programMsg, 3 }, { ccMsg, 85 } }), 1);
    EXPECT_EQ (current(), "03 Lead");
    EXPECT_EQ (burst ({ { ccMsg, 86 }, { programMsg, 0 } }), 1);
    EXPECT_EQ (current(), "01 Clean");
    EXPECT_EQ (burst ({ { programMsg, 9 } }), 0); // beyond the list: nothing chosen

    // Step, pedal 1, step: both presets load, and the switch lands on the
    // first one only to be replaced by the second's own setting.
    const float stored = normalised ("slot1.on");
    EXPECT_EQ (burst ({ { ccMsg, 86 }, { ccMsg, 80 } }), 1);
    EXPECT_EQ (current(), "02 Crunch");
    EXPECT_NE (normalised ("slot1.on"), stored) << "the switch ran before the preset loaded";
    EXPECT_EQ (burst ({ { ccMsg, 86 }, { ccMsg, 80 }, { ccMsg, 86 } }), 2);
    EXPECT_EQ (current(), "04 Solo");
    EXPECT_EQ (normalised ("slot1.on"), stored);

    // Outside a tick (the dialog, tests) a step loads at once.
    const int before = p.stateLoadCount.load();
    control->stepPreset (+1);
    EXPECT_EQ (p.stateLoadCount.load(), before + 1);
    EXPECT_EQ (current(), "01 Clean");
}

//==============================================================================
// The queue holds 255 messages; more are dropped until the timer drains it,
// and what it holds is handled in arrival order.
TEST_F (MidiRig, QueueHoldsTwoHundredFiftyFiveMessagesInOrder)
{
    control->toggleMode = true;
    for (int i = 0; i < 300; ++i)
        send (juce::MidiMessage::controllerEvent (1 + (i % 16), tunerCc, i % 2 == 0 ? 127 : 0));
    EXPECT_EQ (control->queue.waiting(), 255u);
    tick();
    EXPECT_EQ (control->tunerRequests.load(), 255);
    EXPECT_EQ (control->lastMessage, "CC 84 = 127 (ch 15)"); // message 254 of 0..299
    EXPECT_EQ (control->queue.waiting(), 0u);

    send (juce::MidiMessage::controllerEvent (1, tunerCc, 0));
    tick();
    EXPECT_EQ (control->tunerRequests.load(), 256);
}

// Program changes travel as two bytes; the packed entry carries no stale
// second byte into them, and data bytes arrive masked to seven bits.
TEST_F (MidiRig, QueueEntriesRebuildTheMessage)
{
    const juce::uint8 raw[] = { 0xb3, 0x54, 0x7f };
    send (juce::MidiMessage (raw, 3));
    tick();
    EXPECT_EQ (control->lastMessage, "CC 84 = 127 (ch 4)");
    program (9, 2);
    EXPECT_EQ (control->lastMessage, "Program Change 10 (ch 2)");
}

//==============================================================================
TEST_F (MidiRig, ScansOpenEveryDeviceAndReopenOnlyWhenTheListChanges)
{
    devices.add ("Pedal A", "a");
    devices.add ("Pedal B", "b");
    make();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Pedal A", "Pedal B" }));
    EXPECT_EQ (devices.open(), 2);
    EXPECT_EQ (devices.started, 2);

    control->rescanDevices();
    EXPECT_EQ (devices.opened, 2);
    EXPECT_EQ (devices.closed, 0);

    devices.add ("Pedal C", "c");
    control->rescanDevices();
    EXPECT_EQ (devices.stopped, 2);
    EXPECT_EQ (devices.closed, 2);
    EXPECT_EQ (devices.opened, 5); // the unchanged ones reopened too
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Pedal A", "Pedal B", "Pedal C" }));

    devices.present.erase (devices.present.begin());
    control->rescanDevices();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Pedal B", "Pedal C" }));
    EXPECT_EQ (devices.open(), 2);

    control.reset();
    EXPECT_EQ (devices.open(), 0);
    EXPECT_EQ (devices.stopped, devices.started);
}

// A device that refuses to open is skipped, and the others are not closed and
// reopened on every later scan because of it; every scan tries the refused
// one again, so a controller another program held at the first scan opens
// once it is free, in its place in the system's order.
TEST_F (MidiRig, ADeviceThatFailsToOpenIsRetriedWithoutChurningTheOthers)
{
    devices.add ("Foot B", "foot-b");
    devices.add ("Busy", "busy", false);
    devices.add ("Foot C", "foot-c");
    make();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Foot B", "Foot C" }));

    const int listed = devices.listed;
    for (int i = 0; i < 5 * 100; ++i)
        tick();
    EXPECT_EQ (devices.listed, listed + 5);
    EXPECT_EQ (devices.opened, 2);
    EXPECT_EQ (devices.closed, 0);
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Foot B", "Foot C" }));

    devices.present[1].opens = true; // the other program let go
    for (int i = 0; i < 99; ++i)
        tick();
    EXPECT_EQ (devices.opened, 2) << "retried before the next scan";
    tick();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Foot B", "Busy", "Foot C" }));
    EXPECT_EQ (devices.open(), 3);
    EXPECT_EQ (devices.opened, 3);
    EXPECT_EQ (devices.started, 3);
    EXPECT_EQ (devices.closed, 0);

    // Messages of the late device reach the actions like any other's.
    devices.callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, tunerCc, 127));
    tick();
    EXPECT_EQ (control->tunerRequests.load(), 1);

    for (int i = 0; i < 300; ++i)
        tick();
    EXPECT_EQ (devices.opened, 3);
    EXPECT_EQ (devices.closed, 0);

    // A changed list still closes and reopens everything.
    devices.present.erase (devices.present.begin());
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Busy", "Foot C" }));
    EXPECT_EQ (devices.closed, 3);
    EXPECT_EQ (devices.open(), 2);
}

TEST_F (MidiRig, TimerScansEveryHundredTicks)
{
    make();
    devices.add ("Pedal A", "a");
    for (int i = 0; i < 99; ++i)
        tick();
    EXPECT_TRUE (control->inputNames.isEmpty());
    tick();
    EXPECT_EQ (control->inputNames, juce::StringArray ({ "Pedal A" }));
    EXPECT_EQ (control->ticks, 0);
}

// Messages sent by an open device's callback reach the actions.
TEST_F (MidiRig, DeviceMessagesReachTheActions)
{
    devices.add ("Pedal A", "a");
    make();
    ASSERT_EQ (devices.callback, control.get());
    devices.callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, tunerCc, 127));
    tick();
    EXPECT_EQ (control->tunerRequests.load(), 1);
}

//==============================================================================
std::string repeat (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

struct MidiSettingsFile : MidiRig
{
    void writeSettings (const juce::String& text)
    {
        GrivoProcessor::getDataFolder().createDirectory();
        MidiControl::settingsFile().replaceWithText (text);
    }
};

TEST_F (MidiSettingsFile, SavesTheDefaultsInTheDocumentedForm)
{
    EXPECT_FALSE (MidiControl::settingsFile().exists()); // construction writes nothing
    control->save();

    const auto text = MidiControl::settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MidiSettings");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    const char* names[] = { "toggleMode", "cc0", "cc1", "cc2", "cc3", "cc4", "cc5", "cc6", "cc7" };
    const char* values[] = { "0", "86", "85", "80", "81", "82", "83", "84", "11" };
    ASSERT_EQ (xml->getNumAttributes(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), names[i]);
        EXPECT_EQ (xml->getAttributeValue (i), values[i]);
    }

    control->toggleMode = true;
    control->cc[4] = -1;
    control->save();
    make();
    EXPECT_TRUE (control->toggleMode);
    EXPECT_EQ (control->cc[4], -1);
}

// A mapping changed on a full disk keeps the stored one whole: the next
// start has the old mapping rather than none.
TEST_F (MidiSettingsFile, AFullDiskKeepsTheStoredMapping)
{
    const auto changeTheMapping = [&]
    {
        control->cc[3] = 9;
        control->save();
    };
    EXPECT_TRUE (grivo::test::keepsTheOldFile (MidiControl::settingsFile(), "<MidiSettings toggleMode=\"1\" cc3=\"5\"/>",
                                               changeTheMapping));
    make();
    EXPECT_EQ (control->cc[3], 9);
}

TEST_F (MidiSettingsFile, ReadsValuesWithClampsAndDefaults)
{
    struct Case
    {
        const char* text;
        bool toggleMode;
        int cc3;
    };
    const Case cases[] = {
        { "<MidiSettings cc3=\"300\"/>", false, 127 },
        { "<MidiSettings cc3=\"-7\"/>", false, -1 },
        { "<MidiSettings cc3=\"12\"/>", false, 12 },
        { "<MidiSettings cc3=\" 42 pedal\"/>", false, 42 },
        { "<MidiSettings cc3=\"pedal\"/>", false, 0 },
        { "<MidiSettings cc3=\"\"/>", false, 0 },
        { "<MidiSettings cc3=\"4294967376\"/>", false, 127 }, // would wrap to 80
        { "<MidiSettings cc3=\"-4294967295\"/>", false, -1 },
        { "<MidiSettings toggleMode=\"yes\"/>", true, 81 },
        { "<MidiSettings toggleMode=\" T\"/>", true, 81 },
        { "<MidiSettings toggleMode=\"no\"/>", false, 81 },
        { "<midisettings toggleMode=\"1\" cc3=\"5\"/>", true, 5 }, // any case of the root
        { "<MIDISETTINGS cc3=\"5\"/>", false, 5 },
        { "<Other toggleMode=\"1\" cc3=\"5\"/>", false, 81 },
        { "<MidiSettingsX cc3=\"5\"/>", false, 81 },
        { "not xml", false, 81 },
        { "", false, 81 },
    };
    for (const auto& c : cases)
    {
        writeSettings (c.text);
        make();
        EXPECT_EQ (control->toggleMode, c.toggleMode) << c.text;
        EXPECT_EQ (control->cc[3], c.cc3) << c.text;
        for (int i : { 0, 1, 2, 4, 5, 6, 7 })
            EXPECT_EQ (control->cc[(size_t) i], MidiControl::defaultCc[(size_t) i]) << c.text;
    }
}

// A file the controller cannot use leaves the defaults and stays as it was
// until the user changes the mapping.
TEST_F (MidiSettingsFile, HostileFilesAreLeftAloneUntilAChange)
{
    const std::string hostile[] = {
        "<Other cc0=\"1\"/>",
        "<MidiSettings cc0=\"1\"><?x?>text</MidiSettings>", // the framework's reader would loop on it
        "<MidiSettings cc0=\"1\" a=\"\xff\xfe\"/>",         // not UTF-8
        "<MidiSettings cc0=\"1\" a=\"\xe3\x81",              // cut inside a character
        "<MidiSettings cc0=\"1\">" + repeat ("<a>", 100) + repeat ("</a>", 100) + "</MidiSettings>", // too deep
    };
    GrivoProcessor::getDataFolder().createDirectory();
    for (const auto& bytes : hostile)
    {
        MidiControl::settingsFile().replaceWithData (bytes.data(), bytes.size());
        make();
        EXPECT_EQ (control->cc[0], 86) << bytes;
        control->timerCallback();
        control.reset();
        juce::MemoryBlock after;
        MidiControl::settingsFile().loadFileAsData (after);
        EXPECT_EQ (std::string ((const char*) after.getData(), after.getSize()), bytes);
    }

    make();
    EXPECT_EQ (control->cc[0], 86);
    control->learnIndex = 0;
    cc (30, 127);
    auto xml = juce::parseXML (MidiControl::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("cc0"), 30);
}

TEST_F (MidiSettingsFile, AFileAboveTheCapReadsAsDefaults)
{
    GrivoProcessor::getDataFolder().createDirectory();
    {
        juce::FileOutputStream out (MidiControl::settingsFile());
        ASSERT_TRUE (out.openedOk());
        out << "<MidiSettings cc0=\"1\" pad=\"";
        const juce::String block = juce::String::repeatedString ("x", 1 << 20);
        for (int i = 0; i < 65; ++i)
            out << block;
        out << "\"/>";
    }
    make();
    EXPECT_EQ (control->cc[0], 86);
}

TEST (MidiControlNames, ActionNames)
{
    grivo::lang::setMode (grivo::lang::english);
    const char* expected[] = { "Next preset", "Previous preset", "Pedal 1 on/off", "Pedal 2 on/off",
                               "Pedal 3 on/off", "Pedal 4 on/off", "Tuner", "Wah pedal (expression)" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (MidiControl::actionName (i), expected[i]);
    EXPECT_TRUE (MidiControl::actionName (-1).isEmpty());
    EXPECT_TRUE (MidiControl::actionName (8).isEmpty());
}
} // namespace
