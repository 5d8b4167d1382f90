// The one writer every file of the system goes through: the old file stays
// whole whichever step of a replacement fails, the new bytes are exactly
// what was asked (XML as the framework writes it), and nothing is left
// beside the file.
#include "processor/FileWriting.h"

#include "support/FullDisk.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
#endif

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace file_writing_test
{
using grivo::FileWriteStep;
using grivo::test::bytesOf;
using grivo::test::namesIn;

namespace
{
struct FileWriting : ::testing::Test
{
    juce::File folder;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("writes", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }
};

// Bytes of every value, so that a writer that stops at a zero byte or
// translates line ends shows.
juce::MemoryBlock pattern (size_t size)
{
    juce::MemoryBlock bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST_F (FileWriting, AFailureAtAnyStepKeepsTheOldFileAndSaysWhy)
{
    const struct
    {
        FileWriteStep step;
        const char* name;
    } cases[] = {
        { FileWriteStep::create, "creating the temporary file" },
        { FileWriteStep::write, "writing (half the bytes went in)" },
        { FileWriteStep::flush, "flushing to the disk" },
        { FileWriteStep::close, "closing" },
        { FileWriteStep::rename, "renaming over the old file" },
    };
    const auto file = folder.getChildFile ("State.bin");
    const auto fresh = pattern (20000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Result result = juce::Result::ok();
        EXPECT_TRUE (grivo::test::keepsTheOldFile (
            file, juce::String::repeatedString ("the old state\n", 400),
            [&] { result = grivo::writeFileReplacing (file, fresh); }, c.step));
        EXPECT_TRUE (result.wasOk()) << "the write on a working disk: " << result.getErrorMessage();
        EXPECT_EQ (bytesOf (file), fresh);

        // The failed write said which file it kept.
        file.replaceWithText ("old");
        {
            const grivo::ScopedFileWriteFailure fullDisk (c.step);
            result = grivo::writeFileReplacing (file, fresh);
        }
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("the old file is kept")) << result.getErrorMessage();
    }
}

TEST_F (FileWriting, WritesExactlyTheBytesAndTheFrameworksXml)
{
    juce::XmlElement xml ("GrivoSettings");
    xml.setAttribute ("quality", 2);
    xml.setAttribute ("autoGainDb", -3.4);
    xml.setAttribute ("name", juce::String::repeatedString ("long & \"quoted\" <text> ", 6)); // wraps the line
    xml.createNewChildElement ("PARAM")->setAttribute ("id", "gate");

    const struct
    {
        const char* name;
        juce::XmlElement::TextFormat format;
    } formats[] = {
        { "the default form", {} },
        { "one line without a header", juce::XmlElement::TextFormat().singleLine().withoutHeader() },
    };
    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        const auto ours = folder.getChildFile ("Ours.xml"), theirs = folder.getChildFile ("Theirs.xml");
        ours.replaceWithText ("an older and longer file that the new one must replace entirely, not overwrite in part");
        ASSERT_TRUE (xml.writeTo (theirs, f.format));
        ASSERT_TRUE (grivo::writeXmlFileReplacing (ours, xml, f.format).wasOk());
        EXPECT_EQ (bytesOf (ours), bytesOf (theirs));
    }

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } blocks[] = {
        { "every byte value", pattern (70000) },
        { "nothing: an empty file, not a deleted one", {} },
    };
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.name);
        const auto file = folder.getChildFile ("Data.bin");
        file.replaceWithText ("old");
        ASSERT_TRUE (grivo::writeFileReplacing (file, b.bytes).wasOk());
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (bytesOf (file), b.bytes);
    }

    // A first file in a folder, and nothing beside it.
    const auto first = folder.getChildFile ("Sub").getChildFile ("First.txt");
    first.getParentDirectory().createDirectory();
    ASSERT_TRUE (grivo::writeFileReplacing (first, "Clean", 5).wasOk());
    EXPECT_EQ (first.loadFileAsString(), "Clean");
    EXPECT_EQ (namesIn (first.getParentDirectory()), juce::StringArray ("First.txt"));
}

TEST_F (FileWriting, NoFileNameIsRefusedAndTouchesNothing)
{
    const auto sub = folder.getChildFile ("Folder");
    ASSERT_TRUE (sub.createDirectory());
    sub.getChildFile ("inside.txt").replaceWithText ("kept");
    const struct
    {
        const char* name;
        juce::File file;
    } cases[] = {
        { "a folder", sub },
        { "a file in a missing folder", folder.getChildFile ("Missing").getChildFile ("State.bin") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = namesIn (folder);
        const auto result = grivo::writeFileReplacing (c.file, "new", 3);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (namesIn (folder), before);
        EXPECT_EQ (sub.getChildFile ("inside.txt").loadFileAsString(), "kept");
    }
}

#if ! JUCE_WINDOWS
// A real refusal by the system, with no seam: under a file-size limit a
// write past it takes what fits and then fails, as on a disk that fills up
// while the file is written (the limit is this process's, so the test needs
// no rights to mount a small disk).
TEST_F (FileWriting, ADiskThatFillsUpMidWriteKeepsTheOldFile)
{
    struct FileSizeLimit
    {
        rlimit before {};
        void (*signalBefore) (int) = SIG_DFL;

        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &before);
            signalBefore = std::signal (SIGXFSZ, SIG_IGN); // a refused write, not the end of the process
            rlimit limit = before;
            limit.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limit);
        }
        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &before);
            std::signal (SIGXFSZ, signalBefore);
        }
    };

    const auto file = folder.getChildFile ("Settings.xml");
    const auto old = pattern (12000); // larger than the limit, and there before it
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    const auto before = namesIn (folder);
    juce::Result fits = juce::Result::fail ({}), tooLarge = juce::Result::ok();
    {
        const FileSizeLimit limit (8192);
        tooLarge = grivo::writeFileReplacing (file, pattern (20000));
        fits = grivo::writeFileReplacing (folder.getChildFile ("Small.bin"), pattern (4000));
    }
    EXPECT_TRUE (tooLarge.failed());
    EXPECT_TRUE (tooLarge.getErrorMessage().contains ("the old file is kept")) << tooLarge.getErrorMessage();
    EXPECT_EQ (bytesOf (file), old);
    EXPECT_TRUE (fits.wasOk()) << "a file within the limit: " << fits.getErrorMessage();
    folder.getChildFile ("Small.bin").deleteFile();
    EXPECT_EQ (namesIn (folder), before);
}
#endif
} // namespace file_writing_test
