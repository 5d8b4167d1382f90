#pragma once

#include "amp/DbGain.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Studio-style peak compressor: instant-attack detector, ratio presets with
// their own knee and make-up, a release that slows after long, heavy
// compression, and second-harmonic colour that grows with the reduction.
// The "ALL" setting (ratio 4) reduces harder, attacks slower and colours more.
class FetCompCircuit : public PedalCircuit
{
public:
    float input = 5.0f, output = 5.0f, attack = 5.0f, release = 5.0f;
    std::int32_t ratio = 0; // 0 to 4: "4", "8", "12", "20", "ALL"

    OnePole inputHp, outputHp;
    float detector = 0.0f;
    float reductionDb = 0.0f; // smoothed gain reduction, read by the meter
    DbGain reductionGain;     // its linear gain, followed per sample
    float releaseMemory = 0.0f;
    float attackCoef = 0.0f, fastReleaseCoef = 0.0f, slowReleaseCoef = 0.0f, detectorReleaseCoef = 0.0f,
          meterCoef = 0.0f;
    float outputPower = 0.0f; // mean square of the output over about 50 ms, read by the meter
    float slope = 0.75f;
    float kneeDb = 10.0f;
    float reductionScale = 1.0f;
    float colour = 0.035f;
    float inputGain = 1.0f, outputGain = 1.0f;

    static constexpr PedalAbout about { "fet", "FET 76", { 0xff1c1d20, 0xffd8dadd, false, "FET COMPRESSOR" }, PedalFace::fet76 };
    static constexpr PedalKnob<FetCompCircuit> knobRows[] {
        { "input", "Input", 5.0f, &FetCompCircuit::input },
        { "output", "Output", 5.0f, &FetCompCircuit::output },
        { "attack", "Attack", 5.0f, &FetCompCircuit::attack },
        { "release", "Release", 5.0f, &FetCompCircuit::release },
    };

    void takeSwitches (const PedalSettings& settings) noexcept { ratio = settings.ratio; }
};

using FetComp = PedalOf<FetCompCircuit, Blocks::eachSample>;

} // namespace amp
