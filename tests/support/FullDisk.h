#pragma once

// The check every writer of a file goes through: on a disk that fails the
// write, the file keeps its old bytes and no temporary file is left beside
// it; on a working disk the same action does write the file (so the check
// is not passed by an action that writes nothing).
#include "files/FileWriting.h"

#include <gtest/gtest.h>

#include <functional>

namespace grivo::test
{
// The names in the folder, hidden ones too.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Stores `old` in the file, runs `write` while every replacement fails at
// the step, and checks the file and its folder; then runs `write` on a
// working disk and checks that the file changed.
inline ::testing::AssertionResult keepsTheOldFile (const juce::File& file, const juce::String& old,
                                                   const std::function<void()>& write,
                                                   FileWriteStep step = FileWriteStep::write)
{
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithText (old, false, false, nullptr))
        return ::testing::AssertionFailure() << "cannot store the old file " << file.getFullPathName();
    const auto oldBytes = bytesOf (file);
    const auto before = namesIn (file.getParentDirectory());
    {
        const ScopedFileWriteFailure fullDisk (step);
        write();
    }
    if (! file.existsAsFile())
        return ::testing::AssertionFailure() << "the old file is gone";
    if (bytesOf (file) != oldBytes)
        return ::testing::AssertionFailure() << "the old file became: " << file.loadFileAsString();
    if (const auto after = namesIn (file.getParentDirectory()); after != before)
        return ::testing::AssertionFailure() << "the folder held " << before.joinIntoString (", ").quoted()
                                             << " and now holds " << after.joinIntoString (", ").quoted();
    write();
    if (bytesOf (file) == oldBytes)
        return ::testing::AssertionFailure() << "the action does not write the file on a working disk";
    return ::testing::AssertionSuccess();
}
} // namespace grivo::test
