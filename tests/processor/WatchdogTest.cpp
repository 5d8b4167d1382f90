// The load watchdog of the neural-capture amplifier, driven by a fake clock:
// each block appears to take exactly as long as the test says.
#include "tests/processor/ProcessorTestSupport.h"

#include "amp/models/NamModel.h"
#include "support/nam/ModelDocuments.h"

#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace watchdog_test
{

using namespace grivo::test;

namespace
{
constexpr int blockSize = 480; // 10 ms at 48 kHz

// The processor reads the clock at the start of a block and, when it
// watches, at its end: every reading is one block's time after the last.
std::int64_t fakeNow = 0;
std::int64_t blockMicros = 0;
std::int64_t fakeClock() { return fakeNow += blockMicros; }

struct CaptureRig
{
    GrivoProcessor p;

    explicit CaptureRig (bool withModel = true)
    {
        fakeNow = 0;
        p.microsecondClock = &fakeClock;
        setParam (p, "amp", 14.0f);
        p.prepareToPlay (48000, blockSize);
        if (withModel)
        {
            const auto doc = namtest::waveNetDocument (namtest::tinyWaveNet());
            EXPECT_EQ (p.loadNamFromText (juce::String (doc.dump()), juce::File ("/tmp/grivo-test/Watch.nam"), false), "");
        }
        play (0.1, 4); // the amp switch has settled
    }

    // Plays blocks that each take `load` of their real-time budget.
    void play (double load, int blocks)
    {
        blockMicros = (std::int64_t) std::llround (load * 10000.0);
        runBlocks (p, blockSize, blocks);
    }

    bool suspended() const { return p.namSuspended.load(); }
};
} // namespace

TEST (NeuralWatchdog, SuspendsAfterThreeOverloadedBlocksInARow)
{
    CaptureRig rig;
    rig.play (1.2, 2);
    rig.play (0.5, 1); // a light block breaks the run
    rig.play (1.2, 2);
    EXPECT_FALSE (rig.suspended());
    rig.play (1.2, 1);
    EXPECT_TRUE (rig.suspended());
    EXPECT_TRUE (dynamic_cast<amp::NamModel*> (rig.p.findAmp ("nam"))->suspended.load());
    EXPECT_TRUE (rig.p.namRight()->suspended.load());
    EXPECT_EQ (rig.p.namBackoffSeconds, 2.0);
}

TEST (NeuralWatchdog, SuspendsOnASustainedAverageOnlyAfterThirtyTwoBlocks)
{
    // 0.95 never counts as an overload. After the rig's four light blocks and
    // 28 at 0.95 the average is past 0.9, but only 32 blocks have been measured.
    CaptureRig rig;
    rig.play (0.95, 28);
    EXPECT_GT (rig.p.namLoadAverage, 0.9);
    EXPECT_EQ (rig.p.namBlocksMeasured, 32);
    EXPECT_FALSE (rig.suspended());
    rig.play (0.95, 1);
    EXPECT_TRUE (rig.suspended());

    CaptureRig steady;
    steady.play (0.88, 200);
    EXPECT_FALSE (steady.suspended());
}

TEST (NeuralWatchdog, BacksOffLongerWhileRetryingAndStartsAgainAfterCleanRunning)
{
    CaptureRig rig;
    double expected = 2.0;
    for (int round = 0; round < 6; ++round)
    {
        rig.play (1.2, 3);
        ASSERT_TRUE (rig.suspended()) << round;
        EXPECT_EQ (rig.p.namBackoffSeconds, expected) << round;
        // silent while suspended: the back-off is counted in audio at the host rate
        const int backoffBlocks = (int) (expected * 100.0);
        rig.play (1.2, backoffBlocks - 1);
        EXPECT_TRUE (rig.suspended()) << round;
        rig.play (1.2, 1);
        EXPECT_FALSE (rig.suspended()) << round;
        EXPECT_TRUE (rig.p.namRetrying);
        expected = std::min (2.0 * expected, 30.0);
    }

    // Ten seconds of clean audio end the retry, and the next back-off is 2 s again.
    rig.play (0.2, 1000);
    EXPECT_FALSE (rig.p.namRetrying);
    rig.play (1.2, 3);
    EXPECT_TRUE (rig.suspended());
    EXPECT_EQ (rig.p.namBackoffSeconds, 2.0);
}

TEST (NeuralWatchdog, SuspendedCaptureAmpIsSilent)
{
    CaptureRig rig;
    rig.play (1.2, 3);
    ASSERT_TRUE (rig.suspended());
    rig.play (0.1, 50); // the cabinet's tail of what played before
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * (float) std::sin (0.07 * i));
    juce::MidiBuffer midi;
    rig.p.processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1.0e-6f);
    EXPECT_TRUE (rig.suspended());
}

