// Every knob of every pedal against what its label promises: one measured
// property per knob (louder, more distortion, brighter, faster, wetter,
// longer ...) compared with the knob at 0 and at 10, the other knobs at their
// defaults. The table is keyed by the pedal definition table, so a knob
// without a row fails, and a knob that does nothing or works backwards shows
// as its own failure.
#include "PedalKnobs.h"

#include "amp/pedals/PedalDefs.h"
#include "amp/pedals/PedalList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace pedal_knob_direction_test
{

namespace
{
constexpr double rate = 96000.0; // the 2x oversampled rate of a 48 kHz session

std::vector<float> sine (double hz, float amplitude, double seconds, double startSeconds = 0.0)
{
    std::vector<float> v ((size_t) (rate * seconds));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (double) i >= startSeconds * rate ? amplitude * (float) std::sin (2.0 * M_PI * hz * (double) i / rate) : 0.0f;
    return v;
}

std::vector<float> impulse (double seconds, float height)
{
    std::vector<float> v ((size_t) (rate * seconds), 0.0f);
    v[0] = height;
    return v;
}

// A pedal of `type` with every knob at its default but knob `knob` at `value`,
// prepared at the oversampled rate.
struct Rig
{
    std::unique_ptr<amp::PedalSlot> slot = std::make_unique<amp::PedalSlot>();
    amp::Pedal* pedal = nullptr;

    Rig (int type, size_t knob, float value)
    {
        const auto fields = pedaltest::knobFields (*slot, type);
        const auto& knobs = pedalDefs()[(size_t) type - 1].knobs;
        for (size_t i = 0; i < fields.size(); ++i)
            *fields[i] = i == knob ? value : knobs[i].defaultValue;
        pedal = slot->pedalFor (type);
        pedal->prepare (rate);
        pedal->update();
    }

    std::vector<float> run (std::vector<float> samples)
    {
        pedal->reset();
        for (auto& s : samples)
            s = pedal->process (s);
        return samples;
    }
};

double rms (const std::vector<float>& v, double fromSeconds, double toSeconds)
{
    const auto a = (size_t) (fromSeconds * rate), b = std::min (v.size(), (size_t) (toSeconds * rate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, b - a));
}

// The amplitude of the component at `hz` over a window of whole cycles.
double amplitudeAt (const std::vector<float>& v, double hz, double fromSeconds, double toSeconds)
{
    const auto a = (size_t) (fromSeconds * rate), b = std::min (v.size(), (size_t) (toSeconds * rate));
    double c = 0.0, s = 0.0;
    for (size_t i = a; i < b; ++i)
    {
        const double phase = 2.0 * M_PI * hz * (double) i / rate;
        c += v[i] * std::cos (phase);
        s += v[i] * std::sin (phase);
    }
    return 2.0 * std::hypot (c, s) / (double) (b - a);
}

// The share of the output's power that is not the fundamental (nor DC).
double distortion (const std::vector<float>& v, double hz)
{
    const double from = 0.25, to = 0.5; // whole cycles of 220 Hz
    const auto a = (size_t) (from * rate), b = (size_t) (to * rate);
    double mean = 0.0;
    for (size_t i = a; i < b; ++i)
        mean += v[i];
    mean /= (double) (b - a);
    double total = 0.0;
    for (size_t i = a; i < b; ++i)
        total += (v[i] - mean) * (v[i] - mean);
    total /= (double) (b - a);
    const double fundamental = amplitudeAt (v, hz, from, to);
    return total > 0.0 ? std::max (0.0, 1.0 - 0.5 * fundamental * fundamental / total) : 0.0;
}

// Gain of the pedal for a steady sine at `hz` of the given amplitude.
double gainAt (int type, size_t knob, float value, double hz, float amplitude)
{
    Rig rig (type, knob, value);
    const auto out = rig.run (sine (hz, amplitude, 0.5));
    return rms (out, 0.3, 0.5) / (amplitude / std::sqrt (2.0));
}

// The swing of a steady tone's short-time level: how often it crosses its
// mean (rate) and how far it moves (depth).
struct Swing
{
    int crossings = 0;
    double depth = 0.0;
};

Swing swingOf (const std::vector<float>& v)
{
    const int window = (int) (rate * 0.004);
    std::vector<double> level;
    for (size_t start = (size_t) (rate * 0.2); start + (size_t) window <= v.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) v[start + (size_t) i] * v[start + (size_t) i];
        level.push_back (std::sqrt (sum / window));
    }
    double mean = 0.0;
    for (double l : level)
        mean += l;
    mean /= (double) level.size();
    double variance = 0.0;
    for (double l : level)
        variance += (l - mean) * (l - mean);
    const double deviation = std::sqrt (variance / (double) level.size());

    Swing swing;
    swing.depth = mean > 0.0 ? deviation / mean : 0.0;
    // Crossings of the mean with a hysteresis of a fifth of the deviation.
    int side = 0;
    for (double l : level)
    {
        const int now = l > mean + 0.2 * deviation ? 1 : (l < mean - 0.2 * deviation ? -1 : 0);
        if (now != 0 && now != side)
        {
            if (side != 0)
                ++swing.crossings;
            side = now;
        }
    }
    return swing;
}

Swing swingAt (int type, size_t knob, float value)
{
    Rig rig (type, knob, value);
    return swingOf (rig.run (sine (700.0, 0.3f, 4.2)));
}

// Energy of the output from `fromSeconds` on, over the whole output's.
double tailShare (const std::vector<float>& v, double fromSeconds)
{
    double all = 0.0, tail = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        all += (double) v[i] * v[i];
        if ((double) i >= fromSeconds * rate)
            tail += (double) v[i] * v[i];
    }
    return all > 0.0 ? tail / all : 0.0;
}

