// The host parameters: 208 fixed ones, then one group per amplifier model.
#include "processor/GrivoProcessor.h"
#include "processor/SwitchParameter.h"

#include "amp/cabinet/Cabinet.h"
#include "amp/pedals/PedalDefs.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Halves go to the even neighbour, as the rest of the display does.
int nearestEven (double v) { return (int) std::nearbyint (v); }

// The bound matches SignalChain::beginBlock, which enables the gates only above -89.5 dB. With the
// parameter's 0.5 dB step, both -90 and -89.5 read OFF, and -89 is the first value shown as a
// level. Move one bound and the text no longer tells whether the gate runs.
juce::String gateText (float v, int)
{
    return v <= -89.5f ? juce::String ("OFF") : juce::String (v, 1) + " dB";
}

juce::String oneDecimalText (float v, int) { return juce::String (v, 1); }

juce::String positionText (float v, int)
{
    // Each bound belongs to the zone above it: 0.12 is already the cap edge. The defaults of 0.3
    // and 0.6 read "Cap edge" and "Cone".
    if (v < 0.12f) return "Centre of cap";
    if (v < 0.4f) return "Cap edge";
    if (v < 0.75f) return "Cone";
    return "Cone edge";
}

juce::String distanceText (float v, int)
{
    // Maps 0..1 linearly onto 1..30 cm: microphone A's default of 0.1 gives 3.9 and shows 4 cm,
    // B's 0.25 gives 8.25 and shows 8 cm.
    return juce::String (nearestEven (1.0 + 29.0 * (double) v)) + " cm";
}

juce::String blendText (float v, int)
{
    // The value is B's share in percent. The two sides are rounded separately, and going to the
    // even neighbour keeps their sum at 100: 1.5 shows A 98 / B 2, where rounding halves up would
    // show 99 and 2.
    return "A " + juce::String (nearestEven (100.0 - (double) v)) + " / B " + juce::String (nearestEven ((double) v));
}

// The 1 is JUCE's version hint, which goes into the parameter order of Audio Unit builds. The
// float, choice and switch helpers below all take their IDs from here, so they share it.
juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                       float lo, float hi, float step, float def,
                                                       FloatAttributes attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (pid (id), name, juce::NormalisableRange<float> (lo, hi, step, 1.0f),
                                                        def, attributes);
}

FloatAttributes withText (juce::String (*text) (float, int))
{
    // Sets the value-to-text direction alone; reading typed text stays with JUCE's own conversion.
    return FloatAttributes().withStringFromValueFunction (text);
}

// The default is an index into the options, and the signal chain reads the value back as that
// index. Reordering options, or inserting one before the end, therefore changes what a stored
// number selects.
std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& options, int def)
{
    return std::make_unique<juce::AudioParameterChoice> (pid (id), name, options, def);
}

std::unique_ptr<SwitchParameter> switchParam (const juce::String& id, const juce::String& name, bool def)
{
    return std::make_unique<SwitchParameter> (pid (id), name, def);
}

void addMicrophones (Layout& layout)
{
    // The defaults of row A (type 0, position 0.3, distance 0.1), with the blend at 0, are the
    // exact setting at which SignalChain::runMicrophones skips its filters. That test has the
    // numbers written out, so change both together. Distance comes before position in a row.
    struct MicRow { float distance, position; int type; const char* display; const char* id; };
    static const MicRow rows[] = { { 0.1f, 0.3f, 0, "Mic A", "micA" }, { 0.25f, 0.6f, 1, "Mic B", "micB" } };
    const juce::StringArray types { "Dynamic", "Ribbon", "Condenser" };
    for (const auto& row : rows)
    {
        const juce::String id (row.id), display (row.display);
        layout.add (choiceParam (id + ".type", display + " Type", types, row.type));
        layout.add (floatParam (id + ".position", display + " Position", 0.0f, 1.0f, 0.001f, row.position, withText (positionText)));
        layout.add (floatParam (id + ".distance", display + " Distance", 0.0f, 1.0f, 0.001f, row.distance, withText (distanceText)));
    }
}

