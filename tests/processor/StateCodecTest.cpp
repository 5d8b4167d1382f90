// The host state block: its exact format, what a restore accepts and ignores,
// the auto-gain values, the embedded files and the migration of old layouts.
#include "processor/GrivoProcessor.h"
#include "tests/processor/StateTestSupport.h"
#include "files/UserFiles.h"
#include "amp/models/NamModel.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"
#include "support/ProcessorTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace state_codec_test
{

using namespace statetest;

TEST (EmbeddedFiles, PackedTextMatchesTheKnownVectors)
{
    EXPECT_EQ (juce::MemoryBlock ("abc", 3).toBase64Encoding(), "3.gI1X");
    EXPECT_EQ (GrivoProcessor::packEmbedded (juce::MemoryBlock ("abc", 3)), "11.3o8RLojA.HPSAbB");

    for (size_t size : { (size_t) 1, (size_t) 255, (size_t) 1 << 20 })
    {
        juce::MemoryBlock bytes (size);
        juce::Random random ((juce::int64) size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) random.nextInt (256);
        juce::MemoryBlock back;
        ASSERT_TRUE (GrivoProcessor::unpackEmbedded (GrivoProcessor::packEmbedded (bytes), back));
        EXPECT_EQ (back, bytes);
    }
}

TEST (EmbeddedFiles, HostileOrDamagedTextIsTreatedAsAbsent)
{
    // A zlib stream that inflates to 40 MiB of zeros: past the cap.
    juce::MemoryBlock zeros ((size_t) 40 << 20, true);
    const auto bomb = GrivoProcessor::packEmbedded (zeros);

    const juce::String cases[] = {
        "", "nodot", ".abc", "-1.abc", "2000000000.x", "3.gI1", "3.gI1XX", "3.gI1X", "x3.gI1X", bomb,
    };
    for (const auto& text : cases)
    {
        juce::MemoryBlock out ("junk", 4);
        EXPECT_FALSE (GrivoProcessor::unpackEmbedded (text, out)) << text.substring (0, 20);
        EXPECT_TRUE (out.isEmpty());
    }
}

TEST (HostState, BlockIsTheLengthPrefixedSingleLineXml)
{
    GrivoProcessor p;
    juce::MemoryBlock block ("leftover bytes that must go", 27);
    p.getStateInformation (block);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    const juce::uint32 length = (juce::uint32) (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16)) | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (block.getSize(), (size_t) length + 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Grivo"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

TEST (HostState, RoundTripRestoresEveryParameter)
{
    GrivoProcessor a;
    setRaw (a, "amp", 3.0f);
    setRaw (a, "gate", -55.0f);
    setRaw (a, "slot7.k3", 2.5f);
    a.parameters.state.setProperty ("presetName", "Crunch", nullptr);
    const auto block = saveState (a);

    GrivoProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (b.stateLoadCount.load(), 1);
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_FLOAT_EQ (rawValue (b, ranged->getParameterID()), rawValue (a, ranged->getParameterID()))
            << ranged->getParameterID();
    }
    EXPECT_EQ (b.getCurrentPresetName(), "Crunch");
    EXPECT_EQ ((int) b.parameters.state.getProperty ("layout"), 8);
}

TEST (HostState, IgnoresBlocksItCannotTrust)
{
    GrivoProcessor reference;
    const auto good = saveState (reference);

    auto withLength = [&] (juce::int32 length)
    {
        auto block = good;
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };
    auto withXml = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    };
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", badMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "not xml", withXml ("this is not xml") },
        { "foreign root", withXml ("<Other layout=\"8\"/>") },
        // The framework's reader would never return from this one.
        { "instruction before text", withXml ("<Grivo layout=\"8\"><?x?>text</Grivo>") },
    };
    for (const auto& [name, block] : cases)
    {
        GrivoProcessor p;
        setRaw (p, "gate", -40.0f);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.stateLoadCount.load(), 0) << name;
        EXPECT_FLOAT_EQ (rawValue (p, "gate"), -40.0f) << name;
    }

    GrivoProcessor p;
    const auto lower = withXml ("<grivo layout=\"8\"><PARAM id=\"gate\" value=\"-42\"/></grivo>");
    p.setStateInformation (lower.getData(), (int) lower.getSize());
    EXPECT_EQ (p.stateLoadCount.load(), 1);
    EXPECT_FLOAT_EQ (rawValue (p, "gate"), -42.0f);
    EXPECT_EQ (p.parameters.state.getType().toString(), "Grivo") << "the tree keeps its own spelling";
}

