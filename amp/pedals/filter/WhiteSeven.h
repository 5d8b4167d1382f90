/*
 * Holds the equaliser's knob values, its filters and the records that let it avoid needless work.
 * The knob table ties each knob's key, label and default to its field.
 */
#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Seven-band graphic equaliser at octave spacing; a band at 0 dB costs
// nothing, and only bands whose knob moved are redesigned.
class WhiteSevenCircuit : public PedalCircuit
{
public:
    float b100 = 5.0f, b200 = 5.0f, b400 = 5.0f, b800 = 5.0f, b1k6 = 5.0f, b3k2 = 5.0f, b6k4 = 5.0f, level = 5.0f;

    // Sizes the arrays here and the centre and knob lists in update(), which must keep the same
    // band order.
    static constexpr int numBands = 7;
    Biquad bands[numBands];
    bool bandActive[numBands] {};
    // Knob positions rather than dB, compared exactly; prepare() overwrites them to force a
    // redesign.
    float lastDesigned[numBands] {};
    float levelGain = 1.0f;

    static constexpr PedalAbout about { "geq", "White Seven", { 0xffecebe4, 0xff141414, false, "EQUALIZER" }, PedalFace::equaliser };
    static constexpr PedalKnob<WhiteSevenCircuit> knobRows[] {
        { "b100", "100", 5.0f, &WhiteSevenCircuit::b100 },
        { "b200", "200", 5.0f, &WhiteSevenCircuit::b200 },
        { "b400", "400", 5.0f, &WhiteSevenCircuit::b400 },
        { "b800", "800", 5.0f, &WhiteSevenCircuit::b800 },
        { "b1k6", "1.6k", 5.0f, &WhiteSevenCircuit::b1k6 },
        { "b3k2", "3.2k", 5.0f, &WhiteSevenCircuit::b3k2 },
        { "b6k4", "6.4k", 5.0f, &WhiteSevenCircuit::b6k4 },
        { "level", "Level", 5.0f, &WhiteSevenCircuit::level },
    };
};

using WhiteSeven = PedalOf<WhiteSevenCircuit, Blocks::eachSample>;

} // namespace amp
