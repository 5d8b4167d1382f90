#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/SpringLine.h"
#include "amp/ToneStack.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Black 65". Mid-60s American 22W combo: two triode stages around a
// treble/bass tone stack with the middle fixed, a three-spring reverb that
// runs at about 48 kHz whatever the oversampling, a tremolo, power-supply
// sag, a 6V6 push-pull stage and the speaker's own non-linearity.
class Black65Model : public ValveCircuit<Black65Model, 6>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<6> knobIds { "volume", "treble", "bass", "reverb", "speed", "intensity" };
    struct Knob
    {
        enum Id : int
        {
            volume = knobIds.index ("volume"),
            treble = knobIds.index ("treble"),
            bass = knobIds.index ("bass"),
            reverb = knobIds.index ("reverb"),
            speed = knobIds.index ("speed"),
            intensity = knobIds.index ("intensity"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Black65Model();

    // The valve circuit's process, a stretch of whole sub-blocks at a time,
    // each after the tank's returns for all of it.
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    static const ValveCircuitParts<Black65Model> parts;

    void updateTargets() override;
    void prepareOwn (double rate);
    void resetOwn() { spring.reset(); }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, outShelf); }

    BiasShift triode1, triode2;

    Biquad inHp, v1Hp, v2Hp, v2Lp, powerHp, outShelf;
    ToneStack tone;

    SpringReverb spring;
    // The tank's wet signal for a stretch of sub-blocks, taken before the
    // supply runs make their dry signal, and that dry signal, fed to the
    // tank once the stretch is played: 64 tank steps at 4x.
    static constexpr int springStretch = 4 * valveSubBlock;
    float springWet[springStretch] {};
    float springDry[springStretch] {};
    int springWetAt = 0;
    // The end of the block playing: each supply run takes the first
    // triode on the next run's input, in its sub-block or the next one's,
    // beside the second on its own; and where the first triode has got to.
    const float* blockEnd = nullptr;
    const float* firstDoneTo = nullptr;

    double tremSampleRate = 48000.0;
    float tremPhase = 0.0f;   // 0 to 1
    float tremRate = 5.0f;    // Hz
    float tremDepth = 0.0f;   // 0 to 1

    Glide volGain, reverbLevel;
};

} // namespace amp
