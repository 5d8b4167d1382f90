#pragma once

#include <array>

namespace grivo
{
// How long the chain goes on sounding after its input stops, as a host asks
// for it (to keep calling a plug-in whose input has gone silent, or to run an
// offline render past the region's end). Pure functions of the settings: no
// state, no allocation, cheap enough for whatever thread the host asks on.
// Infinity where the setting never dies away (an echo whose repeats come back
// at least as loud as they went in).

// One pedal slot as it is set: the type number (0 empty, else the position
// in pedalDefs() plus one), its switch and its knobs (0 to 10).
struct TailPedal
{
    int type = 0;
    bool on = false;
    std::array<float, 8> knobs {};
};

struct TailSettings
{
    std::array<TailPedal, 16> pedals {};
    // The amplifier's spring-reverb knob (0 to 10); 0 for one without.
    float springReverb = 0.0f;
    // The response the cabinet stage convolves with (the built-in one at the
    // session rate, or the user's), or 0 for the line output.
    double responseSeconds = 0.0;
};

// How far below the note that made it a pedal's repeat must fall to count
// as gone. The amplifier after the pedals raises what is quiet more than what
// is loud, so a repeat has to fall well past the 60 dB at which the chain's
// output counts as silent.
constexpr double repeatDepthDb = 85.0;
// The same for a flanger's resonance: the sweep spreads what it feeds back
// over the comb's moving teeth, and it fades as a plain echo would not.
constexpr double combDepthDb = 60.0;
// The springs' return starts about 15 dB below the note at a wet level of
// one, and is gone 60 dB below the note's peak.
constexpr double springDepthDb = 45.0;

// What the amplifier, its filters and the oversampling add to any setting
// (the longest of the amplifiers with their cabinets).
constexpr double chainRingSeconds = 0.1;
// The line output without a cabinet's response: the amplifiers' lowest
// filters ring on, which a speaker would have cut.
constexpr double lineOutRingSeconds = 0.12;

// A ring longer than this outlasts any render a host would run: it is
// answered as infinite (a host counts the tail in samples, in 32 bits).
constexpr double longestFiniteTailSeconds = 3600.0;

double echoTailSeconds (float repeatRate, float echo, float intensity);
double flangeTailSeconds (float manual, float depth, float resonance);
double springTailSeconds (float reverb);
double chainTailSeconds (const TailSettings& settings);
} // namespace grivo
