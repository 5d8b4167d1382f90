// Loading neural models and impulse responses into the chain, from the
// player's choice and from a restored state, and the copies a restore keeps
// when a file could not be tried.
#include "processor/GrivoProcessor.h"
#include "tests/processor/StateTestSupport.h"
#include "text/DisplayText.h"
#include "amp/models/NamModel.h"
#include "nam/dsp.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/ArchitectureDocuments.h"
#include "files/UserFiles.h"
#include "processor/AudioFileDecoder.h"
#include "processor/DecoderRetryGate.h"
#include "processor/PackedCopy.h"
#include "support/AllocationGuard.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#if JUCE_LINUX
 #include <sys/resource.h>
#endif
#if ! JUCE_WINDOWS
 #include <sys/wait.h>
 #include <unistd.h>
#endif

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace user_file_loader_test
{

namespace
{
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

amp::NamModel& leftCapture (GrivoProcessor& p) { return *dynamic_cast<amp::NamModel*> (p.findAmp ("nam")); }

int cab (GrivoProcessor& p) { return (int) p.parameters.getRawParameterValue ("cab")->load(); }

void setCab (GrivoProcessor& p, int value)
{
    auto* param = p.parameters.getParameter ("cab");
    param->setValueNotifyingHost (param->convertTo0to1 ((float) value));
}

const juce::File modelFile ("/tmp/grivo-test/Capture One.nam");
} // namespace

TEST (CaptureLoading, TextThatIsNoModelDocumentIsRefused)
{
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
    doc["version"] = "9.0.0";
    const auto message = p.loadNamFromText (juce::String (doc.dump()), modelFile, true);
    EXPECT_TRUE (message.startsWith ("Could not load this model: ")) << message;
    EXPECT_GT (message.length(), juce::String ("Could not load this model: ").length());
}

TEST (CaptureLoading, BothChannelsGetTheirOwnModelAtTheModelsRate)
{
    const struct { std::optional<double> rate; double used; } cases[] = {
        { std::nullopt, 48000.0 }, { 44100.0, 44100.0 }, { 192000.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        p.namSuspended = true;
        ASSERT_EQ (p.loadNamFromText (modelText ({ { "loudness", -17.0 } }, c.rate), modelFile, false), "");
        auto* left = leftCapture (p).model.load();
        auto* right = p.namRight()->model.load();
        ASSERT_NE (left, nullptr);
        ASSERT_NE (right, nullptr);
        EXPECT_NE (left, right);
        EXPECT_EQ (left->GetProcessingSampleRate(), c.used);
        EXPECT_EQ (right->GetProcessingSampleRate(), c.used);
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
    auto* before = leftCapture (p).model.load();

    auto broken = nlohmann::json::parse (modelText().toStdString());
    broken = namtest::withOneWeightLess (broken);
    const auto message = p.loadNamFromText (juce::String (broken.dump()), juce::File ("/tmp/other.nam"), false);
    EXPECT_TRUE (message.startsWith ("Could not load this model: "));
    EXPECT_EQ (leftCapture (p).model.load(), before);
    EXPECT_EQ (p.namDisplayName, "Capture One");
}

TEST (CaptureLoading, GearTypeChoosesTheCabinet)
{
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
        const juce::File file (juce::String ("/tmp/grivo-test/Room.") + name);
        ASSERT_TRUE (p.loadImpulseResponseData (bytes, file, true)) << name;
        EXPECT_TRUE (p.irLoaded.load());
        EXPECT_EQ (p.irDisplayName, "Room");
        EXPECT_EQ (p.irData, bytes);
        EXPECT_EQ (p.parameters.state.getProperty ("irPath").toString(), file.getFullPathName());
        EXPECT_EQ (cab (p), 11);
    }
}

TEST (ImpulseResponseLoading, RefusesWhatIsNoUsableResponse)
{
    juce::AudioBuffer<float> empty (1, 0);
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
        EXPECT_EQ (cab (p), 4);
    }
}

TEST (ImpulseResponseLoading, FromAFileSelectsTheCustomCabinetAndOnlyReadsRegularFiles)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("grivo-ir-test");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Hall.wav");
    file.replaceWithData (testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000).getData(),
                          testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000).getSize());

    GrivoProcessor p;
    EXPECT_FALSE (p.loadImpulseResponse (folder));
    EXPECT_FALSE (p.loadImpulseResponse (juce::File ("/dev/zero")));
    EXPECT_FALSE (p.loadImpulseResponse (folder.getChildFile ("missing.wav")));
    ASSERT_TRUE (p.loadImpulseResponse (file));
    EXPECT_EQ (cab (p), 11);
    EXPECT_EQ (p.irFile, file.getFullPathName());
    folder.deleteRecursively();
}

namespace
{
using testsupport::flacClaimingRate;
using testsupport::monoWav;

long peakResidentKilobytes()
{
   #if JUCE_LINUX
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
   #else
    return 0;
   #endif
}

// Plays silent blocks until the convolution has swapped in a response of
// another length than before, or gives up after a few seconds.
int awaitResponseLength (GrivoProcessor& p, int before)
{
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 5000 && p.chain.userIrConvolution.getCurrentIRSize() == before; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
        juce::Thread::sleep (1);
    }
    return p.chain.userIrConvolution.getCurrentIRSize();
}
} // namespace

