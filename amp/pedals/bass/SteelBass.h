/*
 * Holds the knob values, filters and derived gains of a six-knob bass pedal that runs sample by
 * sample.
 */
#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bass preamp that blends a driven, equalised path with the clean signal.
class SteelBassCircuit : public PedalCircuit
{
public:
    float level = 5.0f, blend = 10.0f, treble = 5.0f, bass = 5.0f, drive = 4.0f, presence = 5.0f;

    OnePole inputHp;
    Biquad bassShelf, trebleShelf, presencePeak, firstOutputLp, secondOutputLp;
    // Derived from the knobs by update(); process() reads these and not the knob fields.
    float driveGain = 1.0f, blendMix = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "bassdi", "Steel Bass", { 0xffb4b8bc, 0xff141414, false, "BASS PREAMP" }, PedalFace::box };
    // takeSettings() pairs rows with slot knobs by position, so moving a row sends its field
    // another knob's value.
    static constexpr PedalKnob<SteelBassCircuit> knobRows[] {
        { "level", "Level", 5.0f, &SteelBassCircuit::level },
        { "blend", "Blend", 10.0f, &SteelBassCircuit::blend },
        { "treble", "Treble", 5.0f, &SteelBassCircuit::treble },
        { "bass", "Bass", 5.0f, &SteelBassCircuit::bass },
        { "drive", "Drive", 4.0f, &SteelBassCircuit::drive },
        { "presence", "Presence", 5.0f, &SteelBassCircuit::presence },
    };
};

using SteelBass = PedalOf<SteelBassCircuit, Blocks::eachSample>;

} // namespace amp
