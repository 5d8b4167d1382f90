// Host state: the parameter tree as XML with the auto-gain values and the
// loaded model and impulse-response files embedded, inside the framework's
// length-prefixed binary wrapper; and the migration of older layouts.
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"

#include <zlib.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
// Embedded files and their inflated form are bounded, so that a hostile or
// damaged state can neither allocate without limit nor inflate a zip bomb.
constexpr juce::int64 maxEmbeddedBytes = 33554432;

int roundHalfEven (double v)
{
    // The default rounding mode is to nearest, ties to even. Stored indices
    // far outside any list are kept far outside it, within int range.
    return (int) std::nearbyint (juce::jlimit (-1.0e9, 1.0e9, v));
}

// A document from outside may repeat an attribute. Every reading here (the
// element getters, the migration, the checks below) takes the first copy, so
// the later copies are dropped before anything is read: the tree built from
// the document then holds what was read, and saves it back the same way. At
// most maxXmlAttributes are kept, so that the tree's property lists, searched
// from the front, stay short.
void keepFirstAttributes (juce::XmlElement& e)
{
    const int count = e.getNumAttributes();
    bool trim = count > grivo::maxXmlAttributes;
    std::set<juce::String> names;
    for (int i = 0; i < count && ! trim; ++i)
        trim = ! names.insert (e.getAttributeName (i)).second;
    if (! trim)
        return;
    std::vector<std::pair<juce::String, juce::String>> first;
    names.clear();
    for (int i = 0; i < count && (int) first.size() < grivo::maxXmlAttributes; ++i)
        if (names.insert (e.getAttributeName (i)).second)
            first.emplace_back (e.getAttributeName (i), e.getAttributeValue (i));
    e.removeAllAttributes();
    for (const auto& [name, value] : first)
        e.setAttribute (name, value);
}

// A parameter's stored value is a decimal number and nothing else: an
// optional sign, digits with an optional point, an optional exponent, white
// space around it. "0.1meter", "0x10", "nan", "inf" and "" are no numbers.
bool readParameterNumber (const juce::String& text, double& number)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    auto digits = [&p]
    {
        int n = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++n;
        }
        return n;
    };
    if (*p == '+' || *p == '-')
        ++p;
    int mantissa = digits();
    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            return false;
    }
    if (! p.isEmpty())
        return false;
    number = trimmed.getDoubleValue();
    return std::isfinite (number);
}

