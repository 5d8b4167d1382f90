#include "amp/models/SuperHeadModel.h"

#include "amp/AmpModel.h"
#include "amp/FastMath.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
using M = SuperHeadModel;
const PushPullSpec power { -0.5f, 0.02f, 0.8f };
const SagSupply::Curve supply { -16.0f, 14.0f, 2.5f, 0.012f, 0.25f };

constexpr Glide M::* glides[] { &M::vol1Gain, &M::vol2Gain, &M::brightDb, &M::presenceDb };
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::presenceDb };
constexpr FollowPart<M> follows[] { { &M::bright, &M::brightDb }, { &M::presenceShelf, &M::presenceDb } };
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2, &M::triode3 };

constexpr SectionPart<M> super59Sections[] {
    { &M::inHp, Biquad::HighPass, 20, 0 },
    { &M::ch1Shelf, Biquad::LowShelf, 120, 0, 1.5 },
    { &M::ch1Hp, Biquad::HighPass, 12, 0 },
    { &M::ch1Lp, Biquad::LowPass, 5200, 0 },
    { &M::ch2Shelf, Biquad::LowShelf, 90, 0, -6 },
    { &M::ch2Hp, Biquad::HighPass, 15, 0 },
    { &M::bright, Biquad::HighShelf, 1200, 0 },
    { &M::v3Hp, Biquad::HighPass, 25, 0 },
    { &M::v3Lp, Biquad::LowPass, 8000, 0 },
    { &M::powerHp, Biquad::HighPass, 30, 0 },
    { &M::presenceShelf, Biquad::HighShelf, 3200, 0 },
    { &M::resonance, Biquad::Peak, 90, 1, 3 },
};

constexpr SectionPart<M> superBass70Sections[] {
    { &M::inHp, Biquad::HighPass, 20, 0 },
    { &M::ch1Shelf, Biquad::LowShelf, 120, 0, 1.5 },
    { &M::ch1Hp, Biquad::HighPass, 6, 0 },
    { &M::ch1Lp, Biquad::LowPass, 4600, 0 },
    { &M::ch2Shelf, Biquad::LowShelf, 120, 0, 1.5 },
    { &M::ch2Hp, Biquad::HighPass, 6, 0 },
    { &M::bright, Biquad::HighShelf, 1200, 0 },
    { &M::v3Hp, Biquad::HighPass, 10, 0 },
    { &M::v3Lp, Biquad::LowPass, 7000, 0 },
    { &M::powerHp, Biquad::HighPass, 14, 0 },
    { &M::presenceShelf, Biquad::HighShelf, 3200, 0 },
    { &M::resonance, Biquad::Peak, 90, 1, 3 },
};
} // namespace

const SuperVoice kSuper59Voice {
    { { super59Sections, glides, blockGlides, follows }, triodes, &M::tone, &kStack1959, power, supply, std::nullopt,
      1.8f, 0.346f },
    2.5119f, 2.5119f, 4.4668f, true
};

const SuperVoice kSuperBass70Voice {
    { { superBass70Sections, glides, blockGlides, follows }, triodes, &M::tone, &kStack1992, power, supply,
      std::nullopt, 1.8f, 0.39f },
    2.1135f, 2.1135f, 4.4668f, false
};

void SuperHeadModel::updateTargets()
{
    dirty = false;
    const auto& k = knobs;
    tone.setTargets (linearPot (k[Knob::treble]), linearPot (k[Knob::middle]), bassPot (k[Knob::bass]));
    presenceDb.target = (k[Knob::presence] - 5.0f) * 1.7f;

    // One input alone plays a little louder than the two jumped together.
    float w1 = 0.5f, w2 = 0.5f;
    switch (choiceIndex (k[Knob::ch]))
    {
        case 0: w1 = 0.7f; w2 = 0.0f; break;
        case 1: w1 = 0.0f; w2 = 0.7f; break;
        default: break;
    }
    vol1Gain.target = std::pow (k[Knob::vol1] / 10.0f, 2.2f) * w1;
    vol2Gain.target = std::pow (k[Knob::vol2] / 10.0f, 2.2f) * w2;
    brightDb.target = voice->brightFollowsVolume ? (1.0f - k[Knob::vol2] / 10.0f) * 12.0f : 0.0f;
}

