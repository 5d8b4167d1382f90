// Host states that carry the user's files: a session names a capture model
// and an impulse response; the saved state embeds both, so that it restores
// with the same sound on a machine where the files are gone, round after round.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <chrono>
#include <thread>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace state_files_test
{

using namespace grivo::hosttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The impulse response reaches the convolution through a background thread:
// every instance runs silent blocks, with pauses, for a second and a half
// before it is heard, so that the new response is in place and faded in for
// all even when a busy machine gives that thread little time (a fixed count
// of short pauses was not always enough under a parallel test run).
void settle (grivo::host::LoadedPlugin& plugin)
{
    plugin.prepare (rate, blockSize);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 48 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1500); ++i)
    {
        silence.clear();
        plugin.plugin().processBlock (silence, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (8));
    }
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// The instance's settled sound: the same phrase is played after each settle
// until two plays in a row agree, since no fixed wait is sure to outlast the
// background load when a parallel test run starves its thread.
juce::AudioBuffer<float> render (grivo::host::LoadedPlugin& plugin)
{
    const auto play = [&plugin]
    {
        settle (plugin);
        auto audio = grivo::host::synthesiseGuitar (rate, 0.6, 2, 0.5f);
        plugin.process (audio);
        return audio;
    };
    auto audio = play();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto again = play();
        const bool same = largestDifference (again, audio) <= 1.0e-4f * std::max (1.0f, again.getMagnitude (0, again.getNumSamples()));
        audio = std::move (again);
        if (same)
            break;
    }
    return audio;
}

float peak (const juce::AudioBuffer<float>& a)
{
    float p = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        p = std::max (p, a.getMagnitude (ch, 0, a.getNumSamples()));
    return p;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            d = std::max (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return d;
}

// The bytes of an embedded file, unpacked the way the state format packs them
// (a zlib stream in the framework's base-64 text form).
juce::MemoryBlock unpack (const juce::String& text)
{
    juce::MemoryBlock packed, out;
    if (! packed.fromBase64Encoding (text))
        return {};
    juce::MemoryInputStream in (packed, false);
    juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    unzip.readIntoMemoryBlock (out);
    return out;
}
} // namespace

TEST (HostStateFiles, EmbeddedModelAndImpulseResponseRestoreTheSameSoundWithoutTheFiles)
{
    const auto folder = freshFolder ("session-files");
    const auto model = writeCaptureModel (folder);
    const auto room = writeImpulseResponse (folder);
    ASSERT_TRUE (model.existsAsFile() && room.existsAsFile());
    juce::MemoryBlock modelBytes, roomBytes;
    ASSERT_TRUE (model.loadFileAsData (modelBytes) && room.loadFileAsData (roomBytes));

    // A session that plays the capture amplifier into the custom cabinet and
    // names the two files.
    auto base = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (base, nullptr);
    juce::String error;
    ASSERT_TRUE (base->setParameter ("amp", "NAM Capture", error)) << error;
    ASSERT_TRUE (base->setParameter ("cab", "Custom IR", error)) << error;
    const auto session = withRootAttributes (base->saveState(), { { "namPath", model.getFullPathName() },
                                                                  { "irPath", room.getFullPathName() } });

    auto first = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (first, nullptr);
    first->restoreState (session);
    const auto saved = first->saveState();
    const auto doc = stateDocument (saved);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (unpack (doc->getStringAttribute ("namEmbed")), modelBytes) << "the model is not embedded as its file";
    EXPECT_EQ (unpack (doc->getStringAttribute ("irEmbed")), roomBytes) << "the impulse response is not embedded as its file";
    EXPECT_EQ (doc->getStringAttribute ("namPath"), model.getFullPathName());
    EXPECT_EQ (doc->getStringAttribute ("irPath"), room.getFullPathName());
    const auto heard = render (*first);
    ASSERT_GT (peak (heard), 1.0e-3f);

    // On a machine without the files: the state brings them back, twice round.
    ASSERT_TRUE (model.deleteFile() && room.deleteFile());
    auto state = saved;
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto next = loadBuiltPlugin (rate, blockSize);
        ASSERT_NE (next, nullptr);
        next->restoreState (state);
        const auto again = next->saveState();
        EXPECT_TRUE (again == saved) << "the state changed on its way through an instance";
        const float difference = largestDifference (render (*next), heard);
        EXPECT_LT (difference, 1.0e-3f * peak (heard)) << "it sounds different";
        std::printf ("round %d: largest difference %.3g at a peak of %.3g\n", round, difference, peak (heard));
        state = again;
    }

    // Without one of the embedded copies (and the files gone) the sound is
    // another: so the copies above were what played.
    const struct { const char* attribute; const char* missing; } withoutOne[] = {
        { "namEmbed", "the capture model" },
        { "irEmbed", "the impulse response" },
    };
    for (const auto& c : withoutOne)
    {
        SCOPED_TRACE (c.missing);
        auto lacking = loadBuiltPlugin (rate, blockSize);
        ASSERT_NE (lacking, nullptr);
        lacking->restoreState (withRootAttributes (saved, { { c.attribute, {} } }));
        const auto sound = render (*lacking);
        const float difference = largestDifference (sound, heard);
        EXPECT_GT (difference, 0.1f * peak (heard));
        std::printf ("without %s: largest difference %.3g, peak %.3g\n", c.missing, difference, peak (sound));
        const auto after = stateDocument (lacking->saveState());
        ASSERT_NE (after, nullptr);
        EXPECT_FALSE (after->hasAttribute (c.attribute)) << "a file that never loaded was embedded";
    }
}
} // namespace state_files_test