// What one knob promises, as a number that must grow from 0 to 10 ("more")
// or shrink ("less").
struct Promise
{
    const char* what;
    bool grows;
    std::function<double (int type, size_t knob, float value)> measure;
};

Promise louder { "louder", true, [] (int t, size_t k, float v) { return gainAt (t, k, v, 440.0, 0.05f); } };

Promise moreDistortion { "more distortion", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return distortion (rig.run (sine (220.0, 0.05f, 0.5)), 220.0);
} };

// Quiet tones, so that the clipping stages stay near their linear part.
double brightness (int t, size_t k, float v, float amplitude = 0.001f)
{
    return gainAt (t, k, v, 3200.0, amplitude) / gainAt (t, k, v, 320.0, amplitude);
}
Promise brighter { "brighter", true, [] (int t, size_t k, float v) { return brightness (t, k, v); } };
Promise darker { "darker", false, [] (int t, size_t k, float v) { return brightness (t, k, v); } };
// Envelope-driven filters move with the level: louder tones, short of
// driving the sweep to its end at the middle of the knob.
Promise brighterWhenLoud { "brighter on loud playing", true, [] (int t, size_t k, float v) { return brightness (t, k, v, 0.3f); } };
Promise brighterWhenPlayed { "brighter as the envelope moves it", true, [] (int t, size_t k, float v) { return brightness (t, k, v, 0.02f); } };

// The envelope filter's sweep on the same playing, heard through its
// low-pass response (its first knob at 0): a tone well above the corner
// passes more as the corner rises. (Tones near the corner meet its
// resonance, which makes a ratio of two tones ambiguous.)
Promise opensFurther { "opens further on the same playing", true, [] (int t, size_t k, float v)
{
    const auto level = [&] (double hz)
    {
        Rig rig (t, k, v);
        *pedaltest::knobFields (*rig.slot, t)[0] = 0.0f;
        rig.pedal->update();
        return rms (rig.run (sine (hz, 0.02f, 0.5)), 0.3, 0.5);
    };
    return level (3200.0);
} };

Promise moreBass { "more bass", true, [] (int t, size_t k, float v)
{
    return gainAt (t, k, v, 80.0, 0.001f) / gainAt (t, k, v, 1000.0, 0.001f);
} };

Promise bandAt (double hz)
{
    return { "more of its band", true, [hz] (int t, size_t k, float v) { return gainAt (t, k, v, hz, 0.01f); } };
}

// Loud over quiet output level: compression narrows it.
Promise moreCompression { "more compression", false, [] (int t, size_t k, float v)
{
    return gainAt (t, k, v, 440.0, 0.5f) * 0.5 / (gainAt (t, k, v, 440.0, 0.01f) * 0.01);
} };

// The output's first half millisecond after a loud onset, over its level
// once settled: a faster attack clamps the onset sooner.
Promise fasterAttack { "faster attack", false, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    const auto out = rig.run (sine (2000.0, 0.5f, 0.4, 0.2));
    return rms (out, 0.2, 0.2005) / rms (out, 0.35, 0.4);
} };

