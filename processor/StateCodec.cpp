// The processor's state as hosts and presets hold it: the parameter tree as
// XML with the auto-gain values and the loaded model and impulse-response
// files embedded, inside the framework's length-prefixed binary wrapper; the
// migration of older layouts; and the per-user data folder, presets, the
// last preset and Settings.xml.
#include "processor/StateCodec.h"

#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "processor/PackedCopy.h"
#include "files/UserFiles.h"

#include <cmath>
#include <set>
#include <vector>

namespace
{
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

juce::String StateCodec::packEmbedded (const juce::MemoryBlock& bytes)
{
    return grivo::packCopy (bytes);
}

bool StateCodec::unpackEmbedded (const juce::String& text, juce::MemoryBlock& out)
{
    return grivo::unpackCopy (text, out) == grivo::Unpacked::bytes;
}

void StateCodec::remapParams (juce::XmlElement& state, std::function<int (int)> ampRemap,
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

void StateCodec::getState (juce::MemoryBlock& destData) const
{
    const auto state = processor.parameters.copyState();
    if (! state.isValid())
        return;
    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const int mode = processor.autoGainMode.load();
    const bool applied = mode == 2 || (mode == 1 && processor.autoGainPendingMode.load() == 2);
    xml->setAttribute ("autoGain", applied ? 1 : 0);
    xml->setAttribute ("autoGainDb", (double) processor.autoGainOffsetDb.load());

    // A file is embedded only as the reader takes it back: its packed form,
    // which for a file that does not compress is a little longer than the
    // file, within the reader's bound too.
    const auto embed = [&xml] (const char* attribute, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() < 1 || (juce::int64) bytes.getSize() > grivo::maxEmbeddedBytes)
            return;
        auto packed = packEmbedded (bytes);
        if (packed.upToFirstOccurrenceOf (".", false, false).getLargeIntValue() <= grivo::maxEmbeddedBytes)
            xml->setAttribute (attribute, std::move (packed));
    };

    // A kept copy goes out as the restored state held it.
    const auto namPath = state.getProperty ("namPath").toString();
    const auto namBytes = (juce::int64) processor.namText.getNumBytesAsUTF8();
    if (auto kept = files.keptCaptureCopy (namPath); kept.isNotEmpty())
        xml->setAttribute ("namEmbed", std::move (kept));
    else if (namPath.isNotEmpty() && namPath == processor.namFile && namBytes > 0 && namBytes <= grivo::maxEmbeddedBytes)
        embed ("namEmbed", juce::MemoryBlock (processor.namText.toRawUTF8(), (size_t) namBytes));

    const auto irPath = state.getProperty ("irPath").toString();
    if (auto kept = files.keptResponseCopy (irPath); kept.isNotEmpty())
        xml->setAttribute ("irEmbed", std::move (kept));
    else if (irPath.isNotEmpty() && processor.irLoaded.load())
        embed ("irEmbed", processor.irData);

    destData.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void StateCodec::setState (const void* data, int sizeInBytes)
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
        auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters.state.getType().toString()))
            return;
        keepFirstAttributes (*xml);

        if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
            && processor.millisecondClock() - processor.constructedAtMs <= 4999u)
            return; // the standalone wrapper's own state restore, just after start-up

        if (xml->hasAttribute ("autoGain"))
        {
            // "nan" and "inf" parse as numbers: a non-finite offset is no offset.
            const double stored = xml->getDoubleAttribute ("autoGainDb", 0.0);
            const auto offset = std::isfinite (stored) ? juce::jlimit (-24.0f, 24.0f, (float) stored) : 0.0f;
            processor.autoGainOffsetDb.exchange (offset);
            processor.autoGainMode.exchange (xml->getIntAttribute ("autoGain") != 0 ? 2 : 0);
        }
        xml->removeAttribute ("autoGain");
        xml->removeAttribute ("autoGainDb");

        // Unpacked by the loads, which tell a damaged copy from a lack of memory.
        UserFileLoader::EmbeddedFiles embedded { xml->getStringAttribute ("namEmbed"), xml->getStringAttribute ("irEmbed") };
        xml->removeAttribute ("namEmbed");
        xml->removeAttribute ("irEmbed");

        applyStateXml (*xml, false, std::move (embedded));
    }
    catch (const std::bad_alloc&)
    {
        // What was read of the block goes with it.
    }
}