// The parameter tree of a document, as the framework's own conversion builds
// it but with every attribute a text property: its conversion also turns an
// attribute named "base64:x" into a binary property "x", a second spelling of
// "x" that would be saved under the other name. The document is the cleaned
// copy of applyStateXml: a root and its parameter children, nothing deeper.
juce::ValueTree treeFromXml (const juce::XmlElement& root)
{
    auto makeNode = [] (const juce::XmlElement& e)
    {
        juce::ValueTree node (e.getTagName());
        for (int i = 0; i < e.getNumAttributes(); ++i)
            node.setProperty (e.getAttributeName (i), e.getAttributeValue (i), nullptr);
        return node;
    };
    auto tree = makeNode (root);
    for (auto* child : root.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (makeNode (*child), nullptr);
    return tree;
}

// Inflates a zlib stream of at most `limit` bytes into `out` (emptied first);
// false when the stream is damaged before any byte comes out, or inflates
// beyond the limit. Memory comes from the standard allocators, so that a
// failure throws rather than handing a null buffer on.
bool inflateBounded (const juce::MemoryBlock& packed, juce::int64 limit, juce::MemoryBlock& out)
{
    out.reset();
    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        throw std::bad_alloc();
    struct End
    {
        z_stream& s;
        ~End() { inflateEnd (&s); }
    } end { stream };

    std::vector<unsigned char> chunk (65536);
    stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (packed.getData())); // zlib only reads it
    stream.avail_in = (uInt) packed.getSize();
    for (;;)
    {
        stream.next_out = chunk.data();
        stream.avail_out = (uInt) chunk.size();
        const int result = inflate (&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        const auto got = chunk.size() - stream.avail_out;
        if ((juce::int64) out.getSize() + (juce::int64) got > limit)
        {
            out.reset();
            return false;
        }
        out.append (chunk.data(), got);
        // What came out up to the end of the stream or the first damage is
        // the result.
        if (result != Z_OK || got == 0)
            break;
    }
    return out.getSize() > 0;
}

// A path as a state records it, which may be another system's form (a
// Windows drive or network path read here, a Unix path read on Windows): the
// file it names, or no file when the path is no absolute path of this system.
juce::File fileOnThisSystem (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// The file name without extension of a recorded path, whichever system's
// separators it uses.
juce::String recordedName (const juce::String& path, const juce::File& file)
{
    if (file != juce::File())
        return file.getFileNameWithoutExtension();
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

using IndexMap = std::function<int (int)>;

struct MigrationStep
{
    IndexMap amp, cab;
};

// Step k rewrites the stored `amp` and `cab` indices from layout k to k + 1,
// as models and cabinets were inserted into the lists over the versions.
const std::array<MigrationStep, 7>& migrationSteps()
{
    static const std::array<MigrationStep, 7> steps {
        MigrationStep { [] (int v) { static const int map[] = { 4, 3, 2, 0, 1, 5 }; return v >= 0 && v <= 5 ? map[v] : v; },
                        [] (int v) { static const int map[] = { 2, 4, 3, 0, 1 }; return v >= 0 && v <= 4 ? map[v] : v; } },
        MigrationStep { [] (int v) { return v >= 3 ? v + 1 : v; }, [] (int v) { return v >= 2 ? v + 1 : v; } },
        MigrationStep { [] (int v) { return v; }, [] (int v) { return v >= 4 ? v + 1 : v; } },
        MigrationStep { [] (int v) { return v; }, [] (int v) { return v >= 4 ? v + 1 : v; } },
        MigrationStep { [] (int v) { return v <= 2 ? v : v <= 4 ? v + 1 : v <= 8 ? v + 2 : v + 3; },
                        [] (int v) { return v >= 6 ? v + 2 : v; } },
        MigrationStep { [] (int v) { return v >= 10 ? v + 1 : v; }, [] (int v) { return v >= 8 ? v + 2 : v; } },
        MigrationStep { [] (int v) { return v; }, [] (int v) { return v >= 3 ? v + 1 : v; } },
    };
    return steps;
}
} // namespace

juce::String GrivoProcessor::packEmbedded (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9); // window bits 0: the zlib wrapper
        zip.write (bytes.getData(), bytes.getSize());
        zip.flush();
    }
    return packed.getMemoryBlock().toBase64Encoding();
}

namespace
{
enum class Unpacked { absent, bytes, noMemory };

// The bytes of a packed copy, or absent when the text is no packed copy
// within the bounds, or no memory to unpack it: that says nothing of the copy.
Unpacked unpackChecked (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    if (text.isEmpty())
        return Unpacked::absent;
    try
    {
        // The framework's decoder trusts the byte count before the dot: check
        // it against the length of the text first.
        const int dot = text.indexOfChar ('.');
        if (dot < 1 || dot > 10)
            return Unpacked::absent;
        const auto countText = text.substring (0, dot);
        if (! countText.containsOnly ("0123456789"))
            return Unpacked::absent;
        const auto count = countText.getLargeIntValue();
        if (count < 1 || count > maxEmbeddedBytes || (juce::int64) (text.length() - dot - 1) != (8 * count + 5) / 6)
            return Unpacked::absent;

        juce::MemoryBlock packed;
        if (! packed.fromBase64Encoding (text))
            return Unpacked::absent;
        return inflateBounded (packed, maxEmbeddedBytes, out) ? Unpacked::bytes : Unpacked::absent;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return Unpacked::noMemory;
    }
    catch (const std::exception&)
    {
        out.reset();
        return Unpacked::absent;
    }
}
} // namespace

bool GrivoProcessor::unpackEmbedded (const juce::String& text, juce::MemoryBlock& out)
{
    return unpackChecked (text, out) == Unpacked::bytes;
}

void GrivoProcessor::remapParams (juce::XmlElement& state, std::function<int (int)> ampRemap,
                                  std::function<int (int)> cabRemap)
{
    for (auto* child : state.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const bool isAmp = id == "amp";
        if (! isAmp && id != "cab")
            continue;
        const int stored = roundHalfEven (child->getDoubleAttribute ("value", 0.0));
        child->setAttribute ("value", juce::String (isAmp ? ampRemap (stored) : cabRemap (stored)));
    }
}

void GrivoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (! state.isValid())
        return;
    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const int mode = autoGainMode.load();
    const bool applied = mode == 2 || (mode == 1 && autoGainPendingMode.load() == 2);
    xml->setAttribute ("autoGain", applied ? 1 : 0);
    xml->setAttribute ("autoGainDb", (double) autoGainOffsetDb.load());

    // A file is embedded only as the reader takes it back: its packed form,
    // which for a file that does not compress is a little longer than the
    // file, within the reader's bound too.
    const auto embed = [&xml] (const char* attribute, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() < 1 || (juce::int64) bytes.getSize() > maxEmbeddedBytes)
            return;
        auto packed = packEmbedded (bytes);
        if (packed.upToFirstOccurrenceOf (".", false, false).getLargeIntValue() <= maxEmbeddedBytes)
            xml->setAttribute (attribute, std::move (packed));
    };

    // A kept copy goes out as the restored state held it.
    const auto namPath = state.getProperty ("namPath").toString();
    const auto namBytes = (juce::int64) namText.getNumBytesAsUTF8();
    if (keptNamPacked.isNotEmpty() && namPath == keptNamPath)
        xml->setAttribute ("namEmbed", keptNamPacked);
    else if (namPath.isNotEmpty() && namPath == namFile && namBytes > 0 && namBytes <= maxEmbeddedBytes)
        embed ("namEmbed", juce::MemoryBlock (namText.toRawUTF8(), (size_t) namBytes));

    const auto irPath = state.getProperty ("irPath").toString();
    if (keptIrPacked.isNotEmpty() && irPath == keptIrPath)
        xml->setAttribute ("irEmbed", keptIrPacked);
    else if (irPath.isNotEmpty() && irLoaded.load())
        embed ("irEmbed", irData);

    destData.reset();
    copyXmlToBinary (*xml, destData);
}

void GrivoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's wrapper: a magic number, the text's byte count, the
    // text. Its reader parses whatever bytes the count covers, so they are
    // checked first to be XML that its reader can take.
    if (data == nullptr || sizeInBytes <= 8)
        return;
    const auto textBytes = juce::jmin ((juce::int64) sizeInBytes - 8,
                                       (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (! grivo::isReadableXml (juce::addBytesToPointer (data, 8), (size_t) textBytes))
        return;
    // Memory runs out here as it may anywhere for outside input: then the
    // block is ignored, and what was read of it is dropped.
    try
    {
        auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;
        keepFirstAttributes (*xml);

        if (wrapperType == wrapperType_Standalone && millisecondClock() - constructedAtMs <= 4999u)
            return; // the standalone wrapper's own state restore, just after start-up

        if (xml->hasAttribute ("autoGain"))
        {
            // "nan" and "inf" parse as numbers: a non-finite offset is no offset.
            const double stored = xml->getDoubleAttribute ("autoGainDb", 0.0);
            const auto offset = std::isfinite (stored) ? juce::jlimit (-24.0f, 24.0f, (float) stored) : 0.0f;
            autoGainOffsetDb.exchange (offset);
            autoGainMode.exchange (xml->getIntAttribute ("autoGain") != 0 ? 2 : 0);
        }
        xml->removeAttribute ("autoGain");
        xml->removeAttribute ("autoGainDb");

        // Unpacked by the loads, which tell a damaged copy from a lack of memory.
        embeddedNamPacked = xml->getStringAttribute ("namEmbed");
        embeddedIrPacked = xml->getStringAttribute ("irEmbed");
        xml->removeAttribute ("namEmbed");
        xml->removeAttribute ("irEmbed");

        applyStateXml (*xml, false);
    }
    catch (const std::bad_alloc&)
    {
        embeddedNamPacked = embeddedIrPacked = {};
    }
}

void GrivoProcessor::applyStateXml (const juce::XmlElement& state, bool keepBypass)
{
    stateLoadCount.fetch_add (1);
    // Everything up to the replacement of the tree only reads the document:
    // when memory runs out there, the running state stays as it was.
    bool replaced = false;
    try
    {
        const float bypassBefore = chain.params.bypassParam != nullptr ? chain.params.bypassParam->load() : 0.0f;

        // The copy holds what the state knows: the root's attributes (their first
        // copies, a bounded number), and of its children only those with an id,
        // each reduced to its id and value, with nothing inside. What a
        // parameter's child holds is read one way, and the tree keeps exactly
        // that: a value that is not a plain finite number counts as missing, and
        // so does every child after the first for the same id. Children of other
        // ids are carried along, up to a bound, except those whose value is not
        // finite ("nan" and "inf" parse as numbers). Every step is one pass, so
        // that no width of a document costs more than its length.
        juce::XmlElement copy (state.getTagName());
        {
            std::set<juce::String> names;
            for (int i = 0; i < state.getNumAttributes() && (int) names.size() < grivo::maxXmlAttributes; ++i)
                if (names.insert (state.getAttributeName (i)).second)
                    copy.setAttribute (state.getAttributeName (i), state.getAttributeValue (i));
        }

        std::set<juce::String> parameterIds, seen;
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameterIds.insert (ranged->getParameterID());
        std::vector<std::unique_ptr<juce::XmlElement>> kept;
        int unknown = 0;
        for (auto* child : state.getChildIterator())
        {
            if (child->isTextElement() || ! child->hasAttribute ("id"))
                continue;
            const auto id = child->getStringAttribute ("id");
            if (! seen.insert (id).second)
                continue;
            double number = 0.0;
            if (parameterIds.count (id) == 0)
            {
                if (! std::isfinite (child->getDoubleAttribute ("value", 0.0)) || ++unknown > grivo::maxUnknownStateChildren)
                    continue;
            }
            else if (! readParameterNumber (child->getStringAttribute ("value"), number))
                continue;
            auto param = std::make_unique<juce::XmlElement> (child->getTagName());
            param->setAttribute ("id", id);
            if (child->hasAttribute ("value"))
                param->setAttribute ("value", child->getStringAttribute ("value"));
            kept.push_back (std::move (param));
        }
        // The framework appends a child by walking its list: built from the back.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            copy.prependChildElement (it->release());

        const int layout = copy.getIntAttribute ("layout", 1);
        for (int step = std::max (layout, 1); step <= 7; ++step)
            remapParams (copy, migrationSteps()[(size_t) step - 1].amp, migrationSteps()[(size_t) step - 1].cab);

        // Parameters the document lacks end at their defaults.
        std::set<juce::String> present;
        for (auto* child : copy.getChildIterator())
            if (child->hasAttribute ("id"))
                present.insert (child->getStringAttribute ("id"));
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (present.count (ranged->getParameterID()) == 0)
                {
                    auto* param = copy.createNewChildElement ("PARAM");
                    param->setAttribute ("id", ranged->getParameterID());
                    param->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getDefaultValue()));
                }

        // The tree keeps whatever spelling its new root has: give it the tree's own.
        copy.setTagName (parameters.state.getType().toString());
        parameters.replaceState (treeFromXml (copy));
        replaced = true;
        parameters.state.setProperty ("layout", 8, nullptr);

        if (keepBypass)
            if (auto* bypass = parameters.getParameter ("bypass"))
                bypass->setValueNotifyingHost (bypassBefore > 0.5f ? 1.0f : 0.0f);

        restoreNeuralModel();
        restoreImpulseResponse();
    }
    catch (const std::bad_alloc&)
    {
        // The state is in place, but memory ran out before its files came to
        // their loads: they are kept as any file that a lack of memory stopped.
        if (replaced)
        {
            keepUnloadedCopy (embeddedNamPacked, "namPath", keptNamPacked, keptNamPath, capturesNotice);
            keepUnloadedCopy (embeddedIrPacked, "irPath", keptIrPacked, keptIrPath, responsesNotice);
        }
    }
    embeddedNamPacked = embeddedIrPacked = {};
}

void GrivoProcessor::keepUnloadedCopy (const juce::String& packed, const char* pathProperty, juce::String& keptPacked,
                                       juce::String& keptPath, FileNotice& notice)
{
    // Shares the texts the tree and the state hold, so allocates nothing
    // until the notice's name, which may go without.
    const auto path = parameters.state.getProperty (pathProperty).toString();
    if (packed.isEmpty() || path.isEmpty())
        return;
    keptPacked = packed;
    keptPath = path;
    try
    {
        setNotice (notice, { FileTrouble::noMemory, recordedName (path, fileOnThisSystem (path)), {} });
    }
    catch (const std::bad_alloc&)
    {
    }
}


