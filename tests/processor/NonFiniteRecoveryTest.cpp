// Whatever makes a sample non-finite (the input, a parameter, a document, a
// response file, or a stage driven past the float range) leaves the output
// finite, and once the cause has gone the chain plays again within a block.
#include "processor/GrivoProcessor.h"
#include "amp/models/NamModel.h"
#include "nam/get_dsp.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace non_finite_recovery_test
{

namespace
{
constexpr int blockSize = 256;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

nlohmann::json captureDocument (double loudness = -17.0, std::optional<double> everyWeight = std::nullopt)
{
    auto doc = namtest::waveNetDocument (namtest::tinyWaveNet());
    doc["sample_rate"] = 48000.0;
    doc["metadata"] = { { "loudness", loudness } };
    if (everyWeight)
        for (auto& w : doc["weights"])
            w = *everyWeight;
    return doc;
}

juce::String text (const nlohmann::json& doc) { return juce::String (doc.dump()); }

amp::NamModel& leftCapture (GrivoProcessor& p) { return *dynamic_cast<amp::NamModel*> (p.findAmp ("nam")); }

int namIndex (GrivoProcessor& p)
{
    for (size_t i = 0; i < p.chain.ampSlots.size(); ++i)
        if (p.chain.ampSlots[i].isNam)
            return (int) i;
    return -1;
}

// A host's own call, made as the VST3 wrapper makes it: the value goes in
// unchecked and the parameter's listeners hear of it (the tree's raw value is
// written by one of them). A bare setValue leaves the raw value untouched.
void hostSets (GrivoProcessor& p, const juce::String& id, float normalised)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

struct Player
{
    GrivoProcessor& p;
    float poison = 0.0f; // when not 0, written into every block's input
    bool poisonEverySample = false; // on both channels, of alternating sign
    double phase = 0.0;

    // One block of a guitar-like sine; returns its output's RMS, or NaN when
    // any output sample is not finite.
    float play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i, phase += 0.04)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.3f * (float) std::sin (phase));
        if (poison != 0.0f && ! poisonEverySample)
            buffer.setSample (0, 17, poison);
        for (int i = 0; poisonEverySample && i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, i % 2 == 0 ? poison : -poison);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        if (! grivo::test::allFinite (buffer))
            return notANumber;
        return buffer.getRMSLevel (0, 0, blockSize);
    }
};

struct Cause
{
    const char* name;
    bool capture; // played through the neural-capture amplifier
    std::function<void (GrivoProcessor&, Player&)> begin, end;
};

// A custom cabinet response of samples near the float range, installed past
// the loader (which would refuse it), playing until the convolution has taken
// it up.
void installOverflowingCabinet (GrivoProcessor& p, Player& in)
{
    juce::AudioBuffer<float> huge (1, 512);
    for (int i = 0; i < 512; ++i)
        huge.setSample (0, i, 3.0e38f);
    p.chain.userIrConvolution.loadImpulseResponse (std::move (huge), 48000.0, false, false);
    p.irLoaded = true;
    grivo::test::setParam (p, "cab", 11.0f);
    for (int i = 0; i < 2000 && p.chain.userIrConvolution.getCurrentIRSize() != 512; ++i)
    {
        in.play();
        juce::Thread::sleep (1);
    }
    ASSERT_EQ (p.chain.userIrConvolution.getCurrentIRSize(), 512);
}
} // namespace

