#include "amp/models/Bass300Model.h"

#include "amp/FastMath.h"
#include "amp/models/LaggedSections.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveParts.h"

#include <algorithm>
#include <array>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff1d1d1f, 0xff0a0a0b, 0xff1b1c1e, 0xff0f1011,
                                   0xffeeeeee, 0xffd9dce0, 0xffd4d6da, 0x80c8ccd2 });
    t.kstyle = 5;
    t.chromeFrame = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "bass300", "Bass 300", "Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi",
        {
            ParamSpec::knob ("gain", "GAIN", 4.0f),
            stacked (ParamSpec::toggleSwitch ("ultrahi", "ULTRA HI")),
            stacked (ParamSpec::toggleSwitch ("ultralo", "ULTRA LO")),
            ParamSpec::knob ("bass", "BASS", 6.0f),
            ParamSpec::knob ("midrange", "MIDRANGE"),
            asChoiceKnob (ParamSpec::choice ("freq", "FREQUENCY", { "220", "450", "800", "1.6K", "3K" }, 1)),
            ParamSpec::knob ("treble", "TREBLE"),
            ParamSpec::knob ("master", "MASTER"),
        },
        panel(), 6, 1, 5.0f
    };
    return f;
}
} // namespace

Bass300Model::Bass300Model() : ValveCircuit (face()) {}

namespace
{
using M = Bass300Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 18, -3 },
    { &M::v1Hp, Biquad::HighPass, 12, -3 },
    { &M::bassShelf, Biquad::LowShelf, 80, 0 },
    { &M::trebleShelf, Biquad::HighShelf, 3500, 0 },
    { &M::midPeak, Biquad::Peak, 450, 0.9 },
    { &M::ultraLoShelf, Biquad::LowShelf, 45, 0 },
    { &M::ultraLoScoop, Biquad::Peak, 500, 0.7 },
    { &M::ultraHiShelf, Biquad::HighShelf, 7000, 0 },
    { &M::v2Hp, Biquad::HighPass, 15, -3 },
    { &M::v2Lp, Biquad::LowPass, 9000, -3 },
    { &M::powerHp, Biquad::HighPass, 20, -3 },
    { &M::outHp, Biquad::HighPass, 25, -3 },
    { &M::outLp, Biquad::LowPass, 12000, -3 },
};
constexpr Glide M::* glides[] { &M::gainGain, &M::masterGain, &M::bassDb, &M::trebleDb, &M::midDb,
                                &M::ultraLoShelfDb, &M::ultraLoScoopDb, &M::ultraHiDb };
constexpr Glide M::* blockGlides[] { &M::bassDb, &M::trebleDb, &M::midDb, &M::ultraLoShelfDb, &M::ultraLoScoopDb,
                                     &M::ultraHiDb };
constexpr FollowPart<M> follows[] {
    { &M::bassShelf, &M::bassDb }, { &M::trebleShelf, &M::trebleDb }, { &M::midPeak, &M::midDb },
    { &M::ultraLoShelf, &M::ultraLoShelfDb }, { &M::ultraLoScoop, &M::ultraLoScoopDb },
    { &M::ultraHiShelf, &M::ultraHiDb },
};
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, nullptr, nullptr,
    { -0.6f, 0.01f, 0.4f }, { -14.0f, 12.0f, 2.2f, 0.012f, 0.25f }, std::nullopt,
    1.1f, 1.15f
};

void Bass300Model::updateTargets()
{
    dirty = false;
    gainGain.target = std::pow (10.0f, (38.0f * knobs[Knob::gain] / 10.0f - 20.0f) / 20.0f);
    const float m = knobs[Knob::master] / 10.0f;
    masterGain.target = m * m;
    bassDb.target = (knobs[Knob::bass] - 5.0f) * 3.0f;
    trebleDb.target = (knobs[Knob::treble] - 5.0f) * 3.0f;
    midDb.target = (knobs[Knob::midrange] - 5.0f) * 2.4f;

    const bool lo = choiceIndex (knobs[Knob::ultralo]) == 1;
    ultraLoShelfDb.target = lo ? 3.0f : 0.0f;
    ultraLoScoopDb.target = lo ? -9.0f : 0.0f;
    ultraHiDb.target = choiceIndex (knobs[Knob::ultrahi]) == 1 ? 9.0f : 0.0f;

    // The five-way switch jumps between its frequencies.
    const int p = std::clamp (choiceIndex (knobs[Knob::freq]), 0, 4);
    if (p != lastFreqIndex)
    {
        lastFreqIndex = p;
        followFreq (midPeak, (float) kMidFreqs[p]);
    }
}

void Bass300Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    if (n < 1 || ! equaliserRests())
    {
        ValveCircuit::process (samples, n);
        return;
    }
    powerAmp.speaker.followCabinet (cabinet);
#if GRIVO_BLOCK_LEVELS
    if (blockLevel() != BlockLevel::baseline)
    {
        restingBlockAvx2 (samples, n);
        return;
    }
#endif
    restingBlock (samples, n);
}

bool Bass300Model::equaliserRests() const
{
    for (auto g : parts.blockGlides)
        if ((this->*g).value != (this->*g).target)
            return false;
    return true;
}

