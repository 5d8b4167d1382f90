#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/Glide.h"

namespace amp
{

// "Bass 800". Early-80s American solid-state bass head: a soft-clipping
// preamp, three voicing switches, a four-band EQ, a tanh boost stage, a
// gentle compressor and a final clipper that holds the output within bounds.
class Bass800Model : public AmpModel
{
public:
    std::string id() const override { return "bass800"; }
    std::string name() const override { return "Bass 800"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 8; }
    int family() const override { return 1; }
    float outputDamping() const override { return 60.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 10;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f, 5.0f, 5.0f, 3.0f, 5.0f };
    bool dirty = true;

    Biquad inHp, loCut, contourPeak, hiBoostShelf, bassShelf, loMidPeak, hiMidPeak, trebleShelf,
           preLp, eqHp, boostLp, outHp, outLp;

    Compressor comp;
    float makeupDb = 0.0f;
    DbGain compGain;   // the compressor's gain, followed by small steps

    // Gains, stepped per sample.
    Glide volGain, boostGain, boostTrim, masterGain;
    // Section gains in dB, stepped per sub-block.
    Glide loCutDb, contourDb, hiBoostDb, bassDb, loMidDb, hiMidDb, trebleDb;

private:
    void applySectionGains();
};

} // namespace amp
