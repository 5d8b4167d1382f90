// The chain's time-dependent behaviour measured against values worked out in
// the test: the gate's attack, hold and release, the limiter's gain computer,
// the microphone blend's glide, the auto-gain percentile, what dual mono
// resets when it switches on, and the level of the capture amplifier's line
// out and of a custom impulse response.
#include "tests/processor/ProcessorTestSupport.h"

#include "amp/cabinet/Cabinet.h"
#include "amp/cabinet/CabinetIR.h"
#include "support/AudioFileFixtures.h"
#include "support/nam/ModelDocuments.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace grivo::test;

namespace
{
constexpr double rate = 48000.0;

// Runs the input through the processor in blocks of blockSize, in place.
void process (GrivoProcessor& p, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

// The input through the chain at +18 dB output, the limiter on or off, in
// blocks of blockSize, or of sizes from 1 to blockSize when `varied`.
juce::AudioBuffer<float> renderHot (const juce::AudioBuffer<float>& input, bool limiter, int blockSize, bool varied)
{
    GrivoProcessor p;
    setParam (p, "limiter", limiter ? 1.0f : 0.0f);
    setParam (p, "output", 18.0f);
    p.prepareToPlay (rate, blockSize);
    auto audio = input;
    juce::MidiBuffer midi;
    for (int start = 0, k = 0; start < audio.getNumSamples(); ++k)
    {
        const int n = std::min (varied ? 1 + (k * 151) % blockSize : blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (block, midi);
        start += n;
    }
    return audio;
}

// A guitar-like test signal: two partials with a slow swell.
juce::AudioBuffer<float> testSignal (int samples, float level)
{
    juce::AudioBuffer<float> audio (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const float x = level * (float) ((0.6 + 0.4 * std::sin (2.0 * M_PI * 3.0 * t))
                                         * (0.7 * std::sin (2.0 * M_PI * 220.0 * t) + 0.3 * std::sin (2.0 * M_PI * 1870.0 * t)));
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }
    return audio;
}

int captureAmpIndex (GrivoProcessor& p)
{
    for (size_t a = 0; a < p.chain.ampSlots.size(); ++a)
        if (p.chain.ampSlots[a].isNam)
            return (int) a;
    return -1;
}
} // namespace

// Gate at -40 dB (threshold 0.01): its gain follows one-pole curves of 1.5 ms
// (opening) and 60 ms (closing); after the input stops, the 5 ms peak
// envelope falls below the threshold after ln(50) * 5 ms and the gain then
// stays open for the 50 ms hold.
TEST (ChainDynamics, GateOpensHoldsAndClosesOnItsTimeConstants)
{
    constexpr int block = 16;
    GrivoProcessor p;
    setParam (p, "gate", -40.0f);
    p.prepareToPlay (rate, block);

    const int silentStart = 24000, loud = 4800;
    juce::AudioBuffer<float> audio (2, silentStart + loud + 12000);
    audio.clear();
    for (int i = silentStart; i < silentStart + loud; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.5f);

    std::vector<double> gainAfter; // gain after each processed sample count that is a block end
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, start, block);
        p.processBlock (part, midi);
        gainAfter.push_back (p.chain.gateL.gain);
    }
    const auto gainAt = [&] (int samples) { return gainAfter[(size_t) (samples / block - 1)]; };

    const double release = 0.06 * rate, attack = 0.0015 * rate, envelope = 0.005 * rate, hold = 0.05 * rate;
    const double closedGain = std::exp (-silentStart / release);
    const int belowThreshold = (int) std::ceil (envelope * std::log (0.5 / 0.01)); // 939 samples
    const double holdEnd = belowThreshold + hold - 1.0; // the last sample still held open

