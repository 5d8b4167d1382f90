// Tone controls turn the way their labels say, on every amplifier and at a
// level low enough for the circuit to stay linear: treble, high and presence
// raise the top, bass and low raise the bottom, middle raises the middle, and
// the cut control takes the top away.
#include "amp/AmpRegistry.h"
#include "amp/pedals/filter/BlackWah.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace tone_knobs_test
{

namespace
{
constexpr double rate = 96000.0;
const double bands[] = { 100.0, 800.0, 5000.0 };

// Output level in dB at each of the three bands of a quiet three-tone input.
std::vector<double> bandLevels (const amp::AmpFactory& make, const std::string& id, float value)
{
    auto model = make();
    model->prepare (rate, 512);
    const auto params = model->params();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].id == id)
            model->setParam ((int) i, value);
    model->reset();

    const int settle = (int) (0.4 * rate), measure = (int) (0.2 * rate);
    std::vector<float> x ((size_t) (settle + measure));
    for (size_t i = 0; i < x.size(); ++i)
        for (double f : bands)
            x[i] += 0.0005f * (float) std::sin (2.0 * M_PI * f * (double) i / rate);
    for (size_t off = 0; off < x.size(); off += 512)
        model->process (x.data() + off, (int) std::min<size_t> (512, x.size() - off));

    std::vector<double> levels;
    for (double f : bands)
    {
        std::complex<double> sum = 0.0;
        for (int i = settle; i < settle + measure; ++i)
            sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * f * i / rate);
        levels.push_back (20.0 * std::log10 (std::abs (sum) / measure + 1e-30));
    }
    return levels;
}
} // namespace

TEST (ToneKnobs, EveryAmplifierTurnsItsToneControlsTheLabelledWay)
{
    // Knob id, the band it moves (0 low, 1 middle, 2 top) and which way.
    const struct { const char* id; int band; double sign; } controls[] = {
        { "treble", 2, 1 }, { "high", 2, 1 }, { "presence", 2, 1 }, { "cut", 2, -1 },
        { "bass", 0, 1 }, { "low", 0, 1 }, { "middle", 1, 1 }, { "mid", 1, 1 },
    };
    int checked = 0;
    for (const auto& make : amp::ampFactories())
    {
        const auto probe = make();
        if (probe->id() == "nam")
            continue; // its tone acts on a loaded capture only
        for (const auto& spec : probe->params())
            for (const auto& c : controls)
                if (spec.id == c.id && spec.choices.empty())
                {
                    const auto down = bandLevels (make, spec.id, spec.min + 0.2f * (spec.max - spec.min));
                    const auto up = bandLevels (make, spec.id, spec.min + 0.8f * (spec.max - spec.min));
                    EXPECT_GT (c.sign * (up[(size_t) c.band] - down[(size_t) c.band]), 1.0)
                        << probe->name() << " " << spec.id << ": " << down[(size_t) c.band] << " dB at 20 %, "
                        << up[(size_t) c.band] << " dB at 80 %";
                    ++checked;
                }
    }
    EXPECT_GT (checked, 30);
}

// The wah's band-pass follows the pedal from 420 Hz at the heel to 2200 Hz at
// the toe on a logarithmic law, its Q falls from 7 to 3.5, and its gain keeps
// (2.2 + 1.6 p) / Q. Centre and Q are read back from the filter's
// coefficients: g = a2 / a1 = tan(pi f / rate), 1/Q = (1/a1 - 1) / g - g.
TEST (ToneKnobs, WahCentreAndQFollowThePedal)
{
    for (double position : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        amp::BlackWah w;
        w.prepare (rate);
        w.setPosition (position);
        const double g = (double) w.a2 / w.a1;
        const double centre = std::atan (g) * rate / M_PI;
        const double q = 1.0 / ((1.0 / w.a1 - 1.0) / g - g);
        const double expectedQ = 7.0 - 3.5 * position;
        EXPECT_NEAR (centre, 420.0 * std::pow (2200.0 / 420.0, position), 0.5) << position;
        EXPECT_NEAR (q, expectedQ, 2e-3 * expectedQ) << position;
        EXPECT_NEAR ((double) w.a3 / w.a2, g, 1e-5 * g) << position;
        EXPECT_NEAR (w.bandPassGain, (2.2 + 1.6 * position) / expectedQ, 1e-6) << position;
    }
}
} // namespace tone_knobs_test
