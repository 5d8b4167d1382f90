// Loading neural models and impulse responses into the chain.
#include "processor/GrivoProcessor.h"
#include "amp/models/NamModel.h"
#include "nam/dsp.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"

#include <gtest/gtest.h>

namespace
{
// Text of a tiny WaveNet model document. Passing nullopt removes the sample_rate key altogether,
// which is how a test gets a model that does not state its rate. The metadata given replaces
// whatever the document had.
juce::String modelText (nlohmann::json metadata = nlohmann::json::object(), std::optional<double> sampleRate = 48000.0)
{
    auto doc = namtest::waveNetDocument (namtest::tinyWaveNet());
    if (sampleRate)
        doc["sample_rate"] = *sampleRate;
    else
        doc.erase ("sample_rate");
    doc["metadata"] = metadata;
    return juce::String::fromUTF8 (doc.dump().c_str());
}

// The cast is dereferenced unchecked, so "nam" must name an amp::NamModel. This is the left
// channel's; the right one comes from namRight().
amp::NamModel& leftCapture (GrivoProcessor& p) { return *dynamic_cast<amp::NamModel*> (p.findAmp ("nam")); }

int cab (GrivoProcessor& p) { return (int) p.parameters.getRawParameterValue ("cab")->load(); }

// The host-facing setter takes a value from 0 to 1, so the cabinet number is converted first;
// cab() reads it back unconverted.
void setCab (GrivoProcessor& p, int value)
{
    auto* param = p.parameters.getParameter ("cab");
    param->setValueNotifyingHost (param->convertTo0to1 ((float) value));
}

// The tests hand over the model's text themselves, so this path only supplies the display name and
// the remembered location.
const juce::File modelFile ("/tmp/grivo-test/Capture One.nam");
} // namespace

TEST (CaptureLoading, TextThatIsNoModelDocumentIsRefused)
{
    // Plain text, valid JSON that is not an object, and an object cut off before its closing
    // brace: all three get the same message.
    const struct { juce::String text; juce::String message; } cases[] = {
        { "not json", "Could not read this model." },
        { "[1, 2]", "Could not read this model." },
        { "{\"version\": \"0.6.0\"", "Could not read this model." },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        EXPECT_EQ (p.loadNamFromText (c.text, modelFile, true), c.message);
        EXPECT_EQ (p.namDisplayName, "");
        EXPECT_EQ (leftCapture (p).model.load(), nullptr);
        EXPECT_EQ (p.parameters.state.getProperty ("namPath").toString(), "");
    }

    GrivoProcessor p;
    auto doc = nlohmann::json::parse (modelText().toStdString());
    // Now the JSON is sound and only the version is unacceptable, so the message has another
    // beginning, and the length check below requires a reason after it.
    doc["version"] = "9.0.0";
    const auto message = p.loadNamFromText (juce::String (doc.dump()), modelFile, true);
    EXPECT_TRUE (message.startsWith ("Could not load this model: ")) << message;
    EXPECT_GT (message.length(), juce::String ("Could not load this model: ").length());
}