TEST (HostState, AutoGainValuesTravelWithTheState)
{
    const struct { const char* autoGain; const char* autoGainDb; int mode; float offset; } cases[] = {
        { "1", "30", 2, 24.0f },
        { "1", nullptr, 2, 0.0f },
        { "2", "6", 2, 6.0f }, // any integer but 0 means applied
        { "-1", "6", 2, 6.0f },
        { "17", "-30", 2, -24.0f },
        { "0", "-3.5", 0, -3.5f },
        { nullptr, "12", 1, 5.0f }, // absent: both stay as they were
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        p.autoGainMode = 1;
        p.autoGainOffsetDb = 5.0f;
        auto xml = minimalState ("8");
        if (c.autoGain != nullptr)
            xml.setAttribute ("autoGain", c.autoGain);
        if (c.autoGainDb != nullptr)
            xml.setAttribute ("autoGainDb", c.autoGainDb);
        restoreXml (p, xml);
        EXPECT_EQ (p.autoGainMode.load(), c.mode);
        EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), c.offset);
    }

    GrivoProcessor saving;
    saving.autoGainMode = 1;
    saving.autoGainPendingMode = 2;
    saving.autoGainOffsetDb = -3.4f;
    auto xml = stateXml (saving);
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1) << "measuring on top of an applied offset saves it as applied";
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("autoGainDb"), -3.4f);
}

TEST (HostState, OlderLayoutsAreMigrated)
{
    const struct { const char* layout; const char* id; const char* stored; int expected; } cases[] = {
        { "", "amp", "0", 7 }, { "", "amp", "1", 5 }, { "", "amp", "2", 2 },
        { "", "amp", "3", 0 }, { "", "amp", "4", 1 }, { "", "amp", "5", 8 },
        { "", "cab", "0", 4 }, { "", "cab", "1", 12 }, { "", "cab", "2", 11 },
        { "", "cab", "3", 0 }, { "", "cab", "4", 1 },
        { "2", "amp", "3", 5 }, { "2", "amp", "4", 7 }, { "2", "cab", "3", 11 }, { "2", "cab", "4", 12 },
        { "5", "cab", "6", 11 }, { "5", "amp", "9", 13 },
        { "6", "amp", "10", 11 }, { "6", "cab", "8", 11 },
        { "7", "cab", "10", 11 }, { "7", "cab", "11", 12 }, { "7", "amp", "3", 3 },
        { "7", "amp", "2.5", 2 }, { "7", "amp", "3.5", 4 },
        { "8", "cab", "3", 3 }, { "9", "amp", "10", 10 },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        auto xml = minimalState (c.layout);
        addParam (xml, c.id, c.stored);
        restoreXml (p, xml);
        EXPECT_EQ ((int) rawValue (p, c.id), c.expected) << "layout '" << c.layout << "' " << c.id << " " << c.stored;
        EXPECT_EQ ((int) p.parameters.state.getProperty ("layout"), 8);
    }
}

TEST (HostState, MissingParametersTakeTheirDefaultsAndForeignOnesSurvive)
{
    GrivoProcessor p;
    setRaw (p, "gate", -20.0f);
    setRaw (p, "slot16.meter", 1.0f);
    auto xml = minimalState ("8");
    addParam (xml, "foo", "3");
    restoreXml (p, xml);
    EXPECT_FLOAT_EQ (rawValue (p, "gate"), -90.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "slot16.meter"), 0.0f);

    auto saved = stateXml (p);
    bool found = false;
    for (auto* child : saved->getChildIterator())
        found = found || child->getStringAttribute ("id") == "foo";
    EXPECT_TRUE (found);
}

