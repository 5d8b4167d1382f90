// Outside input when memory runs out: under an address-space limit a little
// above what the process holds, a host state whose text or embedded files
// need more than that must leave the running state as it was (or applied as
// a whole), never end the host. Each case runs in a child process of its
// own, so that the limit touches nothing else.
#include "processor/GrivoProcessor.h"
#include "amp/models/NamModel.h"
#include "support/AddressSpaceLimit.h"
#include "support/AllocationGuard.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace allocation_failure_test
{

#if GRIVO_ADDRESS_LIMIT_TESTS
namespace
{
using grivo::test::addressSpaceBytes;

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

float gate (GrivoProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }

// States that need memory at every step: a text of 48 MB in one attribute
// (decoded, then parsed), a model text that inflates to 32 MiB (decoded into
// a text, then parsed as a document), and a response that inflates to 32 MiB.
juce::MemoryBlock hostileState (int kind)
{
    juce::XmlElement xml ("Grivo");
    xml.setAttribute ("layout", 8);
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "gate");
    param->setAttribute ("value", -44);
    if (kind == 0)
        xml.setAttribute ("note", juce::String::repeatedString ("x", 48 << 20));
    else
    {
        const auto text = "{\"architecture\":\"Linear\",\"note\":\"" + std::string ((32 << 20) - 64, ' ') + "\"}";
        const auto packed = GrivoProcessor::packEmbedded (juce::MemoryBlock (text.data(), text.size()));
        xml.setAttribute (kind == 1 ? "namPath" : "irPath", kind == 1 ? "/nowhere/Big.nam" : "/nowhere/Big.wav");
        xml.setAttribute (kind == 1 ? "namEmbed" : "irEmbed", packed);
    }
    return blockOf (xml);
}
} // namespace

// Exit 0: the restore returned and the state is the old one or the new one;
// 1: it returned with a state of neither.
TEST (AllocationFailure, AHostStateNeedingMoreMemoryThanThereIsKeepsTheRunningState)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (int kind = 0; kind < 3; ++kind)
        for (const long long headroomMb : { 60, 90, 120, 150, 180 })
            EXPECT_EXIT (
                {
                    GrivoProcessor p;
                    auto* param = p.parameters.getParameter ("gate");
                    param->setValueNotifyingHost (param->convertTo0to1 (-60.0f));
                    const auto state = hostileState (kind);
                    rlimit limit {};
                    getrlimit (RLIMIT_AS, &limit);
                    limit.rlim_cur = (rlim_t) (addressSpaceBytes() + (headroomMb << 20));
                    setrlimit (RLIMIT_AS, &limit);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                    const float now = gate (p);
                    std::_Exit (now == -60.0f || now == -44.0f ? 0 : 1);
                },
                ::testing::ExitedWithCode (0), "")
                << "kind " << kind << ", " << headroomMb << " MB above the process";
}

