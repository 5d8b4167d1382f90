// The one writer every file of the system goes through: the old file stays
// whole whichever step of a replacement fails, the new bytes are exactly
// what was asked (XML as the framework writes it), and nothing is left
// beside the file.
#include "files/FileWriting.h"

#include "support/FailingSystemCalls.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <cstring>
 #include <fcntl.h>
 #include <filesystem>
 #include <map>
 #include <optional>
 #include <set>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif
#ifdef __linux__
 #include <linux/fs.h>
 #include <sys/ioctl.h>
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

// Everything under the folder as the system keeps it, by path from the
// folder: a file's bytes, a link's text, a folder's mark. Hidden names too,
// so that a temporary file left anywhere shows.
std::map<std::string, std::string> treeOf (const juce::File& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    const fs::path base (root.getFullPathName().toStdString());
    for (const auto& entry : fs::recursive_directory_iterator (base))
    {
        const auto path = entry.path().lexically_relative (base).string();
        if (entry.is_symlink())
            tree[path] = "link to " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            tree[path] = "folder";
        else
        {
            const auto bytes = bytesOf (juce::File (entry.path().string()));
            tree[path] = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
    }
    return tree;
}

std::string describe (const std::map<std::string, std::string>& tree)
{
    std::string text;
    for (const auto& [path, what] : tree)
        text += "\n  " + path + ": " + (what.size() > 40 ? std::to_string (what.size()) + " bytes" : what);
    return text;
}

// A group of this process's other than its own: as the super-user any
// group, otherwise one of its supplementary groups (none: -1).
gid_t anotherGroup()
{
    if (::geteuid() == 0)
        return 65534;
    std::vector<gid_t> groups ((size_t) std::max (::getgroups (0, nullptr), 0));
    groups.resize ((size_t) std::max (::getgroups ((int) groups.size(), groups.data()), 0));
    for (const auto g : groups)
        if (g != ::getegid())
            return g;
    return (gid_t) -1;
}

// A file kept elsewhere and linked to (as configuration managers keep a
// settings file), a file of a closed mode, a file of another owner or group:
// the replacement writes the file where the link leads, in that folder,
// leaves the link a link and gives the new file the old one's mode, owner
// and group. Nothing else anywhere changes.
TEST_F (FileWriting, WhatStandsAtTheNameIsKept)
{
    enum Whose
    {
        own,
        other
    };
    const struct
    {
        const char* name;
        // The link at the name, in the name's folder's terms ("" for none;
        // "@" for a path from the test's folder, written absolute), a second
        // link where the first leads, in that link's folder's terms, and
        // where the file lies.
        const char* link;
        const char* secondLink;
        const char* lies;
        mode_t mode;
        Whose owner, group;
        bool existsBefore;
    } cases[] = {
        { "a plain file of mode 600", "", "", "Here/Settings.xml", 0600, own, own, true },
        { "a read-only file (400)", "", "", "Here/Settings.xml", 0400, own, own, true },
        { "a read-only file (444)", "", "", "Here/Settings.xml", 0444, own, own, true },
        { "a file of another owner and group", "", "", "Here/Settings.xml", 0640, other, other, true },
        { "a file of another owner, in the player's group", "", "", "Here/Settings.xml", 0640, other, own, true },
        { "the player's own file of another group", "", "", "Here/Settings.xml", 0640, own, other, true },
        // Giving a file to a group clears its set-group-id bit.
        { "the player's own set-group-id file of another group", "", "", "Here/Settings.xml", 02750, own, other, true },
        { "an absolute link", "@Kept/Settings.xml", "", "Kept/Settings.xml", 0600, own, own, true },
        { "a relative link", "../Kept/Settings.xml", "", "Kept/Settings.xml", 0644, own, own, true },
        { "a link to a link", "Second.xml", "../Kept/Settings.xml", "Kept/Settings.xml", 0600, own, own, true },
        // Read from the name's folder, the second link would lead to
        // Kept/Settings.xml, which is there too.
        { "a relative link reached through a link in another folder", "../Other/Deep/Mid.xml", "../Kept/Settings.xml",
          "Other/Kept/Settings.xml", 0600, own, own, true },
        { "a link that leads to no file yet", "../Kept/Settings.xml", "", "Kept/Settings.xml", 0, own, own, false },
    };
    const auto here = folder.getChildFile ("Here");
    const auto name = here.getChildFile ("Settings.xml");
    const bool root = ::geteuid() == 0;
    const gid_t otherGroup = anotherGroup();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if ((c.owner == other && ! root) || (c.group == other && otherGroup == (gid_t) -1))
        {
            std::printf ("skipped, this process cannot give a file away: %s\n", c.name);
            continue;
        }
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            ASSERT_TRUE (f.deleteRecursively());
        for (const auto* sub : { "Here", "Kept", "Other/Deep", "Other/Kept" })
            ASSERT_TRUE (folder.getChildFile (sub).createDirectory());
        const auto lies = folder.getChildFile (c.lies);
        // A decoy where a link read from the wrong folder would lead.
        if (const auto decoy = folder.getChildFile ("Kept/Settings.xml"); lies != decoy)
        {
            ASSERT_TRUE (decoy.replaceWithText ("a decoy"));
        }
        if (c.existsBefore)
        {
            ASSERT_TRUE (lies.replaceWithText ("the old settings"));
            const uid_t uid = c.owner == own ? ::geteuid() : 65534;
            const gid_t gid = c.group == own ? ::getegid() : otherGroup;
            ASSERT_EQ (::chown (lies.getFullPathName().toRawUTF8(), uid, gid), 0);
            ASSERT_EQ (::chmod (lies.getFullPathName().toRawUTF8(), c.mode), 0);
        }
        const auto linkText = [&] (const char* text) {
            return text[0] == '@' ? folder.getChildFile (text + 1).getFullPathName() : juce::String (text);
        };
        if (*c.link != 0)
            makeLink (linkText (c.link), name);
        if (*c.secondLink != 0)
            makeLink (linkText (c.secondLink), here.getChildFile (c.link));
        const auto before = entryAt (lies);
        ASSERT_EQ (before.mode, c.mode);
        auto expected = treeOf (folder);

        const auto fresh = pattern (3000);
        const auto result = grivo::writeFileReplacing (name, fresh);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (bytesOf (name), fresh);
        const auto after = entryAt (lies);
        EXPECT_FALSE (after.isLink);
        if (c.existsBefore)
        {
            EXPECT_EQ (after.mode, before.mode) << std::oct << after.mode;
            EXPECT_EQ (after.owner, before.owner);
            EXPECT_EQ (after.group, before.group);
        }
        // Only the file where the links lead is new; the links, the decoy
        // and the folders are as they were, and nothing is left beside them.
        expected[folder.getChildFile (c.lies).getRelativePathFrom (folder).toStdString()] =
            std::string (static_cast<const char*> (fresh.getData()), fresh.getSize());
        const auto tree = treeOf (folder);
        EXPECT_TRUE (tree == expected) << "expected:" << describe (expected) << "\nfound:" << describe (tree);
    }
}

