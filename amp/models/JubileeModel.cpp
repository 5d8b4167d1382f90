#include "amp/models/JubileeModel.h"

#include "amp/models/ChannelLanes.h"
#include "amp/models/DiodeCurve.h"
#include "amp/models/ValveParts.h"
#include "amp/pedals/BlockLevels.h"

#include <array>
#include <utility>

namespace amp
{

namespace
{
    constexpr float charge = 0.080000006f, floorBias = -0.5f;
    const PushPullSpec powerSpec { -0.55f, 0.02f, 0.6f };

    float db (float v) { return std::pow (10.0f, v / 20.0f); }
}

namespace
{
PanelTheme panel()
{
    PanelTheme t;
    t.numbers = 1;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "jubilee", "Silver 25/55", "Late-80s British 100W: diode-clipped preamp, EL34 power amp",
        {
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("middle", "MIDDLE"),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("output", "OUTPUT MASTER"),
            ParamSpec::knob ("lead", "LEAD MASTER"),
            ParamSpec::knob ("gain", "INPUT GAIN", 6.0f),
            ParamSpec::choice ("mode", "MODE", { "CLEAN", "RHYTHM CLIP", "LEAD" }, 1),
            ParamSpec::choice ("power", "OUTPUT", { "100W", "50W" }, 0),
        },
        panel(), 4, 0, 4.0f
    };
    return f;
}
} // namespace

JubileeModel::JubileeModel() : ValveModel (face()) {}

namespace
{
    // The 50 W setting sags earlier.
    SagSupply::Curve supplyCurve (bool fifty) { return { fifty ? -22.0f : -14.0f, 14.0f, 2.5f, 0.012f, 0.22f }; }
}

void JubileeModel::prepare (double rate, int)
{
    powerAmp.prepare (rate, powerSpec, supplyCurve (false));

    for (auto* t : { &triode1, &triode2 })
        t->prepare (rate);

    sampleRate = rate;
    designSection (inHp, Biquad::HighPass, rate, 45, 0.7, 0);
    designSection (v1Hp, Biquad::HighPass, rate, 25, 0.7, 0);
    designSection (bright, Biquad::HighShelf, rate, 1800, 0, 0);
    designSection (midPeak, Biquad::Peak, rate, 750, 0.8, 0);
    designSection (v2Hp, Biquad::HighPass, rate, 70, 0.7, 0);
    designSection (v2Lp, Biquad::LowPass, rate, 7000, 0.6, 0);
    designSection (clipHp, Biquad::HighPass, rate, 35, 0.7, 0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3200, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 95, 1, 2.5);

    for (auto* g : { &v1Gain, &v2Gain, &clipMix, &cleanMix, &clipDrive, &masterGain, &powerDrive, &outputLevel,
                     &brightDb, &midBoostDb, &inHpFreq, &presenceDb })
        g->setTime (0.02, rate);
    tone.prepare (rate, ToneStackParts {});

    loadDefaults (knobs, params());
    updateTargets();
    reset();
}

void JubileeModel::updateTargets()
{
    dirty = false;
    const float g = knobs[Knob::gain] / 10.0f;
    const int m = choiceIndex (knobs[Knob::mode]);
    const float out = knobs[Knob::output] / 10.0f;
    masterGain.target = out * out;

    if (m <= 0)   // CLEAN: the clipper is bypassed
    {
        v1Gain.target = db (20.0f * g - 6.0f);
        v2Gain.target = db (8.0f * g - 6.0f);
        clipMix.target = 0.0f;
        cleanMix.target = 1.0f;
        clipDrive.target = 1.7782794f;
        brightDb.target = (1.0f - g) * 7.0f;
        midBoostDb.target = 0.0f;
        inHpFreq.target = 45.0f;
    }
    else if (m == 1)   // RHYTHM CLIP
    {
        v1Gain.target = db (18.0f * g + 4.0f);
        v2Gain.target = db (10.0f * g);
        clipMix.target = 1.0f;
        cleanMix.target = 0.0f;
        clipDrive.target = 1.7782794f;
        brightDb.target = (1.0f - g) * 7.0f;
        midBoostDb.target = 1.5f;
        inHpFreq.target = 45.0f;
    }
    else   // LEAD: hotter clipper, tighter low end, lead master on top
    {
        v1Gain.target = db (20.0f * g + 10.0f);
        v2Gain.target = db (12.0f * g + 6.0f);
        clipMix.target = 1.0f;
        cleanMix.target = 0.0f;
        clipDrive.target = 3.1622777f;
        brightDb.target = 2.0f;
        midBoostDb.target = 4.0f;
        inHpFreq.target = 90.0f;
        masterGain.target *= 1.7f * std::pow (knobs[Knob::lead] / 10.0f, 1.3f);
    }

    presenceDb.target = (knobs[Knob::presence] - 5.0f) * 1.7f;
    tone.setTargets (linearPot (knobs[Knob::treble]), linearPot (knobs[Knob::middle]), bassPot (knobs[Knob::bass]));

    const bool fifty = choiceIndex (knobs[Knob::power]) == 1;
    powerDrive.target = fifty ? 1.9f : 1.3f;
    outputLevel.target = fifty ? 0.32f : 0.6f;
    const auto curve = supplyCurve (fifty);
    powerAmp.sag.setCurve (curve, SagSupply::makeupFor (curve));
}