// A file the decoder refuses, for whatever reason, changes nothing: the
// response playing stays, with its bytes, names, path and cabinet.
TEST (ImpulseResponseLoading, ARefusedFileKeepsTheResponsePlaying)
{
    const auto source = testsupport::makeImpulseResponse (2, 4800);
    const auto cut = [] (juce::MemoryBlock bytes, size_t size)
    {
        bytes.setSize (size);
        return bytes;
    };
    const auto flac = testsupport::encodeWithJuce ("flac", source, 48000, 16);
    const auto ogg = testsupport::encodeWithJuce ("ogg", source, 48000);
    const auto opus = testsupport::encodeOpus (source);
    const char noiseAfterId3[] = "ID3\x04\0\0\0\0\0\x10noise noise noise noise";
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "flac cut inside its stream information", cut (flac, 20) },
        { "ogg vorbis cut after its first page", cut (ogg, 58) },
        { "opus cut inside its header", cut (opus, 40) },
        { "a tag and no mpeg audio", juce::MemoryBlock (noiseAfterId3, sizeof (noiseAfterId3)) },
        { "wav of u-law", testsupport::encodeWithSndfile (SF_FORMAT_WAV | SF_FORMAT_ULAW, source, 48000) },
        { "three channels", testsupport::wavWithChannels (3, 16, 600) },
        { "no frames", testsupport::wavWithChannels (1, 16, 0) },
        { "claims too many frames", testsupport::withFlacFrameClaim (flac, 16777217) },
    };
    const auto playing = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 1000), 48000, 16);
    const juce::File file ("/tmp/grivo-test/Playing.wav");
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (p.loadImpulseResponseData (playing, file, true));
    const int length = awaitResponseLength (p, 0);
    ASSERT_GT (length, 0);
    setCab (p, 11);
    for (const auto& [name, bytes] : refused)
    {
        EXPECT_FALSE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Refused.wav"), true)) << name;
        EXPECT_TRUE (p.irLoaded.load()) << name;
        EXPECT_EQ (p.irData, playing) << name;
        EXPECT_EQ (p.irFile, file.getFullPathName()) << name;
        EXPECT_EQ (p.irDisplayName, "Playing") << name;
        EXPECT_EQ (p.parameters.state.getProperty ("irPath").toString(), file.getFullPathName()) << name;
        EXPECT_EQ (cab (p), 11) << name;
    }
    // No other response was handed to the convolution meanwhile.
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
        juce::Thread::sleep (1);
    }
    EXPECT_EQ (p.chain.userIrConvolution.getCurrentIRSize(), length);
}

TEST (ImpulseResponseLoading, RatesOutsideEightTo768kHzAreRefusedBeforeAnythingIsResampled)
{
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "wav at 1 Hz, 500 frames", monoWav (500, 1.0) },
        { "wav at 1 Hz, 2000 frames", monoWav (2000, 1.0) },
        { "wav at 1 Hz, 50000 frames", monoWav (50000, 1.0) },
        { "flac at 1 Hz, 2000 frames", flacClaimingRate (2000, 1) },
        { "wav at 7999 Hz", monoWav (500, 7999.0) },
        { "wav at 768001 Hz", monoWav (500, 768001.0) },
    };
    const auto peakBefore = peakResidentKilobytes();
    for (const auto& [name, bytes] : refused)
    {
        GrivoProcessor p;
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Bomb.wav"), true)) << name;
        EXPECT_FALSE (p.irLoaded.load()) << name;
        EXPECT_EQ (cab (p), 4) << name;
    }
    // At 1 Hz the framework took 1.7 GB for 500 frames; refused, it takes nothing.
    EXPECT_LT (peakResidentKilobytes() - peakBefore, 100 * 1024);

    for (const double rate : { 8000.0, 768000.0 })
    {
        GrivoProcessor p;
        p.prepareToPlay (48000.0, 256);
        EXPECT_TRUE (p.loadImpulseResponseData (monoWav (500, rate), juce::File ("/tmp/grivo-test/Edge.wav"), true)) << rate;
    }
}

TEST (ImpulseResponseLoading, ALongResponseIsCutToWhatPlaysInRealTimeAtEverySessionRate)
{
    // Two million samples at 8 kHz: twelve million at 48 kHz, which played at
    // a thirteenth of real time.
    juce::AudioBuffer<float> noise (1, 2000000);
    juce::Random random (3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, (random.nextFloat() - 0.5f) * 0.5f);
    const auto bytes = testsupport::encodeWithJuce ("wav", noise, 8000.0, 16);

    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int initial = p.chain.userIrConvolution.getCurrentIRSize();
    ASSERT_TRUE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Long.wav"), true));
    EXPECT_EQ (p.irData, bytes); // the state keeps the whole file
    int length = awaitResponseLength (p, initial);
    // Within the rounding of the cut at the file's rate and of the resampler.
    const auto near = [] (int samples, double rate)
    {
        const int cap = GrivoProcessor::maxUserResponseSamples (rate);
        return samples <= cap + cap / 1000 + 8 && samples >= cap - cap / 1000 - 8;
    };
    EXPECT_TRUE (near (length, 48000.0)) << length;

    // Preparing at other rates cuts the response again for each.
    for (const double rate : { 192000.0, 44100.0 })
    {
        p.prepareToPlay (rate, 256);
        length = awaitResponseLength (p, length);
        EXPECT_TRUE (near (length, rate)) << length << " at " << rate;
    }
    EXPECT_GT (GrivoProcessor::maxUserResponseSamples (48000.0), 4 * GrivoProcessor::maxUserResponseSamples (192000.0) - 8);
}

TEST (ImpulseResponseLoading, ResponsesThatCannotGiveAFiniteOutputAreRefused)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "+Inf samples", monoWav (256, 48000.0, infinity, 32) },
        { "-Inf samples", monoWav (256, 48000.0, -infinity, 32) },
        { "NaN samples", monoWav (256, 48000.0, std::numeric_limits<float>::quiet_NaN(), 32) },
        { "samples of 3e38", monoWav (256, 48000.0, 3.0e38f, 32) },
    };
    for (const auto& [name, bytes] : cases)
    {
        GrivoProcessor p;
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Inf.wav"), true)) << name;
        EXPECT_FALSE (p.irLoaded.load()) << name;
    }
    GrivoProcessor p;
    EXPECT_TRUE (p.loadImpulseResponseData (monoWav (256, 48000.0, 0.5f, 32), juce::File ("/tmp/grivo-test/Flat.wav"), true));
}