// The runs made ahead stay within the block they were made in.
void SuperHeadModel::process (float* samples, int n)
{
    blockEnd = samples + n;
    carriedRun = nullptr;
    if (dirty)
        updateTargets();
    if (n < 1 || presenceDb.value != presenceDb.target)
    {
        ValveCircuit::process (samples, n);
        return;
    }
    powerAmp.speaker.followCabinet (cabinet);
    highgain::atWidestLevel ([this, samples, n] { restingPresence (samples, n); });
}

// While the presence rests, the pair, the presence and the speaker, which
// feed nothing back into the stages before them, play the whole block at
// once after the stages on the supply have gone through it sub-block by
// sub-block: each stage takes its samples in order with the same settings,
// so the samples are the same, and the pair's and the speaker's loops fill
// and empty once per block instead of once per sub-block.
GRIVO_WIDE_BODY void SuperHeadModel::restingPresence (float* x, int n)
{
    const auto& p = circuitParts();
    inSubBlocks (x, n, [this, &p] (float* z, int m)
    {
        advanceParts (*this, p, m);
        tone.advance (m);
        preampStages (z, m);
        powerAmp.supplyRuns (z, m, [this] (float* y, const float* s, int r) { supplyStages (y, s, r); });
    });
    for (int i = 0; i < n; ++i)
        x[i] *= p.powerDrive;
    powerAmp.play (x, n, [this] (float* y, int r) { betweenPairAndSpeaker (y, r); });
    for (int i = 0; i < n; ++i)
        x[i] *= p.outputLevel;
}

// The inputs' triodes do not hang on the supply, so each run of the sagging
// stages also steps the next run's preamp: V3's bias and the preamp's two
// make three recursions in one loop instead of two loops, one after the
// other, each waiting on its own. The sub-block's first run has its preamp
// here, unless the sub-block before made its triodes in its last run: the
// triodes and their sections stay as they are from one sub-block to the
// next, the mixing's own sections not, so the mixing waits for here.
void SuperHeadModel::preampStages (float* x, int n)
{
    highgain::atWidestLevel ([this, x, n]
    {
        const int first = ahead.begin (x, n);
        if (carriedRun == x)
            mixInputs (x, carried, first);
        else
            preamp (x, first);
        carriedRun = nullptr;
    });
}

void SuperHeadModel::supplyStages (float* x, const float* s, int n)
{
    highgain::atWidestLevel ([this, x, s, n] { supply (x, s, n); });
}

// Each input through its own triode, then the volumes mix them. The two
// inputs' sections are alike in place, so they run in pairs.
GRIVO_WIDE_BODY void SuperHeadModel::preamp (float* x, int n)
{
    using F = SectionPair::F;
    const auto& v = *voice;
    float second[valveSubBlock];
    SectionPair shelves (ch1Shelf, ch2Shelf);
    const F gains = F::of (v.v1Gain, v.v2Gain);
    // The two channels' triodes in one loop, their drives made in it.
    vintageTriodesRunFrom (triode1, x, triode2, second, n, [this, x, &shelves, gains] (int i, float& first, float& other)
    {
        const float x1 = run (inHp, x[i]);
        const F both = shelves.run (F (x1)) * gains;
        first = both[0];
        other = both[1];
    });
    shelves.done();
    mixInputs (x, second, n);
}

