#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// Replaces the file's contents with the bytes so that the file is either the
// old one or the new one whole, never anything between: the bytes go to a
// new hidden file beside it (".<name>-<8 hex digits>"), every write, the
// flush to the disk and the close are checked, and only then is that file
// renamed over the old one. On any failure (a full disk, a quota, a network
// disk that fails only the flush or the close, a folder that is gone) the
// temporary file is removed, the old file is left as it was and the result
// names the file and the reason. The framework's own writers do not check
// the write into their temporary file (or its close), and moved a cut-off
// file over the old one on a full disk.
//
// What stands at the name is kept: a symbolic link at it is followed to the
// file it leads to, and that file is replaced (its temporary file written in
// that file's folder), so that the link stays a link; the new file takes the
// old one's mode and, where the system lets the process, its owner. A folder
// or a special file (a pipe, a device) at the name is refused.
//
// Writes no file outside the target's folder and never follows a link at the
// temporary file's name. An empty block writes an empty file.
juce::Result writeFileReplacing (const juce::File& file, const void* data, size_t size);
juce::Result writeFileReplacing (const juce::File& file, const juce::MemoryBlock& bytes);

// The document exactly as the framework's XML writer writes it to a file
// (the same bytes for the same format), through writeFileReplacing.
juce::Result writeXmlFileReplacing (const juce::File& file, const juce::XmlElement& xml,
                                    const juce::XmlElement::TextFormat& format = {});

// Tells of a failed write where nobody is there to ask (a settings file
// written as the window closes): one line in the framework's log.
void logFailedWrite (const juce::Result& result);

// The steps of a replacement that a real disk can fail: a full disk fails a
// write part of the way through, a quota or a network disk may fail only the
// flush or the close, and a folder changed under the writer fails the rename.
enum class FileWriteStep
{
    create,
    write,
    flush,
    close,
    rename
};

// While one of these lives, every replacement in the process fails at the
// step as the system would (a failed write has written half of its bytes
// first): how the tests show that each writer keeps the old file.
class ScopedFileWriteFailure
{
public:
    explicit ScopedFileWriteFailure (FileWriteStep step);
    ~ScopedFileWriteFailure();

    ScopedFileWriteFailure (const ScopedFileWriteFailure&) = delete;
    ScopedFileWriteFailure& operator= (const ScopedFileWriteFailure&) = delete;
};

// While one of these lives, the temporary files of the replacements take
// these suffixes in turn (random ones again after the last): how the tests
// plant a file or a link at the name a replacement is going to try.
class ScopedTemporaryNames
{
public:
    explicit ScopedTemporaryNames (const juce::StringArray& suffixes);
    ~ScopedTemporaryNames();

    ScopedTemporaryNames (const ScopedTemporaryNames&) = delete;
    ScopedTemporaryNames& operator= (const ScopedTemporaryNames&) = delete;

private:
    juce::StringArray suffixes;
};
} // namespace grivo
