#pragma once

#include "common/Nonblocking.h"

#include "amp/KnobIds.h"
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
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<7> knobIds { "drive", "presence", "blend", "bass", "mid", "treble", "level" };
    struct Knob
    {
        enum Id : int
        {
            drive = knobIds.index ("drive"),
            presence = knobIds.index ("presence"),
            blend = knobIds.index ("blend"),
            bass = knobIds.index ("bass"),
            mid = knobIds.index ("mid"),
            treble = knobIds.index ("treble"),
            level = knobIds.index ("level"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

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