void StateCodec::applyStateXml (const juce::XmlElement& state, bool keepBypass, UserFileLoader::EmbeddedFiles embedded)
{
    processor.stateLoadCount.fetch_add (1);
    // Everything up to the replacement of the tree only reads the document:
    // when memory runs out there, the running state stays as it was.
    bool replaced = false;
    try
    {
        const auto* bypassParam = processor.chain.params.bypassParam;
        const float bypassBefore = bypassParam != nullptr ? bypassParam->load() : 0.0f;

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
        for (auto* parameter : processor.getParameters())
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
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (present.count (ranged->getParameterID()) == 0)
                {
                    auto* param = copy.createNewChildElement ("PARAM");
                    param->setAttribute ("id", ranged->getParameterID());
                    param->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getDefaultValue()));
                }

        // The tree keeps whatever spelling its new root has: give it the tree's own.
        copy.setTagName (processor.parameters.state.getType().toString());
        processor.parameters.replaceState (treeFromXml (copy));
        replaced = true;
        processor.parameters.state.setProperty ("layout", 8, nullptr);

        if (keepBypass)
            if (auto* bypass = processor.parameters.getParameter ("bypass"))
                bypass->setValueNotifyingHost (bypassBefore > 0.5f ? 1.0f : 0.0f);

        files.restoreFiles (embedded);
    }
    catch (const std::bad_alloc&)
    {
        // The state is in place, but memory ran out before its files came to
        // their loads: they are kept as any file that a lack of memory stopped.
        if (replaced)
            files.keepUnloadedCopies (embedded);
    }
}

namespace
{
using grivo::isSafePresetName;

juce::File presetsFolder() { return StateCodec::getDataFolder().getChildFile ("Presets"); }
} // namespace

juce::File StateCodec::getDataFolder() { return grivo::dataFolder(); }

juce::File StateCodec::lastPresetFile() { return getDataFolder().getChildFile ("LastPreset.txt"); }

juce::StringArray StateCodec::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& file : presetsFolder().findChildFiles (juce::File::findFiles, false, "*.grivopreset"))
        names.add (file.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

juce::String StateCodec::getCurrentPresetName() const
{
    return processor.parameters.state.getProperty ("presetName").toString();
}

void StateCodec::rememberLastPreset (const juce::String& name)
{
    const auto file = lastPresetFile();
    if (name.isEmpty())
    {
        file.deleteFile();
        return;
    }
    file.getParentDirectory().createDirectory();
    // The bytes of the name and nothing else: the framework's text writer
    // would turn a line break inside it into CR LF. A failed write keeps the
    // name stored before.
    grivo::logFailedWrite (grivo::writeFileReplacing (file, name.toRawUTF8(), name.getNumBytesAsUTF8()));
}

bool StateCodec::loadPreset (const juce::String& name)
{
    if (! isSafePresetName (name))
        return false;
    const auto folder = presetsFolder();
    const auto file = folder.getChildFile (name + ".grivopreset");
    if (file.getParentDirectory() != folder)
        return false;
    auto xml = grivo::readUserXmlFile (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters.state.getType().toString()))
        return false;
    applyStateXml (*xml, true);
    processor.parameters.state.setProperty ("presetName", name, nullptr);
    rememberLastPreset (name);
    return true;
}

void StateCodec::saveAutoGainDefault (bool enabled, float offsetDb)
{
    const auto file = getDataFolder().getChildFile ("Settings.xml");
    auto xml = grivo::readSettingsXmlFile (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("GrivoSettings");
    xml->setAttribute ("autoGain", enabled ? 1 : 0);
    xml->setAttribute ("autoGainDb", (double) offsetDb);
    file.getParentDirectory().createDirectory();
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, *xml));
}
