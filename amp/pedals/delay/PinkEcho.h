#pragma once

#include "amp/pedals/DelayLine.h"
#include "amp/pedals/PedalOf.h"

#include <vector>

namespace amp
{

// Analogue-style echo: the bandwidth falls as the delay grows (a longer
// bucket-brigade clocks slower), the repeats saturate, the delay time glides
// when the knob moves and wobbles slightly. The line is sized in prepare for
// the longest delay at that rate.
class PinkEchoCircuit : public PedalCircuit
{
public:
    float rate = 5.0f, echo = 4.0f, intensity = 3.0f;

    double currentDelay = 0.0, targetDelay = 0.0; // samples

    // The wobble's sine is taken exactly at the start of every segment of
    // wobbleSegment samples and turned in between by the angle of each
    // sample's place in its segment, from a table of the turns: a function
    // of the place, not a recurrence, so a run takes its values side by side.
    static constexpr std::int32_t wobbleSegment = 256;
    double wobblePhase = 0.0, wobbleIncrement = 0.0; // the next segment's phase; radians per sample
    double segmentSin = 0.0, segmentCos = 1.0;
    std::int32_t wobbleOffset = 0; // the next sample's place in its segment
    std::vector<double> turnSin, turnCos; // sin and cos of k steps, k < wobbleSegment

    DelayLine line;
    OnePole firstLp, secondLp, thirdLp, feedbackHp;
    float echoMix = 0.0f;
    float feedback = 0.0f;
    float glideStep = 0.0f;

    static constexpr PedalAbout about { "delay", "Pink Echo", { 0xffdc5a8e, 0xff000000, false, "ANALOG DELAY" }, PedalFace::compact };
    static constexpr PedalKnob<PinkEchoCircuit> knobRows[] {
        { "rate", "Repeat Rate", 5.0f, &PinkEchoCircuit::rate },
        { "echo", "Echo", 4.0f, &PinkEchoCircuit::echo },
        { "intensity", "Intensity", 3.0f, &PinkEchoCircuit::intensity },
    };

protected:
    // The line's sample one glided, wobbled delay before position `at`.
    float readEcho (std::int32_t at) noexcept;
    // The wobble's sine for the next sample.
    double nextWobble() noexcept;
    void startWobbleSegment() noexcept;
};

using PinkEcho = PedalOf<PinkEchoCircuit, Blocks::inRuns>;

} // namespace amp
