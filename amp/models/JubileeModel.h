#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/DiodeCurve.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Silver 25/55": late-80s British 100 W head, the default amplifier. Two
// triode stages, a diode clipper blended against the clean path by the
// three-way mode switch, the passive stack, a sagging EL34 pair whose
// 100 W / 50 W switch changes the sag, the power-amp drive and the level.
class JubileeModel : public ValveModel<9>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<9> knobIds { "presence", "bass", "middle", "treble", "output", "lead", "gain", "mode", "power" };
    struct Knob
    {
        enum Id : int
        {
            presence = knobIds.index ("presence"),
            bass = knobIds.index ("bass"),
            middle = knobIds.index ("middle"),
            treble = knobIds.index ("treble"),
            output = knobIds.index ("output"),
            lead = knobIds.index ("lead"),
            gain = knobIds.index ("gain"),
            mode = knobIds.index ("mode"),
            power = knobIds.index ("power"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    JubileeModel();
    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    // Both amplifiers' process() over their own channels at once.
    static void processPair (JubileeModel& left, float* l, JubileeModel& right, float* r, int n) GRIVO_NONBLOCKING;

    void process (float* samples, int n) GRIVO_NONBLOCKING override;
    void updateTargets() override;
    void updateBlockFilters (int n);
    // The three parts of updateBlockFilters: the filters before the second
    // stage, the stack, and the filter after the power pair. The preamp's
    // sub-blocks run a step ahead of the supply's and the output's a step
    // behind, so each part moves at its own stage's sub-block.
    void preampFilters (int n);
    void laterFilters (int n);
    void outputFilters (int n);

    BiasShift triode1, triode2;

    Biquad inHp, v1Hp, bright, midPeak, v2Hp, v2Lp, clipHp, presenceShelf, resonance;
    ToneStack tone;   // fixed component values: those a ToneStackParts holds by default

    const DiodeCurve& diode = diodeCurve();

    Glide v1Gain, v2Gain, clipMix, cleanMix, clipDrive, masterGain, powerDrive, outputLevel,
          brightDb, midBoostDb, inHpFreq, presenceDb;

    // The output stage in two parts, the filters after the power pair
    // between them: the drive into the pair and the pair, then the speaker
    // and the level.
    void powerStage (float* x, int n);
    void speakerStage (float* x, int n);

private:
    void subBlock (float* x, int n) override;
};

} // namespace amp
