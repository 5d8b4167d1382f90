/*
 * Plays one processor through a list of parameter changes and fails if a block played after a
 * change allocates. The warm-up blocks are not counted. Each change is made before the guard
 * exists, so only the block call is measured.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include "tests/support/AllocationGuard.h"

using namespace grivo::test;

// Every path the chain can take must run without touching the heap.
TEST (RealtimeAllocation, ProcessBlockNeverAllocates)
{
    GrivoProcessor p;
    for (int s = 1; s <= 16; ++s)
        setParam (p, "slot" + juce::String (s) + ".type", (float) s);
    p.prepareToPlay (48000, 256);
    runBlocks (p, 256, 4); // let the framework settle its lazy state

    // The order matters, as a value stays set for the later steps: slot3 changes type and switches
    // off while dualmono is 1.
    struct Step { const char* id; float value; };
    const Step steps[] = {
        { "amp", 3 }, { "amp", 4 }, { "cab", 0 }, { "cab", 12 }, { "cab", 11 }, { "cab", 6 },
        { "dualmono", 1 }, { "slot3.type", 20 }, { "slot3.on", 0 }, { "dualmono", 0 }, { "bypass", 1 },
        { "bypass", 0 }, { "gate", -50 }, { "micA.type", 2 }, { "mic.blend", 80 }, { "limiter", 0 },
        { "amp", 14 }, { "cab", 12 }, { "amp", 0 }, { "input", -30 }, { "output", 6 },
    };
    p.autoGainRestart = true;
    p.autoGainMode = 1;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const auto& step : steps)
    {
        setParam (p, step.id, step.value);
        if (juce::String (step.id) == "bypass" && step.value == 0)
            p.muted = ! p.muted.load();
        // Three blocks are 768 samples, less than the 1440 of an amp cross-fade, so amp 4 arrives
        // while the fade to amp 3 still runs.
        for (int b = 0; b < 3; ++b)
        {
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.02 * (i + 256 * b)));
            AllocationGuard guard;
            p.processBlock (buffer, midi);
            EXPECT_EQ (guard.count(), 0u) << step.id << " = " << step.value;
        }
    }
}
