/*
 * Maps a pedal type number to the addresses of that pedal's float fields, so a test can read or
 * write knobs by index without naming the pedal's class. The switch picks the class, get fetches
 * that pedal from the slot by reference, and the returned vector holds pointers to its members,
 * not copies. Writing through an entry therefore changes the pedal itself, and the pointers are
 * good only while that object lives.
 */
#pragma once

#include "amp/pedals/PedalBoard.h"

#include <vector>

namespace pedaltest
{
// The knob fields of the pedal of `type` in the slot, in knob order, the way
// the processor's pedal push writes them (knob i of the table -> entry i).
inline std::vector<float*> knobFields (amp::PedalSlot& s, int type)
{
    // Nothing here compares `type` with what the slot holds, so the caller must pass the type that
    // belongs to it.
    switch (type)
    {
        // Two pointers in braces could look like an iterator range, but list initialisation
        // prefers the element list: this is a vector of size 2, with output at 0 and sens at 1.
        case 1: return { &s.get<amp::SqueezeComp>().output, &s.get<amp::SqueezeComp>().sens };
        case 2: return { &s.get<amp::RoundFuzz>().volume, &s.get<amp::RoundFuzz>().fuzz };
        case 3: return { &s.get<amp::Green808>().drive, &s.get<amp::Green808>().tone, &s.get<amp::Green808>().level };
        case 4: return { &s.get<amp::SilverBoost>().boost };
        case 5: return { &s.get<amp::OrangeOne>().level, &s.get<amp::OrangeOne>().tone, &s.get<amp::OrangeOne>().dist };
        case 6: return { &s.get<amp::FetComp>().input, &s.get<amp::FetComp>().output, &s.get<amp::FetComp>().attack, &s.get<amp::FetComp>().release };
        case 7: return { &s.get<amp::GoldHorse>().gain, &s.get<amp::GoldHorse>().treble, &s.get<amp::GoldHorse>().output };
        case 8: return { &s.get<amp::BigPi>().volume, &s.get<amp::BigPi>().tone, &s.get<amp::BigPi>().sustain };
        case 9: return { &s.get<amp::PinkEcho>().rate, &s.get<amp::PinkEcho>().echo, &s.get<amp::PinkEcho>().intensity };
        // Bands run upwards from entry 0 (b100) to entry 6 (b6k4), and level comes last at 7.
        case 10: return { &s.get<amp::WhiteSeven>().b100, &s.get<amp::WhiteSeven>().b200, &s.get<amp::WhiteSeven>().b400, &s.get<amp::WhiteSeven>().b800,
                          &s.get<amp::WhiteSeven>().b1k6, &s.get<amp::WhiteSeven>().b3k2, &s.get<amp::WhiteSeven>().b6k4, &s.get<amp::WhiteSeven>().level };
        case 11: return { &s.get<amp::BlackWah>().pedal, &s.get<amp::BlackWah>().autoAmount };
        case 12: return { &s.get<amp::BlueOctave>().oct2, &s.get<amp::BlueOctave>().direct, &s.get<amp::BlueOctave>().oct1 };
        case 13: return { &s.get<amp::AquaChorus>().rate, &s.get<amp::AquaChorus>().depth };
        // Order is particular to each pedal: rate is entry 2 here but entry 0 for type 13, while
        // depth is entry 1 in both.
        case 14: return { &s.get<amp::PurpleFlange>().manual, &s.get<amp::PurpleFlange>().depth, &s.get<amp::PurpleFlange>().rate, &s.get<amp::PurpleFlange>().res };
        case 15: return { &s.get<amp::OrangePhase>().speed };
        case 16: return { &s.get<amp::SwirlVibe>().speed, &s.get<amp::SwirlVibe>().intensity, &s.get<amp::SwirlVibe>().volume, &s.get<amp::SwirlVibe>().mode };
        // The mode is a float like the other knobs, so it fits the same vector; it leads here, but
        // is entry 3 for type 16.
        case 17: return { &s.get<amp::ChromeFilter>().mode, &s.get<amp::ChromeFilter>().peak, &s.get<amp::ChromeFilter>().gain, &s.get<amp::ChromeFilter>().range,
                          &s.get<amp::ChromeFilter>().drive };
        case 18: return { &s.get<amp::WhiteHush>().threshold, &s.get<amp::WhiteHush>().decay };
        case 19: return { &s.get<amp::YellowOne>().level, &s.get<amp::YellowOne>().tone, &s.get<amp::YellowOne>().drive };
        case 20: return { &s.get<amp::BlueDrive>().level, &s.get<amp::BlueDrive>().tone, &s.get<amp::BlueDrive>().gain };
        case 21: return { &s.get<amp::Rodent>().distortion, &s.get<amp::Rodent>().filter, &s.get<amp::Rodent>().volume };
        case 22: return { &s.get<amp::HeavyTwo>().level, &s.get<amp::HeavyTwo>().low, &s.get<amp::HeavyTwo>().high, &s.get<amp::HeavyTwo>().dist };
        case 23: return { &s.get<amp::SteelBass>().level, &s.get<amp::SteelBass>().blend, &s.get<amp::SteelBass>().treble, &s.get<amp::SteelBass>().bass,
                          &s.get<amp::SteelBass>().drive, &s.get<amp::SteelBass>().presence };
        // Eight entries, with treble at 6, after both mids, and grunt at 7; swapping two would
        // still compile, since each is a float pointer.
        case 24: return { &s.get<amp::Dark7>().level, &s.get<amp::Dark7>().blend, &s.get<amp::Dark7>().drive, &s.get<amp::Dark7>().bass, &s.get<amp::Dark7>().lomid,
                          &s.get<amp::Dark7>().himid, &s.get<amp::Dark7>().treble, &s.get<amp::Dark7>().grunt };
        // Any number outside 1 to 24, such as 0 or 25, gives an empty vector: a loop over its size
        // does nothing, but indexing entry 0 is out of range.
        default: return {};
    }
}
} // namespace pedaltest