// The inputs' sections after their triodes, in pairs, and the volumes.
GRIVO_WIDE_BODY void SuperHeadModel::mixInputs (float* x, const float* second, int n)
{
    using F = SectionPair::F;
    SectionPair highPasses (ch1Hp, ch2Hp), lowPasses (ch1Lp, bright);
    highgain::RunGlide volume1 (vol1Gain), volume2 (vol2Gain);
    for (int i = 0; i < n; ++i)
    {
        const F both = lowPasses.run (highPasses.run (F::of (x[i], second[i])));
        x[i] = volume1.step() * both[0] + volume2.step() * both[1];
    }
    highPasses.done();
    lowPasses.done();
}

// V3 and the stack on the sagging supply, and the next run's preamp.
GRIVO_WIDE_BODY void SuperHeadModel::supply (float* x, const float* s, int n)
{
    if (! ahead.made (x))
        preamp (x, n);
    float* next = x + n;
    const float gain = voice->v3Gain;
    constexpr int runLength = SagSupply::runLength;
    // The run after the sub-block's last: the next sub-block's first, as
    // long as this one.
    const bool within = ahead.next (x, n) != 0;
    const bool crossing = ! within && next == ahead.end && next < blockEnd
                          && std::min<std::ptrdiff_t> (runLength, blockEnd - next) == n;
    if (! within && ! crossing)
        vintageTriodeRunFrom (triode3, x, n, [x, s, gain] (int i) { return x[i] * gain / s[i]; });
    else
    {
        using F = SectionPair::F;
        // The curve's arguments: V3's, then the next run's two inputs'.
        RunArguments<3> kept;
        float own[runLength];
        float* const second = crossing ? carried : own;
        TriodeSteps v3 = vintageSteps (triode3), v1 = vintageSteps (triode1), v2 = vintageSteps (triode2);
        SectionPair shelves (ch1Shelf, ch2Shelf);
        const F gains = F::of (voice->v1Gain, voice->v2Gain);
        for (int i = 0; i < n; ++i)
        {
            kept.step (v3, 0, i, x[i] * gain / s[i]);
            const F both = shelves.run (F (run (inHp, next[i]))) * gains;
            kept.step (v1, 1, i, both[0]);
            kept.step (v2, 2, i, both[1]);
        }
        v3.done();
        v1.done();
        v2.done();
        shelves.done();
        kept.outputs (*triode3.curve, n, { x, next, second });
        if (crossing)
            carriedRun = next;
        else
            mixInputs (next, second, n);
    }
    for (int i = 0; i < n; ++i)
        x[i] = run (v3Lp, run (v3Hp, x[i] * s[i]));
    softClipRun (x, n, 1.1f);
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.step ((double) x[i]);
        x[i] = run (powerHp, 3.0f * y);
    }
}

// The presence at noon is flat: once it holds nothing it is left out. Its
// input, the pair's output, comes from V3's curve, which bounds it, so what
// it would have held stays nothing.
void SuperHeadModel::betweenPairAndSpeaker (float* x, int n)
{
    if (passesItsInput (presenceShelf))
        runSections (x, n, resonance);
    else
        runSections (x, n, presenceShelf, resonance);
}

PanelTheme superHeadPanel()
{
    PanelTheme t = paintedTheme ({ 0xff2c2622, 0xff120f0d, 0xfff6e2a2, 0xffd8b25a,
                                   0xff1b140a, 0xfff3ead2, 0xffe2c36f, 0xccf3ead2 });
    t.numbers = 2;
    return t;
}

std::vector<ParamSpec> superHeadKnobs (float bassDefault, float trebleDefault, std::vector<std::string> inputs)
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS", bassDefault),
        ParamSpec::knob ("middle", "MIDDLE", 7.0f),
        ParamSpec::knob ("treble", "TREBLE", trebleDefault),
        ParamSpec::knob ("vol1", "VOLUME I", 6.0f),
        ParamSpec::knob ("vol2", "VOLUME II", 7.0f),
        ParamSpec::choice ("ch", "INPUT", std::move (inputs), 2),
    };
}

} // namespace amp
