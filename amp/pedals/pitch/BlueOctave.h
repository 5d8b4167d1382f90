#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/DirectSection.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Analogue-style octave divider: a tracking low-pass, a Schmitt trigger and
// two flip-flops that multiply the tracked signal by square waves at a half
// and a quarter of its frequency.
class BlueOctave : public PedalOf<BlueOctave, Blocks::inRuns>
{
public:
    float oct2 = 0.0f, oct1 = 5.0f, direct = 5.0f;

    OnePole inputHp, outputHp;
    DirectSection firstTrackingLp, secondTrackingLp, octave1Lp, octave2Lp;
    float envelope = 0.0f;
    float envelopeRiseStep = 0.0f, envelopeFallStep = 0.0f;
    float flipFlop1 = 1.0f, flipFlop2 = 1.0f;
    float gate = 0.0f;
    float directGain = 1.0f, octave1Gain = 1.0f, octave2Gain = 0.0f;
    bool armed = false;

    static const float kSubCal;

    static constexpr PedalAbout about { "oct", "Blue Octave", { 0xff2f62b8, 0xfff2f2ee, false, "OCTAVE" }, PedalFace::compact };
    static constexpr PedalKnob<BlueOctave> knobRows[] {
        { "oct2", "Oct 2", 0.0f, &BlueOctave::oct2 },
        { "direct", "Direct Level", 5.0f, &BlueOctave::direct },
        { "oct1", "Oct 1", 5.0f, &BlueOctave::oct1 },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The envelope, the trigger, the flip-flops and the gate one sample on,
    // for the tracked signal t.
    inline void follow (float t) noexcept;
};

} // namespace amp
