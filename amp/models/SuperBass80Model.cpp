#include "amp/models/SuperBass80Model.h"

#include "amp/models/Lead2203Model.h"

#include "amp/FastMath.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "superbass80", "Super 92 80's", "Early-80s British 100W bass head (JCM800 era): swept middle, slope control, no master volume, EL34",
        {
            ParamSpec::knob ("slope", "SLOPE"),
            withCentreMark (ParamSpec::knob ("bass", "BASS")),
            ParamSpec::knob ("middle", "MIDDLE", 6.0f),
            ParamSpec::knob ("frequency", "MID SWEEP"),
            withCentreMark (ParamSpec::knob ("treble", "TREBLE", 5.5f)),
            ParamSpec::knob ("volume", "VOLUME", 6.0f),
            ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
        },
        leadHeadPanel (0xffd9dadd), 7, 1, 4.0f
    };
    return f;
}
} // namespace

SuperBass80Model::SuperBass80Model() : ValveCircuit (face()) {}

namespace
{
using M = SuperBass80Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 18, 0 },
    { &M::inShelf, Biquad::LowShelf, 120, 0, 1 },
    { &M::v1Hp, Biquad::HighPass, 8, 0 },
    { &M::v2Hp, Biquad::HighPass, 12, 0 },
    { &M::v2Lp, Biquad::LowPass, 7500, 0 },
    { &M::bassShelf, Biquad::LowShelf, 90, 0 },
    { &M::midPeak, Biquad::Peak, 600, 0.8 },
    { &M::trebleShelf, Biquad::HighShelf, 2800, 0 },
    { &M::slopeShelf, Biquad::LowShelf, 250, 0 },
    { &M::powerHp, Biquad::HighPass, 15, 0 },
    { &M::resonance, Biquad::Peak, 90, 1, 2.5 },
};
constexpr Glide M::* glides[] { &M::inputPad, &M::volumeGain, &M::slopeGain, &M::bassDb, &M::midDb, &M::trebleDb,
                                &M::slopeDb };
constexpr Glide M::* blockGlides[] { &M::bassDb, &M::midDb, &M::trebleDb, &M::slopeDb };
constexpr FollowPart<M> follows[] {
    { &M::bassShelf, &M::bassDb }, { &M::midPeak, &M::midDb }, { &M::trebleShelf, &M::trebleDb },
    { &M::slopeShelf, &M::slopeDb },
};
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, nullptr, nullptr,
    { -0.55f, 0.02f, 0.7f }, { -15.0f, 14.0f, 2.4f, 0.012f, 0.25f }, std::nullopt,
    1.7f, 0.4f
};

void SuperBass80Model::updateTargets()
{
    dirty = false;
    inputPad.target = choiceIndex (knobs[Knob::input]) == 1 ? 0.5011872f : 1.0f;
    volumeGain.target = std::pow (knobs[Knob::volume] / 10.0f, 2.2f);
    slopeGain.target = std::pow (10.0f, (knobs[Knob::slope] - 5.0f) / 20.0f);
    slopeDb.target = 4.0f - knobs[Knob::slope];
    bassDb.target = (knobs[Knob::bass] - 5.0f) * 2.4f;
    midDb.target = (knobs[Knob::middle] - 5.0f) * 2.4f;
    trebleDb.target = (knobs[Knob::treble] - 5.0f) * 2.4f;

    // The middle frequency jumps: sweeping it is a switch-like move on the panel.
    const float f = (float) (400.0 * std::pow (2.5, (double) knobs[Knob::frequency] / 10.0));
    if (std::abs (f - lastMidFreq) > 0.5f)
    {
        lastMidFreq = f;
        followFreq (midPeak, f);
    }
}

// The first triode does not hang on the supply: each run of the sagging
// stages also steps the next run's first triode, so that the two biases'
// recursions overlap, and the run after it has its drive (the input's
// sections) made in the equaliser's loop, its sections beside the
// equaliser's in pairs. None of these early stages follows a knob or moves
// between sub-blocks, so the runs ahead reach into the next sub-block of
// the block: only the block's first run has its preamp alone, and the
// second its drives.
void SuperBass80Model::process (float* samples, int n)
{
    ahead = RunAhead {};
    drivesAt = nullptr;
    blockEnd = samples + n;
    ValveCircuit::process (samples, n);
}

