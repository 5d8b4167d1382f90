// The hosted plug-in's whole life, again and again, as a host lives it: the
// bundle's instance is opened, prepared (with the uneven block lengths a
// host's first cycle gives), plays while the message thread restores host
// states and loads presets beside it, and is closed, sometimes right after a
// state whose files are still loading. Run with the other host tests, and
// meant for the address sanitizer too, where any heap fault in a life (a
// loader thread outliving its instance, a buffer sized for one block and
// filled with another) stops the run with a report.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace grivo::hosttest;

namespace
{
std::unique_ptr<grivo::host::LoadedPlugin> open (double rate, int block) { return loadBuiltPlugin (rate, block); }

// What a host does between two calls of its own: the framework's queued
// messages (component restarts, the plug-in's own async work).
void deliverMessages()
{
    for (int turn = 0; turn < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++turn)
    {
    }
}

// The plug-in's state as a VST3 preset file, and such a file loaded, as a
// host's preset browser does it.
struct PresetAccess : juce::ExtensionsVisitor
{
    juce::MemoryBlock saved;
    const juce::MemoryBlock* toLoad = nullptr;
    bool loaded = false;
    void visitVST3Client (const VST3Client& client) override
    {
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            saved = client.getPreset();
    }
};

juce::MemoryBlock presetOf (juce::AudioPluginInstance& plugin)
{
    PresetAccess access;
    plugin.getExtensions (access);
    return access.saved;
}

bool loadPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
{
    PresetAccess access;
    access.toLoad = &preset;
    plugin.getExtensions (access);
    return access.loaded;
}

// Every parameter set from the seed: a state unlike the default one.
void scramble (grivo::host::LoadedPlugin& loaded, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (auto* p : loaded.plugin().getParameters())
        p->setValueNotifyingHost (value (rng));
    deliverMessages();
}
} // namespace

TEST (HostLifecycle, FiftyLivesWithStatesAndPresetsLoadedWhilePlaying)
{
    // The states and presets the lives load: the default, two scrambled
    // ones, and one that embeds a capture model and an impulse response
    // (loaded on the plug-in's loader threads).
    std::vector<juce::MemoryBlock> states, presets;
    {
        auto source = open (48000.0, 1024);
        ASSERT_NE (source, nullptr);
        states.push_back (source->saveState());
        presets.push_back (presetOf (source->plugin()));
        for (unsigned seed : { 11u, 12u })
        {
            scramble (*source, seed);
            states.push_back (source->saveState());
            presets.push_back (presetOf (source->plugin()));
        }
        const auto folder = freshFolder ("lifecycle-files");
        source->restoreState (withRootAttributes (states.front(),
            { { "namPath", writeCaptureModel (folder).getFullPathName() },
              { "irPath", writeImpulseResponse (folder).getFullPathName() } }));
        deliverMessages();
        states.push_back (source->saveState());
        const auto doc = stateDocument (states.back());
        ASSERT_NE (doc, nullptr);
        ASSERT_TRUE (doc->hasAttribute ("namEmbed") && doc->hasAttribute ("irEmbed")) << "the files did not load";
        presets.push_back (presetOf (source->plugin()));
        for (const auto& p : presets)
            ASSERT_GT (p.getSize(), 0u);
        folder.deleteRecursively();
    }
    const auto& withFiles = states.back();

    const double rates[] = { 48000.0, 44100.0, 96000.0, 88200.0 };
    const std::vector<int> firstCycle { 748, 4, 272, 1024, 17, 1, 511 };
    constexpr int lives = 50;
    for (int life = 0; life < lives; ++life)
    {
        SCOPED_TRACE ("life " + std::to_string (life));
        const double rate = rates[life % 4];
        auto loaded = open (rate, 1024);
        ASSERT_NE (loaded, nullptr);
        if (life % 3 == 1)
            loaded->restoreState (states[(size_t) life % states.size()]);
        loaded->prepare();

        // The audio thread plays until the message thread is done.
        std::atomic<bool> stop { false };
        std::atomic<int> blocksPlayed { 0 };
        std::atomic<bool> finite { true };
        std::thread audio ([&]
        {
            auto input = grivo::host::synthesiseGuitar (rate, 0.1, 2);
            while (! stop.load() || blocksPlayed.load() < 8)
            {
                auto work = input;
                loaded->process (work, firstCycle);
                finite = finite.load() && grivo::host::allFinite (work);
                blocksPlayed += (int) firstCycle.size();
            }
        });

        for (int turn = 0; turn < 3; ++turn)
        {
            const auto pick = (size_t) (life + turn);
            loaded->restoreState (states[pick % states.size()]);
            deliverMessages();
            EXPECT_TRUE (loadPreset (loaded->plugin(), presets[(pick + 1) % presets.size()]));
            deliverMessages();
        }
        // Every other life ends right after the files began to load.
        if (life % 2 == 0)
            loaded->restoreState (withFiles);
        stop = true;
        audio.join();
        EXPECT_TRUE (finite.load());
        if (life % 4 == 3)
            loaded->release(); // a host that stops processing before closing; the others close at once
        loaded.reset();
        deliverMessages();
    }
}