// A chain of links is followed exactly as far as the system itself follows
// one when it opens a file, which the test finds by asking the system: at
// that length the file at the chain's end is replaced and every link stays,
// one link more is refused with nothing written.
TEST_F (FileWriting, AChainOfLinksIsFollowedAsFarAsTheSystemFollowsOne)
{
    const auto end = folder.getChildFile ("End.xml");
    ASSERT_TRUE (end.replaceWithText ("the old settings"));
    const auto link = [&] (int n) { return folder.getChildFile ("Link" + juce::String (n)); };
    // Link n leads to link n - 1, link 1 to the file: link n is a chain of n.
    int followed = 0;
    for (int n = 1; n <= 100 && followed == 0; ++n)
    {
        makeLink (n == 1 ? end.getFileName() : link (n - 1).getFileName(), link (n));
        const int fd = ::open (link (n).getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close (fd);
        else
        {
            ASSERT_EQ (errno, ELOOP);
            followed = n - 1;
        }
    }
    ASSERT_GT (followed, 1) << "the system follows a chain of any length";
    const auto old = treeOf (folder);

    const struct
    {
        const char* name;
        int links;
        bool writes;
    } cases[] = {
        { "as many links as the system follows", followed, true },
        { "one link more", followed + 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (end.replaceWithText ("the old settings"));
        const auto result = grivo::writeFileReplacing (link (c.links), "new", 3);
        EXPECT_EQ (result.wasOk(), c.writes) << result.getErrorMessage();
        auto expected = old;
        if (c.writes)
            expected["End.xml"] = "new";
        else
            EXPECT_TRUE (result.getErrorMessage().contains ("the old file is kept")) << result.getErrorMessage();
        const auto tree = treeOf (folder);
        EXPECT_TRUE (tree == expected) << "expected:" << describe (expected) << "\nfound:" << describe (tree);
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
            {
                EXPECT_EQ (planted (i).loadFileAsString(), "planted") << i;
            }
            planted (i).deleteFile();
        }
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Elsewhere", "State.bin"));
    }
}

// Replaces an old file through `write` (which makes the system refuse with
// `error` while it writes the new bytes it is given): the failure says so and
// why, the old file has its old bytes and nothing is left beside it.
template <typename Write>
void expectRefusedAndKept (const juce::File& file, int error, Write&& write)
{
    const auto old = pattern (5000);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    const auto before = namesIn (file.getParentDirectory());
    const juce::Result result = write (pattern (9000));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("the old file is kept")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (std::strerror (error))) << result.getErrorMessage();
    EXPECT_EQ (bytesOf (file), old);
    EXPECT_EQ (namesIn (file.getParentDirectory()), before);
}

 #ifdef __linux__
