#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bass preamp that blends a driven, equalised path with the clean signal.
class SteelBass : public PedalOf<SteelBass, Blocks::eachSample>
{
public:
    float level = 5.0f, blend = 10.0f, treble = 5.0f, bass = 5.0f, drive = 4.0f, presence = 5.0f;

    OnePole inputHp;
    Biquad bassShelf, trebleShelf, presencePeak, firstOutputLp, secondOutputLp;
    float driveGain = 1.0f, blendMix = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "bassdi", "Steel Bass", { 0xffb4b8bc, 0xff141414, false, "BASS PREAMP" }, PedalFace::box };
    static constexpr PedalKnob<SteelBass> knobRows[] {
        { "level", "Level", 5.0f, &SteelBass::level },
        { "blend", "Blend", 10.0f, &SteelBass::blend },
        { "treble", "Treble", 5.0f, &SteelBass::treble },
        { "bass", "Bass", 5.0f, &SteelBass::bass },
        { "drive", "Drive", 4.0f, &SteelBass::drive },
        { "presence", "Presence", 5.0f, &SteelBass::presence },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
