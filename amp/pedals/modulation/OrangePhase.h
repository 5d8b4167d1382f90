#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Four-stage phaser swept by a smoothed triangle, with a little feedback.
// The four first-order all-passes and the feedback run as one step of their
// five states: each new state is a short sum of products of the old ones and
// the input, so that a sample waits on one product and a sum of six instead
// of on five products and sums in a row around the feedback loop.
class OrangePhaseCircuit : public PedalCircuit
{
public:
    float speed = 3.0f;

    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    float stages[4] {};
    float coefficient = 0.0f; // of each all-pass stage
    float feedbackState = 0.0f;
    struct Step
    {
        // Weights of the input, the feedback and the old stage states in
        // each new state (the four stages, then the feedback).
        float x[5], fb[5], s[4][5];
    } step {};
    std::int32_t counter = 0;

    static constexpr PedalAbout about { "phaser", "Orange Phase", { 0xffee7a1e, 0xff141414, false, "PHASER" }, PedalFace::hammertone };
    static constexpr PedalKnob<OrangePhaseCircuit> knobRows[] {
        { "speed", "Speed", 3.0f, &OrangePhaseCircuit::speed },
    };

protected:
    bool advanceSweep (float& tri) noexcept;
    void setStep (float a) noexcept;
    float phased (float x) noexcept; // the stages and the mix
};

using OrangePhase = PedalOf<OrangePhaseCircuit, Blocks::inRuns>;

} // namespace amp
