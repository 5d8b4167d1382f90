// Host torture run: the built plug-in driven through the VST3 host the way a
// careless host and a restless user would, with a seeded generator so that a
// failure repeats. Before every block random parameters change through the
// host's parameter interface; blocks are 0 to 4096 samples; the sample rate
// changes between segments, the oversampling quality now and then (a new
// instance takes over the state, since quality is an application setting
// read at construction), dual mono and bypass flip. The output must stay
// finite and free of denormals, the audio thread must not touch the heap,
// and at the end the state must survive save, restore and save unchanged.
#include "tests/host/AudioThreadAllocations.h"
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <array>
#include <chrono>
#include <cmath>
#include <random>

using namespace grivo::hosttest;

namespace
{
constexpr std::uint32_t seed = 20261215;
constexpr int segments = 9;
constexpr int blocksPerSegment = 36;
constexpr int maxBlock = 4096;

// Rates a host may switch between, in the order the segments visit them.
const double segmentRates[segments] = { 48000.0, 44100.0, 96000.0, 88200.0, 48000.0, 192000.0, 44100.0, 96000.0, 48000.0 };
// Segments that start on a new instance with the other quality.
const bool qualityFlipsAt[segments] = { false, false, true, false, false, true, false, true, false };

enum class Input { guitar, overdriven, silence, tiny };
const Input segmentInputs[segments] = { Input::guitar, Input::overdriven, Input::guitar, Input::silence, Input::tiny,
                                        Input::guitar, Input::overdriven, Input::silence, Input::guitar };

struct Random
{
    std::mt19937 gen { seed };
    bool chance (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (gen) < p; }
    int between (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (gen); }
    float unit() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (gen); }
};

// A normalised value that reaches both ends of the range often.
float randomValue (Random& random)
{
    const int pick = random.between (0, 9);
    return pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.unit();
}

int randomBlockSize (Random& random)
{
    const int pick = random.between (0, 9);
    if (pick == 0)
        return 0;
    if (pick == 1)
        return random.between (1, 16);
    if (pick == 2)
        return maxBlock;
    return random.between (1, maxBlock);
}

struct Source
{
    juce::AudioBuffer<float> guitar;
    int position = 0;

    Source() : guitar (grivo::host::synthesiseGuitar (48000.0, 3.0, 2, 0.8f))
    {
        // A different right channel, so that dual mono has two signals to keep apart.
        auto* right = guitar.getWritePointer (1);
        const auto* left = guitar.getReadPointer (0);
        const int n = guitar.getNumSamples();
        for (int i = 0; i < n; ++i)
            right[i] = 0.7f * left[(i + 7919) % n];
    }

    void fill (juce::AudioBuffer<float>& block, Input kind, Random& random)
    {
        const int n = block.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            const auto* in = guitar.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const float g = in[(position + i) % guitar.getNumSamples()];
                switch (kind)
                {
                    case Input::guitar: out[i] = g; break;
                    case Input::overdriven: out[i] = ((position + i) / 50) % 7 == 0 ? (g > 0.0f ? 1.0f : -1.0f) : 1.8f * g; break;
                    case Input::silence: out[i] = 0.0f; break;
                    case Input::tiny: out[i] = 1.0e-30f * (random.unit() - 0.5f); break;
                }
            }
        }
        position = (position + n) % guitar.getNumSamples();
    }
};

struct OutputCheck
{
    int nonFinite = 0, denormal = 0;
    void scan (const juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const int kind = std::fpclassify (data[i]);
                nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
                denormal += kind == FP_SUBNORMAL ? 1 : 0;
            }
        }
    }
};

// Sorts the heap calls of one armed process call by whose code asked.
//
// The host code linked into this test (the framework's VST3 hosting) is not
// the plug-in: its calls are counted and shown, not failed. Every call from
// the plug-in's binary fails the run, the framework's client wrapper inside
// it included.
struct HeapLedger
{
    std::size_t pluginEvents = 0, hostEvents = 0;
    int pluginBlocks = 0, hostBlocks = 0;
    std::string firstPluginBlock, firstHostBlock;

