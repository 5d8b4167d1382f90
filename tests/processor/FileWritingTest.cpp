// The one writer every file of the system goes through: the old file stays
// whole whichever step of a replacement fails, the new bytes are exactly
// what was asked (XML as the framework writes it), and nothing is left
// beside the file.
#include "processor/FileWriting.h"

#include "support/FailingSystemCalls.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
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

// What stands at the name, as the system keeps it: the kind of entry, where
// a link leads, the mode and the owner.
struct Entry
{
    bool isLink = false;
    std::string leadsTo;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

Entry entryAt (const juce::File& file)
{
    Entry e;
    struct stat status {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return e;
    e.isLink = S_ISLNK (status.st_mode);
    if (e.isLink)
    {
        char link[4096] {};
        const auto n = ::readlink (file.getFullPathName().toRawUTF8(), link, sizeof (link) - 1);
        e.leadsTo.assign (link, (size_t) std::max<ssize_t> (n, 0));
    }
    else
    {
        e.mode = status.st_mode & 07777;
        e.owner = status.st_uid;
        e.group = status.st_gid;
    }
    return e;
}

void makeLink (const juce::String& leadsTo, const juce::File& at)
{
    ASSERT_EQ (::symlink (leadsTo.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

// A file kept elsewhere and linked to (as configuration managers keep a
// settings file), a file of a closed mode, a file of another owner: the
// replacement writes the file where the link leads, in that folder, leaves
// the link a link and gives the new file the old one's mode and owner.
TEST_F (FileWriting, WhatStandsAtTheNameIsKept)
{
    const auto kept = folder.getChildFile ("Kept");
    const auto here = folder.getChildFile ("Here");
    ASSERT_TRUE (kept.createDirectory() && here.createDirectory());
    const auto name = here.getChildFile ("Settings.xml");
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* name;
        // The link at the name, in the link's folder's terms ("" for none),
        // a second link in its way, and where the file lies.
        const char* link;
        const char* secondLink;
        const char* lies;
        mode_t mode;
        bool otherOwner;
        bool existsBefore;
    } cases[] = {
        { "a plain file of mode 600", "", "", "Here/Settings.xml", 0600, false, true },
        { "a read-only file (400)", "", "", "Here/Settings.xml", 0400, false, true },
        { "a read-only file (444)", "", "", "Here/Settings.xml", 0444, false, true },
        { "a file of another owner and group", "", "", "Here/Settings.xml", 0640, true, true },
        { "an absolute link", "@Kept/Settings.xml", "", "Kept/Settings.xml", 0600, false, true },
        { "a relative link", "../Kept/Settings.xml", "", "Kept/Settings.xml", 0644, false, true },
        { "a link to a link", "Second.xml", "../Kept/Settings.xml", "Kept/Settings.xml", 0600, false, true },
        { "a link that leads to no file yet", "../Kept/Settings.xml", "", "Kept/Settings.xml", 0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.otherOwner && ! root)
            continue; // only a process of the super-user can give a file away
        kept.deleteRecursively();
        here.deleteRecursively();
        ASSERT_TRUE (kept.createDirectory() && here.createDirectory());
        const auto lies = folder.getChildFile (c.lies);
        if (c.existsBefore)
        {
            ASSERT_TRUE (lies.replaceWithText ("the old settings"));
            ASSERT_EQ (::chmod (lies.getFullPathName().toRawUTF8(), c.mode), 0);
            if (c.otherOwner)
                ASSERT_EQ (::chown (lies.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        }
        const auto linkText = [&] (const char* text) {
            return text[0] == '@' ? folder.getChildFile (text + 1).getFullPathName() : juce::String (text);
        };
        if (*c.link != 0)
            makeLink (linkText (c.link), name);
        if (*c.secondLink != 0)
            makeLink (linkText (c.secondLink), here.getChildFile (c.link));
        const auto before = entryAt (lies);
        const auto linkBefore = entryAt (name);
        const auto namesHere = namesIn (here), namesKept = namesIn (kept);

        const auto fresh = pattern (3000);
        const auto result = grivo::writeFileReplacing (name, fresh);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (bytesOf (lies), fresh);
        EXPECT_EQ (bytesOf (name), fresh);
        const auto after = entryAt (lies);
        EXPECT_FALSE (after.isLink);
        if (c.existsBefore)
        {
            EXPECT_EQ (after.mode, before.mode) << std::oct << after.mode;
            EXPECT_EQ (after.owner, before.owner);
            EXPECT_EQ (after.group, before.group);
        }
        const auto linkAfter = entryAt (name);
        EXPECT_EQ (linkAfter.isLink, linkBefore.isLink);
        EXPECT_EQ (linkAfter.leadsTo, linkBefore.leadsTo);
        // Nothing left beside either (a file made where a link led nowhere
        // is the one new name).
        auto expectedKept = namesKept;
        if (! c.existsBefore)
            expectedKept.add (lies.getFileName());
        EXPECT_EQ (namesIn (here), namesHere);
        EXPECT_EQ (namesIn (kept), expectedKept);
    }
}

// A name the replacement cannot stand for: a loop of links, a link to a
// folder, a pipe, a link to a pipe. Refused, with nothing written anywhere
// (a pipe is not opened, so nobody waits at its other end).
TEST_F (FileWriting, LinkLoopsFoldersAndSpecialFilesAreRefused)
{
    const auto pipe = folder.getChildFile ("Pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sub = folder.getChildFile ("Sub");
    ASSERT_TRUE (sub.createDirectory());
    makeLink ("LoopB", folder.getChildFile ("LoopA"));
    makeLink ("LoopA", folder.getChildFile ("LoopB"));
    makeLink ("Sub", folder.getChildFile ("ToFolder"));
    makeLink ("Pipe", folder.getChildFile ("ToPipe"));
    const auto before = namesIn (folder);
    for (const char* name : { "LoopA", "ToFolder", "Pipe", "ToPipe" })
    {
        SCOPED_TRACE (name);
        const auto result = grivo::writeFileReplacing (folder.getChildFile (name), "new", 3);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("the old file is kept")) << result.getErrorMessage();
        EXPECT_EQ (namesIn (folder), before);
        EXPECT_TRUE (namesIn (sub).isEmpty());
        struct stat status {};
        ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISFIFO (status.st_mode));
    }
}

// Someone who can write into the folder plants a file, or a link to a file
// of the victim's, at the temporary name a replacement is going to try: the
// replacement never opens what it did not make, takes another name and
// succeeds, and when every name it tries is taken it fails cleanly.
TEST_F (FileWriting, APlantAtTheTemporaryNameIsNeverWrittenThrough)
{
    const auto file = folder.getChildFile ("State.bin");
    const auto victim = folder.getChildFile ("Elsewhere").getChildFile ("Victim.txt");
    ASSERT_TRUE (victim.getParentDirectory().createDirectory() && victim.replaceWithText ("the victim's own"));
    const auto planted = [&] (int i) { return file.getSiblingFile (".State.bin-" + juce::String::formatted ("%08x", i)); };
    juce::StringArray suffixes;
    for (int i = 0; i < 40; ++i)
        suffixes.add (juce::String::formatted ("%08x", i));

    const struct
    {
        const char* name;
        int plants; // names 0 .. plants - 1 taken, in turn a file and a link
        bool writes;
    } cases[] = {
        { "a file and a link at the first two names", 2, true },
        { "every name the replacement tries", 40, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText ("old"));
        for (int i = 0; i < c.plants; ++i)
            if (i % 2 == 0)
                ASSERT_TRUE (planted (i).replaceWithText ("planted"));
            else
                makeLink (victim.getFullPathName(), planted (i));
        juce::Result result = juce::Result::ok();
        {
            const grivo::ScopedTemporaryNames names (suffixes);
            result = grivo::writeFileReplacing (file, "new", 3);
        }
        EXPECT_EQ (result.wasOk(), c.writes) << result.getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), c.writes ? "new" : "old");
        EXPECT_EQ (victim.loadFileAsString(), "the victim's own");
        for (int i = 0; i < c.plants; ++i)
        {
            const auto entry = entryAt (planted (i));
            EXPECT_EQ (entry.isLink, i % 2 == 1) << i;
            if (i % 2 == 0)
                EXPECT_EQ (planted (i).loadFileAsString(), "planted") << i;
            planted (i).deleteFile();
        }
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Elsewhere", "State.bin"));
    }
}

 #if GRIVO_FAILING_SYSTEM_CALLS
// A disk that reports a lost write only when the file is flushed or closed
// (a network disk, a quota counted late), failed in the system call itself
// rather than in the writer: the replacement must read the call's answer.
TEST_F (FileWriting, AFlushOrCloseTheSystemFailsKeepsTheOldFile)
{
    using grivo::test::SystemCall;
    const struct
    {
        const char* name;
        SystemCall call;
    } cases[] = {
        { "the flush", SystemCall::fsync },
        { "the close", SystemCall::close },
    };
    const auto file = folder.getChildFile ("State.bin");
    const auto old = pattern (5000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
        const auto before = namesIn (folder);
        juce::Result result = juce::Result::ok();
        int calls = 0;
        {
            const grivo::test::ScopedFailingCall failing (c.call, 1);
            result = grivo::writeFileReplacing (file, pattern (9000));
            calls = failing.calls();
        }
        EXPECT_GE (calls, 1) << "the writer made no such call";
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("the old file is kept")) << result.getErrorMessage();
        EXPECT_EQ (bytesOf (file), old);
        EXPECT_EQ (namesIn (folder), before);
    }
}
 #endif
#endif
} // namespace file_writing_test