// After loud playing stops, the level of the quiet playing that follows: a
// faster release recovers sooner.
Promise fasterRelease { "faster release", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    auto in = sine (440.0, 0.5f, 0.7);
    for (size_t i = (size_t) (0.5 * rate); i < in.size(); ++i)
        in[i] *= 0.02f;
    const auto out = rig.run (in);
    return rms (out, 0.55, 0.65);
} };

// A tone at -50 dBFS: a higher threshold closes on it.
Promise higherThreshold { "closes on a quieter signal", false, [] (int t, size_t k, float v)
{
    return gainAt (t, k, v, 440.0, 0.00316f);
} };

// Loud playing, then a tone below the threshold: a longer decay keeps more
// of it while the gate closes.
Promise longerDecay { "closes more slowly", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    auto in = sine (440.0, 0.3f, 1.0);
    for (size_t i = (size_t) (0.3 * rate); i < in.size(); ++i)
        in[i] *= 0.001f;
    const auto out = rig.run (in);
    return rms (out, 0.35, 0.6);
} };

Promise faster { "faster modulation", true, [] (int t, size_t k, float v) { return (double) swingAt (t, k, v).crossings; } };
Promise deeper { "deeper modulation", true, [] (int t, size_t k, float v) { return swingAt (t, k, v).depth; } };
Promise steadierLevel { "vibrato: a steadier level than the chorus mix", false,
                        [] (int t, size_t k, float v) { return swingAt (t, k, v).depth; } };

// The time of the strongest echo of an impulse, past the dry sound.
double echoTime (const std::vector<float>& out, double fromSeconds)
{
    size_t at = (size_t) (fromSeconds * rate);
    for (size_t i = at; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[at]))
            at = i;
    return (double) at / rate;
}

Promise longerDelay { "longer delay", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return echoTime (rig.run (impulse (0.5, 0.5f)), 0.005);
} };
Promise louderRepeats { "louder repeats", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return rms (rig.run (impulse (0.5, 0.5f)), 0.01, 0.5);
} };
// The echo's default time is 134 ms: from 200 ms on only the second and
// later repeats sound.
Promise moreRepeats { "more repeats", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return rms (rig.run (impulse (1.5, 0.5f)), 0.2, 1.5);
} };

// The flanger's sweep centre: a shorter delay, so its comb sits higher.
Promise shorterSweepDelay { "shorter delay (higher comb)", false, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return echoTime (rig.run (impulse (0.05, 0.5f)), 0.00015);
} };

Promise ringsLonger { "rings longer", true, [] (int t, size_t k, float v)
{
    Rig rig (t, k, v);
    return tailShare (rig.run (impulse (0.3, 0.01f)), 0.005);
} };

// The octave divider on a steady 220 Hz tone.
Promise octaveComponent (double hz)
{
    return { "more of its octave", true, [hz] (int t, size_t k, float v)
    {
        Rig rig (t, k, v);
        return amplitudeAt (rig.run (sine (220.0, 0.3f, 0.6)), hz, 0.2, 0.6);
    } };
}

struct Row
{
    const char* pedal;
    const char* knob;
    Promise promise;
    // Compared at the ends only: a switch (two or three positions), or a
    // measure that follows the knob only from end to end.
    bool endsOnly = false;
};