// A state from outside is read one way and the tree keeps what was read: the
// first copy of a repeated attribute, a value only when it is a plain number
// (else the parameter takes its default), the first child of a parameter.
// Whatever came in, the state saved afterwards survives its own round trip.
TEST (HostState, ValuesAreReadOneWayAndKeptAsRead)
{
    const float distanceDefault = [] { GrivoProcessor p; return rawValue (p, "micA.distance"); }();
    struct Case
    {
        const char* params;
        float distance;
    };
    const Case cases[] = {
        { R"(<PARAM id="micA.distance" value="0.1meter" value="5"/>)", distanceDefault },
        { R"(<PARAM id="micA.distance" value="0.25" value="5"/>)", 0.25f },
        { R"(<PARAM id="micA.distance" value="5" value="0.25"/>)", 1.0f },
        { R"(<PARAM id="micA.distance" value="0.1meter"/>)", distanceDefault },
        { R"(<PARAM id="micA.distance" value="0x1"/>)", distanceDefault },
        { R"(<PARAM id="micA.distance" value=""/>)", distanceDefault },
        { R"(<PARAM id="micA.distance"/>)", distanceDefault },
        { R"(<PARAM id="micA.distance" value=" 5e-1 "/>)", 0.5f },
        { R"(<PARAM id="micA.distance" value="-.5"/>)", 0.0f },
        { R"(<PARAM id="micA.distance" value="0.2"/><PARAM id="micA.distance" value="0.7"/>)", 0.2f },
        { R"(<PARAM id="micA.distance" value="0.3" base64:value="AAAA"/>)", 0.3f },
        { R"(<PARAM id="micA.distance" base64:value="AAAA" value="0.3"/><PARAM id="foo" value="1" value="x"/>)", 0.3f },
    };
    for (const auto& c : cases)
    {
        const juce::String text = juce::String (R"(<Grivo layout="8" layout="1">)") + c.params + "</Grivo>";
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << c.params;
        GrivoProcessor p;
        setRaw (p, "micA.distance", 0.9f);
        restoreXml (p, *xml);
        EXPECT_FLOAT_EQ (rawValue (p, "micA.distance"), c.distance) << c.params;

        const auto first = saveState (p);
        p.setStateInformation (first.getData(), (int) first.getSize());
        EXPECT_EQ (saveState (p), first) << c.params;

        auto saved = stateXml (p);
        EXPECT_EQ (saved->getStringAttribute ("layout"), "8") << c.params;
        int copies = 0;
        for (auto* child : saved->getChildIterator())
            if (child->getStringAttribute ("id") == "micA.distance")
            {
                ++copies;
                int values = 0;
                for (int i = 0; i < child->getNumAttributes(); ++i)
                    values += child->getAttributeName (i) == "value" ? 1 : 0;
                EXPECT_EQ (values, 1) << c.params;
                EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), c.distance) << c.params;
            }
        EXPECT_EQ (copies, 1) << c.params;
    }
}