// A response file loaded while memory runs out: the load either takes the
// new file as a whole (its bytes, names and path) or keeps the old one as a
// whole, at every point where the memory may end (the copy of the file's
// bytes, the decoder's buffers, the hand-over to the convolution).
TEST (AllocationFailure, AResponseLoadNeedingMoreMemoryThanThereIsKeepsTheOldResponse)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto old = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000, 16);
    // 6 MB of file, of which a tenth of a second's frames are decoded.
    const auto large = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 1500000), 48000, 16);
    const juce::File oldFile ("/tmp/grivo-test/Old.wav"), newFile ("/tmp/grivo-test/New.wav");
    for (const long long headroomKb : { 512, 1024, 2048, 4096, 6144, 8192, 12288, 16384, 32768 })
        EXPECT_EXIT (
            {
                // Unprepared, so that the convolution makes no engine on its
                // thread meanwhile: the transform library's planner ends the
                // process when an allocation fails there, which is no part of
                // the load.
                GrivoProcessor p;
                if (! p.loadImpulseResponseData (old, oldFile, true))
                    std::_Exit (2);
                rlimit limit {};
                getrlimit (RLIMIT_AS, &limit);
                limit.rlim_cur = (rlim_t) (addressSpaceBytes() + (headroomKb << 10));
                setrlimit (RLIMIT_AS, &limit);
                const bool loaded = p.loadImpulseResponseData (large, newFile, false);
                const auto& kept = loaded ? large : old;
                const auto& file = loaded ? newFile : oldFile;
                const bool whole = p.irLoaded.load() && p.irData == kept && p.irFile == file.getFullPathName()
                                && p.irDisplayName == file.getFileNameWithoutExtension()
                                && p.parameters.state.getProperty ("irPath").toString() == file.getFullPathName();
                std::_Exit (whole ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "")
            << headroomKb << " kB above the process";
}
#endif

namespace
{
// What of a response load the player sees: the response playing, its file's
// bytes, its names and the path a saved state names.
struct ResponseSeen
{
    bool loaded;
    juce::MemoryBlock bytes;
    juce::String file, name, path;

    static ResponseSeen of (GrivoProcessor& p)
    {
        return { p.irLoaded.load(), p.irData, p.irFile, p.irDisplayName,
                 p.parameters.state.getProperty ("irPath").toString() };
    }
    bool operator== (const ResponseSeen& o) const
    {
        return loaded == o.loaded && bytes == o.bytes && file == o.file && name == o.name && path == o.path;
    }
};

std::ostream& operator<< (std::ostream& out, const ResponseSeen& r)
{
    return out << "{loaded " << r.loaded << ", " << r.bytes.getSize() << " bytes, file " << r.file << ", name " << r.name
               << ", path " << r.path << "}";
}

amp::NamModel& leftCapture (GrivoProcessor& p) { return *dynamic_cast<amp::NamModel*> (p.findAmp ("nam")); }

// The blocks refused in turn: each of the first ones (the planner's own
// tables are made there), then every 97th, of the thousands a capture load
// asks for.
int nextBlock (int nth) { return nth < 24 ? nth + 1 : nth + 97; }

juce::String linearCaptureText()
{
    // Long enough for the partitioned engine: its transforms are planned
    // as it loads.
    namtest::LinearShape shape;
    shape.receptive_field = 6000;
    return juce::String (namtest::linearDocument (shape, 3).dump());
}
} // namespace

// Memory that runs out at any one allocation of a response load, the last
// ones (the hand-over to the convolution, after the file decoded) too: the
// load takes the new file as a whole or leaves the old one as a whole,
// the path a saved state names with it.
TEST (AllocationFailure, AResponseLoadFailingAtAnyAllocationKeepsOneResponseWhole)
{
    const auto oldBytes = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000, 16);
    const auto newBytes = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 3000), 44100, 24);
    const juce::File oldFile ("/tmp/grivo-test/Old.wav"), newFile ("/tmp/grivo-test/New.wav");
    GrivoProcessor p;
    ASSERT_TRUE (p.loadImpulseResponseData (oldBytes, oldFile, true));
    const auto old = ResponseSeen::of (p);
    std::size_t nth = 1;
    for (;; ++nth)
    {
        SCOPED_TRACE ("allocation " + std::to_string (nth));
        bool loaded = false;
        std::size_t calls = 0;
        {
            const grivo::test::ScopedFailingAllocation failing (nth);
            loaded = p.loadImpulseResponseData (newBytes, newFile, false);
            calls = failing.calls();
        }
        if (calls < nth)
        {
            ASSERT_TRUE (loaded) << "the load that met no failure";
            break;
        }
        ASSERT_FALSE (loaded);
        ASSERT_EQ (ResponseSeen::of (p), old);
    }
    EXPECT_GT (nth, 2u) << "the load made no allocation to fail";
    const auto seen = ResponseSeen::of (p);
    EXPECT_TRUE (seen.loaded && seen.bytes == newBytes);
    EXPECT_EQ (seen.path, newFile.getFullPathName());
    EXPECT_EQ (seen.name, "New");
}

