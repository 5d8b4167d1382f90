// Capture models as hostile input through the processor: documents whose
// rate or chain asked the loading thread for minutes of prewarm, and texts
// whose parse took gigabytes and let an allocation failure abort the host.
#include "processor/GrivoProcessor.h"
#include "amp/models/NamModel.h"
#include "support/AddressSpaceLimit.h"
#include "support/ProcessorTime.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace
{
juce::String textOf (const nlohmann::json& doc) { return juce::String::fromUTF8 (doc.dump().c_str()); }

nlohmann::json oneUnitLstm (double rate)
{
    namtest::LstmShape shape;
    shape.hidden_size = 1;
    return namtest::lstmDocument (shape, 1, rate);
}

const nam::DSP* leftModel (GrivoProcessor& p) { return dynamic_cast<amp::NamModel*> (p.findAmp ("nam"))->model.load(); }

// A state of the current settings naming a capture file, with the capture's
// text embedded when there is one.
juce::MemoryBlock stateNaming (GrivoProcessor& p, const juce::File& file, const juce::String& embedded)
{
    p.parameters.state.setProperty ("namPath", file.getFullPathName(), nullptr);
    auto xml = p.parameters.copyState().createXml();
    if (embedded.isNotEmpty())
        xml->setAttribute ("namEmbed", GrivoProcessor::packEmbedded (juce::MemoryBlock (embedded.toRawUTF8(), embedded.getNumBytesAsUTF8())));
    p.parameters.state.removeProperty ("namPath", nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

bool playsFinite (GrivoProcessor& p)
{
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i)
            audio.setSample (0, i, 0.3f * std::sin (0.05f * (float) (block * 256 + i)));
        audio.copyFrom (1, 0, audio, 0, 0, 256);
        p.processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (audio.getSample (ch, i)))
                    return false;
    }
    return true;
}

const juce::File captureFile ("/tmp/grivo-test/Hostile.nam");
} // namespace

TEST (CaptureLimits, DocumentsAskingForMinutesOfPrewarmAreRefusedAtOnce)
{
    std::vector<nlohmann::json> children (50, oneUnitLstm (48000.0));
    const struct { const char* name; nlohmann::json doc; const char* message; } cases[] = {
        { "an LSTM at 1e300 Hz", oneUnitLstm (1e300), "Could not load this model: Model sample rate (1e+300)" },
        { "a chain of 50 LSTMs", namtest::sequentialDocument (children), "Could not load this model: Model's prewarm" },
        // One frame of prewarm without a rate, but 4096 frames of probe at
        // 644,657 multiply-adds each (1400 units took 18.9 s and 327 MB).
        { "an LSTM of 400 units and no rate", namtest::lstmDocument ({ 1, 1, 400 }, 1, std::nullopt),
          "Could not load this model: Model's probe (4096 frames of 1 models" },
        { "a Linear model at 0 Hz", namtest::linearDocument ({ 8, true, 1, 1, "" }, 1, 0.0),
          "Could not load this model: Linear training sample rate must be finite and positive, or unknown (-1)" },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        const double started = grivo::test::processorSeconds();
        EXPECT_TRUE (p.loadNamFromText (textOf (c.doc), captureFile, false).startsWith (c.message)) << c.name;

        // The same through a host state that embeds the document (17 KB).
        const auto state = stateNaming (p, captureFile, textOf (c.doc));
        p.setStateInformation (state.getData(), (int) state.getSize());
        // Minutes of work were asked for: the refusal's own work, in the
        // processor time of every thread of the process, is a few seconds
        // at most, however busy the machine is with other work.
        const double worked = grivo::test::processorSeconds() - started;
        std::printf ("%-32s refused twice in %.2f s of processor time\n", c.name, worked);
        EXPECT_LT (worked, 10.0) << c.name;
        EXPECT_EQ (leftModel (p), nullptr) << c.name;
        EXPECT_TRUE (playsFinite (p)) << c.name;
    }
}

#if GRIVO_ADDRESS_LIMIT_TESTS
namespace
{
juce::int64 statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::strlen (field)));
    return -1;
}