void JubileeModel::updateBlockFilters (int n)
{
    preampFilters (n);
    laterFilters (n);
    outputFilters (n);
}

void JubileeModel::preampFilters (int n)
{
    followGain (bright, brightDb.advance (n));
    followGain (midPeak, midBoostDb.advance (n));
    followFreq (inHp, inHpFreq.advance (n));
}

void JubileeModel::laterFilters (int n)
{
    tone.advance (n);
}

void JubileeModel::outputFilters (int n)
{
    followGain (presenceShelf, presenceDb.advance (n));
}

void JubileeModel::reset()
{
    for (auto* s : { &inHp, &v1Hp, &bright, &midPeak, &v2Hp, &v2Lp, &clipHp, &presenceShelf, &resonance })
        s->reset();
    triode1.reset();
    triode2.reset();
    tone.clear();

    if (dirty)
        updateTargets();
    powerAmp.reset();
    for (auto* g : { &v1Gain, &v2Gain, &clipMix, &cleanMix, &clipDrive, &masterGain, &powerDrive, &outputLevel,
                     &brightDb, &midBoostDb, &inHpFreq, &presenceDb })
        g->snap();
    tone.snap();
    tone.forgetPositions();
    updateBlockFilters (0);
}

namespace
{
// Calls f (c) for c = 0 to C - 1, with c a constant.
template <typename F, std::size_t... I>
inline void eachIndex (F& f, std::index_sequence<I...>)
{
    (f (std::integral_constant<std::size_t, I> {}), ...);
}

template <std::size_t C, typename F>
inline void eachChannel (F&& f)
{
    eachIndex (f, std::make_index_sequence<C> {});
}

inline bool anyLane (bool m) { return m; }
#if GRIVO_LANES_SSE
inline bool anyLane (lanes::M2 m) { return (_mm_movemask_ps (m.v) & 3) != 0; }
#else
inline bool anyLane (lanes::M2 m) { return m.v[0] || m.v[1]; }
#endif

// The stages run over C channels at once: one amplifier alone, or dual mono's
// two side by side in the lanes of vector registers (ChannelLanes.h), so that
// both channels take the instructions one takes. Each channel is computed
// exactly as alone. The loops run on copies of the state, which stay in
// registers: stores through the samples' pointers could otherwise alias the
// members.
template <std::size_t C>
struct Stages
{
    using Amps = std::array<JubileeModel*, C>;
    using Channels = std::array<float*, C>;
    using L = lanes::Of<C>;
    using F = typename L::F;
    using D = typename L::D;

    // A section of every channel; Biquad::process lane by lane.
    struct Section
    {
        D b0, k1, k2, a1, a2, s1, s2;

        // Biquad::step lane by lane, in double: for a section that feeds
        // another, whose input would otherwise go to float and back.
        D through (D x)
        {
            const D y = b0 * x + s1;
            const D next = (k1 * x + s2) - a1 * s1;
            s2 = k2 * x - a2 * s1;
            s1 = next;
            return y;
        }

        // through() on a float signal, its result stored as float.
        F run (F in) { return lanes::toFloat (through (lanes::toDouble (in))); }
    };

    static Section load (const Amps& amp, Biquad JubileeModel::*member)
    {
        auto field = [&] (double Biquad::*f) { return L::doubles ([&] (std::size_t c) { return (amp[c]->*member).*f; }); };
        return { field (&Biquad::b0), field (&Biquad::k1), field (&Biquad::k2), field (&Biquad::a1), field (&Biquad::a2),
                 field (&Biquad::s1), field (&Biquad::s2) };
    }

