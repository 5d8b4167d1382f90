// Host states that carry the user's files: a session names a capture model
// and an impulse response; the saved state embeds both, so that it restores
// with the same sound on a machine where the files are gone, round after round.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace state_files_test
{

using namespace grivo::hosttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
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
    const auto heard = render (*first, rate, blockSize);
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
        const float difference = largestDifference (render (*next, rate, blockSize), heard);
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
        const auto sound = render (*lacking, rate, blockSize);
        const float difference = largestDifference (sound, heard);
        EXPECT_GT (difference, 0.1f * peak (heard));
        std::printf ("without %s: largest difference %.3g, peak %.3g\n", c.missing, difference, peak (sound));
        const auto after = stateDocument (lacking->saveState());
        ASSERT_NE (after, nullptr);
        EXPECT_FALSE (after->hasAttribute (c.attribute)) << "a file that never loaded was embedded";
    }
}
} // namespace state_files_test
