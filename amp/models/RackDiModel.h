#pragma once

#include "common/Nonblocking.h"

#include "amp/models/CircuitParts.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"

namespace amp
{

// "Rack DI". Rackmount bass preamp and DI: a clean path and a driven path
// (a blend of a rational and a tanh shaper into a cabinet-like filter chain)
// mixed by BLEND, then an active three-band EQ. Meant for the desk, so it
// asks for no speaker load.
class RackDiModel : public SolidStateModel<RackDiModel, 7>
{
public:
    RackDiModel();

    static const CircuitParts<RackDiModel> parts;

    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();
    void subBlock (float* x, int m);

    Biquad inHp, driveMid, drivePresence, shaperHp, lowPeak, lowMidDip, cabLp1, cabLp2,
           presenceShelf, bassShelf, midPeak, trebleShelf, outLp;

    Glide driveGain, blendMix, levelGain;          // per sample
    Glide presenceDb, bassDb, midDb, trebleDb;     // per sub-block, dB
    Glide driveTrim;                               // per sample
};

} // namespace amp
