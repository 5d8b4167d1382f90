// Prints a digest of every pedal's output, bit for bit, at a few knob
// settings, two rates, every block level this processor runs and both ways
// of feeding it (one sample at a time and in blocks of uneven sizes). Two
// builds of the pedals that print the same lines give the same samples:
// run it before and after a change that is meant to leave the sound alone
// and compare the output with diff.
//
//   grivo-pedal-digest > before.txt   ...   grivo-pedal-digest | diff before.txt -
#include "amp/pedals/PedalBoard.h"
#include "amp/pedals/PedalDefs.h"

#include "amp/pedals/PedalKnobs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// A guitar-like test signal: a swept tone rising from quiet to loud enough
// to drive every clipper hard, noise bursts, a stretch of silence (for the
// gates, the envelopes' release and the echoes' tails) and a last very
// loud burst.
std::vector<float> testSignal (double rate)
{
    const int n = (int) (rate * 0.6);
    std::vector<float> x ((size_t) n);
    std::uint32_t noise = 12345u;
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double freq = 80.0 * std::pow (40.0, t / 0.6);
        phase += 2.0 * M_PI * freq / rate;
        noise = noise * 1664525u + 1013904223u;
        const float white = (float) ((double) (noise >> 8) / 8388608.0 - 1.0);
        float v = 0.0f;
        if (t < 0.3)
            v = (float) ((0.02 + 1.5 * t) * std::sin (phase));
        else if (t < 0.36)
            v = 0.4f * white;
        else if (t < 0.5)
            v = 0.0f;
        else
            v = (float) (3.0 * std::sin (phase)) + 0.5f * white;
        x[(size_t) i] = v;
    }
    return x;
}

std::uint64_t digest (const std::vector<float>& samples)
{
    std::uint64_t h = 1469598103934665603ull;
    for (float s : samples)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Setting
{
    const char* name;
    float (*knob) (int index, float defaultValue);
};

const Setting settings[] = {
    { "defaults", [] (int, float d) { return d; } },
    { "zero", [] (int, float) { return 0.0f; } },
    { "ten", [] (int, float) { return 10.0f; } },
    { "mixed", [] (int i, float) { return (float) ((i * 7 + 3) % 11); } },
};

// Renders the signal through a fresh slot's pedal of `type`; the knobs move
// to `second` two thirds of the way through, so that glides and redesigns
// run too.
std::vector<float> render (int type, const Setting& first, const Setting& second, int choice, double rate,
                           bool blocks)
{
    auto slot = std::make_unique<amp::PedalSlot>();
    slot->prepare (rate);
    auto* pedal = slot->pedalFor (type);
    const auto& def = amp::pedalDefs()[(size_t) (type - 1)];
    auto setKnobs = [&] (const Setting& s)
    {
        auto fields = pedaltest::knobFields (*slot, type);
        for (size_t i = 0; i < fields.size(); ++i)
            *fields[i] = s.knob ((int) i, def.knobs[i].defaultValue);
        slot->get<amp::FetComp>().ratio = choice % 5;
        slot->get<amp::SilverBoost>().bright = choice % 2;
        pedal->update();
    };
    setKnobs (first);

    auto samples = testSignal (rate);
    const int n = (int) samples.size();
    const int change = 2 * n / 3;
    static const int blockSizes[] = { 1, 7, 64, 200, 333, 96, 5 };
    int at = 0, k = 0;
    while (at < n)
    {
        int m = blocks ? blockSizes[k++ % 7] : 1;
        if (at < change && at + m > change)
            m = change - at;
        if (at + m > n)
            m = n - at;
        if (at == change)
            setKnobs (second);
        if (blocks)
            pedal->processBlock (samples.data() + at, m);
        else
            for (int i = 0; i < m; ++i)
                samples[(size_t) (at + i)] = pedal->process (samples[(size_t) (at + i)]);
        at += m;
    }
    return samples;
}
} // namespace

int main()
{
    const struct
    {
        amp::BlockLevel level;
        const char* name;
    } levels[] = { { amp::BlockLevel::baseline, "baseline" },
                   { amp::BlockLevel::avx2, "avx2" },
                   { amp::BlockLevel::avx512, "avx512" } };

    for (int type = 1; type <= amp::PedalSlot::numTypes; ++type)
        for (size_t s = 0; s < std::size (settings); ++s)
            for (double rate : { 96000.0, 176400.0 })
            {
                const auto& first = settings[s];
                const auto& second = settings[(s + 1) % std::size (settings)];
                const int choice = (int) s + type;
                std::printf ("%2d %-14s %-9s %6.0f sample   %016llx\n", type, amp::pedalDefs()[(size_t) (type - 1)].name,
                             first.name, rate, (unsigned long long) digest (render (type, first, second, choice, rate, false)));
                for (const auto& level : levels)
                {
                    if (! amp::setBlockLevel (level.level))
                        continue;
                    std::printf ("%2d %-14s %-9s %6.0f %-8s %016llx\n", type, amp::pedalDefs()[(size_t) (type - 1)].name,
                                 first.name, rate, level.name,
                                 (unsigned long long) digest (render (type, first, second, choice, rate, true)));
                }
                amp::setBlockLevel (amp::BlockLevel::baseline);
            }
    return 0;
}
