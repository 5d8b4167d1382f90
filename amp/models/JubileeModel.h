#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/DiodeCurve.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Silver 25/55": late-80s British 100 W head, the default amplifier. Two
// triode stages, a diode clipper blended against the clean path by the
// three-way mode switch, the passive stack, a sagging EL34 pair whose
// 100 W / 50 W switch changes the sag, the power-amp drive and the level.
class JubileeModel : public AmpModel
{
public:
    std::string id() const override { return "jubilee"; }
    std::string name() const override { return "Silver 25/55"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;
    // Both amplifiers' process() over their own channels at once.
    static void processPair (JubileeModel& left, float* l, JubileeModel& right, float* r, int n) GRIVO_NONBLOCKING;

    void updateTargets();
    void updateBlockFilters (int n);

    static constexpr int numParams = 9;
    enum Knob { presence = 0, bass, middle, treble, output, lead, gain, mode, power100or50 };

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 5.0f, 5.0f, 6.0f, 5.0f, 5.0f, 6.0f, 1.0f, 0.0f };
    bool dirty = true;

    BiasShift triode1, triode2;
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, bright, midPeak, v2Hp, v2Lp, clipHp, presenceShelf, resonance;
    ToneStack tone;   // fixed component values: those a ToneStackParts holds by default

    const DiodeCurve& diode = diodeCurve();

    Glide v1Gain, v2Gain, clipMix, cleanMix, clipDrive, masterGain, powerDrive, outputLevel,
          brightDb, midBoostDb, inHpFreq, presenceDb;

private:
    void subBlock (float* x, int n);
    void preamp (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
    void outputStage (float* x, int n);
};

} // namespace amp
