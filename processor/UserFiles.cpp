/*
 * Loads outside files in stages, each of which may refuse: readUserFile checks the file's type and
 * size and copies its bytes, isValidUtf8 or isReadableXml checks those bytes, and only then does
 * JUCE build a String or parse XML from them. Nothing is kept between calls; a refusal shows up as
 * false, an empty text or nullptr.
 */
#include "processor/UserFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace grivo
{
bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    // With an error_code, a path that is missing or cannot be queried gives false instead of an
    // exception.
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
    // An empty file skips the read and succeeds with an empty block. read takes an int count, so
    // maxBytes has to stay within int's range.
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

bool isReadableXml (const void* data, size_t size)
{
    if (! isValidUtf8 (data, size))
        return false;
    const auto* begin = static_cast<const char*> (data);
    const auto* end = std::find (begin, begin + size, '\0');
    const auto* at = begin;
    if (end - at >= 3 && std::memcmp (at, "\xEF\xBB\xBF", 3) == 0)
        at += 3;
    while (at < end && juce::CharacterFunctions::isWhitespace (*at))
        ++at;
    const char declaration[] = "<?xml";
    const char close[] = "?>";
    if (end - at >= 5 && std::memcmp (at, declaration, 5) == 0)
    {
        // Searching from just after the five matched bytes lets "<?xml?>" close at offset 5, which
        // leaves at on offset 7.
        at = std::search (at + 5, end, close, close + 2);
        if (at == end)
            return false;
        at += 2;
    }
    // Past the declaration, "<?" anywhere refuses the document, even inside a comment or an
    // attribute value.
    const char open[] = "<?";
    return std::search (at, end, open, open + 2) == end;
}

std::unique_ptr<juce::XmlElement> readUserXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readUserFile (file, maxXmlFileBytes, bytes) || ! isReadableXml (bytes.getData(), bytes.getSize()))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()));
}
} // namespace grivo