    static void store (const Amps& amp, Biquad JubileeModel::*member, const Section& s)
    {
        L::put (s.s1, [&] (std::size_t c, double v) { (amp[c]->*member).s1 = v; });
        L::put (s.s2, [&] (std::size_t c, double v) { (amp[c]->*member).s2 = v; });
    }

    struct Stack
    {
        D b0, k1, k2, k3, a1, a2, a3, s1, s2, s3;

        // ToneStack::step lane by lane, on a float signal.
        F run (F in)
        {
            const D x = lanes::toDouble (in);
            const D y = b0 * x + s1;
            const D n1 = (k1 * x + s2) - a1 * s1;
            const D n2 = (k2 * x + s3) - a2 * s1;
            s3 = k3 * x - a3 * s1;
            s1 = n1;
            s2 = n2;
            return lanes::toFloat (y);
        }
    };

    static Stack loadStack (const Amps& amp)
    {
        auto coef = [&] (double (ToneStack::*f)[4], int i) { return L::doubles ([&] (std::size_t c) { return (amp[c]->tone.*f)[i]; }); };
        auto state = [&] (double ToneStack::*f) { return L::doubles ([&] (std::size_t c) { return amp[c]->tone.*f; }); };
        return { coef (&ToneStack::b, 0), coef (&ToneStack::k, 1), coef (&ToneStack::k, 2), coef (&ToneStack::k, 3),
                 coef (&ToneStack::a, 1), coef (&ToneStack::a, 2), coef (&ToneStack::a, 3),
                 state (&ToneStack::s1), state (&ToneStack::s2), state (&ToneStack::s3) };
    }

    static void storeStack (const Amps& amp, const Stack& s)
    {
        L::put (s.s1, [&] (std::size_t c, double v) { amp[c]->tone.s1 = v; });
        L::put (s.s2, [&] (std::size_t c, double v) { amp[c]->tone.s2 = v; });
        L::put (s.s3, [&] (std::size_t c, double v) { amp[c]->tone.s3 = v; });
    }

    // Glide::step lane by lane; glides of every channel at rest keep their
    // values, as Glide::step does.
    struct Gliding
    {
        F coef, target, value;
        bool resting;
        F step() { return resting ? value : (value = target + (value - target) * coef); }
    };

    static Gliding load (const Amps& amp, Glide JubileeModel::*member)
    {
        auto field = [&] (float Glide::*f) { return L::floats ([&] (std::size_t c) { return (amp[c]->*member).*f; }); };
        bool resting = true;
        eachChannel<C> ([&] (auto c) { resting = resting && (amp[c]->*member).value == (amp[c]->*member).target; });
        return { field (&Glide::coef), field (&Glide::target), field (&Glide::value), resting };
    }

    static void store (const Amps& amp, Glide JubileeModel::*member, const Gliding& g)
    {
        L::put (g.value, [&] (std::size_t c, float v) { (amp[c]->*member).value = v; });
    }

    // The grid bias of a triode stage of every channel: BiasShift's steps
    // lane by lane. A run keeps each sample's two curve arguments, the
    // second stride places after the first, so that the curve then goes over
    // a whole run's in one pass.
    struct Grid
    {
        F b, r, k, floor;
        int stride;
        Channels at;   // each channel's 2 stride curve arguments: keepIn(), before a run

        // A run's curve arguments: two of a sample, for two stages.
        using Arguments = std::array<std::array<float, 4 * BiasShift::maxRun>, C>;
        void keepIn (Arguments& arguments, int offset)
        {
            eachChannel<C> ([&] (auto c) { at[c] = arguments[c].data() + offset; });
        }

        void step (int i, F d)
        {
            const F y = d + b;
            L::put (y, [&] (std::size_t c, float v) { at[c][i] = v; });
            L::put (b, [&] (std::size_t c, float v) { at[c][stride + i] = v; });
            const F knee (0.4f);
            const auto charging = lanes::greater (y, knee);
            // Mostly no channel's grid conducts: then the bias only recovers,
            // and the sample need not wait on the charge.
            const F pushed = anyLane (charging) ? lanes::pick (charging, b - k * (y - knee), b) : b;
            b = lanes::atLeast (pushed - pushed * r, floor);
        }