TEST (NeuralWatchdog, WatchesOnlyALoadedCaptureAmp)
{
    CaptureRig empty (false);
    empty.play (1.5, 50);
    EXPECT_FALSE (empty.suspended());

    CaptureRig other;
    setParam (other.p, "amp", 3.0f);
    other.play (0.1, 4);
    other.play (1.5, 50);
    EXPECT_FALSE (other.suspended());
    EXPECT_EQ (other.p.namLoadAverage, 0.0);
}

namespace
{
// A clock of whole microseconds over a true time in nanoseconds. Readings
// alternate between the start of a call (after the host's own time since the
// last call) and its end (after the call's cost); the costs repeat a pattern,
// given as shares of a call's real-time budget.
struct PatternClock
{
    static inline double budgetNanos = 0.0;
    static inline std::vector<double> costs;
    static inline std::int64_t nanos = 0, readings = 0;

    static std::int64_t read()
    {
        const bool start = (readings & 1) == 0;
        const auto call = (size_t) (readings / 2);
        ++readings;
        nanos += (std::int64_t) std::llround ((start ? 0.3 : costs[call % costs.size()]) * budgetNanos);
        return nanos / 1000;
    }
};
} // namespace

// Calls of a few samples each are judged by their sum: a capture that keeps
// up, at 0.6 of real time, with a run of three calls over budget in every
// eight (the partitioned convolution's work, the clock's whole-microsecond
// steps), plays on; one that falls behind is still suspended, on a run of
// overloads or on a sustained average. One-sample calls at 192 and 384 kHz
// were silenced when each call was judged alone.
TEST (NeuralWatchdog, JudgesTheTimePerSampleOverSpansOfCallsNotEachCall)
{
    const std::vector<double> keepsUp { 1.2, 1.2, 1.2, 0.24, 0.24, 0.24, 0.24, 0.24 }; // 0.6 in sum
    const struct { const char* name; double rate; int block; std::vector<double> costs; bool suspended; } cases[] = {
        { "keeps up, 384 kHz, 1 sample", 384000.0, 1, keepsUp, false },
        { "keeps up, 192 kHz, 1 sample", 192000.0, 1, keepsUp, false },
        { "keeps up, 48 kHz, 32 samples", 48000.0, 32, keepsUp, false },
        { "falls behind, 384 kHz, 1 sample", 384000.0, 1, { 1.2 }, true },
        { "falls behind in sum, 384 kHz, 1 sample", 384000.0, 1, { 1.2, 1.2, 0.8 }, true },
        { "sustained 0.95, 192 kHz, 1 sample", 192000.0, 1, { 0.95 }, true },
    };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        fakeNow = 0;
        blockMicros = 0;
        p.microsecondClock = &fakeClock; // a clock that stands still while the rig settles
        setParam (p, "amp", 14.0f);
        p.prepareToPlay (c.rate, c.block);
        const auto doc = namtest::waveNetDocument (namtest::tinyWaveNet());
        ASSERT_EQ (p.loadNamFromText (juce::String (doc.dump()), juce::File ("/tmp/grivo-test/Watch.nam"), false), "");
        runBlocks (p, c.block, (int) (0.02 * c.rate) / c.block);
        ASSERT_FALSE (p.namSuspended.load()) << c.name;

        PatternClock::budgetNanos = 1.0e9 * c.block / c.rate;
        PatternClock::costs = c.costs;
        PatternClock::nanos = PatternClock::readings = 0;
        p.microsecondClock = &PatternClock::read;
        // A quarter of a second: 50 spans of 5 ms, past the 33 the average needs.
        const int calls = (int) (0.25 * c.rate) / c.block;
        bool suspended = false;
        for (int i = 0; i < calls && ! suspended; i += 64)
        {
            runBlocks (p, c.block, 64);
            suspended = p.namSuspended.load();
        }
        EXPECT_EQ (suspended, c.suspended) << c.name;
    }
}
} // namespace watchdog_test
