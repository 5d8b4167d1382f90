/*
 * Runs the signal through the active peak filters in series, then applies the level gain. update()
 * compares each knob with the value its band was last designed for, and process() skips bands left
 * flat.
 */
#include "amp/pedals/filter/WhiteSeven.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void WhiteSeven::reset()
{
    for (auto& b : bands)
        b.reset();
}

template <> void WhiteSeven::update()
{
    static constexpr double centres[numBands] { 100, 200, 400, 800, 1600, 3200, 6400 };
    const float knobs[numBands] { b100, b200, b400, b800, b1k6, b3k2, b6k4 };
    for (int i = 0; i < numBands; ++i)
    {
        if (knobs[i] == lastDesigned[i])
            continue;
        lastDesigned[i] = knobs[i];
        // Each knob step is 3 dB, so 5 is flat and 10 is +15 dB.
        const float g = (knobs[i] - 5.0f) * 3.0f;
        // Proportional q: boosts and cuts narrow as they grow.
        designSection (bands[i], Biquad::Peak, sampleRate, centres[i], 0.9 + 0.035 * std::fabs ((double) g), (double) g);
        bandActive[i] = std::fabs (g) > 0.01f;
    }
    levelGain = dbToGain ((level - 5.0f) * 3.0f);
}

template <> void WhiteSeven::prepare (double rate)
{
    sampleRate = rate;
    // A value no knob takes makes update() redesign every band; otherwise unmoved bands would keep
    // coefficients for the old rate.
    std::fill (std::begin (lastDesigned), std::end (lastDesigned), 999.0f);
    update();
    reset();
}

template <> float WhiteSeven::process (float x)
{
    float y = x;
    for (int i = 0; i < numBands; ++i)
        if (bandActive[i])
            y = runSection (bands[i], y);
    return y * levelGain;
}

template class PedalOf<WhiteSevenCircuit, Blocks::eachSample>;

} // namespace amp
