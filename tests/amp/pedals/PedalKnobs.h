#pragma once

#include "amp/pedals/PedalBoard.h"

#include <vector>

namespace pedaltest
{
// The knob fields of the pedal of `type` in the slot, in knob order, the way
// the processor's pedal push writes them (knob i of the table -> entry i).
inline std::vector<float*> knobFields (amp::PedalSlot& s, int type)
{
    switch (type)
    {
        case 1: return { &s.squeezeComp.output, &s.squeezeComp.sens };
        case 2: return { &s.roundFuzz.volume, &s.roundFuzz.fuzz };
        case 3: return { &s.green808.drive, &s.green808.tone, &s.green808.level };
        case 4: return { &s.silverBoost.boost };
        case 5: return { &s.orangeOne.level, &s.orangeOne.tone, &s.orangeOne.dist };
        case 6: return { &s.fetComp.input, &s.fetComp.output, &s.fetComp.attack, &s.fetComp.release };
        case 7: return { &s.goldHorse.gain, &s.goldHorse.treble, &s.goldHorse.output };
        case 8: return { &s.bigPi.volume, &s.bigPi.tone, &s.bigPi.sustain };
        case 9: return { &s.pinkEcho.rate, &s.pinkEcho.echo, &s.pinkEcho.intensity };
        case 10: return { &s.whiteSeven.b100, &s.whiteSeven.b200, &s.whiteSeven.b400, &s.whiteSeven.b800,
                          &s.whiteSeven.b1k6, &s.whiteSeven.b3k2, &s.whiteSeven.b6k4, &s.whiteSeven.level };
        case 11: return { &s.blackWah.pedal, &s.blackWah.autoAmount };
        case 12: return { &s.blueOctave.oct2, &s.blueOctave.direct, &s.blueOctave.oct1 };
        case 13: return { &s.aquaChorus.rate, &s.aquaChorus.depth };
        case 14: return { &s.purpleFlange.manual, &s.purpleFlange.depth, &s.purpleFlange.rate, &s.purpleFlange.res };
        case 15: return { &s.orangePhase.speed };
        case 16: return { &s.swirlVibe.speed, &s.swirlVibe.intensity, &s.swirlVibe.volume, &s.swirlVibe.mode };
        case 17: return { &s.chromeFilter.mode, &s.chromeFilter.peak, &s.chromeFilter.gain, &s.chromeFilter.range,
                          &s.chromeFilter.drive };
        case 18: return { &s.whiteHush.threshold, &s.whiteHush.decay };
        case 19: return { &s.yellowOne.level, &s.yellowOne.tone, &s.yellowOne.drive };
        case 20: return { &s.blueDrive.level, &s.blueDrive.tone, &s.blueDrive.gain };
        case 21: return { &s.rodent.distortion, &s.rodent.filter, &s.rodent.volume };
        case 22: return { &s.heavyTwo.level, &s.heavyTwo.low, &s.heavyTwo.high, &s.heavyTwo.dist };
        case 23: return { &s.steelBass.level, &s.steelBass.blend, &s.steelBass.treble, &s.steelBass.bass,
                          &s.steelBass.drive, &s.steelBass.presence };
        case 24: return { &s.dark7.level, &s.dark7.blend, &s.dark7.drive, &s.dark7.bass, &s.dark7.lomid,
                          &s.dark7.himid, &s.dark7.treble, &s.dark7.grunt };
        default: return {};
    }
}
} // namespace pedaltest
