#include "files/UserFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace grivo
{
juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("GRIVO");
}

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());
    return std::filesystem::is_regular_file (path, error);
}

#if JUCE_WINDOWS
// No pipes or devices live in the file tree here: the framework's reader does.
bool readUserFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    if (! isRegularFile (file))
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    if (size < 0 || size > maxBytes)
        return false;
    try
    {
        out.setSize ((size_t) size);
        if (size == 0 || in.read (out.getData(), (int) size) == (int) size)
            return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    out.reset();
    return false;
}
#else
namespace
{
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

// Reads until the end of the file, refusing more than maxBytes, so that a
// file growing while it is read cannot grow the block without end.
bool readToEnd (int fd, juce::int64 expected, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.setSize ((size_t) expected + 1);
    juce::int64 done = 0;
    for (;;)
    {
        if (done == (juce::int64) out.getSize())
        {
            if (done > maxBytes)
                return false;
            out.setSize ((size_t) std::min (maxBytes + 1, 2 * done));
        }
        const auto got = ::read (fd, static_cast<char*> (out.getData()) + done, (size_t) ((juce::int64) out.getSize() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    if (done > maxBytes)
        return false;
    out.setSize ((size_t) done);
    return true;
}
} // namespace

bool readUserFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    // The path check spares opening a device in the plain case; the check of
    // the opened descriptor below is the one that counts.
    if (! isRegularFile (file) || maxBytes < 0)
        return false;
    Descriptor d;
    d.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (d.fd < 0)
        return false;
    struct stat info {};
    if (::fstat (d.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0 || (juce::int64) info.st_size > maxBytes)
        return false;
    try
    {
        if (readToEnd (d.fd, (juce::int64) info.st_size, maxBytes, out))
            return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    out.reset();
    return false;
}
#endif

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
    try
    {
        return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

namespace
{
// The blanks the framework's reader skips between the parts of a tag (it
// skips a few more; a tag using those is refused).
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The reader's identifier characters, ASCII only.
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
        || c == '.';
}

bool startsWith (const char* at, const char* end, const char* text)
{
    const auto length = std::strlen (text);
    return (size_t) (end - at) >= length && std::memcmp (at, text, length) == 0;
}

// `text` in lower case; the reader takes named entities in any case.
bool startsWithIgnoringCase (const char* at, const char* end, const char* text)
{
    for (; *text != 0; ++at, ++text)
        if (at == end || (*at >= 'A' && *at <= 'Z' ? *at + ('a' - 'A') : *at) != *text)
            return false;
    return true;
}

const char* skipBlanks (const char* at, const char* end)
{
    while (at < end && isBlank (*at))
        ++at;
    return at;
}

const char* skipName (const char* at, const char* end)
{
    while (at < end && isNameChar (*at))
        ++at;
    return at;
}

// Past the entity or character reference at `at` (an '&'), or nullptr when it
// is not one the reader expands to a single character.
const char* skipReference (const char* at, const char* end)
{
    ++at;
    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (startsWithIgnoringCase (at, end, name))
            return at + std::strlen (name);
    if (at == end || *at != '#')
        return nullptr;
    ++at;
    const bool hex = at < end && (*at == 'x' || *at == 'X');
    if (hex)
        ++at;
    juce::int64 code = 0;
    int digits = 0;
    for (; at < end && *at != ';'; ++at, ++digits)
    {
        const int value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *at)
                              : (*at >= '0' && *at <= '9' ? *at - '0' : -1);
        if (value < 0 || digits >= (hex ? 8 : 12))
            return nullptr;
        code = code * (hex ? 16 : 10) + value;
    }
    // The reader writes the code point as UTF-8 as it is: only real
    // characters other than NUL are let through.
    if (at == end || digits == 0 || code < 1 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return nullptr;
    return at + 1;
}

// The reader copies a text read so far each time it appends to it: once per
// reference and once per run of plain text between them. What a text costs
// it is counted as its references times its length in bytes; `work` sums that
// over the document and is false once the sum is past maxXmlReferenceWork.
bool addReferenceWork (juce::int64 references, const char* begin, const char* end, juce::int64& work)
{
    work += references * (juce::int64) (end - begin);
    return work <= maxXmlReferenceWork;
}

// Past the tag that starts at `at` (a '<' followed by a name character), or
// nullptr when it is not well formed; `empty` tells whether it ends in "/>".
const char* skipTag (const char* at, const char* end, bool& empty, juce::int64& work)
{
    at = skipName (at + 1, end);
    for (int attributes = 0;; ++attributes)
    {
        at = skipBlanks (at, end);
        if (at == end)
            return nullptr;
        if (*at == '>' || (*at == '/' && end - at >= 2 && at[1] == '>'))
        {
            empty = *at == '/';
            return at + (empty ? 2 : 1);
        }
        if (! isNameChar (*at) || attributes == maxXmlAttributes)
            return nullptr;
        at = skipBlanks (skipName (at, end), end);
        if (at == end || *at != '=')
            return nullptr;
        at = skipBlanks (at + 1, end);
        if (at == end || (*at != '"' && *at != '\''))
            return nullptr;
        const char quote = *at++;
        const char* const value = at;
        juce::int64 references = 0;
        while (at < end && *at != quote)
        {
            references += *at == '&' ? 1 : 0;
            at = *at == '&' ? skipReference (at, end) : at + 1;
            if (at == nullptr)
                return nullptr;
        }
        if (at == end || ! addReferenceWork (references, value, at, work))
            return nullptr;
        ++at;
    }
}
} // namespace

bool isReadableXml (const void* data, size_t size)
{
    if (! isValidUtf8 (data, size))
        return false;
    const auto* begin = static_cast<const char*> (data);
    const auto* end = std::find (begin, begin + size, '\0');
    const auto* at = begin;
    if (startsWith (at, end, "\xEF\xBB\xBF"))
        at += 3;
    while (at < end && juce::CharacterFunctions::isWhitespace (*at))
        ++at;
    if (startsWith (at, end, "<?xml"))
    {
        const char close[] = "?>";
        at = std::search (at + 5, end, close, close + 2);
        if (at == end)
            return false;
        at += 2;
    }

    // One pass with a depth count: every step moves forward, nothing recurses.
    int depth = 0;
    juce::int64 work = 0;
    const char* text = at; // the run of text before the next tag
    juce::int64 references = 0;
    while (at < end)
    {
        if (*at == '&')
        {
            ++references;
            at = skipReference (at, end);
            if (at == nullptr)
                return false;
            continue;
        }
        if (*at != '<')
        {
            ++at;
            continue;
        }
        if (! addReferenceWork (references, text, at, work))
            return false;
        references = 0;
        if (startsWith (at, end, "<!--"))
        {
            const char close[] = "-->";
            at = std::search (at + 4, end, close, close + 3);
            if (at == end)
                return false;
            at += 3;
        }
        else if (depth > 0 && startsWith (at, end, "<![CDATA["))
        {
            const char close[] = "]]>";
            at = std::search (at + 9, end, close, close + 3);
            if (at == end)
                return false;
            at += 3;
        }
        else if (depth > 0 && startsWith (at, end, "</"))
        {
            at = std::find (at, end, '>');
            if (at == end)
                return false;
            ++at;
            if (--depth == 0)
                return true; // the reader stops after the first element
        }
        else if (end - at >= 2 && isNameChar (at[1]))
        {
            bool empty = false;
            at = skipTag (at, end, empty, work);
            if (at == nullptr)
                return false;
            if (empty && depth == 0)
                return true;
            if (! empty && ++depth > maxXmlDepth)
                return false;
        }
        else
        {
            return false; // an instruction, a document type or a stray '<'
        }
        text = at;
    }
    return depth == 0;
}

std::unique_ptr<juce::XmlElement> parseUserXml (const void* data, size_t size)
{
    if (data == nullptr || (juce::int64) size > maxXmlFileBytes || ! isReadableXml (data, size))
        return nullptr;
    try
    {
        return juce::parseXML (juce::String::fromUTF8 ((const char*) data, (int) size));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::unique_ptr<juce::XmlElement> readUserXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (! readUserFile (file, juce::jmin (maxBytes, maxXmlFileBytes), bytes))
        return nullptr;
    return parseUserXml (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> readSettingsXmlFile (const juce::File& file)
{
    return readUserXmlFile (file, maxSettingsFileBytes);
}

bool isReadableStandaloneSettings (const juce::File& file)
{
    if (! file.exists())
        return true;
    juce::MemoryBlock bytes;
    if (! readUserFile (file, maxStandaloneSettingsBytes, bytes) || ! isReadableXml (bytes.getData(), bytes.getSize()))
        return false;
    try
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()));
        // Anything else the framework tries to read in its binary form, whose
        // values it never checks.
        if (xml == nullptr)
            return false;
        if (xml->getNumChildElements() > maxStandaloneSettingsValues)
            return false;
        for (auto* value : xml->getChildIterator())
            for (int i = 0; i < value->getNumAttributes(); ++i)
            {
                const auto& text = value->getAttributeValue (i);
                if (! isReadableXml (text.toRawUTF8(), text.getNumBytesAsUTF8()))
                    return false;
            }
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool isSafePresetName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}

juce::String rememberedPresetName (const juce::File& lastPresetFile, const juce::File& presetsFolder)
{
    const auto stored = readUserFileAsText (lastPresetFile, maxLastPresetFileBytes);
    const juce::String candidates[] = { stored, stored.replace ("\r\n", "\n"), stored.trim() };
    for (const auto& name : candidates)
        if (isSafePresetName (name) && presetsFolder.getChildFile (name + ".grivopreset").existsAsFile())
            return name;
    return stored.trim().isEmpty() ? juce::String() : stored;
}
} // namespace grivo
