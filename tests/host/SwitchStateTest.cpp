// The on/off parameters through the built bundle, as a host and a validator
// meet them: a value between the ends that the host hands a switch comes back
// as the nearer end, in what the host reads, in the saved state and after the
// state is restored.
#include "tests/host/HostFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace switch_state_test
{
namespace
{
using grivo::hosttest::loadBuiltPlugin;

juce::StringArray switchIds()
{
    juce::StringArray ids { "limiter", "dualmono" };
    for (int n = 1; n <= 16; ++n)
        ids.add ("slot" + juce::String (n) + ".on");
    return ids;
}

// The host hands every switch `value` the way a validator does, straight to
// the parameter, then plays a block and lets both sides' messages run.
void setAll (grivo::host::LoadedPlugin& plugin, float value)
{
    for (const auto& id : switchIds())
        plugin.findParameter (id)->setValue (value);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    plugin.process (audio);
    testsupport::pump (200);
}

void expectAll (grivo::host::LoadedPlugin& plugin, float held, const char* when)
{
    SCOPED_TRACE (when);
    for (const auto& id : switchIds())
    {
        const auto* parameter = plugin.findParameter (id);
        EXPECT_EQ (parameter->getValue(), held) << id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), held > 0.5f ? "On" : "Off") << id;
    }
}
} // namespace

TEST (HostSwitches, AValueBetweenTheEndsReadsBackAsTheNearerEndBeforeAndAfterARestore)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& id : switchIds())
        ASSERT_NE (plugin->findParameter (id), nullptr) << id;
    plugin->prepare();

    const struct { float sent, held, other; } cases[] = { { 0.35f, 0.0f, 0.65f }, { 0.65f, 1.0f, 0.35f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sent " + juce::String (c.sent));
        setAll (*plugin, c.sent);
        expectAll (*plugin, c.held, "as set");
        const auto state = plugin->saveState();

        setAll (*plugin, c.other);
        expectAll (*plugin, 1.0f - c.held, "set otherwise");
        plugin->restoreState (state);
        testsupport::pump (200);
        expectAll (*plugin, c.held, "restored");

        auto fresh = loadBuiltPlugin();
        ASSERT_NE (fresh, nullptr);
        fresh->restoreState (state);
        testsupport::pump (200);
        expectAll (*fresh, c.held, "restored into a new instance");
    }
}
} // namespace switch_state_test