void addPedalSlots (Layout& layout)
{
    // "Empty" must stay first: pushSlot and carriesNothing take type 0 for a slot without a pedal,
    // so entry i of pedalDefs() becomes choice i + 1.
    juce::StringArray pedals { "Empty" };
    for (const auto& def : pedalDefs())
        pedals.add (def.name);
    const juce::StringArray ratios { "4", "8", "12", "20", "ALL" };
    const juce::StringArray meters { "GR", "+4", "+8" };

    // Each slot adds 12 parameters: type, on, eight knobs, ratio and meter. The 16 slots make 192,
    // which with the 16 others in createLayout gives the 208 fixed ones. IDs count from 1, so
    // slot1.k1 is the first knob.
    for (int n = 1; n <= 16; ++n)
    {
        const auto id = "slot" + juce::String (n);
        const auto name = "Pedal " + juce::String (n);
        layout.add (choiceParam (id + ".type", name + " Type", pedals, 0));
        layout.add (switchParam (id + ".on", name + " On", true));
        for (int k = 1; k <= 8; ++k)
            layout.add (floatParam (id + ".k" + juce::String (k), name + " Knob " + juce::String (k),
                                    0.0f, 10.0f, 0.01f, 5.0f, withText (oneDecimalText)));
        layout.add (choiceParam (id + ".ratio", name + " Ratio", ratios, 0));
        layout.add (choiceParam (id + ".meter", name + " Meter", meters, 0));
    }
}

std::unique_ptr<juce::AudioProcessorParameterGroup> ampGroup (const amp::AmpModel& model)
{
    const juce::String id (model.id()), name (model.name());
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (id, name, "|");
    for (const auto& spec : model.params())
    {
        // The model's id in front keeps parameters apart when two models use the same spec id.
        const auto paramId = id + "." + juce::String (spec.id);
        const auto paramName = name + " " + juce::String (spec.label);
        // A spec without choices is a continuous knob with its own range; otherwise the options
        // are listed and the range is ignored.
        if (spec.choices.empty())
        {
            group->addChild (floatParam (paramId, paramName, spec.min, spec.max, 0.01f, spec.defaultValue,
                                         withText (oneDecimalText)));
        }
        else
        {
            juce::StringArray options;
            for (const auto& option : spec.choices)
                options.add (juce::String (option));
            // The spec holds its default as a float even for a choice; here it is the option's
            // index, and the cast drops any fraction.
            group->addChild (choiceParam (paramId, paramName, options, (int) spec.defaultValue));
        }
    }
    return group;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout GrivoProcessor::createLayout()
{
    Layout layout;

    juce::StringArray amps;
    int ampDefault = 0;
    for (auto& factory : amp::ampFactories())
    {
        const auto model = factory();
        // Found by id, so the default survives a reordering of the factories. The size is read
        // before the name is added, which makes it this model's own index: with two names listed
        // it is 2. Without a match the first model stays the default.
        if (juce::String (model->id()) == "jubilee")
            ampDefault = amps.size();
        amps.add (juce::String (model->name()));
    }
    juce::StringArray cabinets;
    for (const auto& cabinet : amp::cabinetNames())
        cabinets.add (juce::String (cabinet));

    const auto dB = FloatAttributes().withLabel ("dB");
    layout.add (choiceParam ("amp", "Amp", amps, ampDefault));
    layout.add (floatParam ("input", "Input", -24.0f, 12.0f, 0.1f, 0.0f, dB));
    layout.add (floatParam ("gate", "Noise Gate", -90.0f, -30.0f, 0.5f, -90.0f, withText (gateText)));
    // The enum value serves as the index, so cabinetNames() has to follow the order of amp::Cab.
    // The signal chain also compares this choice with the fixed numbers 11 and 12.
    layout.add (choiceParam ("cab", "Cabinet", cabinets, amp::Cab::Closed4x12));
    layout.add (floatParam ("output", "Output", -40.0f, 6.0f, 0.1f, -10.0f, dB));
    layout.add (switchParam ("limiter", "Limiter", true));
    layout.add (switchParam ("dualmono", "Dual Mono", false));
    addMicrophones (layout);
    addPedalSlots (layout);
    layout.add (choiceParam ("boost.bright", "Silver Boost Bright", { "OFF", "ON" }, 0));
    layout.add (floatParam ("mic.blend", "Mic Blend", 0.0f, 100.0f, 0.1f, 0.0f, withText (blendText)));
    layout.add (switchParam ("bypass", "Bypass", false));

    // The model made here lives until the add call ends, long enough for ampGroup to read its
    // specs. These groups come last, so a new model leaves the positions of the fixed parameters
    // alone.
    for (auto& factory : amp::ampFactories())
        layout.add (ampGroup (*factory()));

    return layout;
}