TEST (CaptureLoading, DocumentsWhoseGainOrOutputCannotBeFinite)
{
    // The loudness gain keeps within +-40 dB.
    const struct { double loudness; float gain; } loudness[] = { { -1000.0, 100.0f }, { 1000.0, 0.01f }, { -27.0, 10.0f } };
    for (const auto& c : loudness)
    {
        GrivoProcessor p;
        ASSERT_EQ (p.loadNamFromText (modelText ({ { "loudness", c.loudness } }), modelFile, false), "");
        EXPECT_NEAR (leftCapture (p).loudnessGain.load(), c.gain, c.gain * 1e-5f) << c.loudness;
        EXPECT_NEAR (p.namRight()->loudnessGain.load(), c.gain, c.gain * 1e-5f) << c.loudness;
    }

    // Finite weights whose output overflows, and weights beyond the float
    // range, are refused with the loader's message; the running model stays.
    for (const double weight : { 3.0e38, 1.0e39 })
    {
        GrivoProcessor p;
        ASSERT_EQ (p.loadNamFromText (modelText(), modelFile, false), "");
        auto* before = leftCapture (p).model.load();
        auto doc = nlohmann::json::parse (modelText().toStdString());
        for (auto& w : doc["weights"])
            w = weight;
        const auto message = p.loadNamFromText (juce::String (doc.dump()), juce::File ("/tmp/Overflow.nam"), false);
        EXPECT_TRUE (message.startsWith ("Could not load this model: ")) << message;
        if (weight < 1.0e38 * 4)
        {
            EXPECT_EQ (message, "Could not load this model: its output is not a finite signal");
        }
        EXPECT_EQ (leftCapture (p).model.load(), before);
        EXPECT_EQ (p.namDisplayName, "Capture One");
    }
}

// The user reloading responses as fast as the window allows while the host
// plays (the audio on its own thread, as a host runs it): the handover to the
// audio thread must be free of races, double frees and use after free (the
// sanitizer build runs this test under ThreadSanitizer), every block stays
// finite, and the last response is the one that plays. The number of loads is
// fixed; the player ends once they are done and the last one has arrived, or
// a bounded number of blocks after they are done.
TEST (ImpulseResponseReload, ReloadingWhilePlayingIsRaceFree)
{
    const int lengths[] = { 300, 4100, 1, 20000, 777 };
    std::vector<juce::MemoryBlock> files;
    for (const int length : lengths)
    {
        auto response = testsupport::makeImpulseResponse (1, length);
        response.setSample (0, length - 1, 0.5f); // the trim keeps the whole length
        files.push_back (testsupport::encodeWithJuce ("wav", response, 48000.0, 24));
    }
    constexpr int loads = 120;
    const int lastLength = lengths[(loads - 1) % std::size (lengths)];

    GrivoProcessor p;
    ASSERT_TRUE (p.loadImpulseResponseData (files[0], juce::File ("/tmp/grivo-test/Room.wav"), true));
    p.prepareToPlay (48000.0, 128);

    std::atomic<bool> loadsDone { false };
    std::atomic<int> nonFinite { 0 };
    std::thread host ([&]
    {
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (9);
        // Plays for as long as the loads take (each goes through the decoder
        // program, whose start a busy machine slows), then for a bounded
        // number of blocks while the last response is built.
        for (int afterLoads = 0; afterLoads < 100000;)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 128; ++s)
                    block.setSample (ch, s, (random.nextFloat() - 0.5f) * 0.2f);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 128; ++s)
                    if (! std::isfinite (block.getSample (ch, s)))
                        nonFinite.fetch_add (1);
            if (loadsDone.load())
            {
                if (p.chain.userIrConvolution.getCurrentIRSize() == lastLength)
                    break;
                ++afterLoads;
            }
        }
    });

    for (int load = 0; load < loads; ++load)
        EXPECT_TRUE (p.loadImpulseResponseData (files[(size_t) load % files.size()],
                                                juce::File ("/tmp/grivo-test/Room" + juce::String (load) + ".wav"), true));
    loadsDone.store (true);
    host.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (p.chain.userIrConvolution.getCurrentIRSize(), lastLength) << "the last response never arrived";
    EXPECT_EQ (p.irData, files[(size_t) (loads - 1) % files.size()]); // what the state saves
    EXPECT_EQ (p.chain.chainResets.load(), 0);
}

namespace
{
// A one-tap Linear capture: its output is the input times `gain`.
juce::String linearGain (double gain)
{
    namtest::LinearShape shape;
    shape.receptive_field = 1;
    shape.bias = false;
    auto doc = namtest::linearDocument (shape, 1);
    doc["weights"] = nlohmann::json::array ({ gain });
    return juce::String (doc.dump());
}
} // namespace

// Huge finite weights passed the check that the output is finite, and peaks
// of 3.2e21 reached the host with the limiter on. The load probe's full-scale
// input may give at most +60 dBFS out.
TEST (CaptureLoading, ACaptureLouderThanSixtyDecibelsAboveFullScaleIsRefused)
{
    const struct { double gain; bool loads; } cases[] = { { 999.0, true }, { -999.0, true }, { 1001.0, false }, { 1.0e30, false }, { 1.0e37, false } };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        const auto message = p.loadNamFromText (linearGain (c.gain), modelFile, false);
        if (c.loads)
            EXPECT_EQ (message, "") << c.gain;
        else
            EXPECT_EQ (message, "Could not load this model: its output rises above +60 dBFS for a full-scale input") << c.gain;
        EXPECT_EQ (leftCapture (p).model.load() != nullptr, c.loads) << c.gain;
    }
}