        // The stage's outputs of the run's first n samples into x.
        void finish (const TriodeCurve& curve, const Channels& x, int n)
        {
            eachChannel<C> ([&] (auto c)
            {
                float* const v = at[c];
                if (n == stride)
                    tubeRun (curve, v, 2 * n);
                else
                {
                    tubeRun (curve, v, n);
                    tubeRun (curve, v + stride, n);
                }
            });
            outputs (x, n);
        }

        // The outputs from the curve's values.
        void outputs (const Channels& x, int n) const
        {
            eachChannel<C> ([&] (auto c)
            {
                const float* const v = at[c];
                for (int i = 0; i < n; ++i)
                    x[c][i] = v[i] - v[stride + i];
            });
        }
    };

    static Grid loadGrid (const Amps& amp, BiasShift JubileeModel::*member, int stride)
    {
        auto field = [&] (auto get) { return L::floats ([&] (std::size_t c) { return get (amp[c]->*member); }); };
        Grid g;
        g.stride = stride;
        g.b = field ([] (const BiasShift& s) { return s.bias; });
        g.r = field ([] (const BiasShift& s) { return s.recovery; });
        g.k = field ([] (const BiasShift& s) { return charge * s.shift; });
        // The floor as a value the compiler does not see: against a
        // constant it takes the maximum as a comparison and a choice, two
        // steps of the bias's chain where the maximum instruction is one.
        float floor = floorBias;
#if defined(__GNUC__) && (defined(__SSE2__) || defined(_M_X64))
        asm ("" : "+x" (floor));
#endif
        g.floor = F (floor);
        return g;
    }

    static void store (const Amps& amp, BiasShift JubileeModel::*member, const Grid& g)
    {
        L::put (g.b, [&] (std::size_t c, float v) { (amp[c]->*member).bias = v; });
    }

    // A triode stage of every channel on the drives drive (i) of all
    // channels at once, made in the bias's loop, the outputs into x: the
    // drive's recursions overlap the biases', and two channels' biases step
    // side by side.
    template <typename Drive>
    static void triodeRunFrom (const Amps& amp, BiasShift JubileeModel::*member, const Channels& x, int n, Drive&& drive)
    {
        typename Grid::Arguments arguments;
        Grid grid = loadGrid (amp, member, n);
        grid.keepIn (arguments, 0);
        for (int i = 0; i < n; ++i)
            grid.step (i, drive (i));
        store (amp, member, grid);
        grid.finish (*(amp[0]->*member).curve, x, n);
    }

    // The first stage of the next sub-block as it rides along a supply run:
    // its input section, gain and bias, kept from piece to piece.
    struct Ahead
    {
        Section inHp;
        Gliding gain;
        Grid grid;
        Channels x;   // the piece's samples
        int n;        // how many: 0 when there is no next sub-block
    };

    template <typename Runs>
    static Channels channelsOf (Runs& runs)
    {
        Channels c;
        eachChannel<C> ([&] (auto k) { c[k] = runs[k].data(); });
        return c;
    }

    static F in (const Channels& x, int i) { return L::floats ([&] (std::size_t c) { return x[c][i]; }); }
    static void out (const Channels& x, int i, F v) { L::put (v, [&] (std::size_t c, float y) { x[c][i] = y; }); }

    // The preamp's first stage over a whole sub-block.
    static void firstStage (const Amps& amp, const Channels& x, int n)
    {
        Section inHp = load (amp, &JubileeModel::inHp);
        Gliding gain = load (amp, &JubileeModel::v1Gain);
        triodeRunFrom (amp, &JubileeModel::triode1, x, n, [&] (int i) { return inHp.run (in (x, i)) * gain.step(); });
        store (amp, &JubileeModel::inHp, inHp);
        store (amp, &JubileeModel::v1Gain, gain);
    }