TEST (NonFiniteRecovery, OutputStaysFiniteAndPlaysAgainWithinABlockOfTheCauseGoing)
{
    const auto goodResponse = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 2400), 48000.0);
    const Cause causes[] = {
        { "a NaN input sample", false, [] (GrivoProcessor&, Player& in) { in.poison = notANumber; },
          [] (GrivoProcessor&, Player& in) { in.poison = 0.0f; } },
        { "an infinite input sample", false, [] (GrivoProcessor&, Player& in) { in.poison = -infinity; },
          [] (GrivoProcessor&, Player& in) { in.poison = 0.0f; } },
        { "finite input near the float range, whole blocks on both channels", false,
          [] (GrivoProcessor&, Player& in) { in.poison = std::numeric_limits<float>::max(); in.poisonEverySample = true; },
          [] (GrivoProcessor&, Player& in) { in.poison = 0.0f; in.poisonEverySample = false; } },
        { "a NaN input sample into a capture", true, [] (GrivoProcessor&, Player& in) { in.poison = notANumber; },
          [] (GrivoProcessor&, Player& in) { in.poison = 0.0f; } },
        { "the host sends NaN for the active amplifier's parameter", false,
          [] (GrivoProcessor& p, Player&) { hostSets (p, p.ampInfos[0].id + "." + juce::String (p.ampInfos[0].params[0].id), notANumber); },
          [] (GrivoProcessor& p, Player&) { hostSets (p, p.ampInfos[0].id + "." + juce::String (p.ampInfos[0].params[0].id), 0.5f); } },
        { "the host sends NaN for the amplifier and cabinet choices and the output level", false,
          [] (GrivoProcessor& p, Player&) { hostSets (p, "amp", notANumber); hostSets (p, "cab", notANumber); hostSets (p, "output", notANumber); },
          [] (GrivoProcessor& p, Player&) { hostSets (p, "amp", 0.0f); hostSets (p, "cab", 0.3f); hostSets (p, "output", 0.5f); } },
        { "a capture of loudness -1000 dB", true,
          [] (GrivoProcessor& p, Player&) { ASSERT_EQ (p.loadNamFromText (text (captureDocument (-1000.0)), {}, false), ""); },
          [] (GrivoProcessor& p, Player&) { ASSERT_EQ (p.loadNamFromText (text (captureDocument()), {}, false), ""); } },
        { "a capture whose weights overflow, installed past the loader", true,
          [] (GrivoProcessor& p, Player&)
          {
              auto model = nam::get_dsp (captureDocument (-17.0, 3.0e38));
              model->ResetAndPrewarm (48000.0, 256);
              leftCapture (p).setModel (std::move (model), -17.0);
          },
          [] (GrivoProcessor& p, Player&) { ASSERT_EQ (p.loadNamFromText (text (captureDocument()), {}, false), ""); } },
        { "a custom cabinet of +Inf samples", false,
          [] (GrivoProcessor& p, Player&)
          {
              juce::AudioBuffer<float> infinite (1, 64);
              for (int i = 0; i < 64; ++i)
                  infinite.setSample (0, i, infinity);
              p.loadImpulseResponseData (testsupport::encodeWithJuce ("wav", infinite, 48000.0, 32), {}, true);
              grivo::test::setParam (p, "cab", 11.0f);
          },
          [] (GrivoProcessor& p, Player&) { grivo::test::setParam (p, "cab", 4.0f); } },
        { "a custom cabinet response that overflows, installed past the loader", false,
          [] (GrivoProcessor& p, Player& in) { installOverflowingCabinet (p, in); },
          [] (GrivoProcessor& p, Player&) { grivo::test::setParam (p, "cab", 4.0f); } },
    };

    for (const auto& cause : causes)
    {
        SCOPED_TRACE (cause.name);
        GrivoProcessor p;
        if (cause.capture)
        {
            ASSERT_EQ (p.loadNamFromText (text (captureDocument()), {}, false), "");
            grivo::test::setParam (p, "amp", (float) namIndex (p));
        }
        p.prepareToPlay (48000.0, blockSize);
        Player in { p };
        for (int b = 0; b < 20; ++b)
            in.play();
        const float before = in.play();
        ASSERT_GT (before, 1.0e-3f);

        cause.begin (p, in);
        for (int b = 0; b < 8; ++b)
            ASSERT_TRUE (std::isfinite (in.play())) << "block " << b << " with the cause";
        cause.end (p, in);

        // The block after the cause: finite; and the chain plays again rather
        // than staying silent (the oversampler and gate take a few samples).
        const float first = in.play();
        ASSERT_TRUE (std::isfinite (first));
        float later = 0.0f;
        for (int b = 0; b < 30; ++b)
        {
            later = in.play();
            ASSERT_TRUE (std::isfinite (later)) << "block " << b << " after the cause";
        }
        EXPECT_GT (later, 0.1f * before);
    }
}

