#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// Files named by a host state or a preset are outside input: only regular
// files are read (never a pipe or a device, which could block or never end),
// and only up to a cap.
constexpr juce::int64 maxModelFileBytes = 64 * 1024 * 1024;
constexpr juce::int64 maxImpulseResponseFileBytes = 256 * 1024 * 1024;
// Presets and the settings files of the data folder.
constexpr juce::int64 maxXmlFileBytes = 64 * 1024 * 1024;

bool isRegularFile (const juce::File& file);

// Reads the whole file; false (and an empty block) when it is not a regular
// file, is larger than maxBytes, or cannot be read in full.
bool readUserFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);

// True when the bytes, up to the first NUL byte or the end, are well-formed
// UTF-8. The framework's text and XML code trusts its UTF-8 and can read past
// the end of a text whose last sequence is cut short.
bool isValidUtf8 (const void* data, size_t size);

// The file as UTF-8 text, or an empty text when readUserFile refuses it or
// the bytes are not well-formed UTF-8.
juce::String readUserFileAsText (const juce::File& file, juce::int64 maxBytes);

// True when the framework's XML reader can be handed the bytes: well-formed
// UTF-8 with no processing instruction after the leading XML declaration.
// The reader loops forever on an instruction followed by text inside an
// element ("<a><?x?>text</a>": it skips the instruction, then rolls back to
// before it to read the text). Nothing this system writes has one there.
bool isReadableXml (const void* data, size_t size);

// The file's XML document, or nullptr when readUserFile refuses the file
// (above maxXmlFileBytes among others), the
// bytes are not readable XML (above), or they do not parse.
std::unique_ptr<juce::XmlElement> readUserXmlFile (const juce::File& file);
} // namespace grivo