// While the equaliser's glides rest its sections keep their designs, and
// each stage, which nothing after it feeds back into, runs over whole
// stretches of the block: the preamp's chain of sections then fills and
// empties once per stretch instead of once per sub-block. The first triode
// does not hang on the supply, so it runs a stretch ahead: each run of the
// second triode's loop also steps the first triode on the run a stretch
// later, and the two biases' recursions overlap instead of each waiting on
// its own. The supply's runs start where they start in sub-blocks (whose
// length they divide), and each stage takes its samples in order, so the
// samples are the same.
void Bass300Model::restingBlock (float* x, int n)
{
    static_assert (valveSubBlock % SagSupply::runLength == 0, "the supply's runs divide a sub-block");
    static_assert (aheadStretch % valveSubBlock == 0, "a stretch is made of whole sub-blocks");
    for (int start = 0; start < n; start += valveSubBlock)
        advanceParts (*this, parts, std::min (valveSubBlock, n - start));   // at rest: nothing moves
    const int first = std::min (aheadStretch, n);
    for (int start = 0; start < first; start += valveSubBlock)
        firstTriode (x + start, std::min (valveSubBlock, first - start));
    equaliser (x, first);
    for (int start = 0; start < n; start += aheadStretch)
    {
        float* const stretch = x + start;
        float* const later = stretch + aheadStretch;
        const int length = std::min (aheadStretch, n - start);
        const int laterLength = std::clamp (n - start - aheadStretch, 0, aheadStretch);
        powerAmp.supplyRuns (stretch, length, [this, stretch, later, laterLength] (float* z, const float* s, int r)
        {
            const int at = (int) (z - stretch);
            supplyStagesAhead (z, s, r, later + at, std::clamp (laterLength - at, 0, r));
        });
        if (laterLength > 0)
            equaliser (later, laterLength);
    }
    for (int i = 0; i < n; ++i)
        x[i] *= parts.powerDrive;
    powerAmp.play (x, n, [this] (float* z, int r) { betweenPairAndSpeaker (z, r); });
    for (int i = 0; i < n; ++i)
        x[i] *= parts.outputLevel;
}

// supplyStages() on the run x of n samples, with the first triode on the
// m samples at later in the second triode's loop (m up to n).
void Bass300Model::supplyStagesAhead (float* x, const float* s, int n, float* later, int m)
{
    if (m != n)
    {
        firstTriode (later, m);
        supplyStages (x, s, n);
        return;
    }
    RunArguments<2> kept;
    TriodeSteps v2 = vintageSteps (triode2), v1 = vintageSteps (triode1);
    // Copies that stay in registers: the stores of the loop could otherwise alias them.
    Biquad hp = inHp;
    Glide gain = gainGain;
    for (int i = 0; i < n; ++i)
    {
        kept.step (v2, 0, i, gain.step() * x[i] * 2.2387f / s[i]);
        kept.step (v1, 1, i, run (hp, later[i]) * 1.7783f);
    }
    v2.done();
    v1.done();
    inHp = hp;
    gainGain = gain;
    kept.outputs (*triode2.curve, n, { x, later });
    afterSecondTriode (x, s, n);
}

void Bass300Model::firstTriode (float* x, int n)
{
    vintageTriodeRunFrom (triode1, x, n, [this, x] (int i) { return run (inHp, x[i]) * 1.7783f; });
}

namespace
{
template <int K, std::size_t N>
void runLagged (const std::array<Biquad*, N>& chain, float* x, int n)
{
    typename LaggedSections<K>::Sections first {};
    std::copy (chain.begin(), chain.begin() + K, first.begin());
    LaggedSections<K>::run (first, x, n);
}
} // namespace

// The equaliser's sections in series, those that are flat and empty left
// out: at noon and with the ultra switches off, most of them. Its input is
// the first triode's, which the curve bounds, NaN too, so a flat section
// left out stays as empty as it would have run.
void Bass300Model::equaliser (float* x, int n)
{
    const std::array<Biquad*, 7> all { &v1Hp, &ultraLoShelf, &ultraLoScoop, &ultraHiShelf, &bassShelf, &trebleShelf, &midPeak };
    std::array<Biquad*, 7> chain {};
    int k = 0;
    for (auto* s : all)
        if (! passesItsInput (*s))
            chain[(std::size_t) k++] = s;
    switch (k)
    {
        case 0: break;
        case 1: runSections (x, n, *chain[0]); break;
        case 2: runLagged<2> (chain, x, n); break;
        case 3: runLagged<3> (chain, x, n); break;
        case 4: runLagged<4> (chain, x, n); break;
        case 5: runLagged<5> (chain, x, n); break;
        case 6: runLagged<6> (chain, x, n); break;
        default: runLagged<7> (chain, x, n); break;
    }
}

// The equaliser sits between the two triodes.
void Bass300Model::preampStages (float* x, int n)
{
    firstTriode (x, n);
    equaliser (x, n);
}

void Bass300Model::supplyStages (float* x, const float* s, int n)
{
    vintageTriodeRunFrom (triode2, x, n, [this, x, s] (int i) { return gainGain.step() * x[i] * 2.2387f / s[i]; });
    afterSecondTriode (x, s, n);
}

void Bass300Model::afterSecondTriode (float* x, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = run (v2Lp, run (v2Hp, x[i] * s[i]));
    softClipRun (x, n, 0.9f);
    // The section and the glide step on copies, which stay in registers:
    // stores through x could otherwise alias the glide, and each sample
    // would wait for a store and a load.
    Biquad hp = powerHp;
    Glide master = masterGain;
    if (master.value == master.target)
    {
        const float level = master.value;
        for (int i = 0; i < n; ++i)
            x[i] = 2.6f * run (hp, x[i]) * level;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            x[i] = 2.6f * run (hp, x[i]) * master.step();
    }
    powerHp = hp;
    masterGain = master;
}

} // namespace amp