    const struct { const char* phase; int start, offset; double expected, tolerance; } cases[] = {
        { "closing from rest", 0, 2880, std::exp (-1.0), 0.005 },
        { "closing from rest", 0, 5760, std::exp (-2.0), 0.005 },
        { "opening", silentStart, 80, 1.0 - (1.0 - closedGain) * std::exp (-80 / attack), 0.005 },
        { "opening", silentStart, 144, 1.0 - (1.0 - closedGain) * std::exp (-144 / attack), 0.005 },
        { "held", silentStart + loud, 1920, 1.0, 1e-5 }, // the float glide stalls a few steps below 1
        { "held", silentStart + loud, 3328, 1.0, 1e-5 },
        { "closing after the hold", silentStart + loud, 3344, std::exp (-(3344 - holdEnd) / release), 0.002 },
        { "closing after the hold", silentStart + loud, 4784, std::exp (-(4784 - holdEnd) / release), 0.005 },
        { "closing after the hold", silentStart + loud, 6224, std::exp (-(6224 - holdEnd) / release), 0.005 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainAt (c.start + c.offset), c.expected, c.tolerance * c.expected) << c.phase << " +" << c.offset;
}

// The limiter's output is its input times the gain of a stereo-linked gain
// computer (threshold -3 dB, hard knee, ratio 20, 2 ms attack, 100 ms
// release, make-up of 0.6 times the reduction at 0 dBFS), worked out here in
// double precision from the chain's own output without the limiter.
TEST (ChainDynamics, LimiterFollowsItsGainComputer)
{
    // Loud, then quiet (the reduction recovers), then loud again.
    auto input = testSignal (28800, 0.5f);
    for (int i = 4800; i < 19200; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) * 0.05f);

    const auto plain = renderHot (input, false, 256, false);
    const auto limited = renderHot (input, true, 256, false);

    const double threshold = -3.0, ratio = 20.0;
    const auto curve = [&] (double x) { return x <= threshold ? x : threshold + (x - threshold) / ratio; };
    const double makeup = -0.6 * curve (0.0); // +1.71 dB
    const double attack = std::exp (-1.0 / (0.002 * rate)), release = std::exp (-1.0 / (0.1 * rate));

    double e = 0.0, deepest = 0.0;
    int checked = 0;
    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        const double l = plain.getSample (0, i), r = plain.getSample (1, i);
        const double peak = std::max (std::abs (l), std::abs (r));
        const double level = peak > 1e-6 ? 20.0 * std::log10 (peak) : -120.0;
        const double target = curve (level) - level;
        e = target + (e - target) * (target < e ? attack : release);
        deepest = std::min (deepest, e);
        const double gain = std::pow (10.0, (e + makeup) / 20.0);
        if (std::abs (l) > 1e-3)
        {
            ASSERT_NEAR (limited.getSample (0, i), l * gain, std::abs (l * gain) * 3e-3 + 1e-6) << i;
            ++checked;
        }
    }
    EXPECT_GT (checked, 20000);
    EXPECT_LT (deepest, -2.0) << "the signal hardly reached the limiter";
}

// Below the threshold with no reduction left, a stretch of samples takes one
// gain without the computer's steps; it must be the gain those steps give,
// to the bit: from rest over a quiet stretch that crosses the gain's exact
// step every 256th sample many times, through loud passages and the recovery
// after them, in blocks of changing size.
TEST (ChainDynamics, LimiterGainsAreItsSampleStepsToTheBit)
{
    // Quiet from rest, loud, quiet while the reduction recovers, loud again.
    auto input = testSignal (28800, 0.5f);
    for (int i = 0; i < 24000; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) * (i < 6000 ? 0.002f : i < 10800 ? 1.0f : 0.05f));

    const auto plain = renderHot (input, false, 512, true);
    const auto limited = renderHot (input, true, 512, true);

    // The limiter's computer and gain one sample at a time.
    amp::Compressor computer;
    computer.sampleRate = rate;
    computer.thresholdDb = -3.0f;
    computer.kneeDb = 0.0f;
    computer.ratio = 20.0f;
    computer.attack = 0.002f;
    computer.release = 0.1f;
    computer.updateCoefs();
    const float makeup = -0.6f * computer.curve (0.0f);
    amp::DbGain gain;
    gain.reset (makeup);
    int quietSteps = 0;
    float deepest = 0.0f;
    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        const float l = plain.getSample (0, i), r = plain.getSample (1, i);
        const float p = std::max (std::abs (l), std::abs (r));
        const float level = p > 1.0e-6f ? amp::levelToDb (p) : -120.0f;
        const float target = computer.curve (level) - level;
        float e = computer.gainReductionDb;
        e = target + (e - target) * (target < e ? computer.attackCoef : computer.releaseCoef);
        // Below the threshold at rest, the reduction stays 0 (the chain skips
        // the logarithm there, whose last place may stray).
        if (computer.gainReductionDb == 0.0f && p <= std::pow (10.0f, (-3.0f - 0.01f) * 0.05f))
        {
            e = 0.0f;
            ++quietSteps;
        }
        computer.gainReductionDb = e;
        deepest = std::min (deepest, e);
        const float g = gain (e + makeup);
        ASSERT_EQ (limited.getSample (0, i), l * g) << i;
        ASSERT_EQ (limited.getSample (1, i), r * g) << i;
    }
    EXPECT_GT (quietSteps, 5000);
    EXPECT_LT (deepest, -2.0f) << "the signal hardly reached the limiter";
}