// A target the system itself will not let a rename replace, with no seam in
// the way: an immutable file and an append-only one (which only a process
// with the right to set those flags can make; elsewhere this is skipped).
// The rename fails, the old file stays, and no hidden file holds the new
// bytes.
TEST_F (FileWriting, ATargetTheSystemWillNotReplaceKeepsTheOldFile)
{
    // Sets the flag on the file while it lives.
    struct FileFlag
    {
        std::string path;
        int flag;
        bool set = false;

        bool change (bool on)
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            int flags = 0;
            bool done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? (flags | flag) : (flags & ~flag);
            done = done && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            ::close (fd);
            return done;
        }
        FileFlag (const juce::File& file, int f) : path (file.getFullPathName().toStdString()), flag (f) { set = change (true); }
        ~FileFlag()
        {
            if (set)
                change (false);
        }
    };

    const struct
    {
        const char* name;
        int flag;
    } cases[] = {
        { "an immutable file", FS_IMMUTABLE_FL },
        { "an append-only file", FS_APPEND_FL },
    };
    const auto file = folder.getChildFile ("State.bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! file.replaceWithText ("probe") || ! FileFlag (file, c.flag).set)
            GTEST_SKIP() << "this process or this disk cannot make " << c.name;
        expectRefusedAndKept (file, EPERM, [&] (const juce::MemoryBlock& fresh) {
            const FileFlag flag (file, c.flag);
            return grivo::writeFileReplacing (file, fresh);
        });
    }
}
 #endif

 #if GRIVO_FAILING_SYSTEM_CALLS
