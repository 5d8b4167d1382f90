#pragma once

// What the two op-amp overdrives with their clipper in the feedback loop
// share: the stages, set by a voice of each pedal's own, around a clipper
// curve of each pedal's own.

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// A feedback clipper's voice. The feedback resistance R sets the gain
// against the 4.7 kohm leg and, with the 51 pF feedback capacitor, the
// corner above which the gain falls back to unity.
struct FeedbackClipperVoice
{
    double inputCorner, rBase, rRange, shelfHz, shelfScale, shelfOffset, outputCorner;
};

// The drive knob sets the feedback resistance; the clean input is added
// back after the clipper, then a treble shelf set by the tone knob and a
// gentle low-pass. Self, the pedal's circuit, gives its voice (a constexpr
// FeedbackClipperVoice `voice`), its calibration kCal and its curve, a static
// clip(). The circuit brings its stages, which the two pedals run (see
// PedalOf); their code is in FeedbackClipperStages.h, for the two pedals'
// sources only.
template <typename Self>
class FeedbackClipper : public PedalCircuit
{
public:
    float drive = 5.0f, tone = 5.0f, level = 5.0f;

    OnePole inputHp, clipHp, feedbackLp, outputLp;
    Biquad toneShelf;
    float driveGain = 1.0f;
    float levelGain = 1.0f;

    void prepare (double rate);
    void reset();
    void update();
    float process (float x) GRIVO_NONBLOCKING;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

} // namespace amp