void SuperBass80Model::preampStages (float* x, int n)
{
    if (ahead.made (x))
        return;
    drivesAt = nullptr;
    const int first = ahead.begin (x, (int) (blockEnd - x));
    preamp (x, first);
    if (first == SagSupply::runLength && n >= 2 * first)
    {
        drivesAt = x + first;
        highgain::RunGlide pad (inputPad);
        for (int i = 0; i < first; ++i)
            drivesAt[i] = firstDrive (drivesAt[i], pad);
    }
}

inline void SuperBass80Model::preamp (float* x, int n)
{
    if (drivesAt == x)
        vintageTriodeRunFrom (triode1, x, n, [x] (int i) { return x[i]; });
    else
    {
        highgain::RunGlide pad (inputPad);
        vintageTriodeRunFrom (triode1, x, n, [this, x, &pad] (int i) { return firstDrive (x[i], pad); });
    }
    runSections (x, n, v1Hp);
}

inline float SuperBass80Model::firstDrive (float x, highgain::RunGlide& pad) { return run (inShelf, run (inHp, x) * pad.step()) * 2.5119f; }

// The second triode on the sagging supply, then the equaliser.
void SuperBass80Model::supplyStages (float* x, const float* s, int n)
{
    using F = SectionPair::F;
    if (! ahead.made (x))
        preamp (x, n);
    float* next = x + n;
    const bool madeNext = ahead.next (x, n) != 0;
    highgain::RunGlide volume (volumeGain);
    if (! madeNext)
    {
        vintageTriodeRunFrom (triode2, x, n, [x, s, &volume] (int i) { return x[i] * volume.step() * 4.4668f / s[i]; });
        for (int i = 0; i < n; ++i)
            x[i] = run (v2Lp, run (v2Hp, x[i] * s[i]));
    }
    else
    {
        // The curve's arguments: V2's, then the next run's V1's.
        RunArguments<2> kept;
        TriodeSteps v2 = vintageSteps (triode2), v1 = vintageSteps (triode1);
        highgain::RunGlide pad (inputPad);
        if (drivesAt == next)
            for (int i = 0; i < n; ++i)
            {
                kept.step (v2, 0, i, x[i] * volume.step() * 4.4668f / s[i]);
                kept.step (v1, 1, i, next[i]);
            }
        else
            for (int i = 0; i < n; ++i)
            {
                kept.step (v2, 0, i, x[i] * volume.step() * 4.4668f / s[i]);
                kept.step (v1, 1, i, firstDrive (next[i], pad));
            }
        v2.done();
        v1.done();
        kept.outputs (*triode2.curve, n, { x, next });
        // The two triodes' high-passes side by side.
        SectionPair highPasses (v2Hp, v1Hp);
        for (int i = 0; i < n; ++i)
        {
            const F both = highPasses.run (F::of (x[i] * s[i], next[i]));
            x[i] = run (v2Lp, both[0]);
            next[i] = both[1];
        }
        highPasses.done();
    }
    softClipRun (x, n, 1.1f);
    float* third = next + n;
    highgain::RunGlide slope (slopeGain);
    if (! madeNext || n != SagSupply::runLength || ahead.end - third < n || drivesAt == third)
        for (int i = 0; i < n; ++i)
            x[i] = run (bassShelf, run (slopeShelf, x[i]) * slope.step());
    else
    {
        // The slope and bass shelves beside the input's sections of the run after next.
        SectionPair first (slopeShelf, inHp), second (bassShelf, inShelf);
        highgain::RunGlide pad (inputPad);
        for (int i = 0; i < n; ++i)
        {
            const F gains = F::of (slope.step(), pad.step());
            const F both = second.run (first.run (F::of (x[i], third[i])) * gains);
            third[i] = both[1] * 2.5119f;
            x[i] = both[0];
        }
        first.done();
        second.done();
        drivesAt = third;
    }
    // The rest of the equaliser in a loop of its own: each sample's way
    // through all the sections of one loop is long, and the processor holds
    // too few samples in flight to overlap the sections' recursions.
    for (int i = 0; i < n; ++i)
        x[i] = run (powerHp, 2.6f * run (trebleShelf, run (midPeak, x[i])));
}

} // namespace amp
