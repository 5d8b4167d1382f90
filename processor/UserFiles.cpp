#include "processor/UserFiles.h"

#include <filesystem>
#include <limits>

namespace grivo
{
bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());
    return std::filesystem::is_regular_file (path, error);
}

bool readUserFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    if (! isRegularFile (file))
        return false;
    const auto size = file.getSize();
    if (size < 0 || size > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    out.setSize ((size_t) size);
    if (size > 0 && in.read (out.getData(), (int) size) != (int) size)
    {
        out.reset();
        return false;
    }
    return true;
}

bool isValidUtf8 (const void* data, size_t size)
{
    return size <= (size_t) std::numeric_limits<int>::max()
        && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size);
}

juce::String readUserFileAsText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (! readUserFile (file, maxBytes, bytes) || ! isValidUtf8 (bytes.getData(), bytes.getSize()))
        return {};
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
}
} // namespace grivo
