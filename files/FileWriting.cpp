#include "files/FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace grivo
{
namespace
{
// The step a test makes fail, or -1.
std::atomic<int> failingStep { -1 };

bool failsHere (FileWriteStep step) { return failingStep.load() == (int) step; }

// The temporary names a test hands out, in turn, or none.
std::mutex givenNamesLock;
const juce::StringArray* givenNames = nullptr;
int givenNameIndex = 0;

// ".<name>-<8 hex digits>": hidden, and no longer a name any reader of the
// folder takes for one of its files (a preset's extension is not at its
// end). At most 10 bytes longer than the name, so a preset name of the
// longest length still fits in one name of the file system.
juce::File temporaryBeside (const juce::File& file)
{
    // A generator of its own: writers on other threads (the update check's)
    // share no state through it. A name taken all the same is tried again.
    auto suffix = juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random().nextInt()).paddedLeft ('0', 8);
    {
        const std::lock_guard<std::mutex> guard (givenNamesLock);
        if (givenNames != nullptr && givenNameIndex < givenNames->size())
            suffix = (*givenNames)[givenNameIndex++];
    }
    return file.getSiblingFile ("." + file.getFileName() + "-" + suffix);
}

juce::Result failure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Cannot write " + file.getFullPathName() + " (" + reason + "); the old file is kept");
}

// How many times a new temporary name is tried when one is taken.
constexpr int nameAttempts = 16;

#if JUCE_WINDOWS
juce::String reasonOf (DWORD error)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return "no space left on the disk";
    return "error " + juce::String ((juce::int64) error);
}