TEST (CaptureLoading, BothChannelsGetTheirOwnModelAtTheModelsRate)
{
    // A missing rate counts as 48000 and 44100 is kept, while 192000 ends up processed at 48000.
    const struct { std::optional<double> rate; double used; } cases[] = {
        { std::nullopt, 48000.0 }, { 44100.0, 44100.0 }, { 192000.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        // Set beforehand so that the check for false below shows that a successful load lifts the
        // suspension.
        p.namSuspended = true;
        ASSERT_EQ (p.loadNamFromText (modelText ({ { "loudness", -17.0 } }, c.rate), modelFile, false), "");
        auto* left = leftCapture (p).model.load();
        auto* right = p.namRight()->model.load();
        ASSERT_NE (left, nullptr);
        ASSERT_NE (right, nullptr);
        // Two separate objects are needed because a model keeps the history of the signal it has
        // processed, which the channels must not share.
        EXPECT_NE (left, right);
        EXPECT_EQ (left->GetProcessingSampleRate(), c.used);
        EXPECT_EQ (right->GetProcessingSampleRate(), c.used);
        // 3.1622777 is 10^(10/20), a gain of +10 dB, which would bring the loudness of -17 up to
        // -7.
        EXPECT_NEAR (leftCapture (p).loudnessGain.load(), 3.1622777f, 1e-5f);
        EXPECT_FALSE (p.namSuspended.load());
        EXPECT_EQ (p.namDisplayName, "Capture One");
        EXPECT_EQ (p.namFile, modelFile.getFullPathName());
        EXPECT_EQ (p.parameters.state.getProperty ("namPath").toString(), modelFile.getFullPathName());
    }
}

TEST (CaptureLoading, AFailedLoadKeepsTheRunningModel)
{
    GrivoProcessor p;
    ASSERT_EQ (p.loadNamFromText (modelText(), modelFile, false), "");
    // Compared by address afterwards: a failed load must leave this very object in place, not an
    // equal copy.
    auto* before = leftCapture (p).model.load();

    auto broken = nlohmann::json::parse (modelText().toStdString());
    // Still well-formed JSON, so the failure comes while the model is being built, later than the
    // parse errors tested above.
    broken = namtest::withOneWeightLess (broken);
    const auto message = p.loadNamFromText (juce::String (broken.dump()), juce::File ("/tmp/other.nam"), false);
    EXPECT_TRUE (message.startsWith ("Could not load this model: "));
    EXPECT_EQ (leftCapture (p).model.load(), before);
    EXPECT_EQ (p.namDisplayName, "Capture One");
}

TEST (CaptureLoading, GearTypeChoosesTheCabinet)
{
    // With `choose` set, "amp_CAB" moves the cabinet from 4 to 12 despite its capitals, and "amp"
    // moves it from 12 back to 4. An empty or absent gear type changes nothing, and "amp" leaves
    // 11 alone, the value a loaded impulse response selects. With `choose` false even "cab" has no
    // effect.
    const struct { nlohmann::json metadata; bool choose; int before, after; } cases[] = {
        { { { "gear_type", "amp_CAB" } }, true, 4, 12 },
        { { { "gear_type", "amp" } }, true, 12, 4 },
        { { { "gear_type", "" } }, true, 2, 2 },
        { nlohmann::json::object(), true, 2, 2 },
        { { { "gear_type", "amp" } }, true, 11, 11 },
        { { { "gear_type", "cab" } }, false, 4, 4 },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        setCab (p, c.before);
        ASSERT_EQ (p.loadNamFromText (modelText (c.metadata), modelFile, c.choose), "");
        EXPECT_EQ (cab (p), c.after) << c.metadata.dump();
    }
}

TEST (ImpulseResponseLoading, EveryListedFormatLoads)
{
    const auto response = testsupport::makeImpulseResponse (2, 2400);
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "wav", testsupport::encodeWithJuce ("wav", response, 44100) },
        { "aiff", testsupport::encodeWithJuce ("aiff", response, 44100) },
        { "flac", testsupport::encodeWithJuce ("flac", response, 44100) },
        { "ogg", testsupport::encodeWithJuce ("ogg", response, 44100) },
        { "opus", testsupport::encodeOpus (response) },
        { "mp3", testsupport::encodeMp3 (response, 44100) },
    };
    for (const auto& [name, bytes] : cases)
    {
        GrivoProcessor p;
        // The audio comes from `bytes`; the path gives the display name, without its extension,
        // and the stored irPath.
        const juce::File file (juce::String ("/tmp/grivo-test/Room.") + name);
        ASSERT_TRUE (p.loadImpulseResponseData (bytes, file, true)) << name;
        EXPECT_TRUE (p.irLoaded.load());
        EXPECT_EQ (p.irDisplayName, "Room");
        // The encoded file is kept byte for byte, not the decoded samples.
        EXPECT_EQ (p.irData, bytes);
        EXPECT_EQ (p.parameters.state.getProperty ("irPath").toString(), file.getFullPathName());
        EXPECT_EQ (cab (p), 11);
    }
}

TEST (ImpulseResponseLoading, RefusesWhatIsNoUsableResponse)
{
    // Encodes to a real WAV file that simply holds no audio, so being able to open a file is not
    // enough for it to be accepted.
    juce::AudioBuffer<float> empty (1, 0);
    // Has RIFF and WAVE where a WAV header has them, but no usable chunks after that.
    const char garbage[] = "RIFF....WAVEjunkjunkjunk";
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "no bytes", juce::MemoryBlock() },
        { "unknown bytes", juce::MemoryBlock (garbage, sizeof (garbage)) },
        { "no samples", testsupport::encodeWithJuce ("wav", empty, 48000) },
    };
    for (const auto& [name, bytes] : cases)
    {
        GrivoProcessor p;
        EXPECT_FALSE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/x.wav"), true)) << name;
        EXPECT_FALSE (p.irLoaded.load());
        // The cabinet must not move to 11 when loading fails, although `true` was passed.
        EXPECT_EQ (cab (p), 4);
    }
}

TEST (ImpulseResponseLoading, FromAFileSelectsTheCustomCabinetAndOnlyReadsRegularFiles)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("grivo-ir-test");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Hall.wav");
    file.replaceWithData (testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000).getData(),
                          testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000).getSize());

    GrivoProcessor p;
    EXPECT_FALSE (p.loadImpulseResponse (folder));
    // This device never reaches an end, so a loader that read it to the end would not return; it
    // has to be refused for not being a regular file.
    EXPECT_FALSE (p.loadImpulseResponse (juce::File ("/dev/zero")));
    EXPECT_FALSE (p.loadImpulseResponse (folder.getChildFile ("missing.wav")));
    // The same processor has just refused three paths, so this also shows that a refusal does not
    // block a later load.
    ASSERT_TRUE (p.loadImpulseResponse (file));
    EXPECT_EQ (cab (p), 11);
    EXPECT_EQ (p.irFile, file.getFullPathName());
    folder.deleteRecursively();
}
