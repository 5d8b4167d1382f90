#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveCircuit.h"

#include <string>
#include <vector>

namespace amp
{

class SuperHeadModel;

// What tells the two late-60s/70s British 100 W heads apart: their component
// values (the sections, the stack, the output level) and the triodes' gains.
struct SuperVoice
{
    ValveCircuitParts<SuperHeadModel> parts;
    float v1Gain, v2Gain, v3Gain;
    bool brightFollowsVolume;   // the bright cap across VOLUME II
};

extern const SuperVoice kSuper59Voice;
extern const SuperVoice kSuperBass70Voice;

// Two-input, no-master-volume valve head: each input has its own triode
// and volume, the inputs can be jumped, and V3, the passive stack and a
// sagging EL34 pair follow. Each head brings its face and its voice.
class SuperHeadModel : public ValveCircuit<SuperHeadModel, 7>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<7> knobIds { "presence", "bass", "middle", "treble", "vol1", "vol2", "ch" };
    struct Knob
    {
        enum Id : int
        {
            presence = knobIds.index ("presence"),
            bass = knobIds.index ("bass"),
            middle = knobIds.index ("middle"),
            treble = knobIds.index ("treble"),
            vol1 = knobIds.index ("vol1"),
            vol2 = knobIds.index ("vol2"),
            ch = knobIds.index ("ch"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    const ValveCircuitParts<SuperHeadModel>& circuitParts() const { return voice->parts; }

    void process (float* samples, int n) GRIVO_NONBLOCKING override;
    void updateTargets() override;
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n);

    const SuperVoice* voice;

    BiasShift triode1, triode2, triode3;

    Biquad inHp, ch1Shelf, ch1Hp, ch1Lp, ch2Shelf, ch2Hp, bright, v3Hp, v3Lp, powerHp, presenceShelf, resonance;
    ToneStack tone;

    Glide vol1Gain, vol2Gain, brightDb, presenceDb;

private:
    // The stages' bodies, which preampStages and supplyStages run at the
    // widest instruction set the processor has.
    void restingPresence (float* x, int n);
    void preamp (float* x, int n);
    void mixInputs (float* x, const float* second, int n);
    void supply (float* x, const float* s, int n);

    RunAhead ahead;
    float* blockEnd = nullptr;
    // The next sub-block's first run when the last run of a sub-block made
    // its triodes, their outputs in it and in carried, not yet mixed.
    float* carriedRun = nullptr;
    float carried[SagSupply::runLength] {};

protected:
    SuperHeadModel (const ModelFace& face, const SuperVoice& v) : ValveCircuit (face), voice (&v) {}
};

// The panel both heads share.
PanelTheme superHeadPanel();

// The knobs both heads have, with a head's own bass and treble defaults and
// the names of its inputs (the first, the second, both jumped).
std::vector<ParamSpec> superHeadKnobs (float bassDefault, float trebleDefault, std::vector<std::string> inputs);

} // namespace amp
