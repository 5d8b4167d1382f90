#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// Files named by a host state or a preset are outside input: only regular
// files are read (never a pipe or a device, which could block or never end),
// and only up to a cap.
constexpr juce::int64 maxModelFileBytes = 64 * 1024 * 1024;
constexpr juce::int64 maxImpulseResponseFileBytes = 256 * 1024 * 1024;
// Presets and other XML documents from outside.
constexpr juce::int64 maxXmlFileBytes = 64 * 1024 * 1024;
// The settings files of the data folder (Settings.xml, UiSettings.xml,
// MidiSettings.xml, Update.xml) hold a few short attributes each; one far
// larger is damage, and reading it would hold up every start.
constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;
// LastPreset.txt holds one preset name.
constexpr juce::int64 maxLastPresetFileBytes = 4096;
// The framework's XML reader recurses once per element (and slows down
// quadratically long before its stack runs out): outside XML nesting deeper
// than this is refused before it reaches the reader. Nothing this system
// writes nests deeper than a few levels.
constexpr int maxXmlDepth = 64;
// The framework's attribute lists are searched from the front, so an element
// with very many attributes costs time quadratic in their number wherever it
// is copied or looked up. No element this system writes has more than a
// dozen.
constexpr int maxXmlAttributes = 256;
// The framework's reader copies a text it is reading once for every
// reference in it (and every run of plain text between two), so a long text
// full of references takes time quadratic in its length: a 5.7 MB value of
// escaped markup held up a start for good. A document's texts may cost it at
// most this much: the sum over its attribute values and text runs of the
// references times the length in bytes. A document this system writes has a
// few references in short names.
constexpr juce::int64 maxXmlReferenceWork = juce::int64 (1) << 28;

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
// - elements nest at most maxXmlDepth levels, and none has more than
//   maxXmlAttributes attributes;
// - an optional XML declaration comes first, and no processing instruction
//   follows it: the reader loops forever on one followed by text inside an
//   element ("<a><?x?>text</a>": it skips the instruction, then rolls back to
//   before it to read the text);
// - no document type, and only the five named entities and numeric
//   character references: the reader parses the text of an unknown entity as
//   elements, which would hide nesting from the scan;
// - tags are well formed (names of ASCII identifier characters, attributes
//   of the form name="value"); comments and character data sections are
//   closed;
// - the references in its texts cost the reader at most maxXmlReferenceWork.
// Text without any element passes: the reader finds no element in it.
bool isReadableXml (const void* data, size_t size);

// The document of outside XML bytes, or nullptr when they are larger than
// maxXmlFileBytes, are not readable XML (above), do not parse, or need more
// memory than there is.
std::unique_ptr<juce::XmlElement> parseUserXml (const void* data, size_t size);

// The file's XML document: readUserFile under maxBytes, then parseUserXml;
// nullptr when either refuses. Every XML file of the data folder is read
// through here.
std::unique_ptr<juce::XmlElement> readUserXmlFile (const juce::File& file, juce::int64 maxBytes = maxXmlFileBytes);

// A settings file of the data folder: readUserXmlFile under
// maxSettingsFileBytes.
std::unique_ptr<juce::XmlElement> readSettingsXmlFile (const juce::File& file);

// The standalone application's properties file (the framework's, holding
// the audio device set-up and the last state) may be large: the state in it
// embeds the loaded files.
constexpr juce::int64 maxStandaloneSettingsBytes = 256 * 1024 * 1024;
// It holds a handful of values; the framework's list of them is searched
// from the front for every value read.
constexpr int maxStandaloneSettingsValues = 256;

// True when the standalone application's properties file is absent or one
// that the framework, which reads it without any guard, can take: a regular
// file of at most maxStandaloneSettingsBytes holding readable XML (above)
// with at most maxStandaloneSettingsValues values, each of which is itself
// readable XML or text without elements (the framework parses the audio
// set-up value as XML again).
bool isReadableStandaloneSettings (const juce::File& file);

// Children of a state whose id names no parameter (a newer version's
// parameters) are carried along, up to this many: beyond it they are damage
// or an attack, which every later save would carry on.
constexpr int maxUnknownStateChildren = 1024;

// The longest preset name in UTF-8 bytes: its file name and the name of the
// temporary file written beside it (writeFileReplacing: a dot, the file
// name, a dash and eight hex digits) stay within the 255 bytes a file system
// allows for one name, with a few to spare.
constexpr int maxPresetNameBytes = 255 - 28;

// A preset name becomes a file name: one that could leave the presets folder
// ("", ".", "..", a path separator) is no preset name.
bool isSafePresetName (const juce::String& name);

// The preset a last-preset file names, exactly as stored (a name may begin
// with a blank or hold a line break), or as older writers stored it: with a
// line break written as CR LF, or with blanks and a line end around it. The
// first of these that names a preset file in the folder is the one; when
// none does, the stored text (empty when it is only blanks).
juce::String rememberedPresetName (const juce::File& lastPresetFile, const juce::File& presetsFolder);

// The channel count an audio file's header claims, 0 when no reader takes
// it: the impulse-response loader reads only one or two.
int audioFileChannels (const juce::MemoryBlock& bytes);
} // namespace grivo
