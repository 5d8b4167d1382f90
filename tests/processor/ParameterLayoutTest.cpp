/*
 * Pins down the parameter list a host sees: order, IDs, names, defaults, ranges and value texts.
 * Each test builds its own processor and compares it with literals, the amplifier models or shared
 * text cases. The order test walks the fixed parameters first and then the amplifiers' groups, so
 * a parameter added, removed or moved in the fixed part shifts what follows it and fails here.
 */
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/ValueTextCases.h"

#include "amp/cabinet/Cabinet.h"
#include "amp/pedals/PedalDefs.h"

using namespace grivo::test;

namespace
{
// getText takes a normalised value, so the plain one is converted first and the text reflects that
// round trip. The cast is not checked here, so the caller has to make sure that the ID exists.
juce::String textOf (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    return param->getText (param->convertTo0to1 (value), 0);
}
} // namespace

TEST (ParameterLayout, PublishesFixedParametersThenOneGroupPerAmp)
{
    GrivoProcessor p;
    const auto& params = p.getParameters();
    const auto idAt = [&] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID; };

    // Counted from the models themselves, so a new amplifier knob needs no change here; only the
    // fixed count is a literal.
    size_t ampParams = 0;
    for (auto& factory : amp::ampFactories())
        ampParams += factory()->params().size();
    ASSERT_EQ ((size_t) params.size(), 208 + ampParams);

    // The fixed 208 are 13 leading parameters, 16 slots of 12 (type, on, eight knobs, ratio,
    // meter) and 3 trailing ones. Slot n starts at 13 + 12 * (n - 1), so slot 16 covers 193 to
    // 204.
    const std::pair<int, const char*> order[] = {
        { 0, "amp" }, { 1, "input" }, { 2, "gate" }, { 3, "cab" }, { 4, "output" }, { 5, "limiter" },
        { 6, "dualmono" }, { 7, "micA.type" }, { 9, "micA.distance" }, { 10, "micB.type" }, { 12, "micB.distance" },
        { 13, "slot1.type" }, { 14, "slot1.on" }, { 15, "slot1.k1" }, { 22, "slot1.k8" }, { 23, "slot1.ratio" },
        { 24, "slot1.meter" }, { 25, "slot2.type" }, { 204, "slot16.meter" }, { 205, "boost.bright" },
        { 206, "mic.blend" }, { 207, "bypass" },
    };
    for (const auto& [index, id] : order)
        EXPECT_EQ (idAt (index), id);

    // Only top-level groups are asked for. The fixed parameters sit outside them, so the count
    // equals the number of amplifiers.
    const auto groups = p.getParameterTree().getSubgroups (false);
    ASSERT_EQ ((size_t) groups.size(), amp::ampFactories().size());
    // Runs on across the groups without a reset, which ties the order of factories and of their
    // knobs to the flat list.
    int index = 208;
    for (size_t g = 0; g < (size_t) groups.size(); ++g)
    {
        const auto model = amp::ampFactories()[g]();
        const auto modelId = juce::String (model->id());
        EXPECT_EQ (groups[(int) g]->getID(), modelId);
        EXPECT_EQ (groups[(int) g]->getName(), juce::String (model->name()));
        EXPECT_EQ (groups[(int) g]->getSeparator(), "|");
        for (const auto& spec : model->params())
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[index++]);
            EXPECT_EQ (param->paramID, modelId + "." + juce::String (spec.id));
            EXPECT_EQ (param->getName (100), juce::String (model->name()) + " " + juce::String (spec.label));
            EXPECT_EQ (param->getVersionHint(), 1);
            // An empty choice list marks a continuous knob. Otherwise the default is an index,
            // rounded because it has been through the 0 to 1 range as a float.
            if (spec.choices.empty())
            {
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr) << param->paramID;
                EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), spec.defaultValue);
            }
            else
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choice, nullptr) << param->paramID;
                EXPECT_EQ ((size_t) choice->choices.size(), spec.choices.size());
                EXPECT_EQ (juce::roundToInt (param->convertFrom0to1 (param->getDefaultValue())), (int) spec.defaultValue);
            }
        }
    }
    // Covers the fixed parameters too, which the loop over the groups does not reach.
    for (auto* param : params)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getVersionHint(), 1);
}

TEST (ParameterLayout, DefaultsAreTheFactorySound)
{
    GrivoProcessor p;
    // Raw values are in each parameter's own unit, and a choice holds its index: cab 4 is the
    // fifth name in its list, checked below.
    const std::pair<const char*, float> defaults[] = {
        { "amp", 7 }, { "cab", 4 }, { "input", 0 }, { "gate", -90 }, { "output", -10 }, { "limiter", 1 },
        { "dualmono", 0 }, { "bypass", 0 }, { "micA.type", 0 }, { "micA.position", 0.3f }, { "micA.distance", 0.1f },
        { "micB.type", 1 }, { "micB.position", 0.6f }, { "micB.distance", 0.25f }, { "boost.bright", 0 },
        { "mic.blend", 0 }, { "slot1.type", 0 }, { "slot1.on", 1 }, { "slot7.k3", 5 }, { "slot16.k8", 5 },
        { "slot9.ratio", 0 }, { "slot9.meter", 0 },
    };
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (p.parameters.getRawParameterValue (id)->load(), value, 1e-6f) << id;

    auto* ampChoice = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("amp"));
    EXPECT_EQ (ampChoice->getCurrentChoiceName(), "Silver 25/55");
    auto* cab = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("cab"));
    // The list's length matters as well as its order: a choice is normalised over its last index,
    // so entry 4 of 13 sits at 4/12, and a fourteenth entry would move it to 4/13.
    ASSERT_EQ (cab->choices.size(), 13);
    EXPECT_EQ (cab->choices[4], "4x12 Closed Back (Modern)");
    EXPECT_EQ (cab->choices[12], "Line Out (No Cab)");
    auto* pedal = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("slot5.type"));
    // Entry 0 is the empty slot, so the 24 pedals take the values 1 to 24.
    ASSERT_EQ (pedal->choices.size(), 25);
    EXPECT_EQ (pedal->choices[0], "Empty");
    EXPECT_EQ (pedal->choices[1], "Squeeze");
    EXPECT_EQ (pedal->choices[24], "Dark 7");
    EXPECT_EQ (p.parameters.getParameter ("slot3.k5")->getName (100), "Pedal 3 Knob 5");
    EXPECT_EQ (p.parameters.getParameter ("micA.type")->getName (100), "Mic A Type");
    EXPECT_EQ (p.parameters.getParameter ("input")->getLabel(), "dB");
}

TEST (ParameterLayout, ValueTextsFollowTheDisplayRules)
{
    GrivoProcessor p;
    for (const auto& c : testsupport::valueTextCases())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (c.id));
        // Stops before textOf, which would dereference the null pointer for an unknown ID.
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getNormalisableRange().start, c.min) << c.id;
        EXPECT_EQ (param->getNormalisableRange().end, c.max) << c.id;
        EXPECT_EQ (textOf (p, c.id, c.value), c.text) << c.id << " " << c.value;
    }
}
