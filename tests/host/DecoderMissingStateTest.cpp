// A bundle copied without its decoder program cannot decode a response, and
// that says nothing about the response: a state restored there keeps its
// embedded copy for the host's next save, unchanged, and that save plays the
// response where the program is.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <gtest/gtest.h>

namespace decoder_missing_state_test
{
using namespace grivo::hosttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The built bundle copied into `folder`; the decoder program in the copy.
juce::File copyOfBundle (const juce::File& folder, juce::File& decoder)
{
    const auto copy = folder.getChildFile (builtBundle().getFileName());
    EXPECT_TRUE (builtBundle().copyDirectoryTo (copy));
    for (const auto& entry : juce::RangedDirectoryIterator (copy, true, "grivo-decoder*", juce::File::findFiles))
        decoder = entry.getFile();
    EXPECT_TRUE (decoder.existsAsFile()) << "the bundle holds no decoder program";
    return copy;
}

// Packed at another level than the plug-in packs: a copy that comes back
// unchanged was kept, not decoded and packed anew.
juce::String packedAtLevelOne (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 1);
        zip.write (bytes.getData(), bytes.getSize());
    }
    return out.getMemoryBlock().toBase64Encoding();
}
} // namespace

TEST (HostDecoderMissing, AStateRestoredWithoutTheDecoderKeepsItsResponseForASaveThatPlaysIt)
{
    const auto folder = freshFolder ("decoder-missing");
    juce::MemoryBlock room;
    ASSERT_TRUE (writeImpulseResponse (folder).loadFileAsData (room));

    auto complete = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (complete, nullptr);
    juce::String error;
    ASSERT_TRUE (complete->setParameter ("cab", "Custom IR", error)) << error;
    const auto withoutRoom = complete->saveState();
    const auto embedded = packedAtLevelOne (room);
    ASSERT_NE (embedded, packed (room));
    const auto state = withRootAttributes (withoutRoom, { { "irPath", "/tmp/grivo-missing/Test Room.wav" }, { "irEmbed", embedded } });
    complete->restoreState (state);
    const auto withRoom = render (*complete, rate, blockSize);
    complete->restoreState (withoutRoom);
    const auto noRoom = render (*complete, rate, blockSize);
    ASSERT_GT (largestDifference (withRoom, noRoom), 0.1f * peak (withRoom)) << "the room cannot be heard";

    juce::File decoder;
    const auto bundle = copyOfBundle (folder, decoder);
    ASSERT_TRUE (decoder.deleteFile());
    juce::String loadError;
    auto bare = grivo::host::LoadedPlugin::load (bundle, rate, blockSize, loadError);
    ASSERT_NE (bare, nullptr) << loadError;
    bare->restoreState (state);
    const auto saved = bare->saveState();
    const auto document = stateDocument (saved);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("irEmbed"), embedded) << "the response's copy was lost or changed";

    // The saved state, restored where the program is, plays the room.
    auto elsewhere = loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (elsewhere, nullptr);
    elsewhere->restoreState (saved);
    EXPECT_LT (largestDifference (render (*elsewhere, rate, blockSize), withRoom), 1.0e-4f * peak (withRoom));

}
} // namespace decoder_missing_state_test
