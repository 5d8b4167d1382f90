#pragma once

#include "common/Nonblocking.h"

#include "amp/models/CircuitModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

#include <array>

namespace amp
{

// Constants that tell the two late-60s/70s British 100 W heads apart.
struct SuperVoice
{
    const ToneStackParts* stack;
    float v1Gain, v2Gain, v3Gain;
    double ch1Hp, ch1Lp, ch2ShelfFreq, ch2ShelfDb, ch2Hp, v3Hp, v3Lp, powerHp;
    bool brightFollowsVolume;   // the bright cap across VOLUME II
    float outputScale;
};

extern const SuperVoice kSuper59Voice;
extern const SuperVoice kSuperBass70Voice;

// Two-input, no-master-volume valve head: each input has its own triode
// and volume, the inputs can be jumped, and V3, the passive stack and a
// sagging EL34 pair follow.
struct SuperCircuit
{
    explicit SuperCircuit (const SuperVoice& v) : voice (&v) {}

    enum Knob { presence = 0, bass, middle, treble, vol1, vol2, ch };
    using Knobs = std::array<float, 7>;

    void prepare (double rate);
    void updateTargets (const Knobs& knobs);
    void reset (const Knobs& knobs);
    void process (float* samples, int n, int cabinet);

    const SuperVoice* voice;

    BiasShift triode1, triode2, triode3;
    ValvePowerAmp powerAmp;

    Biquad inHp, ch1Shelf, ch1Hp, ch1Lp, ch2Shelf, ch2Hp, bright, v3Hp, v3Lp, powerHp, presenceShelf, resonance;
    ToneStack tone;

    Glide vol1Gain, vol2Gain, brightDb, presenceDb;

private:
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

// The panel both heads share.
PanelTheme superHeadPanel();

// What both heads are as amplifiers: the circuit with its voice and the
// steps that run it. Each head brings its face: its name, its own knobs and
// their defaults.
class SuperHeadModel : public CircuitModel<7>
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets()
    {
        dirty = false;
        circuit.updateTargets (knobs);
    }

    SuperCircuit circuit;

protected:
    SuperHeadModel (const ModelFace& face, const SuperVoice& voice) : CircuitModel (face), circuit (voice) {}
};

} // namespace amp
