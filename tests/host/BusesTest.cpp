/*
 * Checks which channel layouts the built plug-in offers and accepts when it is driven as a host
 * drives it. Each test loads its own instance, so a layout set in one cannot reach another. The
 * tests go from the default buses, through a table of layouts put as questions, to one layout that
 * is applied and then run with audio.
 */
#include "tests/host/HostFixture.h"

using namespace grivo::hosttest;

TEST (HostBuses, DefaultsToStereoInAndOut)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto& plugin = loaded->plugin();
    // The bus counts are asserted first because the layout queries below read bus 0 on each side.
    ASSERT_EQ (plugin.getBusCount (true), 1);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

// A host may also switch a bus off: the framework's VST3 wrapper accepts
// that whatever the processor says and feeds silence, so a refused absent bus
// is not visible from the host side.
TEST (HostBuses, AcceptsMonoOrStereoOnEachSideAndNothingElse)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    // Each refused row pairs one side wider than stereo with a mono or stereo side, so the refusal
    // must come from the wide side.
    const Case cases[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), true },
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false },
        { "5.1 in, stereo out", Set::create5point1(), Set::stereo(), false },
        { "LCR in, mono out", Set::createLCR(), Set::mono(), false },
    };

    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto& plugin = loaded->plugin();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (HostBuses, MonoLayoutProcessesThroughTheHost)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto& plugin = loaded->plugin();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // This must succeed before processing, since the counts below, 1 in and 2 out, describe the
    // applied layout.
    ASSERT_TRUE (plugin.setBusesLayout (layout));
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);

    // The rate matches the 48000 that loadBuiltPlugin uses by default.
    auto audio = grivo::host::synthesiseGuitar (48000.0, 0.5, 1);
    loaded->process (audio);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_TRUE (grivo::host::allFinite (audio));
}
