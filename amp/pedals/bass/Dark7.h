#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bass preamp whose four-band equaliser follows the blend of the clean and
// the driven path; grunt sets how much low end the drive path receives.
class Dark7Circuit : public PedalCircuit
{
public:
    float level = 5.0f, blend = 5.0f, drive = 5.0f, bass = 5.0f, lomid = 5.0f, himid = 5.0f, treble = 5.0f,
          grunt = 5.0f;

    OnePole inputHp, gruntHp;
    Biquad driveLp, bassShelf, loMidPeak, hiMidPeak, trebleShelf;
    float driveGain = 1.0f, blendMix = 0.5f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "b7k", "Dark 7", { 0xff222326, 0xffd8b25a, false, "BASS OVERDRIVE" }, PedalFace::box };
    static constexpr PedalKnob<Dark7Circuit> knobRows[] {
        { "level", "Level", 5.0f, &Dark7Circuit::level },
        { "blend", "Blend", 5.0f, &Dark7Circuit::blend },
        { "drive", "Drive", 5.0f, &Dark7Circuit::drive },
        { "bass", "Bass", 5.0f, &Dark7Circuit::bass },
        { "lomid", "Lo Mids", 5.0f, &Dark7Circuit::lomid },
        { "himid", "Hi Mids", 5.0f, &Dark7Circuit::himid },
        { "treble", "Treble", 5.0f, &Dark7Circuit::treble },
        { "grunt", "Grunt", 5.0f, &Dark7Circuit::grunt },
    };
};

using Dark7 = PedalOf<Dark7Circuit, Blocks::eachSample>;

} // namespace amp