namespace
{
std::unique_ptr<juce::XmlElement> savedDocument (GrivoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

// Memory that runs out at any one allocation of a capture's load from a
// restored state is the host's, not the capture's: the capture plays, or its
// copy stays in the state for the next save exactly as the state held it and
// the window hears why. (Every such failure once dropped the copy.)
TEST (AllocationFailure, ACaptureRestoreFailingAtAnyAllocationKeepsTheCaptureForTheNextSave)
{
    using Trouble = GrivoProcessor::FileTrouble;
    const auto capture = juce::String (namtest::waveNetDocument (namtest::tinyWaveNet()).dump());
    const auto old = juce::String (namtest::linearDocument (namtest::LinearShape {}, 5).dump());
    const juce::File oldFile ("/tmp/grivo-test/Old.nam");
    const juce::String path ("/nowhere/Lead.nam");
    const auto packed = GrivoProcessor::packEmbedded (juce::MemoryBlock (capture.toRawUTF8(), capture.getNumBytesAsUTF8()));
    juce::MemoryBlock state;
    {
        juce::XmlElement xml ("Grivo");
        xml.setAttribute ("layout", 8);
        xml.setAttribute ("namPath", path);
        xml.setAttribute ("namEmbed", packed);
        juce::AudioProcessor::copyXmlToBinary (xml, state);
    }

    GrivoProcessor p;
    // Before each try another capture plays, so that the restore loads.
    const auto playOld = [&] { ASSERT_EQ (p.loadNamFromText (old, oldFile, false), ""); };
    const auto restore = [&] { p.setStateInformation (state.getData(), (int) state.getSize()); };

    // The capture's load comes last in the restore: the failures step
    // through the allocations of its unpacking and loading and the tail.
    std::size_t total = 0, load = 0;
    playOld();
    {
        const grivo::test::AllocationGuard counting;
        restore();
        total = counting.count();
    }
    playOld();
    {
        const grivo::test::AllocationGuard counting;
        ASSERT_EQ (p.loadNamFromText (capture, juce::File (path), false), "");
        load = counting.count();
    }
    ASSERT_GT (load, 20u);
    const std::size_t first = total > 2 * load ? total - 2 * load : 1;

    std::size_t nth = first, kept = 0, keptAt = 0;
    for (;; ++nth)
    {
        SCOPED_TRACE ("allocation " + std::to_string (nth));
        playOld();
        std::size_t calls = 0;
        {
            const grivo::test::ScopedFailingAllocation failing (nth);
            restore();
            calls = failing.calls();
        }
        const auto saved = savedDocument (p);
        ASSERT_NE (saved, nullptr);
        if (saved->getStringAttribute ("namPath") != path)
        {
            // The restore was ignored as a whole, before its tree took the
            // place of the running one.
            ASSERT_EQ (p.namFile, oldFile.getFullPathName());
            continue;
        }
        if (p.namFile == path)
        {
            ASSERT_EQ (p.namText, capture);
            ASSERT_EQ (p.captureNotice().trouble, Trouble::none);
        }
        else
        {
            ++kept;
            keptAt = nth;
            ASSERT_EQ (saved->getStringAttribute ("namEmbed"), packed) << "the capture's copy was lost";
            ASSERT_EQ (p.captureNotice().trouble, Trouble::noMemory);
            ASSERT_EQ (p.captureNotice().name, "Lead");
        }
        if (calls < nth)
        {
            ASSERT_EQ (p.namFile, path) << "the restore that met no failure";
            break;
        }
    }
    EXPECT_GT (kept, load / 2) << "the failures missed the capture's load";

    // A copy kept that way is tried at the next preparation, and plays.
    playOld();
    {
        const grivo::test::ScopedFailingAllocation failing (keptAt);
        restore();
    }
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.namFile, path);
    EXPECT_EQ (p.namText, capture);
    EXPECT_EQ (p.captureNotice().trouble, Trouble::none);
}

#if NAMTEST_FAILS_ALIGNED_BLOCKS
// The transform library's own allocator ended the process when memory ran
// out while it planned. Each aligned block the system hands out during a
// capture load (from its file or from a host state) and during a
// preparation is refused in turn: the load is refused with the old capture
// playing, the preparation says it could not prepare and plays silence,
// and a later preparation plays again.
TEST (AllocationFailure, MemoryRefusedToTheTransformLibraryRefusesTheLoadOrThePreparation)
{
    const juce::File oldFile ("/tmp/grivo-test/Old.nam"), newFile ("/tmp/grivo-test/Linear.nam");
    const auto linear = linearCaptureText();
    juce::MemoryBlock linearState;
    {
        GrivoProcessor source;
        ASSERT_EQ (source.loadNamFromText (linear, newFile, false), "");
        source.getStateInformation (linearState);
    }

    const struct
    {
        const char* name;
        std::function<bool (GrivoProcessor&)> load; // true: the new capture plays
    } loads[] = {
        { "from its file", [&] (GrivoProcessor& p) { return p.loadNamFromText (linear, newFile, false).isEmpty(); } },
        { "from a host state", [&] (GrivoProcessor& p) {
              p.setStateInformation (linearState.getData(), (int) linearState.getSize());
              return p.namFile == newFile.getFullPathName(); } },
    };
    for (const auto& l : loads)
    {
        SCOPED_TRACE (l.name);
        GrivoProcessor p;
        p.prepareToPlay (48000.0, 256);
        ASSERT_EQ (p.loadNamFromText (juce::String (namtest::waveNetDocument (namtest::tinyWaveNet()).dump()), oldFile, false), "");
        auto* old = leftCapture (p).model.load();
        int nth = 1;
        for (;; nth = nextBlock (nth))
        {
            SCOPED_TRACE ("aligned block " + std::to_string (nth));
            bool loaded = false;
            long calls = 0;
            {
                const namtest::ScopedFailingAlignedBlock failing (nth);
                loaded = l.load (p);
                calls = failing.calls();
            }
            if (calls < nth)
            {
                ASSERT_TRUE (loaded) << "the load that met no failure";
                break;
            }
            ASSERT_FALSE (loaded);
            ASSERT_EQ (leftCapture (p).model.load(), old);
            ASSERT_EQ (p.namFile, oldFile.getFullPathName());
        }
        EXPECT_GT (nth, 2) << "the load planned nothing";
        EXPECT_NE (leftCapture (p).model.load(), old);
    }

    // A preparation at another rate and block plans the cabinets' and the
    // capture's transforms again.
    GrivoProcessor p;
    ASSERT_EQ (p.loadNamFromText (linear, newFile, false), "");
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const auto play = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * i));
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, buffer.getNumSamples());
    };
    int nth = 1;
    for (;; nth = nextBlock (nth))
    {
        SCOPED_TRACE ("aligned block " + std::to_string (nth));
        long calls = 0;
        {
            const namtest::ScopedFailingAlignedBlock failing (nth);
            p.prepareToPlay (96000.0, 480);
            calls = failing.calls();
        }
        if (calls < nth)
        {
            ASSERT_FALSE (p.preparationFailed.load());
            break;
        }
        ASSERT_TRUE (p.preparationFailed.load());
        ASSERT_EQ (play(), 0.0f) << "an unprepared processor plays silence";
    }
    EXPECT_GT (nth, 8) << "the preparation planned nothing";
    for (int b = 0; b < 20; ++b)
        play();
    EXPECT_GT (play(), 0.0f) << "the preparation that met no failure plays";
}
#endif
} // namespace allocation_failure_test
