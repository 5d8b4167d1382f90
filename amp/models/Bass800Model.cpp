#include "amp/models/Bass800Model.h"
#include "amp/models/LaggedSections.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff222326, 0xff0b0b0c, 0xffb4b8bd, 0xff989ca2,
                                   0xff16171a, 0xfff0f0ec, 0xffd4d6da, 0x60c8ccd2 });
    t.kstyle = 4;
    t.groupBoxes = 1;
    t.sideHandles = true;
    t.switchesSideBySide = true;
    t.groups = {
                 { 0, 0, "VOLUME", 0x00000000 },
                 { 1, 1, "VOICING FILTERS", 0x00000000 },
                 { 2, 5, "ACTIVE EQUALIZATION", 0x00000000 },
                 { 6, 6, "BOOST", 0x00000000 },
                 { 7, 7, "MASTER VOLUME", 0x00000000 } };
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "bass800", "Bass 800", "Early-80s American solid-state bass head: punchy and bright, voicing filters, 4-band EQ, growling boost",
        {
            ParamSpec::knob ("volume", "VOLUME", 4.0f),
            stacked (ParamSpec::toggleSwitch ("locut", "LO CUT")),
            stacked (ParamSpec::toggleSwitch ("contour", "MID CONTOUR")),
            stacked (ParamSpec::toggleSwitch ("hiboost", "HI BOOST")),
            withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
            withCentreMark (ParamSpec::knob ("himid", "HI-MID")),
            withCentreMark (ParamSpec::knob ("lomid", "LO-MID")),
            withCentreMark (ParamSpec::knob ("bass", "BASS")),
            ParamSpec::knob ("boost", "LEVEL", 3.0f),
            ParamSpec::knob ("master", "MASTER"),
        },
        panel(), 8, 1, 60.0f
    };
    return f;
}
} // namespace

Bass800Model::Bass800Model() : SolidStateModel (face()) {}

namespace
{
// The final clipper z / (1 + z^8)^(1/8), which approaches +-1; the eighth
// root as three square roots. Their argument is at least 1 (or NaN), so none
// has an error to report, and four samples go through each root at once:
// the library's scalar root would check every result for one.
void finalClip (float* x, int m)
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 one = _mm_set1_ps (1.0f);
    for (; i + 4 <= m; i += 4)
    {
        const __m128 z = _mm_loadu_ps (x + i);
        const __m128 z2 = _mm_mul_ps (z, z), z4 = _mm_mul_ps (z2, z2);
        const __m128 root = _mm_sqrt_ps (_mm_sqrt_ps (_mm_sqrt_ps (_mm_add_ps (one, _mm_mul_ps (z4, z4)))));
        _mm_storeu_ps (x + i, _mm_div_ps (z, root));
    }
#endif
    for (; i < m; ++i)
    {
        const float z = x[i];
        const float z2 = z * z, z4 = z2 * z2;
        x[i] = z / std::sqrt (std::sqrt (std::sqrt (1.0f + z4 * z4)));
    }
}
} // namespace

namespace
{
using M = Bass800Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 15.0, -3.0 },
    { &M::loCut, Biquad::LowShelf, 90.0, 0.0 },
    { &M::contourPeak, Biquad::Peak, 500.0, 0.9 },
    { &M::hiBoostShelf, Biquad::HighShelf, 2800.0, 0.0 },
    { &M::bassShelf, Biquad::LowShelf, 60.0, 0.0 },
    { &M::loMidPeak, Biquad::Peak, 250.0, 0.9 },
    { &M::hiMidPeak, Biquad::Peak, 1000.0, 0.9 },
    { &M::trebleShelf, Biquad::HighShelf, 4000.0, 0.0 },
    { &M::preLp, Biquad::LowPass, 14000.0, -3.0 },
    { &M::eqHp, Biquad::HighPass, 30.0, -3.0 },
    { &M::boostLp, Biquad::LowPass, 9000.0, -3.0 },
    { &M::outHp, Biquad::HighPass, 28.0, -3.0 },
    { &M::outLp, Biquad::LowPass, 16000.0, -3.0 },
};
constexpr Glide M::* glides[] { &M::volGain, &M::boostGain, &M::boostTrim, &M::masterGain, &M::loCutDb,
                                &M::contourDb, &M::hiBoostDb, &M::bassDb, &M::loMidDb, &M::hiMidDb, &M::trebleDb };
constexpr Glide M::* blockGlides[] { &M::loCutDb, &M::contourDb, &M::hiBoostDb, &M::bassDb, &M::loMidDb,
                                     &M::hiMidDb, &M::trebleDb };
constexpr FollowPart<M> follows[] {
    { &M::loCut, &M::loCutDb }, { &M::contourPeak, &M::contourDb }, { &M::hiBoostShelf, &M::hiBoostDb },
    { &M::bassShelf, &M::bassDb }, { &M::loMidPeak, &M::loMidDb }, { &M::hiMidPeak, &M::hiMidDb },
    { &M::trebleShelf, &M::trebleDb },
};
} // namespace