GrivoProcessor::FileNotice GrivoProcessor::captureNotice() const
{
    const juce::ScopedLock lock (noticeLock);
    return capturesNotice;
}

GrivoProcessor::FileNotice GrivoProcessor::responseNotice() const
{
    const juce::ScopedLock lock (noticeLock);
    return responsesNotice;
}

void GrivoProcessor::setNotice (FileNotice& notice, FileNotice value)
{
    const juce::ScopedLock lock (noticeLock);
    notice = std::move (value);
}

namespace
{
// The notice's name when memory ran out while it was first made: tried once
// more, else the notice goes without.
juce::String nameOnceMore (const juce::String& name, const juce::String& path)
{
    if (name.isNotEmpty())
        return name;
    try
    {
        return recordedName (path, fileOnThisSystem (path));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace

// A file that comes back from its embedded copy keeps the path the state
// recorded, exactly, whatever that path means on this system: it plays, and
// the next save embeds it again under the same path. Whatever stops its
// load, memory running out anywhere included, ends here with the copy kept
// or dropped and the notice set.
bool GrivoProcessor::loadPackedCapture (const juce::String& packed, const juce::String& path)
{
    const auto load = [this] (const juce::MemoryBlock& bytes, const juce::String& recorded, const juce::File& file)
    {
        const auto name = recordedName (recorded, file);
        const auto text = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
        if (text == namText && recorded == namFile)
            return FileLoad {}; // already playing
        auto result = loadCapture (text, file, false);
        if (result.loaded())
        {
            parameters.state.setProperty ("namPath", recorded, nullptr);
            namFile = recorded;
            namDisplayName = name;
            keptNamPacked = keptNamPath = {};
            setNotice (capturesNotice, {});
        }
        return result;
    };
    return loadPacked (packed, path, load, keptNamPacked, keptNamPath, capturesNotice);
}

bool GrivoProcessor::loadPackedResponse (const juce::String& packed, const juce::String& path)
{
    const auto load = [this] (const juce::MemoryBlock& bytes, const juce::String& recorded, const juce::File& file)
    {
        const auto name = recordedName (recorded, file);
        auto result = loadResponse (bytes, file, false);
        if (result.loaded())
        {
            parameters.state.setProperty ("irPath", recorded, nullptr);
            irFile = recorded;
            irDisplayName = name;
        }
        return result;
    };
    return loadPacked (packed, path, load, keptIrPacked, keptIrPath, responsesNotice);
}

bool GrivoProcessor::loadPacked (const juce::String& packed, const juce::String& path,
                                 const std::function<FileLoad (const juce::MemoryBlock&, const juce::String&, const juce::File&)>& load,
                                 juce::String& keptPacked, juce::String& keptPath, FileNotice& notice)
{
    FileLoad result { FileTrouble::noMemory, {}, {} };
    juce::String name;
    try
    {
        const auto file = fileOnThisSystem (path);
        name = recordedName (path, file);
        juce::MemoryBlock bytes;
        const auto unpacked = unpackChecked (packed, bytes);
        if (unpacked == Unpacked::absent)
            result = { FileTrouble::refused, {}, "its copy in the session is damaged" };
        else if (unpacked == Unpacked::bytes)
            result = load (bytes, path, file);
        if (result.loaded())
            return true;
    }
    catch (const std::bad_alloc&)
    {
        result = { FileTrouble::noMemory, {}, {} };
    }
    // A refusal of the circumstances keeps the copy for the next save and
    // the next try; sharing the texts allocates nothing.
    const bool keep = result.trouble != FileTrouble::refused;
    keptPacked = keep ? packed : juce::String();
    keptPath = keep ? path : juce::String();
    setNotice (notice, { result.trouble, nameOnceMore (name, path), result.detail });
    return false;
}

// A file read from its path that did not load for its circumstances is tried
// again from there at the next preparation, its path marked as kept without
// a copy (the state still names the path, so nothing is lost).
void GrivoProcessor::loadCaptureFromPath (const juce::String& path, const juce::File& file, bool tellWhy)
{
    const auto load = loadCapture (grivo::readUserFileAsText (file, grivo::maxModelFileBytes), file, false);
    if (load.loaded())
        return;
    if (load.trouble != FileTrouble::refused && keptNamPacked.isEmpty())
        keptNamPath = path;
    if (tellWhy)
        setNotice (capturesNotice, { load.trouble, file.getFileNameWithoutExtension(), load.detail });
}

void GrivoProcessor::loadResponseFromPath (const juce::String& path, const juce::File& file, bool tellWhy)
{
    // The state's cabinet stays, whatever the load chooses.
    auto* cab = parameters.getParameter ("cab");
    const float before = cab != nullptr ? cab->getValue() : 0.0f;
    juce::MemoryBlock bytes;
    FileLoad load { FileTrouble::refused, {}, "the file could not be read" };
    if (grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes))
        load = loadResponse (bytes, file, true);
    if (cab != nullptr)
        cab->setValueNotifyingHost (before);
    if (load.loaded())
        return;
    if (load.trouble != FileTrouble::refused && keptIrPacked.isEmpty())
        keptIrPath = path;
    if (tellWhy)
        setNotice (responsesNotice, { load.trouble, file.getFileNameWithoutExtension(), load.detail });
}

void GrivoProcessor::restoreNeuralModel()
{
    const auto path = parameters.state.getProperty ("namPath").toString();
    const auto file = fileOnThisSystem (path);

    // A state that embeds no capture of its own, naming the path of a kept
    // one, tries the kept one again; any other state ends it.
    const auto packed = embeddedNamPacked.isNotEmpty() ? embeddedNamPacked : path == keptNamPath ? keptNamPacked : juce::String();
    embeddedNamPacked = keptNamPacked = keptNamPath = {};
    setNotice (capturesNotice, {});

    if (packed.isNotEmpty() && path.isNotEmpty() && loadPackedCapture (packed, path))
        return;
    const bool onDisk = file != juce::File() && file.existsAsFile();
    if (onDisk && file.getFullPathName() != namFile)
        loadCaptureFromPath (path, file, packed.isEmpty());
    else if (path.isNotEmpty() && ! onDisk)
        namDisplayName = recordedName (path, file) + " (missing)";
}

void GrivoProcessor::restoreImpulseResponse()
{
    const auto path = parameters.state.getProperty ("irPath").toString();
    const auto file = fileOnThisSystem (path);

    const auto packed = embeddedIrPacked.isNotEmpty() ? embeddedIrPacked : path == keptIrPath ? keptIrPacked : juce::String();
    embeddedIrPacked = keptIrPacked = keptIrPath = {};
    setNotice (responsesNotice, {});

    if (packed.isNotEmpty() && path.isNotEmpty() && loadPackedResponse (packed, path))
        return;
    if (file != juce::File() && file.existsAsFile())
        loadResponseFromPath (path, file, packed.isEmpty());
    else
    {
        irLoaded.exchange (false);
        irFile = {};
        irDisplayName = {};
        irData.reset();
    }
}

void GrivoProcessor::retryKeptFiles()
{
    const auto namPath = parameters.state.getProperty ("namPath").toString();
    if (namPath.isNotEmpty() && namPath == keptNamPath)
    {
        const auto file = fileOnThisSystem (namPath);
        if (keptNamPacked.isNotEmpty())
        {
            if (! loadPackedCapture (keptNamPacked, namPath) && file != juce::File() && file.existsAsFile())
                loadCaptureFromPath (namPath, file, false);
        }
        else if (file != juce::File() && file.existsAsFile())
            loadCaptureFromPath (namPath, file, true);
    }
    const auto irPath = parameters.state.getProperty ("irPath").toString();
    if (irPath.isNotEmpty() && irPath == keptIrPath)
    {
        const auto file = fileOnThisSystem (irPath);
        if (keptIrPacked.isNotEmpty())
        {
            if (! loadPackedResponse (keptIrPacked, irPath) && file != juce::File() && file.existsAsFile())
                loadResponseFromPath (irPath, file, false);
        }
        else if (file != juce::File() && file.existsAsFile())
            loadResponseFromPath (irPath, file, true);
    }
}