// Mic A and mic B run side by side while the microphones are engaged; a
// blend change glides linearly over the next chunk and lands on the new value
// with its last sample.
TEST (ChainDynamics, MicBlendGlidesAcrossOneChunkToItsNewValue)
{
    constexpr int block = 256;
    const auto input = testSignal (block * 8, 0.3f);
    const auto render = [&] (float blendBefore, float blendAfter)
    {
        GrivoProcessor p;
        setParam (p, "limiter", 0.0f);
        setParam (p, "micA.position", 0.5f);
        setParam (p, "micB.type", 1.0f);
        setParam (p, "micB.distance", 0.6f);
        setParam (p, "mic.blend", blendBefore);
        p.prepareToPlay (rate, block);
        auto audio = input;
        juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, block * 4);
        process (p, first, block);
        setParam (p, "mic.blend", blendAfter);
        juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), 2, block * 4, block * 4);
        process (p, rest, block);
        return audio;
    };
    const auto micA = render (0.0f, 0.0f);
    const auto micB = render (100.0f, 100.0f);
    const auto moved = render (0.0f, 100.0f);

    double difference = 0.0;
    for (int i = 0; i < block * 8; ++i)
    {
        const double b = i < block * 4 ? 0.0 : std::min ((i - block * 4 + 1) / (double) block, 1.0);
        for (int c = 0; c < 2; ++c)
        {
            const double a = micA.getSample (c, i), bb = micB.getSample (c, i);
            difference = std::max (difference, std::abs (a - bb));
            ASSERT_NEAR (moved.getSample (c, i), (1.0 - b) * a + b * bb, 1e-5) << "sample " << i << " channel " << c;
        }
    }
    EXPECT_GT (difference, 0.01) << "the two microphones sound alike, so the blend shows nothing";
}

// The measured level is the 95th percentile of the loud windows' peaks: of
// 300 windows, the 285th smallest peak. Each window here has its own peak,
// on one sample of the window, and they come in shuffled order.
TEST (ChainDynamics, AutoGainTakesThe95thPercentileOfTheWindowPeaks)
{
    constexpr int window = 480; // 10 ms at 48 kHz
    std::vector<double> peaks (300);
    for (size_t j = 0; j < peaks.size(); ++j)
        peaks[j] = 0.003 * std::pow (10.0, 0.15 * (double) j / 20.0); // 0.15 dB apart
    auto order = peaks;
    std::mt19937 random (27);
    std::shuffle (order.begin(), order.end(), random);

    GrivoProcessor p;
    p.quality = 1;
    p.prepareToPlay (rate, window);
    p.autoGainPendingMode = 0;
    p.autoGainRestart = true;
    p.autoGainMode = 1;

    juce::AudioBuffer<float> audio (2, window);
    juce::MidiBuffer midi;
    for (size_t w = 0; w < order.size(); ++w)
    {
        for (int i = 0; i < window; ++i)
        {
            const float x = (float) (i == 100 + (int) w ? order[w] : -0.5 * order[w]);
            audio.setSample (0, i, x);
            audio.setSample (1, i, x);
        }
        p.processBlock (audio, midi);
    }
    ASSERT_EQ (p.autoGainMode.load(), 2);

    const double level = 20.0 * std::log10 (peaks[284]);
    const double offset = std::round ((-12.0 - level) * 10.0) / 10.0;
    EXPECT_NEAR (p.autoGainOffsetDb.load(), offset, 1e-4) << "level " << level;
    settingsFile().deleteFile();
}