// A stored number a double cannot hold, or a spelling of infinity or of no
// number at all, is no value: the parameter takes its default, not the end
// of its range the overflow points to, nor what it held before. The
// parameters cover a default in the middle of the range (distance, cabinet),
// at its bottom (gate) and at its top (limiter).
TEST (HostState, NumbersADoubleCannotHoldTakeTheDefault)
{
    const char* ids[] = { "micA.distance", "cab", "gate", "limiter" };
    const char* texts[] = {
        "1e999", "-1e999", "+1e999", "1E+999", "1e309", "-1.8e308", "99999e99999", "inf", "-inf", "+inf", "INF", "infinity",
        "Infinity", "nan", "NaN", "-nan", "nan(1)", "1.#INF", "1.#QNAN", "0x1p9999",
    };
    GrivoProcessor fresh;
    for (const auto* id : ids)
    {
        auto* param = fresh.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        const float standard = rawValue (fresh, id);
        // Away from the default, toward the end it is not at.
        const float elsewhere = param->convertFrom0to1 (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        for (const auto* text : texts)
        {
            SCOPED_TRACE (juce::String (id) + " = " + text);
            GrivoProcessor p;
            setRaw (p, id, elsewhere);
            ASSERT_NE (rawValue (p, id), standard);
            auto xml = minimalState ("8");
            addParam (xml, id, text);
            restoreXml (p, xml);
            EXPECT_EQ (rawValue (p, id), standard);
            auto saved = stateXml (p);
            for (auto* child : saved->getChildIterator())
                if (child->getStringAttribute ("id") == id)
                {
                    EXPECT_EQ ((float) child->getDoubleAttribute ("value"), standard);
                }
        }
    }
    // The largest double and the smallest step above zero are numbers.
    GrivoProcessor p;
    auto xml = minimalState ("8");
    addParam (xml, "micA.distance", "1.7976931348623157e308");
    addParam (xml, "gate", "-1.7976931348623157e308");
    addParam (xml, "cab", "4.9e-324");
    restoreXml (p, xml);
    EXPECT_EQ (rawValue (p, "micA.distance"), fresh.parameters.getParameter ("micA.distance")->convertFrom0to1 (1.0f));
    EXPECT_EQ (rawValue (p, "gate"), -90.0f);
    EXPECT_EQ (rawValue (p, "cab"), 0.0f);
}

TEST (HostState, StandaloneIgnoresAStateInItsFirstFiveSeconds)
{
    const struct { juce::uint32 elapsed; bool applied; } cases[] = { { 4999, false }, { 5000, true } };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        GrivoProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        static juce::uint32 now;
        now = p.constructedAtMs + c.elapsed;
        p.millisecondClock = [] { return now; };
        restoreXml (p, minimalState ("8"));
        EXPECT_EQ (p.stateLoadCount.load(), c.applied ? 1 : 0) << c.elapsed;
    }
}

namespace
{
juce::File homeFile (const juce::String& relative)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (relative);
}

juce::String modelText() { return juce::String (namtest::waveNetDocument (namtest::tinyWaveNet()).dump()); }

} // namespace

// The embedded copies are what a host carries to another machine: the model
// text up to 32 MiB of UTF-8 (bytes, not characters), the impulse response's
// own file bytes.
TEST (EmbeddedFiles, SavedStateCarriesTheModelUpToItsByteLimitAndTheResponseFile)
{
    constexpr int limit = 33554432;
    const struct { int ascii; bool twoByteTail; bool embedded; } cases[] = {
        { limit, false, true },
        { limit + 1, false, false },
        { limit - 2, true, true },  // limit bytes in limit - 1 characters
        { limit - 1, true, false }, // limit + 1 bytes in limit characters
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        const auto path = homeFile ("Big.nam").getFullPathName();
        p.namFile = path;
        p.namText = juce::String::repeatedString ("a", c.ascii) + (c.twoByteTail ? juce::String::fromUTF8 ("\xc3\xa9") : juce::String());
        p.parameters.state.setProperty ("namPath", path, nullptr);
        auto xml = stateXml (p);
        EXPECT_EQ (xml->hasAttribute ("namEmbed"), c.embedded) << c.ascii << (c.twoByteTail ? " + 2 bytes" : "");
        EXPECT_EQ (xml->getStringAttribute ("namPath"), path);
    }

    GrivoProcessor p;
    const auto bytes = responseWav();
    ASSERT_TRUE (p.loadImpulseResponseData (bytes, homeFile ("Room.wav"), true));
    auto xml = stateXml (p);
    ASSERT_TRUE (xml->hasAttribute ("irEmbed"));
    EXPECT_EQ (unpacked (xml->getStringAttribute ("irEmbed")), bytes);
}