// Output beyond +60 dBFS from a stage that is still finite (a capture that
// passed the probe, driven by a hot input) is treated as non-finite output
// is: the chunk is silenced and the chain starts again from rest, and a plain
// input plays again at once.
TEST (CaptureLoading, OutputBeyondSixtyDecibelsAboveFullScaleIsSilencedLikeNonFiniteOutput)
{
    for (const bool limiter : { false, true })
    {
        GrivoProcessor p;
        ASSERT_EQ (p.loadNamFromText (linearGain (900.0), modelFile, false), "");
        int capture = 0;
        while (! p.chain.ampSlots[(size_t) capture].isNam)
            ++capture;
        for (const auto& [id, value] : { std::pair<const char*, float> { "amp", (float) capture }, { "cab", 12.0f },
                                         { "limiter", limiter ? 1.0f : 0.0f }, { "gate", -90.0f } })
        {
            auto* param = p.parameters.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        auto play = [&] (float level)
        {
            float peak = 0.0f;
            for (int block = 0; block < 40; ++block)
            {
                for (int i = 0; i < 256; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        audio.setSample (ch, i, level * std::sin (0.05f * (float) (block * 256 + i)));
                p.processBlock (audio, midi);
                peak = std::max (peak, audio.getMagnitude (0, 256));
            }
            return peak;
        };
        play (0.01f);
        const int resetsBefore = p.chain.chainResets.load();
        EXPECT_LE (play (50.0f), 1000.0f) << limiter;
        EXPECT_GT (p.chain.chainResets.load(), resetsBefore) << limiter;
        const int resetsAfter = p.chain.chainResets.load();
        const float plain = play (0.001f);
        EXPECT_GT (plain, 0.0f) << limiter;
        EXPECT_LE (plain, 1000.0f) << limiter;
        EXPECT_EQ (p.chain.chainResets.load(), resetsAfter) << limiter;
    }
}

// A response has one or two channels. A frame wider than the framework
// reader's buffer (1441 float or 2881 16-bit channels, an AIFF claiming
// 23,553) made its read loop for ever; every count above two is refused
// before a sample is read. The count is told (for the editor's message) up
// to the 1024 channels the decoder opens at most; a file of more is no
// file it reads.
TEST (ImpulseResponseLoading, OnlyResponsesOfOneOrTwoChannelsAreRead)
{
    const struct { const char* name; juce::MemoryBlock bytes; int channels; bool loads; } cases[] = {
        { "mono", testsupport::wavWithChannels (1, 16, 600), 1, true },
        { "stereo", testsupport::wavWithChannels (2, 16, 600), 2, true },
        { "three channels", testsupport::wavWithChannels (3, 16, 600), 3, false },
        { "AIFF, three channels", testsupport::aiffWithChannels (3, 100), 3, false },
        { "float, 1024 channels", testsupport::wavWithChannels (1024, 32, 2), 1024, false },
        { "float, 1440 channels", testsupport::wavWithChannels (1440, 32, 2), 0, false },
        { "float, 1441 channels", testsupport::wavWithChannels (1441, 32, 2), 0, false },
        { "16 bits, 2881 channels", testsupport::wavWithChannels (2881, 16, 2), 0, false },
        { "AIFF, 23553 channels", testsupport::aiffWithChannels (23553, 1), 0, false },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        p.prepareToPlay (48000.0, 256);
        EXPECT_EQ (p.loadImpulseResponseData (c.bytes, juce::File ("/tmp/grivo-test/Wide.wav"), true), c.loads) << c.name;
        EXPECT_EQ (p.irLoaded.load(), c.loads) << c.name;
        EXPECT_EQ (grivo::audioFileChannels (c.bytes), c.channels) << c.name;
    }
}

// The copies a restore keeps.
namespace kept_files
{
using namespace statetest;

namespace
{
// Packed as another program's compressor might have packed it (another
// level): a copy that is kept goes out in exactly this text, not packed anew.
juce::String packedAtLevelOne (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 1);
        zip.write (bytes.getData(), bytes.getSize());
    }
    return packed.getMemoryBlock().toBase64Encoding();
}

juce::XmlElement stateEmbeddingResponse (const juce::String& path, const juce::String& packed)
{
    auto xml = minimalState ("8");
    xml.setAttribute ("irPath", path);
    xml.setAttribute ("irEmbed", packed);
    addParam (xml, "cab", "11");
    return xml;
}
} // namespace

// A response that a restore cannot decode for want of the decoder program is
// no fault of the file: every save writes its copy as the state held it, the
// window hears why, and the next restore or preparation with the program
// back plays it.
TEST (KeptFiles, AResponseRestoredWithoutTheDecoderIsSavedUnchangedAndPlaysOnceTheDecoderIsBack)
{
    using Trouble = GrivoProcessor::FileTrouble;
    const auto response = responseWav();
    const auto text = packedAtLevelOne (response);
    ASSERT_NE (text, GrivoProcessor::packEmbedded (response)) << "the case cannot tell a kept copy from one packed anew";
    const auto path = juce::String ("/nowhere/Room.wav");

    GrivoProcessor p, restoredLater;
    {
        const DecoderMissing missing;
        restoreXml (p, stateEmbeddingResponse (path, text));
        EXPECT_FALSE (p.irLoaded.load());
        EXPECT_EQ (p.responseNotice().trouble, Trouble::notNow);
        EXPECT_EQ (p.responseNotice().name, "Room");
        EXPECT_TRUE (p.responseNotice().detail.contains ("decoder")) << p.responseNotice().detail;
        EXPECT_EQ (stateXml (p)->getStringAttribute ("irEmbed"), text);

        // Still without it: a preparation, and a restore of what was saved,
        // keep it again.
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (p.irLoaded.load());
        const auto saved = saveState (p);
        restoredLater.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FALSE (restoredLater.irLoaded.load());
        EXPECT_EQ (stateXml (restoredLater)->getStringAttribute ("irEmbed"), text);
    }

    // With the program back: the preparation, and a restore of the saved
    // state, play it.
    p.prepareToPlay (48000.0, 256);
    const auto saved = saveState (restoredLater);
    GrivoProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto* q : { &p, &fresh })
    {
        EXPECT_TRUE (q->irLoaded.load());
        EXPECT_EQ (q->irData, response);
        EXPECT_EQ (q->irDisplayName, "Room");
        EXPECT_EQ (q->responseNotice().trouble, Trouble::none);
        EXPECT_EQ (q->parameters.state.getProperty ("irPath").toString(), path);
        EXPECT_EQ (unpacked (stateXml (*q)->getStringAttribute ("irEmbed")), response);
        EXPECT_EQ ((int) rawValue (*q, "cab"), 11);
    }
}

