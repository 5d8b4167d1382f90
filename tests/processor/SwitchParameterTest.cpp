// The on/off parameters as a host meets them: whatever value it hands one, the
// switch holds the nearer end, its state stores that end, a restored state
// reads back the same, and the host is told the end it went to.
#include "processor/GrivoProcessor.h"
#include "processor/SwitchParameter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace switch_parameter_test
{
namespace
{
std::vector<SwitchParameter*> switchesOf (GrivoProcessor& p)
{
    std::vector<SwitchParameter*> found;
    for (auto* parameter : p.getParameters())
        if (auto* onOff = dynamic_cast<SwitchParameter*> (parameter))
            found.push_back (onOff);
    return found;
}

juce::MemoryBlock saveState (GrivoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The value of a parameter as the saved state's XML holds it.
juce::String storedValue (const juce::MemoryBlock& state, const juce::String& id)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return "no state";
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "missing";
}

// What the host is told of a parameter, index by index.
struct HostView final : juce::AudioProcessorListener
{
    std::map<int, float> told;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

struct Case
{
    float sent;
    float held;
};
const Case cases[] = { { 0.35f, 0.0f }, { 0.65f, 1.0f }, { 0.49f, 0.0f }, { 0.5f, 1.0f }, { 0.0f, 0.0f },
                       { 1.0f, 1.0f }, { 0.001f, 0.0f }, { 0.999f, 1.0f } };
} // namespace

TEST (SwitchParameters, EveryOnOffParameterIsASwitch)
{
    GrivoProcessor p;
    juce::StringArray ids;
    for (auto* onOff : switchesOf (p))
        ids.add (onOff->getParameterID());
    juce::StringArray expected { "limiter", "dualmono", "bypass" };
    for (int n = 1; n <= 16; ++n)
        expected.add ("slot" + juce::String (n) + ".on");
    ids.sort (false);
    expected.sort (false);
    EXPECT_EQ (ids, expected);
}

TEST (SwitchParameters, AValueBetweenTheEndsIsHeldSavedAndRestoredAsTheNearerEnd)
{
    GrivoProcessor p;
    const auto switches = switchesOf (p);
    ASSERT_FALSE (switches.empty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sent " + juce::String (c.sent));
        for (auto* onOff : switches)
        {
            onOff->setValueNotifyingHost (c.sent);
            EXPECT_EQ (onOff->getValue(), c.held) << onOff->getParameterID();
        }
        const auto state = saveState (p);

        // Into the same processor after other values, and into a fresh one.
        for (auto* onOff : switches)
            onOff->setValueNotifyingHost (1.0f - c.held);
        GrivoProcessor fresh;
        for (auto* restored : { &p, &fresh })
        {
            restored->setStateInformation (state.getData(), (int) state.getSize());
            for (auto* onOff : switchesOf (*restored))
            {
                const auto id = onOff->getParameterID();
                SCOPED_TRACE (id);
                EXPECT_EQ (onOff->getValue(), c.held);
                EXPECT_EQ (restored->parameters.getRawParameterValue (id)->load(), c.held);
                const auto stored = storedValue (state, id);
                EXPECT_TRUE (stored.containsOnly ("0123456789.")) << stored;
                EXPECT_EQ (stored.getFloatValue(), c.held);
                EXPECT_EQ (onOff->getCurrentValueAsText(), c.held > 0.5f ? "On" : "Off");
            }
        }
    }
}

TEST (SwitchParameters, TheHostIsToldTheEndAValueBetweenWentTo)
{
    GrivoProcessor p;
    HostView host;
    p.addListener (&host);
    auto* limiter = dynamic_cast<SwitchParameter*> (p.parameters.getParameter ("limiter"));
    ASSERT_NE (limiter, nullptr);
    const int index = limiter->getParameterIndex();

    // In turn, each from where the one before left the switch; a value that
    // is not a number leaves it where it was.
    struct Sent { float value; bool told; float held; };
    const Sent sent[] = { { 0.35f, true, 0.0f }, { 0.65f, true, 1.0f }, { 1.0f, false, 1.0f },
                          { std::numeric_limits<float>::quiet_NaN(), true, 1.0f }, { 0.0f, false, 0.0f },
                          { std::numeric_limits<float>::infinity(), true, 0.0f } };
    for (const auto& s : sent)
    {
        SCOPED_TRACE ("sent " + juce::String (s.value));
        // As the framework's VST3 controller hands a host's value on; what the
        // processor's listeners hear of it then goes nowhere near the host.
        limiter->setValueNotifyingHost (s.value);
        host.told.clear();
        limiter->reportSnappedValue();
        ASSERT_EQ (host.told.count (index) == 1, s.told);
        if (s.told)
        {
            EXPECT_EQ (host.told[index], s.held);
        }
        EXPECT_EQ (limiter->getValue(), s.held);
        EXPECT_EQ (p.parameters.getRawParameterValue ("limiter")->load(), s.held);
        // Once told, nothing more.
        host.told.clear();
        limiter->reportSnappedValue();
        EXPECT_TRUE (host.told.empty());
    }
    p.removeListener (&host);
}

// The processor's one timer reports for every switch it has, on the message
// thread, without a call from the test.
TEST (SwitchParameters, TheProcessorsTimerTellsTheHostOfEverySwitch)
{
    GrivoProcessor p;
    HostView host;
    p.addListener (&host);
    const auto switches = switchesOf (p);
    for (const float sent : { 0.35f, 0.65f })
    {
        SCOPED_TRACE ("sent " + juce::String (sent));
        for (auto* onOff : switches)
            onOff->setValueNotifyingHost (sent);
        host.told.clear();
        testsupport::pump (100);
        for (auto* onOff : switches)
        {
            ASSERT_EQ (host.told.count (onOff->getParameterIndex()), 1u) << onOff->getParameterID();
            EXPECT_EQ (host.told[onOff->getParameterIndex()], onOff->getValue()) << onOff->getParameterID();
        }
    }
    p.removeListener (&host);
}

TEST (SwitchParameters, TextsAndTheirValues)
{
    SwitchParameter onOff ({ "x", 1 }, "X", true);
    EXPECT_EQ (onOff.getValue(), 1.0f);
    EXPECT_EQ (onOff.getDefaultValue(), 1.0f);
    EXPECT_EQ (onOff.getNumSteps(), 2);
    EXPECT_TRUE (onOff.isBoolean());
    const struct { const char* text; float value; } texts[] = {
        { "On", 1.0f }, { "off", 0.0f }, { "YES", 1.0f }, { "no", 0.0f }, { "true", 1.0f }, { " false ", 0.0f },
        { "1", 1.0f }, { "0", 0.0f }, { "2", 1.0f }, { "", 0.0f } };
    for (const auto& t : texts)
        EXPECT_EQ (onOff.getValueForText (t.text), t.value) << t.text;
    EXPECT_EQ (onOff.getText (0.35f, 8), "Off");
    EXPECT_EQ (onOff.getText (0.65f, 8), "On");
}
} // namespace switch_parameter_test
