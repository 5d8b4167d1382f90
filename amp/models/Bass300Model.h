#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Bass 300": late-60s American 300 W bass head. The equaliser (ultra lo,
// ultra hi, bass, treble, five-way midrange) sits between the two triode
// stages, in front of a 6550 push-pull pair.
class Bass300Model : public ValveCircuit<Bass300Model, 8>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<8> knobIds { "gain", "ultrahi", "ultralo", "bass", "midrange", "freq", "treble", "master" };
    struct Knob
    {
        enum Id : int
        {
            gain = knobIds.index ("gain"),
            ultrahi = knobIds.index ("ultrahi"),
            ultralo = knobIds.index ("ultralo"),
            bass = knobIds.index ("bass"),
            midrange = knobIds.index ("midrange"),
            freq = knobIds.index ("freq"),
            treble = knobIds.index ("treble"),
            master = knobIds.index ("master"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Bass300Model();

    static const ValveCircuitParts<Bass300Model> parts;

    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets() override;
    void prepareOwn (double) { lastFreqIndex = -1; }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, outHp, outLp); }

    int lastFreqIndex = -1;

private:
    bool equaliserRests() const;
    void firstTriode (float* x, int n);
    void equaliser (float* x, int n);
    void restingBlock (float* x, int n);
    void supplyStagesAhead (float* x, const float* s, int n, float* later, int m);
    void afterSecondTriode (float* x, const float* s, int n);

    // Samples by which the first triode runs ahead of the second while the
    // equaliser rests.
    static constexpr int aheadStretch = 256;
#if GRIVO_BLOCK_LEVELS
    __attribute__ ((target ("avx2"), flatten, noinline)) void restingBlockAvx2 (float* x, int n) { restingBlock (x, n); }
#endif

public:

    BiasShift triode1, triode2;

    Biquad inHp, v1Hp, bassShelf, trebleShelf, midPeak, ultraLoShelf, ultraLoScoop, ultraHiShelf,
           v2Hp, v2Lp, powerHp, outHp, outLp;

    Glide gainGain, masterGain, bassDb, trebleDb, midDb, ultraLoShelfDb, ultraLoScoopDb, ultraHiDb;
};

} // namespace amp