// A file's own refusal drops its copy as before, with the window told why;
// a kept copy ends when the player loads another file, even under the same
// path, or when a state or preset names another path or none.
TEST (KeptFiles, AFileRefusedOnItsOwnIsDroppedAndAnotherFileEndsAKeptOne)
{
    using Trouble = GrivoProcessor::FileTrouble;
    const auto garbage = juce::MemoryBlock ("RIFF\x10\0\0\0WAVEjunkjunkjunk", 20);
    const auto notAModel = juce::String ("[1, 2, 3]");
    const struct
    {
        const char* name;
        const char* pathAttribute;
        const char* embedAttribute;
        juce::MemoryBlock bytes;
        bool capture;
    } refusals[] = {
        { "a response of no known form", "irPath", "irEmbed", garbage, false },
        { "a capture that is no model document", "namPath", "namEmbed", juce::MemoryBlock (notAModel.toRawUTF8(), notAModel.getNumBytesAsUTF8()), true },
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.name);
        GrivoProcessor p;
        auto xml = minimalState ("8");
        xml.setAttribute (r.pathAttribute, "/nowhere/Refused.file");
        xml.setAttribute (r.embedAttribute, GrivoProcessor::packEmbedded (r.bytes));
        restoreXml (p, xml);
        const auto notice = r.capture ? p.captureNotice() : p.responseNotice();
        EXPECT_EQ (notice.trouble, Trouble::refused);
        EXPECT_EQ (notice.name, "Refused");
        EXPECT_TRUE (notice.detail.isNotEmpty());
        EXPECT_FALSE (stateXml (p)->hasAttribute (r.embedAttribute));
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (stateXml (p)->hasAttribute (r.embedAttribute));
    }

    const auto response = responseWav();
    const auto other = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (2, 900), 44100);
    const auto path = juce::String ("/nowhere/Room.wav");
    const struct
    {
        const char* name;
        std::function<void (GrivoProcessor&)> end;
        juce::MemoryBlock savedAfter; // empty: no copy
    } endings[] = {
        { "another file loaded under the same path", [&] (GrivoProcessor& p) { ASSERT_TRUE (p.loadImpulseResponseData (other, juce::File (path), true)); }, other },
        { "a state naming no response", [&] (GrivoProcessor& p) { restoreXml (p, minimalState ("8")); }, {} },
        { "a preset naming another path", [&] (GrivoProcessor& p) {
              auto preset = minimalState ("8");
              preset.setAttribute ("irPath", "/nowhere/Other.wav");
              p.applyStateXml (preset, true); }, {} },
    };
    for (const auto& e : endings)
    {
        SCOPED_TRACE (e.name);
        GrivoProcessor p;
        {
            const DecoderMissing missing;
            restoreXml (p, stateEmbeddingResponse (path, GrivoProcessor::packEmbedded (response)));
        }
        ASSERT_EQ (p.responseNotice().trouble, Trouble::notNow);
        e.end (p);
        EXPECT_EQ (p.responseNotice().trouble, Trouble::none);
        EXPECT_EQ (unpacked (stateXml (p)->getStringAttribute ("irEmbed")), e.savedAfter);
        // Naming the path again, without a copy, does not bring it back.
        auto again = minimalState ("8");
        again.setAttribute ("irPath", path);
        p.applyStateXml (again, true);
        p.prepareToPlay (48000.0, 256);
        if (e.savedAfter.isEmpty())
        {
            EXPECT_FALSE (stateXml (p)->hasAttribute ("irEmbed"));
            EXPECT_FALSE (p.irLoaded.load());
        }
    }
}

namespace
{
// The retry gate's clock, moved by hand from the steady clock's present.
struct HandClock
{
    static inline std::atomic<double> now { 0.0 };
    HandClock()
    {
        now = DecoderRetryGate::steadySeconds();
        DecoderRetryGate::clock = [] { return now.load(); };
    }
    ~HandClock() { DecoderRetryGate::clock = &DecoderRetryGate::steadySeconds; }
    HandClock (const HandClock&) = delete;
    HandClock& operator= (const HandClock&) = delete;
    static void pass (double seconds) { now = now.load() + seconds; }
};

// A program in the decoder's place, in a folder of its own: missing, one that
// never answers (a wall bound short enough to meet soon), or a stand-in for
// the real decoder. Its starts are the host's count, not a log of its own: a
// program that never answers is ended at a wall bound, on a busy machine
// before it may have written a word. The place is taken by a rename, as an
// installer's copy would, so that the file changes as a whole.
class ProgramInPlace
{
public:
    enum Kind { missing, stalling, real };

    ProgramInPlace()
        : realProgram (grivo::decoder::programPath()),
          startedBefore (grivo::decoder::programsStarted()),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("grivo-kept", ""))
    {
        folder.createDirectory();
        grivo::decoder::setProgramPath (program().getFullPathName().toStdString());
    }
    ~ProgramInPlace()
    {
        grivo::decoder::setProgramPath ("");
        grivo::decoder::setTimeBounds ({});
        folder.deleteRecursively();
    }
    ProgramInPlace (const ProgramInPlace&) = delete;
    ProgramInPlace& operator= (const ProgramInPlace&) = delete;

    void become (Kind kind)
    {
        grivo::decoder::setTimeBounds (kind == stalling ? grivo::decoder::TimeBounds { 2.0, 0.5 } : grivo::decoder::TimeBounds {});
        if (kind == missing)
        {
            program().deleteFile();
            return;
        }
        juce::String script = "#!/bin/sh\n";
        if (kind == stalling)
            script << "exec sleep 600\n";
        else
            script << "exec '" << juce::String (realProgram) << "' \"$@\"\n";
        const auto written = folder.getChildFile ("next");
        ASSERT_TRUE (written.replaceWithText (script, false, false, "\n"));
        ASSERT_TRUE (written.setExecutePermission (true));
        ASSERT_TRUE (written.moveFileTo (program()));
    }

