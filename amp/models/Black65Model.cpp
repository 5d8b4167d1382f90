#include "amp/models/Black65Model.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff1f1f21, 0xff0b0b0c, 0xff262628, 0xff121213,
                                   0xfff2f0ea, 0xfff2f0ea, 0xffd0d3d8, 0x60e8e8e8 });
    t.kstyle = 1;
    t.chromeFrame = true;
    t.valuePopup = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "black65", "Black 65", "Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6",
        {
            ParamSpec::knob ("volume", "VOLUME", 4.0f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("bass", "BASS", 4.0f),
            ParamSpec::knob ("reverb", "REVERB", 3.0f),
            ParamSpec::knob ("speed", "SPEED"),
            ParamSpec::knob ("intensity", "INTENSITY", 0.0f),
        },
        panel(), 0, 0, 4.0f
    };
    return f;
}
} // namespace

Black65Model::Black65Model() : ValveCircuit (face()) {}

namespace
{
// A section's coefficients and state as locals over a loop, stepped as
// Biquad::step steps it; done() hands the state back. Only what the step
// reads comes in and only the state goes back, where a copy of the whole
// section would load and store its design too on every run.
struct LocalSection
{
    explicit LocalSection (Biquad& s)
        : section (s), b0 (s.b0), k1 (s.k1), k2 (s.k2), a1 (s.a1), a2 (s.a2), s1 (s.s1), s2 (s.s2)
    {
    }

    float run (float in)
    {
        const double x = in;
        const double y = b0 * x + s1;
        const double next = (k1 * x + s2) - a1 * s1;
        s2 = k2 * x - a2 * s1;
        s1 = next;
        return (float) y;
    }

    void done()
    {
        section.s1 = s1;
        section.s2 = s2;
    }

    Biquad& section;
    const double b0, k1, k2, a1, a2;
    double s1, s2;
};
} // namespace

namespace
{
using M = Black65Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 20.0, 0.0 },
    { &M::v1Hp, Biquad::HighPass, 15.0, 0.0 },
    { &M::v2Hp, Biquad::HighPass, 20.0, 0.0 },
    { &M::v2Lp, Biquad::LowPass, 11000.0, 0.0 },
    { &M::powerHp, Biquad::HighPass, 30.0, 0.0 },
    { &M::outShelf, Biquad::HighShelf, 4000.0, 0.0, 1.5 },
};
constexpr Glide M::* glides[] { &M::volGain, &M::reverbLevel };
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, {}, {} },
    triodes, &M::tone, &kStackAB763,
    { -0.55f, 0.03f, 1.0f }, { -18.0f, 14.0f, 2.5f, 0.015f, 0.3f }, std::nullopt,
    1.5f, 0.42f
};

void Black65Model::prepareOwn (double rate)
{
    spring.prepare (rate);
    tremSampleRate = rate;
    tremPhase = 0.0f;
}

void Black65Model::updateTargets()
{
    dirty = false;
    const float volume = knobs[Knob::volume], treble = knobs[Knob::treble], bass = knobs[Knob::bass],
                reverb = knobs[Knob::reverb], speed = knobs[Knob::speed], intensity = knobs[Knob::intensity];

    tone.treble.target = std::max (treble / 10.0f, 0.001f);
    tone.mid.target = 1.0f;   // the middle is a fixed resistor in this circuit
    tone.bass.target = (float) std::exp (((double) bass / 10.0 - 1.0) * 3.4);
    volGain.target = (volume / 10.0f) * (volume / 10.0f);
    reverbLevel.target = std::pow (reverb / 10.0f, 1.5f) * 1.6f;
    tremRate = 1.0f + 0.9f * speed;
    tremDepth = intensity / 10.0f;
}

void Black65Model::process (float* samples, int n)
{
    // What the springs return over a stretch left their input long before:
    // one pass of the tank for several sub-blocks, not one for each short
    // run of the supply, and their dry signal goes in after them in one
    // piece. The stretches are whole sub-blocks, so the sub-blocks fall
    // where they would.
    if (n < 1)
    {
        ValveCircuit::process (samples, n);
        return;
    }
    // The first triode runs a supply run ahead across the stretches' edges
    // too: neither it nor its high-pass has to do with the tank.
    blockEnd = samples + n;
    firstDoneTo = nullptr;
    for (int start = 0; start < n; start += springStretch)
    {
        const int m = std::min (springStretch, n - start);
        spring.returns (springWet, m);
        springWetAt = 0;
        ValveCircuit::process (samples + start, m);
        spring.feed (springDry, m);
    }
}

void Black65Model::preampStages (float* x, int n)
{
    // The first triode on the first supply run's input, unless the last
    // run of the sub-block before took it; each run takes it on the next
    // one's (supplyStages). Neither the triode nor its high-pass follows a
    // knob, so it may run a sub-block ahead.
    const int first = std::min (n, SagSupply::runLength);
    if (firstDoneTo != x + first)
    {
        vintageTriodeRunFrom (triode1, x, first, [this, x] (int i) { return run (inHp, x[i]) * 1.6f; });
        firstDoneTo = x + first;
    }
}

