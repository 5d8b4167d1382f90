#pragma once

// The blocks of a pedal (see PedalOf.h), and the stages of a circuit that
// brings its own, for the pedals' own sources only.
#include "amp/pedals/BlockLevels.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

template <typename Circuit, Blocks blocks>
void PedalOf<Circuit, blocks>::processBlock (float* samples, int n)
{
    if constexpr (blocks == Blocks::inRuns)
        runBlockAtLevel (*this, samples, n);
    else
        processEach (*this, samples, n);
}

// The stages of a circuit that several pedals share, which brings them
// itself; a pedal with stages of its own specialises each of these.
template <typename Circuit, Blocks blocks>
void PedalOf<Circuit, blocks>::prepare (double rate)
{
    Circuit::prepare (rate);
}

template <typename Circuit, Blocks blocks>
void PedalOf<Circuit, blocks>::reset()
{
    Circuit::reset();
}

template <typename Circuit, Blocks blocks>
void PedalOf<Circuit, blocks>::update()
{
    Circuit::update();
}

template <typename Circuit, Blocks blocks>
float PedalOf<Circuit, blocks>::process (float x)
{
    return Circuit::process (x);
}

template <typename Circuit, Blocks blocks>
inline void PedalOf<Circuit, blocks>::runBlock ([[maybe_unused]] float* samples, [[maybe_unused]] int n)
{
    if constexpr (blocks == Blocks::inRuns) // a pedal that runs sample by sample has no block of its own
        Circuit::runBlock (samples, n);
}

} // namespace amp