std::vector<Row> rows()
{
    return {
        { "comp", "output", louder },          { "comp", "sens", moreCompression },
        { "fuzz", "volume", louder },          { "fuzz", "fuzz", moreDistortion },
        { "od", "drive", moreDistortion },     { "od", "tone", brighter },          { "od", "level", louder },
        { "boost", "boost", louder },
        { "ds", "level", louder },             { "ds", "tone", brighter },          { "ds", "dist", moreDistortion },
        { "fet", "input", moreCompression },   { "fet", "output", louder },
        { "fet", "attack", fasterAttack },     { "fet", "release", fasterRelease },
        { "klon", "gain", moreDistortion },    { "klon", "treble", brighter },      { "klon", "output", louder },
        { "muff", "volume", louder },          { "muff", "tone", brighter },        { "muff", "sustain", moreDistortion },
        { "delay", "rate", longerDelay },      { "delay", "echo", louderRepeats },  { "delay", "intensity", moreRepeats },
        { "geq", "b100", bandAt (100) },       { "geq", "b200", bandAt (200) },     { "geq", "b400", bandAt (400) },
        { "geq", "b800", bandAt (800) },       { "geq", "b1k6", bandAt (1600) },    { "geq", "b3k2", bandAt (3200) },
        { "geq", "b6k4", bandAt (6400) },      { "geq", "level", louder },
        { "wah", "pedal", brighter },          { "wah", "auto", brighterWhenPlayed },
        { "oct", "oct2", octaveComponent (55) }, { "oct", "direct", octaveComponent (220) },
        { "oct", "oct1", octaveComponent (110) },
        // The level swing of a steady tone through a swept comb is a rough
        // measure: it follows rate and depth from end to end.
        { "chorus", "rate", faster },          { "chorus", "depth", deeper, true },
        { "flanger", "manual", shorterSweepDelay }, { "flanger", "depth", deeper, true }, { "flanger", "rate", faster, true },
        { "flanger", "res", ringsLonger },
        { "phaser", "speed", faster },
        { "vibe", "speed", faster },           { "vibe", "intensity", deeper, true }, { "vibe", "volume", louder },
        { "vibe", "mode", steadierLevel, true },
        // Mode runs from low-pass through band-pass to high-pass; a high drive
        // sweeps up on a hard attack, a low one down.
        { "envf", "mode", brighter, true },    { "envf", "peak", ringsLonger },     { "envf", "gain", opensFurther },
        { "envf", "range", brighterWhenLoud, true }, { "envf", "drive", brighterWhenLoud, true },
        { "ns", "threshold", higherThreshold }, { "ns", "decay", longerDecay },
        { "sd1", "level", louder },            { "sd1", "tone", brighter },         { "sd1", "drive", moreDistortion },
        { "bd2", "level", louder },            { "bd2", "tone", brighter },         { "bd2", "gain", moreDistortion },
        // The filter knob of this circuit closes a low-pass.
        { "rat", "distortion", moreDistortion }, { "rat", "filter", darker },       { "rat", "volume", louder },
        { "hm2", "level", louder },            { "hm2", "low", moreBass },          { "hm2", "high", brighter },
        { "hm2", "dist", moreDistortion },
        // Blend runs from the clean path to the drive path.
        { "bassdi", "level", louder },         { "bassdi", "blend", moreDistortion }, { "bassdi", "treble", brighter },
        { "bassdi", "bass", moreBass },        { "bassdi", "drive", moreDistortion }, { "bassdi", "presence", bandAt (1800) },
        { "b7k", "level", louder },            { "b7k", "blend", moreDistortion },  { "b7k", "drive", moreDistortion },
        { "b7k", "bass", moreBass },           { "b7k", "lomid", bandAt (500) },    { "b7k", "himid", bandAt (1500) },
        { "b7k", "treble", brighter },         { "b7k", "grunt", moreBass },
    };
}
} // namespace

TEST (PedalKnobs, EveryKnobMovesItsPedalTheWayItsLabelPromises)
{
    const auto table = rows();
    const auto& defs = pedalDefs();
    for (size_t t = 0; t < defs.size(); ++t)
        for (size_t k = 0; k < defs[t].knobs.size(); ++k)
        {
            const auto& def = defs[t];
            const auto& knob = def.knobs[k];
            const auto row = std::find_if (table.begin(), table.end(), [&] (const Row& r)
            {
                return std::strcmp (r.pedal, def.id) == 0 && std::strcmp (r.knob, knob.key) == 0;
            });
            SCOPED_TRACE (std::string (def.name) + ", " + knob.label);
            ASSERT_NE (row, table.end()) << "no promise listed for this knob";

            // From the middle of the scale to either end the pedal moves the
            // promised way, and from end to end clearly so (5 % at least).
            const int type = (int) t + 1;
            const double atMin = row->promise.measure (type, k, 0.0f);
            const double atMid = row->promise.measure (type, k, 5.0f);
            const double atMax = row->promise.measure (type, k, 10.0f);
            ASSERT_TRUE (std::isfinite (atMin) && std::isfinite (atMid) && std::isfinite (atMax));
            const double sign = row->promise.grows ? 1.0 : -1.0;
            const auto shown = [&] { return std::string (row->promise.what) + ": " + std::to_string (atMin) + " at 0, "
                                            + std::to_string (atMid) + " at 5, " + std::to_string (atMax) + " at 10"; };
            if (! row->endsOnly)
            {
                EXPECT_GT (sign * (atMid - atMin), 0.0) << shown();
                EXPECT_GT (sign * (atMax - atMid), 0.0) << shown();
            }
            const double from = row->promise.grows ? atMin : atMax, to = row->promise.grows ? atMax : atMin;
            EXPECT_GT (to, from * 1.05 + 1.0e-9) << shown();
        }
}
} // namespace pedal_knob_direction_test