// The rising edge of dual mono starts the right side afresh: its amplifiers,
// its pedal board and its gate. A processor that ran dual mono before, with
// the same signal on both sides, must then play its right side exactly as
// one that never ran it.
TEST (ChainDynamics, DualMonoSwitchingOnStartsTheRightSideAfresh)
{
    constexpr int block = 256;
    const auto loud = testSignal (block * 40, 0.5f);
    auto quiet = testSignal (block * 40, 0.5f);
    quiet.applyGain (0.002f); // under the gate's threshold

    const auto render = [&] (bool dualMonoBefore)
    {
        GrivoProcessor p;
        setParam (p, "amp", 0.0f);      // Black 65, with its spring reverb
        setParam (p, "slot1.type", 9);  // an echo: a long memory on the board
        setParam (p, "slot1.on", 1);
        setParam (p, "gate", -50.0f);
        setParam (p, "dualmono", dualMonoBefore ? 1.0f : 0.0f);
        p.prepareToPlay (rate, block);
        auto before = loud;
        process (p, before, block);
        setParam (p, "dualmono", 0.0f);
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        process (p, silence, block);
        setParam (p, "dualmono", 1.0f);
        auto after = quiet;
        process (p, after, block);
        EXPECT_TRUE (p.chain.dualMonoActive);
        return after;
    };
    const auto fresh = render (false);
    const auto reused = render (true);

    EXPECT_GT (fresh.getMagnitude (1, 0, fresh.getNumSamples()), 1e-4f) << "the right side is silent";
    float worst = 0.0f;
    for (int i = 0; i < fresh.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (fresh.getSample (1, i) - reused.getSample (1, i)));
    EXPECT_LT (worst, 1e-6f);
}

// With the capture amplifier, Line Out is the amplifier's signal halved, and
// a custom impulse response plays normalised to the energy of the built-in
// 4x12 (8 times its L2 norm over the framework's 0.125 of a normalised
// response). Microphones touch neither.
TEST (ChainDynamics, CaptureAmpLineOutAndCustomResponseLevels)
{
    auto impulse = juce::AudioBuffer<float> (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 0.7f);
    const auto impulseWav = testsupport::encodeWithJuce ("wav", impulse, rate, 32);

    const auto cabinet4 = amp::makeCabinetIR (amp::Cab::Closed4x12, rate);
    double energy = 0.0;
    for (float s : cabinet4)
        energy += (double) s * s;
    const double customGain = 8.0 * std::sqrt (energy) * 0.125;

    const auto input = testSignal (4096, 0.4f);
    const auto render = [&] (int cab, bool mics)
    {
        GrivoProcessor p;
        EXPECT_EQ (p.loadNamFromText (juce::String (namtest::waveNetDocument (namtest::tinyWaveNet()).dump()),
                                      juce::File ("/capture.nam"), false), "");
        EXPECT_TRUE (p.loadImpulseResponseData (impulseWav, juce::File ("/impulse.wav"), false));
        setParam (p, "amp", (float) captureAmpIndex (p));
        setParam (p, "cab", (float) cab);
        setParam (p, "limiter", 0.0f);
        if (mics)
        {
            setParam (p, "micA.position", 0.8f);
            setParam (p, "mic.blend", 60.0f);
        }
        p.prepareToPlay (rate, 256);
        // The response reaches the convolution on a background thread and is
        // swapped in, with a short crossfade, while the custom cabinet plays.
        juce::AudioBuffer<float> silence (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0, after = 0; i < 5000 && after < 50; ++i)
        {
            silence.clear();
            p.processBlock (silence, midi);
            if (cab != 11 || p.chain.userIrConvolution.getCurrentIRSize() > 0)
                ++after;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        if (cab == 11)
        {
            EXPECT_GT (p.chain.userIrConvolution.getCurrentIRSize(), 0) << "the response never arrived";
        }
        auto audio = input;
        process (p, audio, 256);
        return audio;
    };
    const auto lineOut = render (12, false);
    const auto custom = render (11, false);
    const auto customWithMics = render (11, true);
    const auto lineOutWithMics = render (12, true);

    const double scale = lineOut.getMagnitude (0, lineOut.getNumSamples());
    ASSERT_GT (scale, 1e-4);
    for (int i = 0; i < lineOut.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double amp = lineOut.getSample (c, i) / 0.5;
            ASSERT_NEAR (custom.getSample (c, i), amp * customGain, 1e-4 * scale) << i;
            // The renders settled for different numbers of blocks: the capture's
            // response to silence leaves differences far below this.
            ASSERT_NEAR (customWithMics.getSample (c, i), custom.getSample (c, i), 1e-6 * scale) << i;
            ASSERT_NEAR (lineOutWithMics.getSample (c, i), lineOut.getSample (c, i), 1e-6 * scale) << i;
        }
}