    // The sections between the first and the second stage over the n
    // samples of x, and beside them those between the power pair and the
    // speaker over the count samples of behind, the sub-block before: two
    // sets of recursions that wait on nothing of each other, in one loop.
    static void betweenStages (const Amps& amp, const Channels& x, int n, const Channels& behind, int count)
    {
        Section v1Hp = load (amp, &JubileeModel::v1Hp), bright = load (amp, &JubileeModel::bright),
                midPeak = load (amp, &JubileeModel::midPeak);
        Section presence = load (amp, &JubileeModel::presenceShelf), resonance = load (amp, &JubileeModel::resonance);
        Gliding gain = load (amp, &JubileeModel::v2Gain);
        // A glide at rest steps to its value itself: the same as multiplying by it.
        auto between = [&] (int i)
        { out (x, i, lanes::toFloat (midPeak.through (bright.through (v1Hp.through (lanes::toDouble (in (x, i)))))) * gain.step()); };
        auto post = [&] (int i) { out (behind, i, resonance.run (presence.run (in (behind, i)))); };
        const int both = std::min (n, count);
        int i = 0;
        if constexpr (C == 1)
        {
            // One channel leaves a vector's second lane idle: the two chains
            // side by side in the lanes, their first sections in one
            // register, their second in another.
            using Pair = typename Stages<2>::Section;
            auto pair = [] (const Section& a, const Section& b)
            {
                using lanes::D2;
                return Pair { D2::of (a.b0, b.b0), D2::of (a.k1, b.k1), D2::of (a.k2, b.k2), D2::of (a.a1, b.a1),
                              D2::of (a.a2, b.a2), D2::of (a.s1, b.s1), D2::of (a.s2, b.s2) };
            };
            auto part = [] (const Pair& p, Section& a, Section& b)
            {
                a.s1 = p.s1[0];
                a.s2 = p.s2[0];
                b.s1 = p.s1[1];
                b.s2 = p.s2[1];
            };
            Pair first = pair (v1Hp, presence), second = pair (bright, resonance);
            float* const ahead = x[0];
            float* const late = behind[0];
            for (; i < both; ++i)
            {
                const lanes::D2 y = first.through (lanes::toDouble (lanes::F2::of (ahead[i], late[i])));
                // The first chain goes on in double, the second as float, as each does alone.
                const lanes::D2 z = second.through (lanes::firstOf (y, lanes::toDouble (lanes::toFloat (y))));
                late[i] = lanes::toFloat (z)[1];
                ahead[i] = lanes::toFloat (midPeak.through (z[0])) * gain.step();
            }
            part (first, v1Hp, presence);
            part (second, bright, resonance);
        }
        for (; i < both; ++i)
        {
            between (i);
            post (i);
        }
        for (int j = both; j < n; ++j)
            between (j);
        for (int j = both; j < count; ++j)
            post (j);
        store (amp, &JubileeModel::v1Hp, v1Hp);
        store (amp, &JubileeModel::bright, bright);
        store (amp, &JubileeModel::midPeak, midPeak);
        store (amp, &JubileeModel::v2Gain, gain);
        store (amp, &JubileeModel::presenceShelf, presence);
        store (amp, &JubileeModel::resonance, resonance);
    }

