#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/Valve.h"

namespace amp
{

// "Chime 30". British class A 30W: a first triode feeding a NORMAL channel
// (a plain low-pass) and a TOP BOOST channel (a second triode, a soft clipper
// and the treble/bass stack), crossfaded by CHANNEL into a third triode,
// then a CUT low-pass swept from 12 kHz down to 2 kHz, sag, an EL84
// push-pull stage without feedback and the speaker.
class Chime30Model : public AmpModel
{
public:
    std::string id() const override { return "chime30"; }
    std::string name() const override { return "Chime 30"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 1; }
    int family() const override { return 0; }
    float outputDamping() const override { return 1.2f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 5;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 6.0f, 5.0f, 3.0f, 1.0f };
    bool dirty = true;

    BiasShift triode1, triode2, triode3;
    PushPullStage power;
    double stageRate = 48000.0;
    SpeakerDrive speaker;

    Biquad inHp, v1Hp, v2Hp, normalLp, v3Hp, cutLp, powerHp, resonance;
    ToneStack tone;

    Compressor sagComp;
    float makeupDb = 0.0f, sagDepth = 0.0f, sagCoef = 0.0f, sagDb = 0.0f, sagGain = 1.0f;
    // The supply level from sagDb and the power stage\'s gain from the sag
    // computer, both followed by small steps.
    DbGain supply, powerGain;

    Glide volGain, topBoostMix, normalMix, cutFreq;

private:
    void followCut();
};

} // namespace amp