// The second triode, the reverb and the tremolo run on the sagging supply.
void Black65Model::supplyStages (float* x, const float* s, int n)
{
    // The coupling high-pass and the tone stack make the second triode's
    // drive inside its bias loop, where their recursions overlap the bias's;
    // and the first triode steps through the next run's input in the same
    // loop, so that the two biases' recursions overlap too. Each stage
    // still takes its samples in order, so the samples are the same.
    float* next = x + n;
    const int ahead = (int) std::min<std::ptrdiff_t> (SagSupply::runLength, blockEnd - next);
    // Each triode's drive from its input after the high-pass.
    auto secondFrom = [this, s] (int i, float coupled) {
        const float stack = (float) tone.step (coupled);
        return stack * 3.2f * volGain.step() * 3.2f / s[i];
    };
    auto firstFrom = [] (float filtered) { return filtered * 1.6f; };
    auto second = [&] (int i) { return secondFrom (i, run (v1Hp, x[i])); };
    auto first = [&] (int i) { return firstFrom (run (inHp, next[i])); };
    if (ahead == n)
    {
        // The second triode's coupling high-pass and the first's input
        // high-pass in the two lanes of one pair.
        using F = SectionPair::F;
        SectionPair highPasses (v1Hp, inHp);
        vintageTriodesRunFrom (triode2, x, triode1, next, n, [&] (int i, float& p, float& q) {
            const F both = highPasses.run (F::of (x[i], next[i]));
            p = secondFrom (i, both[0]);
            q = firstFrom (both[1]);
        });
        highPasses.done();
    }
    else
    {
        vintageTriodeRunFrom (triode2, x, n, second);
        if (ahead > 0)
            vintageTriodeRunFrom (triode1, next, ahead, first);
    }
    firstDoneTo = next + ahead;

    // From the triode to the power amp's input in one loop, so that the
    // three sections' recursions overlap. The high-pass and the low-pass
    // after it step in the two lanes of one pair, the low-pass two samples
    // behind: one section's instructions for two, and each lane's input was
    // made a whole step earlier, so that neither waits on the other. The
    // high-pass takes the run's first two samples alone, the low-pass its
    // last two; each section takes its samples in order, so the samples are
    // the same. The power section, the glide and the tremolo's phase in
    // locals: the samples' stores and the tremolo's cosine could otherwise
    // reach them, and each step would wait on memory.
    const float* wet = springWet + springWetAt;
    float* dry = springDry + springWetAt;
    springWetAt += n;
    LocalSection power (powerHp);
    Glide level = reverbLevel;
    float phase = tremPhase;
    const float tremStep = tremRate / (float) tremSampleRate, depth = tremDepth;
    // One loop for each case of the tremolo and the reverb's glide, so that
    // the loop of the usual case carries neither test; a glide at rest gives
    // its value at every step, so it is taken as it is.
    auto play = [&] (auto tremolo, auto gliding) {
        const float resting = level.value;
        // The tremolo's gains wait on nothing but its phase: taken before
        // the loop, their cosine's call does not stop the sections'
        // recursions at every sample (a call leaves no vector register to
        // the loop).
        [[maybe_unused]] std::array<float, SagSupply::runLength> gains;
        for (int i = 0; i < n; ++i)
        {
            phase += tremStep;
            if (phase >= 1.0f)
                phase -= 1.0f;
            if constexpr (decltype (tremolo)::value)
            {
                const float w = fastmath::pow (0.5f - 0.5f * std::cos (6.2831855f * phase), 1.4f);
                gains[(size_t) i] = 1.0f - w * depth * 0.85f;
            }
        }
        // Sample i from the low-pass's output d on.
        auto finish = [&] (int i, float d) {
            dry[i] = d;
            float y = d + (gliding ? level.step() : resting) * wet[i];
            if constexpr (decltype (tremolo)::value)
                y *= gains[(size_t) i];
            x[i] = power.run (y);
        };
        if (n < 3)
        {
            for (int i = 0; i < n; ++i)
                finish (i, run (v2Lp, run (v2Hp, x[i] * s[i])));
            return;
        }
        float h0 = run (v2Hp, x[0] * s[0]), h1 = run (v2Hp, x[1] * s[1]);
        SectionPair v2Filters (v2Hp, v2Lp);
        for (int i = 2; i < n; ++i)
        {
            const SectionPair::F both = v2Filters.run (SectionPair::F::of (x[i] * s[i], h0));
            finish (i - 2, both[1]);
            h0 = h1;
            h1 = both[0];
        }
        v2Filters.done();
        finish (n - 2, run (v2Lp, h0));
        finish (n - 1, run (v2Lp, h1));
    };
    const bool gliding = level.value != level.target;
    if (depth > 0.0f)
        play (std::true_type {}, gliding);
    else if (gliding)
        play (std::false_type {}, true);
    else
        play (std::false_type {}, false);
    power.done();
    reverbLevel = level;
    tremPhase = phase;
}

} // namespace amp
