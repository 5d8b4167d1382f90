/*
 * Loads the built plug-in the way a host does and checks two things: that its audio stays finite
 * under harsh input, and that its parameter values survive a save and restore. The processing
 * tests feed one deliberately rough signal through differing block sizes and through each
 * amplifier. The state tests carry settings from one instance to another, in memory, and through a
 * file on disk. Instances that must not inherit anything are loaded afresh, so a comparison starts
 * from default settings.
 */
#include "tests/host/HostFixture.h"

#include <cmath>

using namespace grivo::hosttest;

namespace
{
// A hard test input: the plucked signal near full scale, then a full-scale
// square burst and digital silence, which is where denormals and unstable
// filters show up.
juce::AudioBuffer<float> hardInput (double rate, double seconds)
{
    auto audio = grivo::host::synthesiseGuitar (rate, seconds, 2, 0.95f);
    // The second half is overwritten: with 24000 samples the guitar keeps 0 to 11999, the square
    // runs from 12000 to 17999 and zeros fill the rest. The square flips sign every 40 samples,
    // which is 600 Hz at 48 kHz.
    const int n = audio.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = n / 2; i < n; ++i)
            audio.setSample (ch, i, i < 3 * n / 4 ? (((i / 40) & 1) ? 1.0f : -1.0f) : 0.0f);
    return audio;
}

// Largest absolute sample over all channels; start + count must stay within the buffer.
float peakOf (const juce::AudioBuffer<float>& audio, int start, int count)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, start, count));
    return peak;
}
} // namespace

TEST (HostProcessing, OutputStaysFiniteForVaryingBlockSizes)
{
    const std::vector<std::vector<int>> patterns { { 256 }, { 1, 17, 256, 100, 3 }, { 64, 255, 128 } };
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE ("first block size " + std::to_string (pattern.front()));
        // A new instance for each pattern keeps filter memory from one run out of the next.
        auto loaded = loadBuiltPlugin();
        ASSERT_NE (loaded, nullptr);
        auto audio = hardInput (48000.0, 0.5);
        loaded->process (audio, pattern);
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_TRUE (grivo::host::allFinite (audio));
    }
}

TEST (HostProcessing, EveryAmpGivesFiniteSoundingOutput)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto* amp = loaded->findParameter ("amp");
    ASSERT_NE (amp, nullptr);
    const auto amps = grivo::host::LoadedPlugin::optionTexts (*amp);
    // The exact count makes adding or removing an amplifier fail here until the number is updated.
    ASSERT_EQ (amps.size(), 15);
    for (const auto& name : amps)
    {
        SCOPED_TRACE (name);
        juce::String error;
        ASSERT_TRUE (loaded->setParameter ("amp", name, error)) << error;
        auto audio = hardInput (48000.0, 0.4);
        loaded->process (audio, { 256, 31 });
        EXPECT_TRUE (grivo::host::allFinite (audio));
        // Every circuit model passes a loud guitar; the capture amplifier
        // without a model may be silent.
        if (name != "NAM Capture")
        {
            // Only the first half is measured, since that is where the guitar plays; the
            // full-scale square after it could hide an amplifier that mutes the guitar.
            EXPECT_GT (peakOf (audio, 0, audio.getNumSamples() / 2), 1.0e-4f);
        }
    }
}

TEST (HostState, SavedStateRestoresIntoAFreshInstance)
{
    const std::pair<const char*, const char*> settings[] = {
        { "amp", "Bass 300" }, { "input", "3.5" }, { "cab", "8x10 Bass" }, { "limiter", "Off" },
        { "micB.position", "0.8" }, { "slot1.type", "Rodent" }, { "slot1.k2", "7.5" },
        { "slot16.ratio", "ALL" }, { "bass300.freq", "1.6K" }, { "jubilee.gain", "9" }, { "mic.blend", "40" },
    };

    auto first = loadBuiltPlugin();
    ASSERT_NE (first, nullptr);
    for (const auto& [id, value] : settings)
    {
        juce::String error;
        ASSERT_TRUE (first->setParameter (id, value, error)) << error;
    }
    const auto state = first->saveState();
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadBuiltPlugin();
    ASSERT_NE (second, nullptr);
    const auto& a = first->plugin().getParameters();
    const auto& b = second->plugin().getParameters();
    ASSERT_EQ (a.size(), b.size());
    int differing = 0;
    for (int i = 0; i < a.size(); ++i)
        differing += std::abs (a[i]->getValue() - b[i]->getValue()) > 1.0e-6f ? 1 : 0;
    // Exactly 11 parameters must differ, so each setting above has to be off its default and must
    // not move another parameter; otherwise the restore check below could pass without restoring
    // anything.
    EXPECT_EQ (differing, (int) std::size (settings)) << "a fresh instance should differ in every setting";

    second->restoreState (state);
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 1.0e-6) << a[i]->getName (100);

    // The restored instance processes, and its state survives a second round.
    auto audio = hardInput (48000.0, 0.2);
    second->process (audio);
    EXPECT_TRUE (grivo::host::allFinite (audio));
    auto third = loadBuiltPlugin();
    ASSERT_NE (third, nullptr);
    // The third instance is compared with the first, not the second, so the values are held to the
    // original after two rounds.
    third->restoreState (second->saveState());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR (third->plugin().getParameters()[i]->getValue(), a[i]->getValue(), 1.0e-6);
}

TEST (HostState, StateFileRoundTripAndMissingFile)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("state", ".bin");
    juce::String error;
    ASSERT_TRUE (loaded->saveStateFile (file, error)) << error;
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, loaded->saveState());
    EXPECT_TRUE (loaded->restoreStateFile (file, error)) << error;
    // Deleting the file just restored turns the same path into the missing-file case.
    file.deleteFile();
    EXPECT_FALSE (loaded->restoreStateFile (file, error));
    EXPECT_TRUE (error.contains ("Cannot read"));
}
