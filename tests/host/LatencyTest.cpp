#include "tests/host/HostFixture.h"

using namespace grivo::hosttest;

// The latency a host sees once the plug-in is prepared: the plug-in learns it
// while it is activated and announces it by asking for a component restart,
// which the host handles after the preparation call has returned. The
// command-line host printed the latency from before that (0 samples).
TEST (HostLatency, IsTheSettledLatencyRightAfterTheFirstPreparation)
{
    const struct { double rate; int block; } cases[] = { { 48000.0, 256 }, { 44100.0, 748 }, { 96000.0, 64 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.block));
        auto loaded = loadBuiltPlugin (c.rate, c.block);
        ASSERT_NE (loaded, nullptr);
        loaded->prepare();
        const int first = loaded->plugin().getLatencySamples();
        EXPECT_GT (first, 0) << "the oversampling filters delay the signal";
        // A full second preparation reads the latency the plug-in settled on.
        loaded->prepare (c.rate, c.block);
        EXPECT_EQ (first, loaded->plugin().getLatencySamples());
    }
}