    int starts() const { return grivo::decoder::programsStarted() - startedBefore; }

    juce::File program() const { return folder.getChildFile ("grivo-decoder"); }
    const std::string& realPath() const { return realProgram; }
    juce::File place (const juce::String& name) const { return folder.getChildFile (name); }

private:
    std::string realProgram;
    int startedBefore;
    juce::File folder;
};

// The allocations of a restore of `state` after those of the same state
// without its copies (`bare`), less a few: where its files come to their
// loads. Memory is made to run out at each in turn, in a restore that
// follows one of a state without files.
struct RestoreFailures
{
    std::size_t first = 1, last = 0;

    RestoreFailures (GrivoProcessor& p, const juce::XmlElement& bare, const juce::MemoryBlock& state)
    {
        {
            const grivo::test::AllocationGuard counting;
            restoreXml (p, bare);
            first = counting.count() > 40 ? counting.count() - 40 : 1;
        }
        const grivo::test::AllocationGuard counting;
        p.setStateInformation (state.getData(), (int) state.getSize());
        last = counting.count();
    }

    static void restoreFailingAt (GrivoProcessor& p, const juce::MemoryBlock& state, std::size_t nth)
    {
        restoreXml (p, minimalState ("8"));
        const grivo::test::ScopedFailingAllocation failing (nth);
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
};

juce::MemoryBlock otherResponseWav() { return testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 900), 44100); }
} // namespace

// A copy that waits for the decoder costs no unpacking and no start of the
// program at the preparations that follow, while nothing says its cause may
// have changed; once the program's file changes, or the retry cadence has
// passed, the next preparation tries it once, from the bytes unpacked at the
// restore. A response read from its path alone keeps its mark the same way.
// (Every preparation unpacked the copy and started the program again: with
// a 32 MiB copy, a second of the preparing thread per instance.)
TEST (KeptFiles, AWaitingFileIsTriedAgainOnlyWhenItsCauseMayHaveChanged)
{
    using Trouble = GrivoProcessor::FileTrouble;
    enum Change { nothing, cadencePasses, programAppears };
    const struct Case
    {
        const char* name;
        ProgramInPlace::Kind program;
        bool embedded; // else the state names the path alone
        Change change;
    } cases[] = {
        { "missing, nothing changed", ProgramInPlace::missing, true, nothing },
        { "stalling, nothing changed", ProgramInPlace::stalling, true, nothing },
        { "stalling, the cadence passed", ProgramInPlace::stalling, true, cadencePasses },
        { "missing, the program appears", ProgramInPlace::missing, true, programAppears },
        { "stalling, the program replaced", ProgramInPlace::stalling, true, programAppears },
        { "path alone, missing, nothing changed", ProgramInPlace::missing, false, nothing },
        { "path alone, stalling, the cadence passed", ProgramInPlace::stalling, false, cadencePasses },
        { "path alone, missing, the program appears", ProgramInPlace::missing, false, programAppears },
    };
    const auto response = responseWav();
    const auto text = packedAtLevelOne (response);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const HandClock clock;
        ProgramInPlace program;
        program.become (c.program);
        const auto onDisk = program.place ("Room.wav");
        ASSERT_TRUE (onDisk.replaceWithData (response.getData(), response.getSize()));
        auto state = stateEmbeddingResponse (c.embedded ? juce::String ("/nowhere/Room.wav") : onDisk.getFullPathName(), text);
        if (! c.embedded)
            state.removeAttribute ("irEmbed");

        GrivoProcessor p;
        restoreXml (p, state);
        ASSERT_FALSE (p.irLoaded.load());
        ASSERT_EQ (p.responseNotice().trouble, Trouble::notNow);
        const auto unpacks = grivo::copiesUnpacked();
        const int starts = program.starts();

        // Nothing has changed since the restore's try.
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (p.irLoaded.load());
        EXPECT_EQ (program.starts(), starts) << "the decoder was started again";

        if (c.change == cadencePasses)
            clock.pass (DecoderRetryGate::retrySeconds);
        if (c.change == programAppears)
            program.become (ProgramInPlace::real);
        p.prepareToPlay (48000.0, 256);
        const int startsAfterChange = program.starts();
        p.prepareToPlay (48000.0, 256);
        EXPECT_EQ (grivo::copiesUnpacked(), unpacks) << "the copy was unpacked again";
        EXPECT_EQ (program.starts(), startsAfterChange) << "a preparation after the try started the decoder again";

        if (c.change == programAppears)
        {
            EXPECT_TRUE (p.irLoaded.load());
            EXPECT_EQ (p.irData, response);
            EXPECT_EQ (p.responseNotice().trouble, Trouble::none);
            continue;
        }
        if (c.change == cadencePasses)
            EXPECT_GT (startsAfterChange, starts) << "the cadence passed, and the decoder was not tried";
        else
            EXPECT_EQ (startsAfterChange, starts);
        EXPECT_FALSE (p.irLoaded.load());
        EXPECT_EQ (p.responseNotice().trouble, Trouble::notNow);
        const auto saved = stateXml (p);
        EXPECT_EQ (saved->getStringAttribute ("irEmbed"), c.embedded ? text : juce::String());
        EXPECT_EQ (saved->getStringAttribute ("irPath"), state.getStringAttribute ("irPath"));
    }
}