// A scanner or an indexer may hold the old file open for a moment: the
// rename is tried a few times before it counts as failed.
bool replaceWith (const juce::File& temp, const juce::File& file)
{
    for (int attempt = 0;; ++attempt)
    {
        if (MoveFileExW (temp.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const auto error = GetLastError();
        if (attempt == 4 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        Sleep (100);
    }
}

// The file a link (a symbolic link or a junction on the way) at the name
// leads to, or the name itself when it is no link. A link that leads
// nowhere is refused: the system does not say where it would lead.
juce::Result findTarget (const juce::File& name, juce::File& file, DWORD& attributes)
{
    file = name;
    attributes = GetFileAttributesW (name.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return juce::Result::ok(); // a new file
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failure (name, "not a file name");
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return juce::Result::ok();

    const HANDLE handle = CreateFileW (name.getFullPathName().toWideCharPointer(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failure (name, "a link that leads to no file (" + reasonOf (GetLastError()) + ")");
    std::vector<wchar_t> path (32768);
    const auto length = GetFinalPathNameByHandleW (handle, path.data(), (DWORD) path.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const auto error = GetLastError();
    CloseHandle (handle);
    if (length == 0 || length >= path.size())
        return failure (name, reasonOf (error));
    juce::String target (path.data(), (size_t) length);
    // "\\?\C:\..." and "\\?\UNC\server\...": the plain forms.
    if (target.startsWith ("\\\\?\\UNC\\"))
        target = "\\\\" + target.substring (8);
    else if (target.startsWith ("\\\\?\\"))
        target = target.substring (4);
    file = juce::File (target);
    attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failure (name, "not a file name");
    return juce::Result::ok();
}

juce::Result replace (const juce::File& name, const char* bytes, size_t size)
{
    juce::File file;
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    if (const auto found = findTarget (name, file, oldAttributes); found.failed())
        return found;

    juce::File temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < nameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temp = temporaryBeside (file);
        handle = failsHere (FileWriteStep::create)
                   ? (SetLastError (ERROR_DISK_FULL), INVALID_HANDLE_VALUE)
                   : CreateFileW (temp.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return failure (file, reasonOf (GetLastError()));

    const auto fail = [&] (DWORD error, bool open)
    {
        if (open)
            CloseHandle (handle);
        DeleteFileW (temp.getFullPathName().toWideCharPointer());
        return failure (file, reasonOf (error));
    };

    for (size_t done = 0; done < size;)
    {
        auto chunk = (DWORD) juce::jmin (size - done, (size_t) (1 << 30));
        const bool injected = failsHere (FileWriteStep::write);
        if (injected)
            chunk = (DWORD) ((size - done) / 2);
        DWORD written = 0;
        if (chunk > 0 && ! WriteFile (handle, bytes + done, chunk, &written, nullptr))
            return fail (GetLastError(), true);
        if (injected || written == 0)
            return fail (ERROR_DISK_FULL, true);
        done += written;
    }
    if (failsHere (FileWriteStep::flush) || ! FlushFileBuffers (handle))
        return fail (failsHere (FileWriteStep::flush) ? ERROR_DISK_FULL : GetLastError(), true);
    if (failsHere (FileWriteStep::close))
        return fail (ERROR_DISK_FULL, true);
    if (! CloseHandle (handle))
        return fail (GetLastError(), false);
    // A read-only file keeps its attribute, which would refuse the rename
    // over it: taken off for the rename, given to the new file after it.
    const bool readOnly = oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    const auto wide = [&file] { return file.getFullPathName().toWideCharPointer(); };
    if (readOnly && ! SetFileAttributesW (wide(), oldAttributes & ~(DWORD) FILE_ATTRIBUTE_READONLY))
        return fail (GetLastError(), false);
    if (failsHere (FileWriteStep::rename) || ! replaceWith (temp, file))
    {
        const auto error = failsHere (FileWriteStep::rename) ? (DWORD) ERROR_ACCESS_DENIED : GetLastError();
        if (readOnly)
            SetFileAttributesW (wide(), oldAttributes);
        return fail (error, false);
    }
    const DWORD kept = oldAttributes == INVALID_FILE_ATTRIBUTES
                         ? 0
                         : oldAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                                            | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0)
        SetFileAttributesW (wide(), kept);
    return juce::Result::ok();
}
#else
juce::String reasonOf (int error) { return std::strerror (error); }

// What stands at the name, as the replacement finds it: the file that a
// link at the name leads to (followed link by link, as an open would), and
// that file's mode and owner when it exists.
struct Target
{
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Links at most this deep, as the system itself follows them.
constexpr int maxLinkHops = 40;

juce::Result findTarget (const juce::File& file, Target& target)
{
    std::string path = file.getFullPathName().toStdString();
    for (int hop = 0;; ++hop)
    {
        struct stat status {};
        if (::lstat (path.c_str(), &status) != 0)
        {
            // Nothing there yet (or a link that leads nowhere yet): the file
            // is made where the name leads.
            if (errno != ENOENT)
                return failure (file, reasonOf (errno));
            break;
        }
        if (! S_ISLNK (status.st_mode))
        {
            if (S_ISDIR (status.st_mode))
                return failure (file, "not a file name");
            if (! S_ISREG (status.st_mode))
                return failure (file, "not a regular file");
            target.exists = true;
            target.status = status;
            break;
        }
        if (hop == maxLinkHops)
            return failure (file, reasonOf (ELOOP));
        std::vector<char> link ((size_t) status.st_size + 2);
        const auto length = ::readlink (path.c_str(), link.data(), link.size());
        if (length < 0)
            return failure (file, reasonOf (errno));
        if ((size_t) length >= link.size())
            return failure (file, "a link that changes while it is read");
        std::string next (link.data(), (size_t) length);
        if (next.empty())
            return failure (file, reasonOf (ENOENT));
        // A relative link is read from the folder that holds it.
        if (next.front() != '/')
            next = path.substr (0, path.rfind ('/') + 1) + next;
        path = next;
    }

    // The temporary file goes into the folder that holds the file itself, so
    // that the rename stays within one file system and one folder.
    const auto slash = path.rfind ('/');
    const auto folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    const auto name = path.substr (slash + 1);
    if (name.empty() || name == "." || name == "..")
        return failure (file, "not a file name");
    char* real = ::realpath (folder.c_str(), nullptr);
    if (real == nullptr)
        return failure (file, reasonOf (errno));
    target.path = std::string (real) + (std::strcmp (real, "/") == 0 ? "" : "/") + name;
    std::free (real);
    return juce::Result::ok();
}

// The replacement keeps the old file's mode and, where the system lets this
// process give it away, its owner and group.
int keepModeAndOwner (int fd, const Target& target)
{
    if (! target.exists)
        return 0;
    const auto& old = target.status;
    // The owner first: a change of owner may clear the set-id bits.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown (fd, old.st_uid, old.st_gid) != 0
        && errno != EPERM)
        return errno;
    if (::fchmod (fd, old.st_mode & 07777) != 0)
        return errno;
    return 0;
}

juce::Result replace (const juce::File& name, const char* bytes, size_t size)
{
    Target target;
    if (const auto found = findTarget (name, target); found.failed())
        return found;
    const juce::File file (juce::String::fromUTF8 (target.path.c_str()));

    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt)
    {
        temp = temporaryBeside (file);
        // A new file only: a link or a file planted at the name is never
        // written through. The mode is what the framework's writers gave.
        fd = failsHere (FileWriteStep::create)
               ? (errno = ENOSPC, -1)
               : ::open (temp.getFullPathName().toRawUTF8(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0)
        return failure (name, reasonOf (errno));

    const auto fail = [&] (int error, bool open)
    {
        if (open)
            ::close (fd);
        ::unlink (temp.getFullPathName().toRawUTF8());
        return failure (name, reasonOf (error));
    };

    if (const int error = keepModeAndOwner (fd, target); error != 0)
        return fail (error, true);

    // A write may take fewer bytes than asked (a disk filling up takes what
    // still fits, then refuses the rest): it goes on from where it stopped.
    for (size_t done = 0; done < size;)
    {
        const bool injected = failsHere (FileWriteStep::write);
        const auto ask = injected ? (size - done) / 2 : size - done;
        const auto written = ask > 0 ? ::write (fd, bytes + done, ask) : 0;
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail (errno, true);
        if (injected || written == 0)
            return fail (ENOSPC, true);
        done += (size_t) written;
    }
    // The disk may report a full disk or a quota only now, when the blocks
    // are allocated.
    if (failsHere (FileWriteStep::flush))
        return fail (ENOSPC, true);
    while (::fsync (fd) != 0)
        if (errno != EINTR)
            return fail (errno, true);
    // A network disk may report a failed write only at the close; the
    // descriptor is gone whatever the close returns.
    if (failsHere (FileWriteStep::close))
        return fail (EIO, true);
    if (::close (fd) != 0 && errno != EINTR)
        return fail (errno, false);
    if (failsHere (FileWriteStep::rename))
        return fail (EACCES, false);
    if (::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return fail (errno, false);

    // The new name itself reaches the disk with the folder (an error here
    // cannot bring the old file back, and the new one is whole).
    const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return juce::Result::ok();
}
#endif
} // namespace

juce::Result writeFileReplacing (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File() || file.isDirectory())
        return failure (file, "not a file name");
    if (data == nullptr && size > 0)
        return failure (file, "no data");
    return replace (file, static_cast<const char*> (data), size);
}

juce::Result writeFileReplacing (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return writeFileReplacing (file, bytes.getData(), bytes.getSize());
}

juce::Result writeXmlFileReplacing (const juce::File& file, const juce::XmlElement& xml,
                                    const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);
    return writeFileReplacing (file, text.getData(), text.getDataSize());
}

void logFailedWrite (const juce::Result& result)
{
    if (result.failed())
        juce::Logger::writeToLog ("GRIVO: " + result.getErrorMessage());
}

ScopedFileWriteFailure::ScopedFileWriteFailure (FileWriteStep step) { failingStep.store ((int) step); }

ScopedFileWriteFailure::~ScopedFileWriteFailure() { failingStep.store (-1); }

ScopedTemporaryNames::ScopedTemporaryNames (const juce::StringArray& given) : suffixes (given)
{
    const std::lock_guard<std::mutex> guard (givenNamesLock);
    givenNames = &this->suffixes;
    givenNameIndex = 0;
}

ScopedTemporaryNames::~ScopedTemporaryNames()
{
    const std::lock_guard<std::mutex> guard (givenNamesLock);
    givenNames = nullptr;
}
} // namespace grivo
