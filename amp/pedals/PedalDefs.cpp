#include "amp/pedals/PedalDefs.h"

const std::vector<PedalDef>& pedalDefs()
{
    static const std::vector<PedalDef> defs {
        { "comp", "Squeeze", { { "output", "Output", 5 }, { "sens", "Sensitivity", 5 } } },
        { "fuzz", "Round Fuzz", { { "volume", "Volume", 5 }, { "fuzz", "Fuzz", 6 } } },
        { "od", "Green 808", { { "drive", "Drive", 5 }, { "tone", "Tone", 5 }, { "level", "Level", 5 } } },
        { "boost", "Silver Boost", { { "boost", "Boost", 3 } } },
        { "ds", "Orange One", { { "level", "Level", 5 }, { "tone", "Tone", 5 }, { "dist", "Dist", 5 } } },
        { "fet", "FET 76", { { "input", "Input", 5 }, { "output", "Output", 5 }, { "attack", "Attack", 5 }, { "release", "Release", 5 } } },
        { "klon", "Gold Horse", { { "gain", "Gain", 4 }, { "treble", "Treble", 5 }, { "output", "Output", 5 } } },
        { "muff", "Big Pi", { { "volume", "Volume", 5 }, { "tone", "Tone", 5 }, { "sustain", "Sustain", 6 } } },
        { "delay", "Pink Echo", { { "rate", "Repeat Rate", 5 }, { "echo", "Echo", 4 }, { "intensity", "Intensity", 3 } } },
        { "geq", "White Seven", { { "b100", "100", 5 }, { "b200", "200", 5 }, { "b400", "400", 5 }, { "b800", "800", 5 },
                                  { "b1k6", "1.6k", 5 }, { "b3k2", "3.2k", 5 }, { "b6k4", "6.4k", 5 }, { "level", "Level", 5 } } },
        { "wah", "Black Wah", { { "pedal", "Pedal", 5 }, { "auto", "Auto", 0 } } },
        { "oct", "Blue Octave", { { "oct2", "Oct 2", 0 }, { "direct", "Direct Level", 5 }, { "oct1", "Oct 1", 5 } } },
        { "chorus", "Aqua Chorus", { { "rate", "Rate", 4 }, { "depth", "Depth", 5 } } },
        { "flanger", "Purple Flange", { { "manual", "Manual", 5 }, { "depth", "Depth", 5 }, { "rate", "Rate", 3 }, { "res", "Res", 5 } } },
        { "phaser", "Orange Phase", { { "speed", "Speed", 3 } } },
        { "vibe", "Swirl Vibe", { { "speed", "Speed", 4 }, { "intensity", "Intensity", 6 }, { "volume", "Volume", 5 }, { "mode", "Mode", 0 } } },
        { "envf", "Chrome Filter", { { "mode", "Mode", 5 }, { "peak", "Peak", 6 }, { "gain", "Gain", 5 }, { "range", "Range", 0 }, { "drive", "Drive", 10 } } },
        { "ns", "White Hush", { { "threshold", "Threshold", 4 }, { "decay", "Decay", 5 } } },
        { "sd1", "Yellow One", { { "level", "Level", 5 }, { "tone", "Tone", 5 }, { "drive", "Drive", 5 } } },
        { "bd2", "Blue Drive", { { "level", "Level", 5 }, { "tone", "Tone", 5 }, { "gain", "Gain", 5 } } },
        { "rat", "Rodent", { { "distortion", "Distortion", 5 }, { "filter", "Filter", 4 }, { "volume", "Volume", 5 } } },
        { "hm2", "Heavy Two", { { "level", "Level", 5 }, { "low", "Low", 5 }, { "high", "High", 5 }, { "dist", "Dist", 6 } } },
        { "bassdi", "Steel Bass", { { "level", "Level", 5 }, { "blend", "Blend", 10 }, { "treble", "Treble", 5 }, { "bass", "Bass", 5 },
                                    { "drive", "Drive", 4 }, { "presence", "Presence", 5 } } },
        { "b7k", "Dark 7", { { "level", "Level", 5 }, { "blend", "Blend", 5 }, { "drive", "Drive", 5 }, { "bass", "Bass", 5 },
                             { "lomid", "Lo Mids", 5 }, { "himid", "Hi Mids", 5 }, { "treble", "Treble", 5 }, { "grunt", "Grunt", 5 } } },
    };
    return defs;
}