// A copy kept while the decoder was missing that the decoder, once back,
// refuses on its own is dropped, and the window hears why; the file at its
// path, when there is one, plays instead.
TEST (KeptFiles, ACopyRefusedOnItsOwnAtItsRetryIsDroppedAndSaysWhy)
{
    using Trouble = GrivoProcessor::FileTrouble;
    const auto garbage = juce::MemoryBlock ("RIFF\x10\0\0\0WAVEjunkjunkjunk", 20);
    const auto onDiskBytes = otherResponseWav();
    for (const bool fileAtPath : { false, true })
    {
        SCOPED_TRACE (fileAtPath ? "a file at its path" : "no file at its path");
        ProgramInPlace program;
        program.become (ProgramInPlace::missing);
        const auto onDisk = program.place ("Room.wav");
        if (fileAtPath)
        {
            ASSERT_TRUE (onDisk.replaceWithData (onDiskBytes.getData(), onDiskBytes.getSize()));
        }
        GrivoProcessor p;
        restoreXml (p, stateEmbeddingResponse (onDisk.getFullPathName(), packedAtLevelOne (garbage)));
        ASSERT_EQ (p.responseNotice().trouble, Trouble::notNow);

        program.become (ProgramInPlace::real);
        p.prepareToPlay (48000.0, 256);
        EXPECT_EQ (p.irLoaded.load(), fileAtPath);
        if (fileAtPath)
        {
            EXPECT_EQ (p.irData, onDiskBytes);
            EXPECT_EQ (unpacked (stateXml (p)->getStringAttribute ("irEmbed")), onDiskBytes);
            continue;
        }
        EXPECT_EQ (p.responseNotice().trouble, Trouble::refused);
        EXPECT_EQ (p.responseNotice().name, "Room");
        EXPECT_TRUE (p.responseNotice().detail.isNotEmpty());
        EXPECT_FALSE (stateXml (p)->hasAttribute ("irEmbed"));
        p.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (stateXml (p)->hasAttribute ("irEmbed"));
    }
}

// Every instance of the process runs the same decoder program: while it does
// not serve, one try serves them all, at their restores and at their
// preparations, even when they prepare at once on threads of their own; and
// each keeps its copy for its save.
TEST (KeptFiles, OneTryOfTheDecoderServesEveryInstance)
{
    const HandClock clock;
    ProgramInPlace program;
    program.become (ProgramInPlace::stalling);
    const auto response = responseWav();
    const auto text = packedAtLevelOne (response);
    const auto state = stateEmbeddingResponse ("/nowhere/Room.wav", text);

    std::vector<std::unique_ptr<GrivoProcessor>> instances;
    for (int i = 0; i < 4; ++i)
        instances.push_back (std::make_unique<GrivoProcessor>());
    restoreXml (*instances[0], state);
    const int afterFirst = program.starts();
    for (size_t i = 1; i < instances.size(); ++i)
        restoreXml (*instances[i], state);
    EXPECT_EQ (program.starts(), afterFirst) << "each restore tried the decoder again";

    clock.pass (DecoderRetryGate::retrySeconds);
    std::vector<std::thread> preparing;
    for (auto& p : instances)
        preparing.emplace_back ([&p] { p->prepareToPlay (48000.0, 256); });
    for (auto& t : preparing)
        t.join();
    EXPECT_EQ (program.starts(), afterFirst + 1) << "the instances' preparations did not share one try";
    for (auto& p : instances)
    {
        EXPECT_FALSE (p->irLoaded.load());
        EXPECT_EQ (stateXml (*p)->getStringAttribute ("irEmbed"), text);
    }
}

#if ! JUCE_WINDOWS
// A child the host forks while a thread of its parent runs the one try has
// its own decodes: it does not wait for a try that is not its own.
TEST (KeptFiles, AForkedChildDoesNotWaitForItsParentsTry)
{
    const HandClock clock;
    ProgramInPlace program;
    program.become (ProgramInPlace::stalling);
    const auto response = responseWav();
    grivo::AudioFileBounds bounds;
    const auto gatedDecode = [&] { return DecoderRetryGate::decode (response.getData(), response.getSize(), bounds, true); };
    ASSERT_TRUE (gatedDecode().transient);

    clock.pass (DecoderRetryGate::retrySeconds);
    std::thread parentsTry ([&] { gatedDecode(); });
    // The try has begun once the gate holds the others back.
    grivo::DecodedAudio held;
    while (! DecoderRetryGate::holds (held))
        std::this_thread::yield();
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        grivo::decoder::setProgramPath (program.realPath());
        grivo::decoder::setTimeBounds ({});
        _exit (gatedDecode().decoded() ? 0 : 1);
    }
    parentsTry.join();
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child waited for its parent's try: " << status;
}
#endif