// Restoring where the files are not where the state says: a model shows its
// name marked missing and the loaded one stays; an impulse response found at
// its path without an embedded copy is loaded and the state's cabinet kept;
// the embedded response alone brings it back when the file is gone.
TEST (EmbeddedFiles, RestoreFindsOrMissesTheFilesByPath)
{
    {
        GrivoProcessor p;
        ASSERT_EQ (p.loadNamFromText (modelText(), homeFile ("Loaded.nam"), false), "");
        auto xml = minimalState ("8");
        xml.setAttribute ("namPath", homeFile ("gone/Clean Room.nam").getFullPathName());
        restoreXml (p, xml);
        EXPECT_EQ (p.namDisplayName, "Clean Room (missing)");
        EXPECT_EQ (p.namFile, homeFile ("Loaded.nam").getFullPathName()) << "the loaded model was dropped";
    }

    const auto file = homeFile ("Hall.wav");
    const auto bytes = responseWav();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    {
        GrivoProcessor p;
        auto xml = minimalState ("8");
        xml.setAttribute ("irPath", file.getFullPathName());
        addParam (xml, "cab", "3");
        restoreXml (p, xml);
        EXPECT_TRUE (p.irLoaded.load());
        EXPECT_EQ (p.irFile, file.getFullPathName());
        EXPECT_EQ ((int) rawValue (p, "cab"), 3) << "the file's load chose the custom cabinet over the state's";
    }

    juce::MemoryBlock saved;
    {
        GrivoProcessor p;
        ASSERT_TRUE (p.loadImpulseResponse (file));
        setRaw (p, "cab", 11.0f);
        p.getStateInformation (saved);
    }
    file.deleteFile();
    GrivoProcessor p;
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (p.irLoaded.load());
    EXPECT_EQ (p.irData, bytes);
    EXPECT_EQ ((int) rawValue (p, "cab"), 11);
}

// Inflation stops at 32 MiB exactly; a stream cut short gives what came out
// of it before the cut.
TEST (EmbeddedFiles, InflationKeepsItsBoundAndWhatADamagedStreamGave)
{
    constexpr size_t limit = 33554432;
    for (const auto& [size, accepted] : { std::pair<size_t, bool> { limit, true }, { limit + 1, false } })
    {
        juce::MemoryBlock out;
        EXPECT_EQ (GrivoProcessor::unpackEmbedded (GrivoProcessor::packEmbedded (juce::MemoryBlock (size, true)), out), accepted) << size;
        EXPECT_EQ (out.getSize(), accepted ? size : 0) << size;
    }

    juce::MemoryBlock bytes (200000);
    juce::Random random (7);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);
    juce::MemoryBlock packed;
    packed.fromBase64Encoding (GrivoProcessor::packEmbedded (bytes));
    packed.setSize (packed.getSize() / 2);
    juce::MemoryBlock out;
    ASSERT_TRUE (GrivoProcessor::unpackEmbedded (packed.toBase64Encoding(), out));
    EXPECT_GT (out.getSize(), (size_t) 50000);
    EXPECT_LT (out.getSize(), bytes.getSize());
    EXPECT_EQ (std::memcmp (out.getData(), bytes.getData(), out.getSize()), 0);
}

// The byte count a packed text starts with may be 1 to 32 MiB: a stream of
// exactly 32 MiB (a small model's stream and the rest of its bytes
// zeros, after which the inflation stops) unpacks; one byte more is
// refused before anything is decoded.
TEST (EmbeddedFiles, ThePackedByteCountHoldsAtItsLimit)
{
    constexpr size_t limit = 33554432;
    juce::MemoryBlock stream;
    ASSERT_TRUE (stream.fromBase64Encoding (GrivoProcessor::packEmbedded (juce::MemoryBlock ("abc", 3))));
    for (const auto& [size, accepted] : { std::pair<size_t, bool> { limit, true }, { limit + 1, false } })
    {
        auto padded = stream;
        padded.setSize (size, true);
        const auto text = padded.toBase64Encoding();
        ASSERT_TRUE (text.startsWith (juce::String ((juce::int64) size) + ".")) << size;
        juce::MemoryBlock out ("junk", 4);
        EXPECT_EQ (GrivoProcessor::unpackEmbedded (text, out), accepted) << size;
        EXPECT_EQ (out, accepted ? juce::MemoryBlock ("abc", 3) : juce::MemoryBlock()) << size;
    }
    juce::MemoryBlock out ("junk", 4);
    EXPECT_FALSE (GrivoProcessor::unpackEmbedded ("0.", out));
    EXPECT_TRUE (out.isEmpty());
}

