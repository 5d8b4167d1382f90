#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"

namespace amp
{

// "Rack DI". Rackmount bass preamp and DI: a clean path and a driven path
// (a blend of a rational and a tanh shaper into a cabinet-like filter chain)
// mixed by BLEND, then an active three-band EQ. Meant for the desk, so it
// asks for no speaker load.
class RackDiModel : public AmpModel
{
public:
    std::string id() const override { return "rackdi"; }
    std::string name() const override { return "Rack DI"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 12; }
    int family() const override { return 1; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 7;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.5f, 4.5f, 10.0f, 5.0f, 5.0f, 5.0f, 5.0f };
    bool dirty = true;

    Biquad inHp, driveMid, drivePresence, shaperHp, lowPeak, lowMidDip, cabLp1, cabLp2,
           presenceShelf, bassShelf, midPeak, trebleShelf, outLp;

    Glide driveGain, blendMix, levelGain;          // per sample
    Glide presenceDb, bassDb, midDb, trebleDb;     // per sub-block, dB
    Glide driveTrim;                               // per sample

private:
    void applySectionGains();
};

} // namespace amp