    // The second stage, the diode clipper and the stack run on the sagging
    // supply: a lower supply drives the stage and the clipper harder and
    // lowers what they deliver. The supply's gain computer then follows their
    // output.
    static void supplyRun (const Amps& amp, const Channels& x, int m, Ahead& ahead)
    {
        // The supply's level divides two stages' inputs: its reciprocal once per sample.
        std::array<const float*, C> levels;
        std::array<std::array<float, SagSupply::runLength>, C> reciprocals;
        eachChannel<C> ([&] (auto c) { levels[c] = amp[c]->powerAmp.sag.levels (m); });
        auto level = [&levels] (int i) { return L::floats ([&] (std::size_t c) { return levels[c][i]; }); };
        auto over = [&reciprocals] (int i) { return L::floats ([&] (std::size_t c) { return reciprocals[c][(size_t) i]; }); };
        {
            // The second stage's bias and the next sub-block's first
            // stage's in one loop: two recursions that wait on nothing of
            // each other overlap.
            // Both stages' arguments in one array, the next sub-block's
            // after these, so that one pass of the curve takes them all.
            typename Grid::Arguments arguments;
            Grid grid = loadGrid (amp, &JubileeModel::triode2, m);
            grid.keepIn (arguments, 0);
            ahead.grid.keepIn (arguments, 2 * m);
            auto stepAhead = [&ahead] (int i) { ahead.grid.step (i, ahead.inHp.run (in (ahead.x, i)) * ahead.gain.step()); };
            // Each sample's reciprocal in the loop: the first step waits
            // only for the first level, not for the divisions of the run.
            auto stepStage = [&] (int i)
            {
                const F r = F (1.0f) / level (i);
                L::put (r, [&] (std::size_t c, float v) { reciprocals[c][(size_t) i] = v; });
                grid.step (i, in (x, i) * r);
            };
            const int both = std::min (m, ahead.n);
            for (int i = 0; i < both; ++i)
            {
                stepStage (i);
                stepAhead (i);
            }
            for (int i = both; i < m; ++i)
                stepStage (i);
            for (int i = both; i < ahead.n; ++i)
                stepAhead (i);
            store (amp, &JubileeModel::triode2, grid);
            if (ahead.n == ahead.grid.stride && m == ahead.n && amp[0]->triode1.curve == amp[0]->triode2.curve)
            {
                eachChannel<C> ([&] (auto c) { tubeRun (*amp[0]->triode2.curve, arguments[c].data(), 4 * m); });
                grid.outputs (x, m);
                ahead.grid.outputs (ahead.x, m);
            }
            else
            {
                grid.finish (*amp[0]->triode2.curve, x, m);
                ahead.grid.finish (*amp[0]->triode1.curve, ahead.x, ahead.n);
            }
            Section v2Hp = load (amp, &JubileeModel::v2Hp), v2Lp = load (amp, &JubileeModel::v2Lp);
            for (int i = 0; i < m; ++i)
                out (x, i, lanes::toFloat (v2Lp.through (v2Hp.through (lanes::toDouble (in (x, i) * level (i))))));
            store (amp, &JubileeModel::v2Hp, v2Hp);
            store (amp, &JubileeModel::v2Lp, v2Lp);
        }
        {
            Gliding drive = load (amp, &JubileeModel::clipDrive), clip = load (amp, &JubileeModel::clipMix),
                    clean = load (amp, &JubileeModel::cleanMix);
            // Diode clipper, limited first to the range of its curve, which
            // then takes the run at once.
            std::array<std::array<float, SagSupply::runLength>, C> diode;
            const Channels curveIn = channelsOf (diode);
            for (int i = 0; i < m; ++i)
                out (curveIn, i, lanes::atMost (F (8.0f), lanes::atLeast (F (-8.0f), drive.step() * in (x, i) * over (i))));
            eachChannel<C> ([&] (auto c) { diodeCurve().run (diode[c].data(), m); });
            for (int i = 0; i < m; ++i)
            {
                const F s = level (i), a = in (x, i);
                out (x, i, clip.step() * (F (0.8f) * s * in (curveIn, i)) + clean.step() * a);
            }
            store (amp, &JubileeModel::clipDrive, drive);
            store (amp, &JubileeModel::clipMix, clip);
            store (amp, &JubileeModel::cleanMix, clean);
        }
        {
            Section clipHp = load (amp, &JubileeModel::clipHp);
            Stack tone = loadStack (amp);
            Gliding master = load (amp, &JubileeModel::masterGain);
            // A master at rest: its product and the stack's gain after the
            // loop, several samples at once, out of the recursions' way.
            if (master.resting)
            {
                for (int i = 0; i < m; ++i)
                    out (x, i, tone.run (clipHp.run (in (x, i))));
                eachChannel<C> ([&] (auto c)
                {
                    const float g = amp[c]->masterGain.value;
                    for (int i = 0; i < m; ++i)
                        x[c][i] = 3.0f * x[c][i] * g;
                });
            }
            else
                for (int i = 0; i < m; ++i)
                    out (x, i, F (3.0f) * tone.run (clipHp.run (in (x, i))) * master.step());
            store (amp, &JubileeModel::clipHp, clipHp);
            storeStack (amp, tone);
            store (amp, &JubileeModel::masterGain, master);
        }
        // The supply's gain computer follows each channel's output: its
        // smoothing's loop apart from its gains' (SagSupply::drive).
        eachChannel<C> ([&] (auto c) { amp[c]->powerAmp.sag.drive (x[c], m); });
    }

    static Channels at (const Channels& x, int start)
    {
        Channels c;
        eachChannel<C> ([&] (auto k) { c[k] = x[k] + start; });
        return c;
    }

