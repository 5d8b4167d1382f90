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

    static constexpr PedalAbout about { "b7k", "Dark 7", { 0xff222326, 0xffd8b25a, false, "BASS OVERDRIVE" }, PedalFace::box };
    static constexpr PedalKnob<Dark7> knobRows[] {
        { "level", "Level", 5.0f, &Dark7::level },
        { "blend", "Blend", 5.0f, &Dark7::blend },
        { "drive", "Drive", 5.0f, &Dark7::drive },
        { "bass", "Bass", 5.0f, &Dark7::bass },
        { "lomid", "Lo Mids", 5.0f, &Dark7::lomid },
        { "himid", "Hi Mids", 5.0f, &Dark7::himid },
        { "treble", "Treble", 5.0f, &Dark7::treble },
        { "grunt", "Grunt", 5.0f, &Dark7::grunt },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
