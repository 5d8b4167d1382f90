#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bass preamp whose four-band equaliser follows the blend of the clean and
// the driven path; grunt sets how much low end the drive path receives.
class Dark7 : public PedalOf<Dark7, Blocks::eachSample>
{
public:
    float level = 5.0f, blend = 5.0f, drive = 5.0f, bass = 5.0f, lomid = 5.0f, himid = 5.0f, treble = 5.0f,
          grunt = 5.0f;

    OnePole inputHp, gruntHp;
    Biquad driveLp, bassShelf, loMidPeak, hiMidPeak, trebleShelf;
    float driveGain = 1.0f, blendMix = 0.5f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
