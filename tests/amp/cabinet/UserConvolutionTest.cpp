// The user response's engine: the shaping a response gets (trim, rate,
// normalisation), the convolution itself against a plain one in double
// precision, and the handover of a new response while audio plays.
#include "amp/cabinet/UserConvolution.h"

#include "support/ConvolutionReference.h"
#include "support/nam/NoAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace user_convolution_test
{

namespace
{
using testsupport::noise;
using testsupport::relativeError;

juce::AudioBuffer<float> bufferOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    std::copy (samples.begin(), samples.end(), buffer.getWritePointer (0));
    return buffer;
}

// Plays `left` (and `right`) through the engine in calls of `block`.
void play (amp::UserConvolution& engine, std::vector<float>& left, std::vector<float>* right, int block)
{
    for (int start = 0; start < (int) left.size(); start += block)
    {
        const int n = std::min (block, (int) left.size() - start);
        engine.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
    }
}

// Plays silence until the engine has taken a response of `length` samples
// from its loader, for at most a few seconds.
bool awaitLength (amp::UserConvolution& engine, int length, int block)
{
    std::vector<float> silence ((size_t) block);
    for (int i = 0; i < 5000 && engine.getCurrentIRSize() != length; ++i)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        engine.process (silence.data(), silence.data(), block);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return engine.getCurrentIRSize() == length;
}
} // namespace

// Short responses run in partitions of the block, long ones in partitions of
// at least 512 that calls of any size fill piece by piece; both channels, or
// the left alone, are the full convolution at once.
TEST (UserConvolution, MatchesDirectConvolutionForShortAndLongResponses)
{
    const struct
    {
        int length, block;
    } cases[] = { { 1, 64 }, { 300, 64 }, { 2048, 256 }, { 2049, 32 }, { 6000, 64 }, { 6000, 37 }, { 6000, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.length) + " taps, blocks of " + std::to_string (c.block));
        const auto response = noise (c.length, (unsigned) c.length, 3.0f / (float) c.length);
        amp::UserConvolution engine;
        engine.loadImpulseResponse (bufferOf (response), 48000.0, false, false);
        engine.prepare (48000.0, c.block);
        ASSERT_EQ (engine.getCurrentIRSize(), c.length);

        const int frames = 2 * c.length + 3 * c.block + 700;
        const auto inLeft = noise (frames, 1), inRight = noise (frames, 2);
        auto left = inLeft, right = inRight;
        play (engine, left, &right, c.block);
        EXPECT_LT (relativeError (left, inLeft, response), 1.0e-5);
        EXPECT_LT (relativeError (right, inRight, response), 1.0e-5);

        engine.reset();
        auto alone = inLeft;
        play (engine, alone, nullptr, c.block);
        EXPECT_LT (relativeError (alone, inLeft, response), 1.0e-5);
    }
}

// What a response becomes before it plays: its ends below -80 dB are cut,
// it is scaled to an energy of 1/64 (or by the ratio of the rates when it is
// not normalised), and at another rate it is resampled to about the same
// duration. A response silent throughout plays as silence.
TEST (UserConvolution, TrimsNormalisesAndResamplesTheResponse)
{
    // A decaying 1 kHz tone at 96 kHz (well below either rate's limit, so
    // that resampling keeps its energy), between a quiet lead-in and tail.
    std::vector<float> padded (800, 0.0f);
    for (int i = 0; i < 400; ++i)
        padded[(size_t) (100 + i)] = (float) (std::sin (2.0 * M_PI * i / 96.0) * std::exp (-i / 300.0));
    std::fill (padded.begin() + 500, padded.end(), 1.0e-5f); // -100 dB: cut
    padded[0] = 2.0e-4f;                                      // -74 dB: kept
    padded[499] = 0.01f;

    double energy = 0.0;
    for (size_t i = 0; i < 500; ++i)
        energy += (double) padded[i] * padded[i];

    const auto impulseResponseOf = [] (amp::UserConvolution& engine, int frames)
    {
        std::vector<float> impulse ((size_t) frames, 0.0f);
        impulse[0] = 1.0f;
        play (engine, impulse, nullptr, 64);
        return impulse;
    };

    {
        amp::UserConvolution engine;
        engine.loadImpulseResponse (bufferOf (padded), 48000.0, true, true);
        engine.prepare (48000.0, 64);
        ASSERT_EQ (engine.getCurrentIRSize(), 500);
        const auto played = impulseResponseOf (engine, 600);
        const float scale = (float) (0.125 / std::sqrt (energy));
        for (int i = 0; i < 600; ++i)
            ASSERT_NEAR (played[(size_t) i], i < 500 ? padded[(size_t) i] * scale : 0.0f, 1.0e-6f) << i;
    }
    {
        amp::UserConvolution engine;
        engine.loadImpulseResponse (bufferOf (padded), 96000.0, false, false);
        engine.prepare (48000.0, 64);
        EXPECT_EQ (engine.getCurrentIRSize(), 400); // 800 samples at 96 kHz
        const auto played = impulseResponseOf (engine, 400);
        double playedEnergy = 0.0;
        for (float s : played)
            playedEnergy += (double) s * s;
        double fileEnergy = 0.0;
        for (float s : padded)
            fileEnergy += (double) s * s;
        // Half the samples, each scaled by 2: twice the energy.
        EXPECT_NEAR (playedEnergy / fileEnergy, 2.0, 0.2);
    }
    {
        amp::UserConvolution engine;
        engine.loadImpulseResponse (bufferOf (std::vector<float> (256, 1.0e-6f)), 48000.0, true, true);
        engine.prepare (48000.0, 64);
        EXPECT_EQ (engine.getCurrentIRSize(), 1);
        auto signal = noise (500, 4);
        play (engine, signal, nullptr, 64);
        EXPECT_TRUE (std::all_of (signal.begin(), signal.end(), [] (float s) { return s == 0.0f; }));
    }
}