// The impulse response's own bytes are embedded up to 32 MiB, as the model
// text is; past that the state keeps only the path.
TEST (EmbeddedFiles, TheSavedStateEmbedsAResponseUpToItsByteLimit)
{
    constexpr size_t limit = 33554432;
    for (const auto& [size, embedded] : { std::pair<size_t, bool> { limit, true }, { limit + 1, false } })
    {
        GrivoProcessor p;
        const auto path = homeFile ("Big.wav").getFullPathName();
        p.irLoaded = true;
        p.irFile = path;
        p.irData = juce::MemoryBlock (size, true);
        p.parameters.state.setProperty ("irPath", path, nullptr);
        auto xml = stateXml (p);
        EXPECT_EQ (xml->hasAttribute ("irEmbed"), embedded) << size;
        if (embedded)
        {
            EXPECT_EQ (unpacked (xml->getStringAttribute ("irEmbed")).getSize(), size);
        }
        EXPECT_EQ (xml->getStringAttribute ("irPath"), path);
    }
}

// A response file that does not compress (a WAV file of noise) packs a
// little longer than itself: just under 32 MiB of file packs past the
// reader's bound. A state embeds only what it reads back: restored where
// the file is gone, a state that carries the response gives its bytes
// back, and one whose packed file would be refused carries none.
TEST (EmbeddedFiles, AFileThatDoesNotCompressIsEmbeddedOnlyAsTheReaderTakesIt)
{
    constexpr int limit = 33554432;
    const auto noiseWav = [] (int bytes)
    {
        juce::MemoryOutputStream out;
        const int data = (bytes - 44) / 4 * 4;
        out.write ("RIFF", 4);
        out.writeInt (36 + data);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1); // PCM
        out.writeShort (2);
        out.writeInt (48000);
        out.writeInt (48000 * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (data);
        juce::Random random (11);
        for (int i = 0; i < data / 4; ++i)
            out.writeInt (random.nextInt());
        return out.getMemoryBlock();
    };
    const struct
    {
        const char* name;
        int fileBytes;
        bool embedded;
    } cases[] = {
        { "packed just within the bound", limit - 16384, true },
        { "the file within the bound, packed past it", limit - 1024, false },
    };
    const auto file = homeFile ("Noise.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = noiseWav (c.fileBytes);
        ASSERT_LE ((int) bytes.getSize(), limit);
        juce::MemoryBlock saved;
        {
            GrivoProcessor p;
            ASSERT_TRUE (p.loadImpulseResponseData (bytes, file, true));
            p.getStateInformation (saved);
        }
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("irPath"), file.getFullPathName());
        EXPECT_EQ (xml->hasAttribute ("irEmbed"), c.embedded);

        file.deleteFile();
        GrivoProcessor p;
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (p.irLoaded.load(), c.embedded);
        if (c.embedded)
        {
            EXPECT_TRUE (p.irData == bytes) << "the embedded file came back as " << p.irData.getSize() << " bytes";
        }
    }
}

// A model file a state names is read up to 64 MiB: a document padded with
// white space to exactly that size loads, one byte more is not read (and
// the state restores as it would with an unreadable file).
TEST (EmbeddedFiles, AModelFileIsReadFromItsPathUpToItsSizeCap)
{
    const auto cap = (size_t) grivo::maxModelFileBytes;
    const auto model = modelText().toStdString();
    for (const auto& [size, loaded] : { std::pair<size_t, bool> { cap, true }, { cap + 1, false } })
    {
        juce::TemporaryFile temporary (".nam");
        const auto file = temporary.getFile();
        juce::MemoryBlock bytes (size);
        std::memset (bytes.getData(), ' ', size);
        std::memcpy (bytes.getData(), model.data(), model.size());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ ((size_t) file.getSize(), size);

        GrivoProcessor p;
        auto xml = minimalState ("8");
        xml.setAttribute ("namPath", file.getFullPathName());
        restoreXml (p, xml);
        EXPECT_EQ (p.namFile == file.getFullPathName(), loaded) << size;
        EXPECT_EQ (p.namText.isNotEmpty(), loaded) << size;
    }
}

