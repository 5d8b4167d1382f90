#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Super 92 80's": early-80s British 100 W bass head. Two triode stages,
// then an active-style equaliser (slope tilt with level, bass and treble
// shelves, swept middle) in front of a sagging EL34 pair; no master volume.
class SuperBass80Model : public ValveCircuit<SuperBass80Model, 7>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<7> knobIds { "slope", "bass", "middle", "frequency", "treble", "volume", "input" };
    struct Knob
    {
        enum Id : int
        {
            slope = knobIds.index ("slope"),
            bass = knobIds.index ("bass"),
            middle = knobIds.index ("middle"),
            frequency = knobIds.index ("frequency"),
            treble = knobIds.index ("treble"),
            volume = knobIds.index ("volume"),
            input = knobIds.index ("input"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    SuperBass80Model();

    static const ValveCircuitParts<SuperBass80Model> parts;

    // The valve circuit's sub-blocks in an order of its own, with the same
    // samples: early stages made runs ahead across sub-blocks, the resonance
    // a sub-block behind (see playBlock).
    void process (float* samples, int n) GRIVO_NONBLOCKING override;
    void updateTargets() override;
    void prepareOwn (double) { lastMidFreq = -1.0f; }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, resonance); }

    float lastMidFreq = -1.0f;

    BiasShift triode1, triode2;

    Biquad inHp, inShelf, v1Hp, v2Hp, v2Lp, bassShelf, midPeak, trebleShelf, slopeShelf, powerHp, resonance;

    Glide inputPad, volumeGain, slopeGain, bassDb, midDb, trebleDb, slopeDb;

private:
    void playBlock (float* x, int n);
    void resonateRest();
    void preamp (float* x, int n);
    float firstDrive (float x, highgain::RunGlide& pad);

    RunAhead ahead;
    // The end of the block that process() plays: the early stages of a run
    // may be made in the sub-block before the run's own.
    float* blockEnd = nullptr;
    // The samples of the sub-block before, out of the power pair, whose
    // resonance is still to run.
    float* toResonate = nullptr;
    float* resonateEnd = nullptr;
    // The run of the sub-block whose drives of the first triode are made (its
    // input's sections run), none when null.
    float* drivesAt = nullptr;
};

} // namespace amp