TEST (NonFiniteRecovery, ParametersKeepTheirLastFiniteValueWhenTheHostSendsNaN)
{
    GrivoProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    grivo::test::setParam (p, "output", -6.0f);
    grivo::test::runBlocks (p, blockSize, 1);
    hostSets (p, "output", notANumber);
    grivo::test::runBlocks (p, blockSize, 1);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("output")->load(), -6.0f);
    grivo::test::setParam (p, "output", 3.0f);
    grivo::test::runBlocks (p, blockSize, 1);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("output")->load(), 3.0f);

    // Continuous parameters, read by the block or not (an amplifier that is
    // not playing, an empty slot's knob): each is back at the last finite
    // value sent after one block, and the block plays finite output. (A
    // choice or a switch rounds what it is sent, so NaN never reaches it.)
    const auto ampKnob = [&] (size_t amp) { return p.ampInfos[amp].id + "." + juce::String (p.ampInfos[amp].params[0].id); };
    const struct
    {
        const char* what;
        juce::String id;
        float finite;
    } cases[] = {
        { "a level", "input", 4.5f },
        { "the playing amplifier's knob", ampKnob (0), 6.5f },
        { "an idle amplifier's knob", ampKnob (3), 7.5f },
        { "an empty slot's knob", "slot5.k3", 2.5f },
        { "the microphone blend", "mic.blend", 30.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        grivo::test::setParam (p, c.id, c.finite);
        grivo::test::runBlocks (p, blockSize, 1);
        auto* raw = p.parameters.getRawParameterValue (c.id);
        hostSets (p, c.id, notANumber);
        ASSERT_TRUE (std::isnan (raw->load())) << "the host's NaN reaches the raw value";
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        EXPECT_FLOAT_EQ (raw->load(), c.finite);

        // Sent again, and sent twice before a block: the same value back.
        hostSets (p, c.id, notANumber);
        hostSets (p, c.id, notANumber);
        grivo::test::runBlocks (p, blockSize, 1);
        EXPECT_FLOAT_EQ (raw->load(), c.finite);
    }

    // NaN for several parameters at once, then a finite value for one of
    // them before the block: that one keeps the newer value.
    grivo::test::setParam (p, "gate", -40.0f);
    grivo::test::setParam (p, "micA.position", 0.6f);
    grivo::test::runBlocks (p, blockSize, 1);
    hostSets (p, "gate", notANumber);
    hostSets (p, "micA.position", notANumber);
    grivo::test::setParam (p, "micA.position", 0.2f);
    grivo::test::runBlocks (p, blockSize, 1);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gate")->load(), -40.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("micA.position")->load(), 0.2f);
}

// Finite output is not enough: once a stage has gone non-finite, no stage
// may go on sounding what it held before. A board of the pedals with memory
// (the echo at full feedback, chorus, flanger at full resonance, phaser,
// vibe, the octave divider) is filled by a second of playing; a custom
// cabinet whose response overflows then makes the output non-finite (the
// input itself is cleaned before the chain, so the cause sits past the
// pedals). Once the cabinet is back to a built-in one, silence in must give
// what a freshly prepared chain gives for silence, with no repeat or ringing
// from before.
TEST (NonFiniteRecovery, TheCauseLeavesEveryStageAtRest)
{
    const struct
    {
        int type;
        int knob;
        float value;
    } board[] = { { 9, 3, 10.0f }, { 13, 2, 10.0f }, { 14, 4, 10.0f }, { 15, 1, 10.0f }, { 16, 2, 10.0f }, { 12, 1, 10.0f } };

    const auto setUp = [&] (GrivoProcessor& p)
    {
        for (size_t s = 0; s < std::size (board); ++s)
        {
            const auto slot = "slot" + juce::String ((int) s + 1);
            grivo::test::setParam (p, slot + ".type", (float) board[s].type);
            grivo::test::setParam (p, slot + ".on", 1.0f);
            grivo::test::setParam (p, slot + ".k" + juce::String (board[s].knob), board[s].value);
        }
        p.prepareToPlay (48000.0, blockSize);
    };
    const auto silence = [] (GrivoProcessor& p, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }
        return out;
    };
    const int blocks = (int) (1.5 * 48000.0 / blockSize);

    GrivoProcessor fresh;
    setUp (fresh);
    const auto atRest = silence (fresh, blocks);

    GrivoProcessor p;
    setUp (p);
    Player in { p };
    for (int b = 0; b < (int) (48000.0 / blockSize); ++b)
        in.play();
    // Audible: the board holds a second of playing.
    const auto unreset = silence (p, 8);
    ASSERT_GT (*std::max_element (unreset.begin(), unreset.end()), 1.0e-3f);

    installOverflowingCabinet (p, in);
    if (::testing::Test::HasFatalFailure())
        return;
    const int resets = p.chain.chainResets.load();
    ASSERT_TRUE (std::isfinite (in.play()));
    ASSERT_GT (p.chain.chainResets.load(), resets) << "the cause did not reach the output";
    grivo::test::setParam (p, "cab", 4.0f);

    const auto after = silence (p, blocks);
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (std::abs (after[i] - atRest[i]) > worst)
        {
            worst = std::abs (after[i] - atRest[i]);
            at = i;
        }
    EXPECT_LT (worst, 1.0e-6) << "sample " << at % (size_t) (2 * blockSize) << " of block " << at / (size_t) (2 * blockSize);
}
} // namespace non_finite_recovery_test
