#pragma once

#include <juce_core/juce_core.h>

#include <array>

// How each pedal type looks on the board, one row per type in type order
// (row type - 1): the enclosure and print colours, whether the enclosure is a
// circle, and the category the pedal menu and some faces print.
namespace stompui
{
struct Look
{
    juce::uint32 bodyColour;
    juce::uint32 inkColour;
    bool round;
    const char* kind;
};

inline constexpr std::array<Look, 24> looks { {
    { 0xffc0262d, 0xfff5f1e8, false, "COMPRESSOR" },
    { 0xff9aa1a8, 0xff151515, true, "FUZZ" },
    { 0xff2f8a4c, 0xfff1ecd8, false, "OVERDRIVE" },
    { 0xffbfc3c8, 0xff161616, false, "BOOST" },
    { 0xffee7a1c, 0xff141414, false, "DISTORTION" },
    { 0xff1c1d20, 0xffd8dadd, false, "FET COMPRESSOR" },
    { 0xffc8a54e, 0xff2b1d0e, false, "OVERDRIVE" },
    { 0xffdcdddf, 0xffc0171d, false, "DISTORTION / SUSTAINER" },
    { 0xffdc5a8e, 0xff000000, false, "ANALOG DELAY" },
    { 0xffecebe4, 0xff141414, false, "EQUALIZER" },
    { 0xff1b1b1d, 0xfff2f2ee, false, "WAH" },
    { 0xff2f62b8, 0xfff2f2ee, false, "OCTAVE" },
    { 0xff5fb7de, 0xff141414, false, "CHORUS" },
    { 0xff6a4ca6, 0xfff2f2ee, false, "FLANGER" },
    { 0xffee7a1e, 0xff141414, false, "PHASER" },
    { 0xff2a2a2e, 0xffece6d6, false, "VIBE" },
    { 0xffbfc3c8, 0xff141414, false, "ENVELOPE FILTER" },
    { 0xffeeeeea, 0xff141414, false, "NOISE SUPPRESSOR" },
    { 0xffe9c21b, 0xff141414, false, "OVERDRIVE" },
    { 0xff2457b0, 0xfff2f2ee, false, "OVERDRIVE" },
    { 0xff161616, 0xfff2f2f0, false, "DISTORTION" },
    { 0xff151515, 0xffee7d2a, false, "METAL DISTORTION" },
    { 0xffb4b8bc, 0xff141414, false, "BASS PREAMP" },
    { 0xff222326, 0xffd8b25a, false, "BASS OVERDRIVE" },
} };
} // namespace stompui
