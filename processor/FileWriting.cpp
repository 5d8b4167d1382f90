#include "processor/FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstring>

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

// ".<name>-<8 hex digits>": hidden, and no longer a name any reader of the
// folder takes for one of its files (a preset's extension is not at its
// end). At most 10 bytes longer than the name, so a preset name of the
// longest length still fits in one name of the file system.
juce::File temporaryBeside (const juce::File& file)
{
    const auto suffix = juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random::getSystemRandom().nextInt())
                            .paddedLeft ('0', 8);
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

juce::Result replace (const juce::File& file, const char* bytes, size_t size)
{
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
    if (failsHere (FileWriteStep::rename) || ! replaceWith (temp, file))
        return fail (failsHere (FileWriteStep::rename) ? ERROR_ACCESS_DENIED : GetLastError(), false);
    return juce::Result::ok();
}
#else
juce::String reasonOf (int error) { return std::strerror (error); }

juce::Result replace (const juce::File& file, const char* bytes, size_t size)
{
    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt)
    {
        temp = temporaryBeside (file);
        // A new file only: a link or a file planted at the name is never
        // written through. The mode is what the framework's writers gave.
        fd = failsHere (FileWriteStep::create)
               ? (errno = ENOSPC, -1)
               : ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0)
        return failure (file, reasonOf (errno));

    const auto fail = [&] (int error, bool open)
    {
        if (open)
            ::close (fd);
        ::unlink (temp.getFullPathName().toRawUTF8());
        return failure (file, reasonOf (error));
    };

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
} // namespace grivo
