#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"

#include <string>
#include <vector>

namespace amp
{

// Cabinet index: 0 to 10 the built-in cabinets, 11 a user impulse response,
// 12 the line output (no speaker, no cabinet).
struct Cab
{
    static constexpr int Closed4x12 = 4;
    static constexpr int numBuiltIn = 11;
    static constexpr int CustomIR = 11;
    static constexpr int LineOut = 12;
};

// The 13 cabinet names, the position being the index; built on first use.
const std::vector<std::string>& cabinetNames();

// A chain of second-order sections giving each cabinet index its base
// response: the speaker's low-end resonance and roll-off, the cone's mid
// scoop and presence peaks, and the top-end break-up. The built-in cabinets
// are played as impulse responses synthesised from these chains; the line
// output runs its chain (a 9 kHz low-pass at half level) directly.
struct Cabinet
{
    double sampleRate = 48000.0;
    int type = Cab::Closed4x12;
    float gain = 1.0f;
    std::vector<Biquad> sections;

    Cabinet();

    // Rebuilds the chain and the gain for `type` at `sampleRate`, with cleared
    // states; never allocates (room for 16 sections is reserved).
    void configure();

    void prepare (double newSampleRate);
    void reset() noexcept;

    // Rebuilds the chain only when the index changes, so an unchanged index
    // keeps the running filter state.
    void setType (int newType);

    float process (float x) noexcept GRIVO_NONBLOCKING;
};

} // namespace amp