// A file that comes back from its embedded copy keeps the path the state
// recorded, whatever the path means here (a state saved on Windows opened on
// Linux, and the other way round): it plays, shows its name, and the next
// save embeds it again under the same path.
TEST (EmbeddedFiles, AnEmbeddedFileKeepsItsRecordedPathFromAnySystem)
{
    const struct { const char* nam; const char* ir; } cases[] = {
        { "C:\\Users\\Ann\\Captures\\Lead.nam", "C:\\Users\\Ann\\Rooms\\Room.wav" },
        { "\\\\studio\\share\\Captures\\Lead.nam", "\\\\studio\\share\\Room.wav" },
        { "C:/Users/Ann/Lead.nam", "D:/Room.wav" },
        { "/Users/ann/Captures/Lead.nam", "/Volumes/Rooms/Room.wav" },
    };
    const auto model = modelText();
    const auto response = responseWav();
    for (const auto& c : cases)
    {
        juce::MemoryBlock saved;
        {
            GrivoProcessor p;
            auto xml = minimalState ("8");
            xml.setAttribute ("namPath", c.nam);
            xml.setAttribute ("irPath", c.ir);
            xml.setAttribute ("namEmbed", GrivoProcessor::packEmbedded (juce::MemoryBlock (model.toRawUTF8(), model.getNumBytesAsUTF8())));
            xml.setAttribute ("irEmbed", GrivoProcessor::packEmbedded (response));
            addParam (xml, "cab", "11");
            restoreXml (p, xml);
            p.getStateInformation (saved);
        }
        // The state saved after the restore brings both back again.
        GrivoProcessor p;
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_NE (dynamic_cast<amp::NamModel*> (p.findAmp ("nam"))->model.load(), nullptr) << c.nam;
        EXPECT_EQ (p.parameters.state.getProperty ("namPath").toString(), c.nam);
        EXPECT_EQ (p.namDisplayName, "Lead") << c.nam;
        EXPECT_TRUE (p.irLoaded.load()) << c.ir;
        EXPECT_EQ (p.parameters.state.getProperty ("irPath").toString(), c.ir);
        EXPECT_EQ (p.irDisplayName, "Room") << c.ir;
        auto again = stateXml (p);
        EXPECT_EQ (unpacked (again->getStringAttribute ("namEmbed")).toString(), model) << c.nam;
        EXPECT_EQ (unpacked (again->getStringAttribute ("irEmbed")), response) << c.ir;
    }
}

// A response whose frame is wider than the framework reader's buffer hung the
// restore for ever: a 1.3 KB state embedding one. It is refused before any
// sample is read, the state itself applies, and the cabinet plays on.
TEST (EmbeddedFiles, AStateEmbeddingAResponseOfThousandsOfChannelsRestores)
{
    for (const auto& [name, bytes] : { std::pair<const char*, juce::MemoryBlock> { "float, 1441 channels", testsupport::wavWithChannels (1441, 32, 1) },
                                       { "16 bits, 2881 channels", testsupport::wavWithChannels (2881, 16, 1) },
                                       { "AIFF, 23553 channels", testsupport::aiffWithChannels (23553, 1) } })
    {
        GrivoProcessor p;
        auto xml = minimalState ("8");
        xml.setAttribute ("irPath", "/nowhere/Wide.wav");
        xml.setAttribute ("irEmbed", GrivoProcessor::packEmbedded (bytes));
        addParam (xml, "gate", "-44");
        restoreXml (p, xml);
        EXPECT_EQ (p.stateLoadCount.load(), 1) << name;
        EXPECT_FLOAT_EQ (rawValue (p, "gate"), -44.0f) << name;
        EXPECT_FALSE (p.irLoaded.load()) << name;
    }
}