const CircuitParts<M> M::parts { sections, glides, blockGlides, follows };

void Bass800Model::prepareOwn (double rate)
{
    comp.sampleRate = rate;
    comp.thresholdDb = -8.0f;
    comp.kneeDb = 8.0f;
    comp.ratio = 1.6f;
    comp.attack = 0.004f;
    comp.release = 0.12f;
    comp.attackCoef = (float) std::exp (-1.0 / (rate * 0.004));
    comp.releaseCoef = (float) std::exp (-1.0 / (rate * 0.12));
    makeupDb = 0.9f;
}

void Bass800Model::resetOwn()
{
    comp.gainReductionDb = 0.0f;
    compGain.reset (makeupDb);
}

void Bass800Model::updateTargets()
{
    dirty = false;
    const float volume = knobs[Knob::volume], treble = knobs[Knob::treble], himid = knobs[Knob::himid],
                lomid = knobs[Knob::lomid], bass = knobs[Knob::bass], boost = knobs[Knob::boost],
                master = knobs[Knob::master];

    volGain.target = std::pow (10.0f, (30.0f * volume / 10.0f - 12.0f) / 20.0f);
    boostGain.target = std::pow (10.0f, (boost / 10.0f * 24.0f) / 20.0f);
    boostTrim.target = std::pow (10.0f, (boost / 10.0f * -14.0f) / 20.0f);
    masterGain.target = (master / 10.0f) * (master / 10.0f);
    loCutDb.target = choiceIndex (knobs[Knob::locut]) == 1 ? -12.0f : 0.0f;
    contourDb.target = choiceIndex (knobs[Knob::contour]) == 1 ? -10.0f : 0.0f;
    hiBoostDb.target = choiceIndex (knobs[Knob::hiboost]) == 1 ? 8.0f : 0.0f;
    bassDb.target = (bass - 5.0f) * 2.4f;
    loMidDb.target = (lomid - 5.0f) * 2.4f;
    hiMidDb.target = (himid - 5.0f) * 2.4f;
    trebleDb.target = (treble - 5.0f) * 2.8f;
}

void Bass800Model::process (float* samples, int n)
{
    playSubBlocks (n, [this, samples] (int start, int m) { subBlock (samples + start, m); });
}

void Bass800Model::subBlock (float* x, int m)
{
    // Each stretch of stages runs over the sub-block before the next, so
    // that the sections' recursions overlap instead of each sample
    // waiting for the whole chain.
    //
    // The glides and the compressor run on copies, which stay in
    // registers: stores through x could otherwise alias them, and each
    // sample's recursion would wait for a store and a load.
    Glide vol = volGain, boost = boostGain, trim = boostTrim, level = masterGain;
    for (int i = 0; i < m; ++i)
        x[i] = run (preLp, run (inHp, x[i]) * vol.step() * 2.0f);
    for (int i = 0; i < m; ++i)
    {
        // Soft clipper: unity slope at zero, approaching +-2.2. The power's
        // argument is at least 1 (or infinite, or NaN from a NaN input), where
        // the branch-free power gives the general one's values, so the loop
        // runs several samples at once.
        const float b = x[i];
        const float a = std::abs (b) / 2.2f, a2 = a * a;
        x[i] = b / fastmath::powInLoop (1.0f + a2 * a2 * a, 0.2f);
    }
    LaggedSections<8>::run ({ &loCut, &contourPeak, &hiBoostShelf, &bassShelf, &loMidPeak, &hiMidPeak, &trebleShelf, &eqHp }, x, m);
    // The small offset keeps the boost's growl asymmetric; outHp removes
    // the static part it leaves. At rest the boost's gain is one number for
    // the run, and the curve goes over the run several samples at once.
    if (boost.value == boost.target)
    {
        const float drive = 0.7f * boost.value;
        for (int i = 0; i < m; ++i)
            x[i] = (fastmath::tanhInLoop (drive * x[i] + 0.08f) - 0.0798f) / 0.7f;
    }
    else
    {
        for (int i = 0; i < m; ++i)
            x[i] = (fastmath::tanhInLoop (0.7f * boost.step() * x[i] + 0.08f) - 0.0798f) / 0.7f;
    }
    for (int i = 0; i < m; ++i)
        x[i] = run (boostLp, x[i]) * trim.step() * level.step() * 1.6f;
    volGain = vol;
    boostGain = boost;
    boostTrim = trim;
    masterGain = level;

    // The curve's targets wait on nothing: taken before the loop, which then
    // waits on the smoothing alone.
    Compressor c = comp;
    DbGain g = compGain;
    float targets[64];
    comp.targetsFor (x, targets, m);
    for (int i = 0; i < m; ++i)
    {
        const float reductionDb = c.follow (targets[i]);
        x[i] *= g (reductionDb + makeupDb);
    }
    comp.gainReductionDb = c.gainReductionDb;
    compGain = g;

    finalClip (x, m);
    runSections (x, m, outHp, outLp);
    for (int i = 0; i < m; ++i)
        x[i] *= 1.6f;
}

} // namespace amp