// A disk that reports a lost write only when the file is flushed or closed
// (a network disk, a quota counted late), and a rename the system refuses
// (the target in use as a mount point, immutable, on a read-only or failing
// disk), failed in the system call itself rather than in the writer: the
// replacement must read the call's answer, say the system's reason and
// leave neither the new bytes in a hidden file nor the old file changed.
TEST_F (FileWriting, AFlushCloseOrRenameTheSystemFailsKeepsTheOldFile)
{
    using grivo::test::SystemCall;
    const struct
    {
        const char* name;
        SystemCall call;
        int error;
    } cases[] = {
        { "the flush", SystemCall::fsync, EIO },
        { "the close", SystemCall::close, EIO },
        { "the rename, by a failing disk", SystemCall::rename, EIO },
        { "the rename, over a target in use", SystemCall::rename, EBUSY },
        { "the rename, over an immutable target", SystemCall::rename, EPERM },
        { "the rename, on a disk made read-only", SystemCall::rename, EROFS },
        { "the rename, in a folder that cannot grow", SystemCall::rename, ENOSPC },
    };
    const auto file = folder.getChildFile ("State.bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int calls = 0;
        expectRefusedAndKept (file, c.error, [&] (const juce::MemoryBlock& fresh) {
            const grivo::test::ScopedFailingCall failing (c.call, 1, c.error);
            const auto result = grivo::writeFileReplacing (file, fresh);
            calls = failing.calls();
            return result;
        });
        EXPECT_GE (calls, 1) << "the writer made no such call";
    }
}

// The descriptors this process holds, by number.
std::set<int> openDescriptors()
{
    std::set<int> numbers;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        numbers.insert (std::stoi (entry.path().filename().string()));
    return numbers;
}

// Whichever call of a replacement fails, the temporary file's descriptor is
// closed, and closed once: a second close finds nothing alone, but by then
// another thread (the message thread saving while the update check writes)
// may hold a file under the same number, and that file would be closed
// under it. A missing close leaves a descriptor open for every failed save.
TEST_F (FileWriting, AFailureAtAnyCallClosesTheTemporaryFileOnce)
{
    using grivo::test::SystemCall;
    struct Case
    {
        const char* name;
        std::optional<FileWriteStep> step; // failed by the writer's seam
        std::optional<SystemCall> call;    // or by the system itself
        int error;
        int closes; // the temporary file's, and the folder's after a rename
    };
    const Case cases[] = {
        { "a temporary file that cannot be made", FileWriteStep::create, {}, ENOSPC, 0 },
        { "a mode the disk does not keep", {}, SystemCall::fchmod, EPERM, 1 },
        { "a write half done on a full disk", FileWriteStep::write, {}, ENOSPC, 1 },
        { "a write the disk refuses", {}, SystemCall::write, EIO, 1 },
        { "a flush on a full disk", FileWriteStep::flush, {}, ENOSPC, 1 },
        { "a flush the disk refuses", {}, SystemCall::fsync, EIO, 1 },
        { "a close that reports a lost write", FileWriteStep::close, {}, EIO, 1 },
        { "a close the disk fails", {}, SystemCall::close, EIO, 1 },
        { "a rename the folder refuses", FileWriteStep::rename, {}, EACCES, 1 },
        { "a rename the disk fails", {}, SystemCall::rename, EIO, 1 },
        { "no failure", {}, {}, 0, 2 },
    };
    const auto file = folder.getChildFile ("State.bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An old file to keep, whose mode the new one takes.
        ASSERT_TRUE (file.replaceWithText ("the old state"));
        const auto before = openDescriptors();
        const auto fresh = pattern (9000);
        juce::Result result = juce::Result::ok();
        int closes = 0, closesOfNoDescriptor = 0;
        {
            std::optional<grivo::ScopedFileWriteFailure> injected;
            std::optional<grivo::test::ScopedFailingCall> failing;
            if (c.step)
                injected.emplace (*c.step);
            if (c.call)
                failing.emplace (*c.call, 1, c.error);
            const grivo::test::ScopedCloseCount counted;
            result = grivo::writeFileReplacing (file, fresh);
            closes = counted.closes();
            closesOfNoDescriptor = counted.closesOfNoDescriptor();
        }
        EXPECT_EQ (result.failed(), c.error != 0) << result.getErrorMessage();
        if (c.error != 0)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (std::strerror (c.error))) << result.getErrorMessage();
        }
        EXPECT_EQ (closesOfNoDescriptor, 0) << "a descriptor was closed a second time";
        EXPECT_EQ (closes, c.closes);
        EXPECT_EQ (openDescriptors(), before) << "a descriptor was left open";
    }
}
 #endif
#endif
} // namespace
} // namespace file_writing_test
