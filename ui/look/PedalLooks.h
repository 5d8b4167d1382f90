#pragma once

#include "amp/pedals/PedalDefs.h"

#include <cstddef>

// How each pedal type looks on the board, as the pedal describes itself: the
// enclosure and print colours, whether the enclosure is a circle, and the
// category the pedal menu and some faces print. Row type - 1 is the look of
// a type.
namespace stompui
{
using Look = PedalLook;

struct LookRows
{
    const Look& operator[] (std::size_t row) const { return pedalDefs()[row].look; }
    std::size_t size() const { return pedalDefs().size(); }
};

inline constexpr LookRows looks {};

// The faces on a compact pedal's body: a knob panel over the rubber plate.
inline bool isCompact (PedalFace face) { return face == PedalFace::compact || face == PedalFace::equaliser; }
} // namespace stompui
