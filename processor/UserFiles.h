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
// LastPreset.txt holds one preset name.
constexpr juce::int64 maxLastPresetFileBytes = 4096;
// The framework's XML reader recurses once per element (and slows down
// quadratically long before its stack runs out): outside XML nesting deeper
// than this is refused before it reaches the reader. Nothing this system
// writes nests deeper than a few levels.
constexpr int maxXmlDepth = 64;

// The folder of the user's presets and settings files: GRIVO in the
// platform's application-data folder (GrivoProcessor::getDataFolder).
juce::File dataFolder();

bool isRegularFile (const juce::File& file);

// Reads the whole file; false (and an empty block) when it is not a regular
// file, is larger than maxBytes, or cannot be read in full. The file is
// opened without blocking and the opened file itself is checked, so a pipe or
// a device swapped onto the path can neither block the caller nor feed it
// without end.
bool readUserFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);

// True when the bytes, up to the first NUL byte or the end, are well-formed
// UTF-8. The framework's text and XML code trusts its UTF-8 and can read past
// the end of a text whose last sequence is cut short.
bool isValidUtf8 (const void* data, size_t size);

// The file as UTF-8 text, or an empty text when readUserFile refuses it or
// the bytes are not well-formed UTF-8.
juce::String readUserFileAsText (const juce::File& file, juce::int64 maxBytes);

// True when the framework's XML reader can be handed the bytes (up to the
// first NUL byte or the end): well-formed UTF-8 in the plain form the
// framework writes, scanned once without recursion up to the end of the
// first element:
// - elements nest at most maxXmlDepth levels;
// - an optional XML declaration comes first, and no processing instruction
//   follows it: the reader loops forever on one followed by text inside an
//   element ("<a><?x?>text</a>": it skips the instruction, then rolls back to
//   before it to read the text);
// - no document type, and only the five named entities and numeric
//   character references: the reader parses the text of an unknown entity as
//   elements, which would hide nesting from the scan;
// - tags are well formed (names of ASCII identifier characters, attributes
//   of the form name="value"); comments and character data sections are
//   closed.
// Text without any element passes: the reader finds no element in it.
bool isReadableXml (const void* data, size_t size);

// The document of outside XML bytes, or nullptr when they are larger than
// maxXmlFileBytes, are not readable XML (above), or do not parse.
std::unique_ptr<juce::XmlElement> parseUserXml (const void* data, size_t size);

// The file's XML document: readUserFile under maxXmlFileBytes, then
// parseUserXml; nullptr when either refuses. Every XML file of the data
// folder is read through here.
std::unique_ptr<juce::XmlElement> readUserXmlFile (const juce::File& file);
} // namespace grivo