    // A block of every channel in sub-blocks of valveSubBlock samples. The
    // preamp's first stage waits on nothing of the supply, so each
    // sub-block's first stage runs beside the supply runs of the one before
    // it; the filters after the power pair wait on nothing of the next
    // sub-block, so they run beside its sections before the second stage.
    // The filters that move per sub-block move for each stage at its own
    // sub-block, so each sample meets the same stages as in order.
    static void block (const Amps& amp, const Channels& x, int n)
    {
        auto length = [n] (int k) { return std::min (valveSubBlock, n - k * valveSubBlock); };
        const int blocks = (n + valveSubBlock - 1) / valveSubBlock;
        if (blocks < 1)
            return;
        eachChannel<C> ([&] (auto c) { amp[c]->preampFilters (length (0)); });
        firstStage (amp, x, length (0));
        Channels before = x;
        int beforeN = 0;
        for (int k = 0; k < blocks; ++k)
        {
            const int m = length (k);
            const Channels here = at (x, k * valveSubBlock);
            const bool next = k + 1 < blocks;
            eachChannel<C> ([&] (auto c) { amp[c]->laterFilters (m); });
            betweenStages (amp, here, m, before, beforeN);
            eachChannel<C> ([&] (auto c) { amp[c]->speakerStage (before[c], beforeN); });
            if (next)
                eachChannel<C> ([&] (auto c) { amp[c]->preampFilters (length (k + 1)); });

            Ahead ahead;
            ahead.inHp = load (amp, &JubileeModel::inHp);
            ahead.gain = load (amp, &JubileeModel::v1Gain);
            ahead.grid = loadGrid (amp, &JubileeModel::triode1, SagSupply::runLength);
            const Channels there = at (x, (k + 1) * valveSubBlock);
            for (int start = 0; start < m; start += SagSupply::runLength)
            {
                ahead.x = at (there, start);
                ahead.n = next ? std::max (0, std::min (SagSupply::runLength, length (k + 1) - start)) : 0;
                supplyRun (amp, at (here, start), std::min (SagSupply::runLength, m - start), ahead);
            }
            if (next)
            {
                store (amp, &JubileeModel::inHp, ahead.inHp);
                store (amp, &JubileeModel::v1Gain, ahead.gain);
                store (amp, &JubileeModel::triode1, ahead.grid);
            }
            eachChannel<C> ([&] (auto c) { amp[c]->powerStage (here[c], m); });
            before = here;
            beforeN = m;
        }
        betweenStages (amp, x, 0, before, beforeN);
        eachChannel<C> ([&] (auto c) { amp[c]->speakerStage (before[c], beforeN); });
    }
};

#if GRIVO_BLOCK_LEVELS
// The blocks at the wider instruction set (see amp/pedals/BlockLevels.h):
// the same operations in the same order, so the same samples.
template <std::size_t C>
__attribute__ ((target ("avx2"), flatten, noinline)) void blockAvx2 (const typename Stages<C>::Amps& amp,
                                                                      const typename Stages<C>::Channels& x, int n)
{
    Stages<C>::block (amp, x, n);
}
#endif

template <std::size_t C>
void blockAtLevel (const typename Stages<C>::Amps& amp, const typename Stages<C>::Channels& x, int n)
{
#if GRIVO_BLOCK_LEVELS
    if (blockLevel() != BlockLevel::baseline)
        return blockAvx2<C> (amp, x, n);
#endif
    Stages<C>::block (amp, x, n);
}
} // namespace

// Two amplifiers play two channels (dual mono) side by side. Each channel's
// result is the same as its own process().
void JubileeModel::processPair (JubileeModel& left, float* l, JubileeModel& right, float* r, int n)
{
    for (auto* amp : { &left, &right })
    {
        if (amp->dirty)
            amp->updateTargets();
        amp->powerAmp.speaker.followCabinet (amp->cabinet);
    }
    blockAtLevel<2> ({ &left, &right }, { l, r }, n);
}

void JubileeModel::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    powerAmp.speaker.followCabinet (cabinet);
    blockAtLevel<1> ({ this }, { samples }, n);
}

void JubileeModel::subBlock (float* x, int m)
{
    blockAtLevel<1> ({ this }, { x }, m);
}

void JubileeModel::powerStage (float* x, int n)
{
    outputFilters (n);
    applyGlide (powerDrive, x, n);
    powerAmp.power.processBlock (x, n);
}

void JubileeModel::speakerStage (float* x, int n)
{
    powerAmp.speaker.processBlock (x, n);
    applyGlide (outputLevel, x, n);
    for (int i = 0; i < n; ++i)
        x[i] *= 1.072f;
}

} // namespace amp
