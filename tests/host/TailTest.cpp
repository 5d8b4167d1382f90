// The tail as a host reads it through the VST3 processor's tail samples: the
// ring of the setting of the moment, infinite where the echo never dies away,
// and current as soon as a setting changes, with no restart of the plug-in.
#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace host_tail_test
{
namespace
{
using grivo::hosttest::loadBuiltPlugin;

void set (grivo::host::LoadedPlugin& plugin, const juce::String& id, const juce::String& value)
{
    juce::String error;
    ASSERT_TRUE (plugin.setParameter (id, value, error)) << id << ": " << error;
    // The host's changes reach the processor with the next block.
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    plugin.process (audio);
}
} // namespace

TEST (HostTail, FollowsTheSettingAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = loadBuiltPlugin (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepare();
        auto tail = [&] { return plugin->plugin().getTailLengthSeconds(); };

        // The default chain: the cabinet's response and the amplifier's filters.
        const double plain = tail();
        EXPECT_GT (plain, 0.02);
        EXPECT_LT (plain, 0.2);

        set (*plugin, "slot2.type", "Pink Echo");
        set (*plugin, "slot2.k2", "8");
        set (*plugin, "slot2.k3", "3");
        const double echo = tail();
        EXPECT_GT (echo, plain + 1.0);
        EXPECT_LT (echo, plain + 4.0);

        set (*plugin, "slot2.k3", "10");
        EXPECT_EQ (tail(), std::numeric_limits<double>::infinity());

        set (*plugin, "slot2.on", "Off");
        EXPECT_NEAR (tail(), plain, 1.0 / rate);

        set (*plugin, "amp", "Black 65");
        set (*plugin, "black65.reverb", "10");
        EXPECT_GT (tail(), plain + 1.0);
        set (*plugin, "black65.reverb", "0");
        EXPECT_NEAR (tail(), plain, 1.0 / rate);
    }
}
} // namespace host_tail_test