// Runs `body` with the process's address space limited to what it has now
// plus `headroom` bytes, then lifts the limit again. The body returns "" on
// success or what went wrong; an exception that escapes it is reported.
std::string underAddressLimit (juce::int64 headroom, const std::function<std::string()>& body)
{
    rlimit before {};
    if (getrlimit (RLIMIT_AS, &before) != 0)
        return "no limit";
    rlimit limited = before;
    limited.rlim_cur = (rlim_t) (statusKilobytes ("VmSize:") * 1024 + headroom);
    if (before.rlim_max != RLIM_INFINITY && limited.rlim_cur > before.rlim_max)
        limited.rlim_cur = before.rlim_max;
    if (setrlimit (RLIMIT_AS, &limited) != 0)
        return "no limit";
    std::string result;
    try
    {
        result = body();
    }
    catch (const std::exception& e)
    {
        result = std::string ("an exception escaped: ") + e.what();
    }
    setrlimit (RLIMIT_AS, &before);
    return result;
}

// Peak resident memory from here on, above what is resident now.
struct PeakMemory
{
    juce::int64 before;
    PeakMemory()
    {
        std::ofstream ("/proc/self/clear_refs") << "5";
        before = statusKilobytes ("VmRSS:");
    }
    juce::int64 bytesAbove() const { return (statusKilobytes ("VmHWM:") - before) * 1024; }
};
} // namespace

// 32 MB of "[" embedded in a 55 KB state peaked at 2.6 GB and, under a
// 1.5 GB limit, aborted the host from the parse; a 64 MB file of them took
// 5.1 GB. Now the parse stops at the nesting bound, and memory while loading
// stays within a few times the text.
TEST (CaptureLimits, BracketBombsAreRefusedWithinAFewTimesTheirSize)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("captures");
    folder.createDirectory();
    const auto bomb = folder.getChildFile ("Brackets.nam");
    const size_t fileBytes = (64 << 20) - 4096;
    ASSERT_TRUE (bomb.replaceWithText (juce::String::repeatedString ("[", (int) fileBytes)));

    const auto result = underAddressLimit (1536LL << 20, [&]() -> std::string
    {
        GrivoProcessor p;
        std::string failures;
        {
            const auto text = juce::String::repeatedString ("[", 32 << 20);
            const auto state = stateNaming (p, captureFile, text);
            if (state.getSize() > 100000)
                failures += "the state is " + std::to_string (state.getSize()) + " bytes; ";
            PeakMemory peak;
            p.setStateInformation (state.getData(), (int) state.getSize());
            if (peak.bytesAbove() > 4 * (32 << 20))
                failures += "the embedded text took " + std::to_string (peak.bytesAbove()) + " bytes; ";
        }
        {
            const auto state = stateNaming (p, bomb, {});
            PeakMemory peak;
            p.setStateInformation (state.getData(), (int) state.getSize());
            if (peak.bytesAbove() > 4 * (juce::int64) fileBytes)
                failures += "the file took " + std::to_string (peak.bytesAbove()) + " bytes; ";
        }
        if (leftModel (p) != nullptr)
            failures += "a model was loaded; ";
        const auto message = p.loadNamFromText (juce::String::repeatedString ("[", 1 << 20), bomb, false);
        if (message != "Could not load this model: Model document nests deeper than 64 levels")
            failures += "the message was " + message.toStdString();
        return failures;
    });
    EXPECT_EQ (result, "");
    folder.deleteRecursively();
}

// A document within the loader's bounds that still does not fit in memory is
// refused like any other, and the processor goes on.
TEST (CaptureLimits, AnAllocationFailureWhileLoadingIsARefusal)
{
    // The numbers follow the model's own weights, under a key of no meaning
    // to the loader: a document's own weights are counted before the parse,
    // and ten million of them would be refused before any memory is taken.
    auto doc = namtest::waveNetDocument (namtest::tinyWaveNet());
    doc["zpadding"] = nlohmann::json::array();
    std::string text = doc.dump();
    text.resize (text.find ("\"zpadding\":[]") + 12);
    text.reserve (text.size() + 13 * (10 << 20));
    for (int i = 0; i < (10 << 20); ++i)
        text += "-0.01234567,";
    text += "0]}";
    const auto big = juce::String::fromUTF8 (text.data(), (int) text.size());
    text = {};
    const auto good = textOf (namtest::waveNetDocument (namtest::tinyWaveNet()));

    const auto result = underAddressLimit (160LL << 20, [&]() -> std::string
    {
        GrivoProcessor p;
        std::string failures;
        const auto message = p.loadNamFromText (big, captureFile, false);
        if (message != "Could not load this model: there is not enough memory to load it")
            failures += "the message was " + message.toStdString() + "; ";
        if (p.loadNamFromText (good, captureFile, false).isNotEmpty() || leftModel (p) == nullptr)
            failures += "a small model did not load after it; ";
        return failures;
    });
    EXPECT_EQ (result, "");
}
#endif
