#include "amp/models/RackDiModel.h"
#include "amp/models/LaggedSections.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff1b1c1e, 0xff111213, 0xff151617, 0xff0e0f10,
                                   0xfff0f0f0, 0xfff0f0f0, 0xffc9ccd1, 0x60b0b4ba });
    t.kstyle = 6;
    t.sideHandles = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "rackdi", "Rack DI", "Rackmount bass preamp / DI with tube amp emulation, blend and active 3-band EQ",
        {
            ParamSpec::knob ("drive", "DRIVE", 4.5f),
            ParamSpec::knob ("presence", "PRESENCE", 4.5f),
            ParamSpec::knob ("blend", "BLEND", 10.0f),
            withCentreMark (ParamSpec::knob ("bass", "BASS")),
            withCentreMark (ParamSpec::knob ("mid", "MID")),
            withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
            ParamSpec::knob ("level", "LEVEL"),
        },
        panel(), 12, 1, 0.0f
    };
    return f;
}
} // namespace

RackDiModel::RackDiModel() : SolidStateModel (face()) {}

namespace
{
// The driven path's shaper at zero input, taken away so that silence stays silent.
constexpr float shaperRest = 0.11205663f;
} // namespace

namespace
{
using M = RackDiModel;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 22.0, -3.0 },
    { &M::driveMid, Biquad::Peak, 700.0, 0.7, 4.0 },
    { &M::drivePresence, Biquad::HighShelf, 2500.0, 0.0 },
    { &M::shaperHp, Biquad::HighPass, 15.0, -3.0 },
    { &M::lowPeak, Biquad::Peak, 90.0, 0.9, 3.0 },
    { &M::lowMidDip, Biquad::Peak, 450.0, 0.9, -2.5 },
    { &M::cabLp1, Biquad::LowPass, 4800.0, -3.0 },
    { &M::cabLp2, Biquad::LowPass, 6500.0, -3.0 },
    { &M::presenceShelf, Biquad::HighShelf, 3000.0, 0.0 },
    { &M::bassShelf, Biquad::LowShelf, 80.0, 0.0 },
    { &M::midPeak, Biquad::Peak, 1000.0, 0.7 },
    { &M::trebleShelf, Biquad::HighShelf, 3200.0, 0.0 },
    { &M::outLp, Biquad::LowPass, 16000.0, -3.0 },
};
constexpr Glide M::* glides[] { &M::driveGain, &M::blendMix, &M::levelGain, &M::presenceDb, &M::bassDb, &M::midDb,
                                &M::trebleDb, &M::driveTrim };
constexpr Glide M::* blockGlides[] { &M::presenceDb, &M::bassDb, &M::midDb, &M::trebleDb };
// The drive path hears a softer share of the presence control than the output.
constexpr FollowPart<M> follows[] {
    { &M::drivePresence, &M::presenceDb, 0.6f }, { &M::presenceShelf, &M::presenceDb }, { &M::bassShelf, &M::bassDb },
    { &M::midPeak, &M::midDb }, { &M::trebleShelf, &M::trebleDb },
};
} // namespace

const CircuitParts<M> M::parts { sections, glides, blockGlides, follows };

void RackDiModel::updateTargets()
{
    dirty = false;
    const float drive = knobs[Knob::drive] / 10.0f;
    const float D = -4.0f + 12.0f * drive + 28.0f * drive * drive;
    driveGain.target = std::pow (10.0f, D / 20.0f);
    driveTrim.target = std::pow (10.0f, -0.55f * std::max (D, 0.0f) / 20.0f);
    blendMix.target = knobs[Knob::blend] / 10.0f;
    levelGain.target = std::pow (10.0f, (knobs[Knob::level] - 5.0f) * 4.0f / 20.0f);
    presenceDb.target = (knobs[Knob::presence] - 5.0f) * 2.4f;
    bassDb.target = (knobs[Knob::bass] - 5.0f) * 2.4f;
    midDb.target = (knobs[Knob::mid] - 5.0f) * 2.4f;
    trebleDb.target = (knobs[Knob::treble] - 5.0f) * 2.4f;
}

void RackDiModel::process (float* samples, int n)
{
    playSubBlocks (n, [this, samples] (int start, int m) { subBlock (samples + start, m); });
}

void RackDiModel::subBlock (float* x, int m)
{
    // Each stretch of stages runs over the sub-block before the next, so
    // that the sections' recursions overlap instead of each sample
    // waiting for the whole chain.
    std::array<float, 64> direct;
    LaggedSections<3>::run ({ &inHp, &driveMid, &drivePresence }, x, m, {}, direct.data());
    // The glides step on copies, which stay in registers: stores through
    // x could otherwise alias them, and each step would wait for a store
    // and a load.
    Glide drive = driveGain, trim = driveTrim, mix = blendMix;
    // At rest the drive is one number for the run, and the shaper goes over
    // the run several samples at once.
    auto shape = [] (float u) { return 0.6f * u / (1.0f + std::abs (u)) + 0.4f * fastmath::tanhInLoop (u) - shaperRest; };
    if (drive.value == drive.target)
    {
        const float gain = drive.value;
        for (int i = 0; i < m; ++i)
            x[i] = shape (gain * x[i] + 0.12f);
    }
    else
    {
        for (int i = 0; i < m; ++i)
            x[i] = shape (drive.step() * x[i] + 0.12f);
    }
    // The driven path's level follows the drive; at rest it is one factor
    // between the shaper's high-pass and the cabinet's sections.
    if (trim.value == trim.target)
        LaggedSections<6>::run ({ &shaperHp, &lowPeak, &lowMidDip, &cabLp1, &cabLp2, &presenceShelf }, x, m,
                                { 1, trim.value, 2.2f });
    else
    {
        for (int i = 0; i < m; ++i)
            x[i] = trim.step() * run (shaperHp, x[i]) * 2.2f;
        LaggedSections<5>::run ({ &lowPeak, &lowMidDip, &cabLp1, &cabLp2, &presenceShelf }, x, m);
    }
    auto blendAt = [&direct, x] (int i, float blend) { x[i] = 2.7f * direct[(size_t) i] * (1.0f - blend) + blend * x[i]; };
    if (mix.value == mix.target)
    {
        const float blend = mix.value;
        for (int i = 0; i < m; ++i)
            blendAt (i, blend);
    }
    else
    {
        for (int i = 0; i < m; ++i)
            blendAt (i, mix.step());
    }
    driveGain = drive;
    driveTrim = trim;
    blendMix = mix;
    LaggedSections<4>::run ({ &bassShelf, &midPeak, &trebleShelf, &outLp }, x, m);
    applyGlide (levelGain, x, m);
    for (int i = 0; i < m; ++i)
        x[i] *= 1.48f;
}

} // namespace amp