namespace
{
// A state block of the given XML text, as a host hands it over.
juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

int countOf (const juce::XmlElement& xml, const juce::String& prefix)
{
    int n = 0;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        n += xml.getAttributeName (i).startsWith (prefix) ? 1 : 0;
    for (auto* child : xml.getChildIterator())
        n += child->getStringAttribute ("id").startsWith (prefix) ? 1 : 0;
    return n;
}
} // namespace

// Wide elements cost time quadratic in their width wherever the framework
// copies or looks them up (100,000 attributes took 77 s to restore and 43 s
// for every save after). A root takes up to maxXmlAttributes attributes; a
// state carries up to maxUnknownStateChildren children of unknown ids, each
// with its id and value only and nothing inside; whatever else is dropped.
TEST (HostState, WideElementsAreBoundedAndWhatTheStateDoesNotKnowIsDropped)
{
    auto rootWith = [] (int attributes)
    {
        std::string text = "<Grivo layout=\"8\"";
        for (int i = 1; i < attributes; ++i)
            text += " extra" + std::to_string (i) + "=\"1\"";
        return text + "><PARAM id=\"gate\" value=\"-44\"/></Grivo>";
    };
    for (const auto& [attributes, applied] : { std::pair<int, bool> { grivo::maxXmlAttributes, true },
                                               { grivo::maxXmlAttributes + 1, false },
                                               { 100000, false } })
    {
        GrivoProcessor p;
        const auto block = blockOfText (rootWith (attributes));
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.stateLoadCount.load(), applied ? 1 : 0) << attributes;
        if (applied)
        {
            EXPECT_EQ (countOf (*stateXml (p), "extra"), attributes - 1);
        }
    }

    // Unknown children up to the bound; extra attributes and anything inside
    // a child are dropped.
    for (const auto& [unknown, kept] : { std::pair<int, int> { grivo::maxUnknownStateChildren, grivo::maxUnknownStateChildren },
                                         { grivo::maxUnknownStateChildren + 1, grivo::maxUnknownStateChildren } })
    {
        std::string text = "<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-44\" note=\"x\"><inner id=\"future.inner\"/></PARAM>";
        for (int i = 0; i < unknown; ++i)
            text += "<PARAM id=\"future" + std::to_string (i) + "\" value=\"1\" note=\"x\"/>";
        GrivoProcessor p;
        const auto block = blockOfText (text + "</Grivo>");
        p.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (p.stateLoadCount.load(), 1) << unknown;
        EXPECT_FLOAT_EQ (rawValue (p, "gate"), -44.0f);
        const auto saved = stateXml (p);
        EXPECT_EQ (countOf (*saved, "future"), kept) << unknown;
        for (auto* child : saved->getChildIterator())
        {
            EXPECT_EQ (child->getNumChildElements(), 0) << child->getStringAttribute ("id");
            EXPECT_FALSE (child->hasAttribute ("note")) << child->getStringAttribute ("id");
        }
    }
}

// 200,000 unknown children (5 MB): restoring and saving such a state did
// work quadratic in their number. Both stay within a generous time that
// linear work meets on any machine, and the tree keeps only the bound.
TEST (HostState, AHugeStateRestoresAndSavesInBoundedWork)
{
    std::string text = "<Grivo layout=\"8\">";
    for (int i = 0; i < 200000; ++i)
        text += "<PARAM id=\"f" + std::to_string (i) + "\" value=\"0\"/>";
    const auto block = blockOfText (text + "</Grivo>");

    GrivoProcessor p;
    // The work in processor time, which a machine busy with other work does
    // not change (a restore or save quadratic in the children takes minutes).
    const double started = grivo::test::processorSeconds();
    p.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;
    for (int i = 0; i < 3; ++i)
        p.getStateInformation (saved);
    const double worked = grivo::test::processorSeconds() - started;
    std::printf ("a restore and three saves of 200000 children: %.2f s of processor time\n", worked);
    EXPECT_LT (worked, 20.0);
    EXPECT_EQ (p.stateLoadCount.load(), 1);
    EXPECT_LE (p.parameters.state.getNumChildren(), (int) p.getParameters().size() + grivo::maxUnknownStateChildren);
}

} // namespace state_codec_test