// Before any response has arrived the engine plays silence; a response
// handed in while playing arrives from the loader, fades in over 50 ms and
// then plays alone, and the next one replaces it the same way. Playing,
// taking and fading allocate nothing.
TEST (UserConvolution, ResponsesArriveWhilePlayingAndFadeIn)
{
    const int block = 128;
    amp::UserConvolution engine;
    engine.prepare (48000.0, block);
    auto signal = noise (1000, 3);
    play (engine, signal, nullptr, block);
    EXPECT_TRUE (std::all_of (signal.begin(), signal.end(), [] (float s) { return s == 0.0f; }));

    for (const int length : { 700, 3000, 5 })
    {
        SCOPED_TRACE (length);
        const auto response = noise (length, (unsigned) length + 1, 2.0f / (float) length);
        engine.loadImpulseResponse (bufferOf (response), 48000.0, false, false);
        ASSERT_TRUE (awaitLength (engine, length, block));

        // Past the fade and the old response's reach, an impulse gives back
        // the new response alone.
        std::vector<float> impulse (2400 + 3000 + 4000, 0.0f), alsoImpulse;
        impulse[5400] = 1.0f;
        alsoImpulse = impulse;
        {
            namtest::NoAllocationScope scope;
            play (engine, impulse, &alsoImpulse, block);
            EXPECT_EQ (scope.allocations(), 0);
        }
        for (int i = 0; i < length; ++i)
        {
            ASSERT_NEAR (impulse[(size_t) (5400 + i)], response[(size_t) i], 1.0e-6f) << i;
            ASSERT_NEAR (alsoImpulse[(size_t) (5400 + i)], response[(size_t) i], 1.0e-6f) << i;
        }
    }

    // During a fade the output lies between the two responses' outputs:
    // a constant input into two one-tap responses, 1 and then 0.5.
    amp::UserConvolution fader;
    fader.loadImpulseResponse (bufferOf ({ 1.0f }), 48000.0, false, false);
    fader.prepare (48000.0, block);
    fader.loadImpulseResponse (bufferOf ({ 0.5f, 0.0f }), 48000.0, false, false);
    std::vector<float> ones ((size_t) block, 1.0f);
    for (int i = 0; i < 5000 && fader.getCurrentIRSize() == 1; ++i)
    {
        std::fill (ones.begin(), ones.end(), 1.0f);
        fader.process (ones.data(), nullptr, block);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_EQ (fader.getCurrentIRSize(), 2);
    std::vector<float> through (2400 + 256, 1.0f);
    play (fader, through, nullptr, block);
    float previous = ones.back();
    for (size_t i = 0; i < through.size(); ++i)
    {
        ASSERT_LE (through[i], previous + 1.0e-6f) << i;
        ASSERT_GE (through[i], 0.5f - 1.0e-6f) << i;
        previous = through[i];
    }
    EXPECT_NEAR (through.back(), 0.5f, 1.0e-6f);
}

// A new preparation makes the last response's engine at its own sizes at
// once, whatever was on its way from the loader, and starts from silence.
TEST (UserConvolution, PreparationInstallsTheLastResponseAtOnce)
{
    amp::UserConvolution engine;
    engine.prepare (48000.0, 64);
    for (int length = 100; length <= 1000; length += 100)
        engine.loadImpulseResponse (bufferOf (noise (length, (unsigned) length)), 48000.0, false, false);
    engine.prepare (44100.0, 256);
    EXPECT_EQ (engine.getCurrentIRSize(), 919); // 1000 samples at 48 kHz, at 44.1 kHz

    std::vector<float> silence (4096, 0.0f);
    play (engine, silence, nullptr, 256);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; }));
    EXPECT_EQ (engine.getCurrentIRSize(), 919) << "an engine made for the earlier preparation arrived late";
}
} // namespace user_convolution_test
