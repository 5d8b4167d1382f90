#include "amp/models/SuperBass80Model.h"

#include "amp/models/Lead2203Model.h"

#include "amp/FastMath.h"
#include "amp/models/ValveParts.h"

// A lambda that a wide body calls, taken into it as GRIVO_WIDE_BODY takes a function.
#if defined(__GNUC__) || defined(__clang__)
 #define GRIVO_WIDE_LAMBDA __attribute__ ((always_inline))
#else
 #define GRIVO_WIDE_LAMBDA
#endif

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
    if (dirty)
        updateTargets();
    powerAmp.speaker.followCabinet (cabinet);
    if (n < 1)
        return;
    // Every block's last run leaves nothing made ahead, and its sub-block's
    // resonance is done before the speaker: a block starts afresh.
    blockEnd = samples + n;
    highgain::atWidestLevel ([this, samples, n] { playBlock (samples, n); });
    blockEnd = nullptr;
}

// The valve circuit's sub-blocks (this circuit has no tone stack and
// follows nothing of its own), but the resonance of each sub-block's
// pair output steps in the next sub-block's loop of the two triodes' biases,
// where its recursion overlaps theirs, and the speaker then takes the
// whole block. Nothing of the supply's runs waits on either, and each
// takes its samples in order, so the samples are the same.
GRIVO_WIDE_BODY void SuperBass80Model::playBlock (float* x, int n)
{
    for (int start = 0; start < n; start += valveSubBlock)
    {
        const int m = std::min (valveSubBlock, n - start);
        float* y = x + start;
        advanceParts (*this, parts, m);
        preampStages (y, m);
        powerAmp.supplyRuns (y, m, [this] (float* z, const float* s, int r) GRIVO_WIDE_LAMBDA { supplyStages (z, s, r); });
        resonateRest();
        for (int i = 0; i < m; ++i)
            y[i] *= parts.powerDrive;
        powerAmp.power.processBlock (y, m);
        toResonate = y;
        resonateEnd = y + m;
    }
    resonateRest();
    powerAmp.speaker.processBlock (x, n);
    for (int i = 0; i < n; ++i)
        x[i] *= parts.outputLevel;
}

GRIVO_WIDE_BODY void SuperBass80Model::resonateRest()
{
    for (float* p = toResonate; p < resonateEnd; ++p)
        *p = run (resonance, *p);
    toResonate = resonateEnd;
}

GRIVO_WIDE_BODY void SuperBass80Model::preampStages (float* x, int n)
{
    if (ahead.made (x))
        return;
    drivesAt = nullptr;
    // Through the valve circuit's own sub-blocks the runs ahead stay in the sub-block.
    const int first = ahead.begin (x, (int) ((blockEnd != nullptr ? blockEnd : x + n) - x));
    preamp (x, first);
    if (first == SagSupply::runLength && n >= 2 * first)
    {
        drivesAt = x + first;
        highgain::RunGlide pad (inputPad);
        for (int i = 0; i < first; ++i)
            drivesAt[i] = firstDrive (drivesAt[i], pad);
    }
}

GRIVO_WIDE_BODY void SuperBass80Model::preamp (float* x, int n)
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

GRIVO_WIDE_BODY float SuperBass80Model::firstDrive (float x, highgain::RunGlide& pad) { return run (inShelf, run (inHp, x) * pad.step()) * 2.5119f; }

// The second triode on the sagging supply, then the equaliser.
GRIVO_WIDE_BODY void SuperBass80Model::supplyStages (float* x, const float* s, int n)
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
        // The sub-block before's resonance beside the biases, on a copy
        // that stays in registers, when a run's worth of it waits.
        Biquad r = resonance;
        float* const res = toResonate;
        auto biases = [&] (auto v1Drive, auto resonate)
        {
            for (int i = 0; i < n; ++i)
            {
                kept.step (v2, 0, i, x[i] * volume.step() * 4.4668f / s[i]);
                kept.step (v1, 1, i, v1Drive (i));
                resonate (i);
            }
        };
        auto made = [next] (int i) { return next[i]; };
        auto driven = [this, next, &pad] (int i) { return firstDrive (next[i], pad); };
        auto resonate = [&r, res] (int i) { res[i] = run (r, res[i]); };
        auto none = [] (int) {};
        if (resonateEnd - toResonate >= n)
        {
            if (drivesAt == next)
                biases (made, resonate);
            else
                biases (driven, resonate);
            resonance.s1 = r.s1;
            resonance.s2 = r.s2;
            toResonate += n;
        }
        else if (drivesAt == next)
            biases (made, none);
        else
            biases (driven, none);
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
    // The rest of the equaliser in loops of their own: each sample's way
    // through all the sections of one loop is long, and the processor holds
    // too few samples in flight to overlap the sections' recursions.
    for (int i = 0; i < n; ++i)
        x[i] = 2.6f * run (trebleShelf, run (midPeak, x[i]));
    for (int i = 0; i < n; ++i)
        x[i] = run (powerHp, x[i]);
}

} // namespace amp

#undef GRIVO_WIDE_LAMBDA