// The session's copy is the session's: while it waits, the file at its
// recorded path may play, but every save writes the copy, and once the copy
// itself decodes it takes that file's place. (A file found at the path
// replaced the copy, and the next save embedded the file on disk.)
TEST (KeptFiles, TheSessionsCopyStaysTheOneSavedWhileTheFileAtItsPathPlays)
{
    using Trouble = GrivoProcessor::FileTrouble;
    const auto ours = responseWav();
    const auto onDiskBytes = otherResponseWav();
    const auto text = packedAtLevelOne (ours);

    // The decoder does not answer the copy's decode, and answers after.
    {
        const HandClock clock;
        ProgramInPlace program;
        program.become (ProgramInPlace::stalling);
        const auto onDisk = program.place ("Room.wav");
        ASSERT_TRUE (onDisk.replaceWithData (onDiskBytes.getData(), onDiskBytes.getSize()));
        GrivoProcessor p;
        restoreXml (p, stateEmbeddingResponse (onDisk.getFullPathName(), text));
        EXPECT_EQ (p.responseNotice().trouble, Trouble::notNow);
        EXPECT_EQ (p.responseNotice().playingFromPath, p.irLoaded.load());
        EXPECT_EQ (stateXml (p)->getStringAttribute ("irEmbed"), text);
        program.become (ProgramInPlace::real);

        clock.pass (DecoderRetryGate::retrySeconds);
        p.prepareToPlay (48000.0, 256);
        EXPECT_TRUE (p.irLoaded.load());
        EXPECT_EQ (p.irData, ours);
        EXPECT_EQ (p.responseNotice().trouble, Trouble::none);
        EXPECT_FALSE (p.responseNotice().playingFromPath);
        EXPECT_EQ (unpacked (stateXml (p)->getStringAttribute ("irEmbed")), ours);
    }

    // Memory runs out in the copy's load, at each of its allocations in
    // turn, and the file at the path loads after it.
    const auto onDisk = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Room", ".wav");
    ASSERT_TRUE (onDisk.replaceWithData (onDiskBytes.getData(), onDiskBytes.getSize()));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (stateEmbeddingResponse (onDisk.getFullPathName(), text), state);
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    const RestoreFailures failures (p, minimalState ("8"), state);
    ASSERT_EQ (p.irData, ours);
    int pathPlayed = 0;
    for (std::size_t nth = failures.first; nth <= failures.last; ++nth)
    {
        SCOPED_TRACE ("allocation " + std::to_string (nth));
        RestoreFailures::restoreFailingAt (p, state, nth);
        const auto notice = p.responseNotice();
        if (p.irLoaded.load() && p.irData == ours)
            continue;
        if (notice.trouble != Trouble::noMemory)
            continue; // the restore was ignored, or memory ran out in the file's own load
        const bool fromPath = p.irLoaded.load() && p.irData == onDiskBytes;
        pathPlayed += fromPath ? 1 : 0;
        ASSERT_EQ (notice.playingFromPath, fromPath);
        ASSERT_EQ (stateXml (p)->getStringAttribute ("irEmbed"), text) << "the session's copy was replaced";
        if (fromPath && pathPlayed == 1)
        {
            // The copy itself, once it loads, takes the file's place.
            p.prepareToPlay (48000.0, 256);
            ASSERT_EQ (p.irData, ours);
            ASSERT_FALSE (p.responseNotice().playingFromPath);
        }
    }
    EXPECT_GT (pathPlayed, 0) << "no failure met the copy's load with the file at its path loading after it";
    onDisk.deleteFile();
}

// A copy that memory stopped in a state naming no path for it is not kept:
// no save could name it, and nothing would end it. Memory runs out at each
// allocation of the restore's end in turn; the capture's path names a
// missing file, whose notice is made before the response comes to its load.
// With a path, such a copy is kept for the next save.
TEST (KeptFiles, ACopyStoppedByMemoryUnderNoPathIsNotKept)
{
    const auto response = responseWav();
    for (const bool withPath : { false, true })
    {
        SCOPED_TRACE (withPath ? "with a path" : "without a path");
        auto xml = minimalState ("8");
        xml.setAttribute ("namPath", "/nowhere/Lead.nam");
        if (withPath)
            xml.setAttribute ("irPath", "/nowhere/Room.wav");
        xml.setAttribute ("irEmbed", GrivoProcessor::packEmbedded (response));
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);

        GrivoProcessor p;
        auto bare = xml;
        bare.removeAttribute ("irEmbed");
        const RestoreFailures failures (p, bare, state);
        int kept = 0;
        for (std::size_t nth = failures.first; nth <= failures.last; ++nth)
        {
            SCOPED_TRACE ("allocation " + std::to_string (nth));
            RestoreFailures::restoreFailingAt (p, state, nth);
            const bool waits = p.responseNotice().trouble == GrivoProcessor::FileTrouble::noMemory;
            for (int save = 0; save < 2; ++save)
            {
                const auto saved = stateXml (p);
                if (withPath)
                {
                    kept += save == 0 && waits && saved->getStringAttribute ("irEmbed") == xml.getStringAttribute ("irEmbed") ? 1 : 0;
                    break;
                }
                ASSERT_FALSE (saved->hasAttribute ("irEmbed")) << "a copy under no path was carried, save " << save;
                ASSERT_FALSE (waits) << "a copy under no path waits";
                p.prepareToPlay (48000.0, 256);
            }
        }
        if (withPath)
        {
            EXPECT_GT (kept, 0) << "no failure met the copy before its load";
        }
    }
}
// The names the strip and the capture panel show come from the path a state
// records, of any length and with any characters: they are bounded and kept
// on one line where the loader makes them, and an ordinary name is shown as
// itself.
TEST (KeptFiles, TheShownNamesOfRestoredFilesAreBoundedWhereTheyAreMade)
{
    const auto response = responseWav();
    const struct
    {
        const char* name;
        juce::String fileName;
        bool asItIs;
    } names[] = {
        { "an ordinary name", "Room", true },
        { "8 MB of one letter", juce::String::repeatedString ("a", 8 << 20), false },
        { "line breaks and a bidi override", juce::String ("Hall\nB") + juce::String::charToString ((juce::juce_wchar) 0x202E) + "x\r", false },
    };
    for (const auto& n : names)
    {
        SCOPED_TRACE (n.name);
        const auto path = "/nowhere/" + n.fileName + ".wav";
        GrivoProcessor p;
        restoreXml (p, stateEmbeddingResponse (path, GrivoProcessor::packEmbedded (response)));
        ASSERT_TRUE (p.irLoaded.load());
        const auto responseShown = p.irDisplayName;
        auto capture = minimalState ("8");
        capture.setAttribute ("namPath", "/nowhere/" + n.fileName + ".nam");
        restoreXml (p, capture);
        ASSERT_TRUE (p.namDisplayName.endsWith (" (missing)")) << p.namDisplayName.substring (0, 80);
        for (const auto& shown : { responseShown, p.namDisplayName.upToLastOccurrenceOf (" (missing)", false, false) })
        {
            if (n.asItIs)
            {
                EXPECT_EQ (shown, n.fileName);
            }
            EXPECT_LE (shown.length(), grivo::maxShownNameCharacters);
            EXPECT_FALSE (shown.containsAnyOf ("\r\n"));
            EXPECT_FALSE (shown.containsChar ((juce::juce_wchar) 0x202E));
        }
    }
}

} // namespace kept_files
} // namespace user_file_loader_test