    void take (const HeapWatch& watch, const std::string& where)
    {
        const auto events = watch.firstEvents();
        const std::size_t plugin = watch.allocations() + watch.releases() - watch.askedByProgram();
        if (plugin > 0)
        {
            pluginEvents += plugin;
            if (pluginBlocks++ == 0)
                firstPluginBlock = where + ":\n" + describe (eventsOf (events, false));
        }
        if (watch.askedByProgram() > 0)
        {
            hostEvents += watch.askedByProgram();
            if (hostBlocks++ == 0)
                firstHostBlock = where + ":\n" + describe (eventsOf (events, true));
        }
    }

    static std::vector<HeapEvent> eventsOf (const std::vector<HeapEvent>& events, bool askedByHost)
    {
        std::vector<HeapEvent> picked;
        for (const auto& e : events)
            if ((e.side == HeapEvent::program) == askedByHost)
                picked.push_back (e);
        return picked;
    }
};

std::unique_ptr<grivo::host::LoadedPlugin> instanceWithQuality (int quality)
{
    writeQualitySetting (quality);
    return loadBuiltPlugin (48000.0, maxBlock);
}
} // namespace

TEST (HostTorture, RandomHostAndUserActionsKeepTheOutputCleanTheHeapAloneAndTheStateWhole)
{
    const auto started = std::chrono::steady_clock::now();
    Random random;
    Source source;

    // The capture amplifier and the custom cabinet get something to play:
    // a state naming a generated model and impulse response, as a session would.
    const auto folder = freshFolder ("torture-files");
    const auto model = writeCaptureModel (folder);
    const auto room = writeImpulseResponse (folder);
    ASSERT_TRUE (model.existsAsFile() && room.existsAsFile());

    int quality = 2;
    auto loaded = instanceWithQuality (quality);
    ASSERT_NE (loaded, nullptr);
    loaded->restoreState (withRootAttributes (loaded->saveState(), { { "namPath", model.getFullPathName() },
                                                                     { "irPath", room.getFullPathName() } }));
    {
        const auto doc = stateDocument (loaded->saveState());
        ASSERT_NE (doc, nullptr);
        ASSERT_TRUE (doc->hasAttribute ("namEmbed") && doc->hasAttribute ("irEmbed")) << "the files did not load";
    }

    ASSERT_TRUE (HeapWatch::watchModule ("/GRIVO.so"));
    juce::AudioBuffer<float> block (2, maxBlock);
    juce::MidiBuffer midi;
    OutputCheck output;
    HeapLedger heap;
    int captureBlocks = 0, bypassFlips = 0, dualMonoFlips = 0, bypassedCalls = 0, emptyBlocks = 0;
    std::int64_t samples = 0;

    for (int segment = 0; segment < segments; ++segment)
    {
        const double rate = segmentRates[segment];
        if (qualityFlipsAt[segment])
        {
            // Another quality: the new instance takes the whole state over,
            // as after the user changed the setting and reopened the session.
            const auto state = loaded->saveState();
            const int latencyBefore = loaded->plugin().getLatencySamples();
            quality = 3 - quality;
            loaded = instanceWithQuality (quality);
            ASSERT_NE (loaded, nullptr);
            loaded->restoreState (state);
            loaded->prepare (segmentRates[segment - 1], maxBlock);
            EXPECT_NE (loaded->plugin().getLatencySamples(), latencyBefore) << "quality " << quality << " did not take";
        }
        loaded->prepare (rate, maxBlock);

        auto& plugin = loaded->plugin();
        const auto& parameters = plugin.getParameters();
        auto* bypass = loaded->findParameter ("bypass");
        auto* dualMono = loaded->findParameter ("dualmono");
        auto* amp = loaded->findParameter ("amp");
        ASSERT_NE (amp, nullptr);
        const int captureIndex = grivo::host::LoadedPlugin::optionTexts (*amp).indexOf ("NAM Capture");
        ASSERT_GE (captureIndex, 0);
        ASSERT_NE (bypass, nullptr);
        ASSERT_NE (dualMono, nullptr);

        for (int b = 0; b < blocksPerSegment; ++b)
        {
            // Some blocks move a few controls, some many, some all of them.
            const double share = std::array<double, 3> { 0.02, 0.25, 1.0 }[(size_t) random.between (0, 2)];
            for (auto* p : parameters)
                if (p != bypass && p != dualMono && random.chance (share))
                    p->setValueNotifyingHost (randomValue (random));
            if (random.chance (0.15))
            {
                bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
                ++bypassFlips;
            }
            if (random.chance (0.15))
            {
                dualMono->setValueNotifyingHost (dualMono->getValue() > 0.5f ? 0.0f : 1.0f);
                ++dualMonoFlips;
            }
            // Now and then the host bypasses through its own call instead.
            const bool hostBypass = random.chance (0.05);
            bypassedCalls += hostBypass ? 1 : 0;

            const int n = randomBlockSize (random);
            emptyBlocks += n == 0 ? 1 : 0;
            block.setSize (2, n, false, false, true);
            source.fill (block, segmentInputs[segment], random);

            HeapWatch watch;
            if (hostBypass)
                plugin.processBlockBypassed (block, midi);
            else
                plugin.processBlock (block, midi);
            watch.disarm();

            if (watch.allocations() + watch.releases() > 0)
                heap.take (watch, "segment " + std::to_string (segment) + " block " + std::to_string (b)
                                                        + " (" + std::to_string (n) + " samples at "
                                                        + std::to_string ((int) rate) + " Hz)");
            output.scan (block);
            captureBlocks += std::lround (amp->getValue() * (float) (amp->getNumSteps() - 1)) == captureIndex ? 1 : 0;
            samples += n;
        }
    }

    EXPECT_EQ (output.nonFinite, 0);
    EXPECT_EQ (output.denormal, 0);
    EXPECT_EQ (heap.pluginEvents, 0u) << heap.pluginBlocks << " blocks touched the heap from the plug-in's code; the first:\n"
                                      << heap.firstPluginBlock;
    std::printf ("heap on the audio thread: plug-in %zu, host wrapper %zu (in %d blocks)\n",
                 heap.pluginEvents, heap.hostEvents, heap.hostBlocks);
    if (! heap.firstHostBlock.empty())
        std::printf ("the host wrapper's first:\n%.1500s\n", heap.firstHostBlock.c_str());
    // The run did what it claims.
    EXPECT_GT (bypassFlips, 10);
    EXPECT_GT (dualMonoFlips, 10);
    EXPECT_GT (bypassedCalls, 3);
    EXPECT_GT (emptyBlocks, 5);
    EXPECT_GT (captureBlocks, 5) << "the capture amplifier hardly played its model";

    // Save, restore into a fresh instance, save again: the same block, twice round.
    const auto saved = loaded->saveState();
    auto fresh = loadBuiltPlugin (48000.0, maxBlock);
    ASSERT_NE (fresh, nullptr);
    fresh->restoreState (saved);
    const auto again = fresh->saveState();
    EXPECT_EQ (again.getSize(), saved.getSize());
    EXPECT_TRUE (again == saved) << "the state changed in a save-restore-save round";
    auto third = loadBuiltPlugin (48000.0, maxBlock);
    ASSERT_NE (third, nullptr);
    third->restoreState (again);
    EXPECT_TRUE (third->saveState() == saved) << "the state changed in the second round";

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("torture run: %d blocks (%d on the capture amplifier), %lld samples, %.2f s wall time\n",
                 segments * blocksPerSegment, captureBlocks, (long long) samples, seconds);
}
