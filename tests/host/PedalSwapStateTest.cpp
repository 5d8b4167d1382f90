// Moving a pedal to another slot as a host sees it: the pedalboard page sends
// each slot parameter as its own gesture, knobs first and the types last (the
// page's own order is checked by the window's tests); the host applies them
// through the plug-in's controller, the audio goes on, and the saved session
// state must bring both pedals back in their new places.
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using grivo::hosttest::loadBuiltPlugin;

const char* const slotSuffixes[] { ".k1", ".k2", ".k3", ".k4", ".k5", ".k6", ".k7", ".k8", ".ratio", ".meter", ".on", ".type" };

juce::String slotId (int slot, const char* suffix) { return "slot" + juce::String (slot) + suffix; }

juce::AudioProcessorParameter& parameter (const grivo::host::LoadedPlugin& plugin, const juce::String& id)
{
    auto* p = plugin.findParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *p;
}

void setAsGesture (juce::AudioProcessorParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

// Every parameter of a slot, normalised, by suffix.
std::map<std::string, float> slotValues (const grivo::host::LoadedPlugin& plugin, int slot)
{
    std::map<std::string, float> values;
    for (const auto* suffix : slotSuffixes)
        values[suffix] = parameter (plugin, slotId (slot, suffix)).getValue();
    return values;
}

void swapAsThePageDoes (const grivo::host::LoadedPlugin& plugin, int a, int b)
{
    for (const auto* suffix : slotSuffixes)
    {
        auto& pa = parameter (plugin, slotId (a, suffix));
        auto& pb = parameter (plugin, slotId (b, suffix));
        const float va = pa.getValue(), vb = pb.getValue();
        setAsGesture (pa, vb);
        setAsGesture (pb, va);
    }
}

juce::AudioBuffer<float> guitar() { return grivo::host::synthesiseGuitar (48000.0, 0.25, 2, 0.4f); }
} // namespace

TEST (HostPedalSwap, SwappedSlotsKeepTypesAndEveryKnobThroughTheSavedState)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    // Two configured pedals with settings that differ everywhere: a gold
    // overdrive in slot 2 and the FET compressor, switched off, in slot 5.
    const std::pair<const char*, const char*> settings[] {
        { "slot2.type", "Gold Horse" }, { "slot2.k1", "7.2" }, { "slot2.k2", "1.4" }, { "slot2.k3", "8.8" },
        { "slot2.k4", "2.1" }, { "slot2.k5", "6.6" }, { "slot2.k6", "0.3" }, { "slot2.k7", "9.9" }, { "slot2.k8", "4.4" },
        { "slot2.ratio", "8" }, { "slot2.meter", "+4" }, { "slot2.on", "On" },
        { "slot5.type", "FET 76" }, { "slot5.k1", "3.3" }, { "slot5.k2", "6.1" }, { "slot5.k3", "0.9" },
        { "slot5.k4", "7.7" }, { "slot5.k5", "5.5" }, { "slot5.k6", "2.6" }, { "slot5.k7", "1.1" }, { "slot5.k8", "8.1" },
        { "slot5.ratio", "ALL" }, { "slot5.meter", "+8" }, { "slot5.on", "Off" },
    };
    for (const auto& [id, value] : settings)
    {
        juce::String error;
        ASSERT_TRUE (plugin->setParameter (id, value, error)) << id << ": " << error;
    }
    auto audio = guitar();
    plugin->process (audio);

    const auto wasSlot2 = slotValues (*plugin, 2), wasSlot5 = slotValues (*plugin, 5);
    for (const auto* suffix : slotSuffixes)
        ASSERT_NE (wasSlot2.at (suffix), wasSlot5.at (suffix)) << suffix << ": the fixture must tell the slots apart";

    swapAsThePageDoes (*plugin, 2, 5);
    // The audio runs on while the board cross-fades to the moved pedals.
    audio = guitar();
    plugin->process (audio);
    EXPECT_EQ (slotValues (*plugin, 2), wasSlot5);
    EXPECT_EQ (slotValues (*plugin, 5), wasSlot2);

    const auto state = plugin->saveState();
    auto restored = loadBuiltPlugin();
    ASSERT_NE (restored, nullptr);
    restored->restoreState (state);

    const auto nowSlot2 = slotValues (*restored, 2), nowSlot5 = slotValues (*restored, 5);
    for (const auto* suffix : slotSuffixes)
    {
        EXPECT_NEAR (nowSlot2.at (suffix), wasSlot5.at (suffix), 1.0e-6) << "slot2" << suffix;
        EXPECT_NEAR (nowSlot5.at (suffix), wasSlot2.at (suffix), 1.0e-6) << "slot5" << suffix;
    }
    EXPECT_EQ (parameter (*restored, "slot2.type").getText (nowSlot2.at (".type"), 64), "FET 76");
    EXPECT_EQ (parameter (*restored, "slot5.type").getText (nowSlot5.at (".type"), 64), "Gold Horse");

    // The restored session sounds like the board set up in the new order
    // from the start.
    auto direct = loadBuiltPlugin();
    ASSERT_NE (direct, nullptr);
    for (const auto& [id, value] : settings)
    {
        juce::String id2 (id);
        const auto moved = id2.startsWith ("slot2.") ? "slot5." + id2.fromFirstOccurrenceOf (".", false, false)
                                                     : "slot2." + id2.fromFirstOccurrenceOf (".", false, false);
        juce::String error;
        ASSERT_TRUE (direct->setParameter (moved, value, error)) << error;
    }
    auto fromState = guitar(), fromDirect = guitar();
    restored->process (fromState);
    direct->process (fromDirect);
    float largest = 0.0f, peak = 0.0f;
    for (int ch = 0; ch < fromState.getNumChannels(); ++ch)
        for (int i = 0; i < fromState.getNumSamples(); ++i)
        {
            largest = juce::jmax (largest, std::abs (fromState.getSample (ch, i) - fromDirect.getSample (ch, i)));
            peak = juce::jmax (peak, std::abs (fromDirect.getSample (ch, i)));
        }
    EXPECT_GT (peak, 1.0e-3f);
    EXPECT_LT (largest, 1.0e-4f * juce::jmax (1.0f, peak));
}
