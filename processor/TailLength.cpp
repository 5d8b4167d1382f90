#include "processor/TailLength.h"

#include "amp/SpringLine.h"
#include "amp/pedals/delay/PinkEcho.h"
#include "amp/pedals/modulation/PurpleFlange.h"
#include "amp/pedals/PedalList.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace grivo
{
namespace
{
constexpr double infinite = std::numeric_limits<double>::infinity();

// Passes round a loop of gain `loopGain` (below 1) until what went in first
// at level `firstLevel` has fallen `depthDb` below the input: the first
// pass comes back at that level, each later one `loopGain` lower, and the
// ring ends as the last pass that still stands above the depth ends (a
// pass further, as this once counted, overstated every tail by a delay).
double passesToFade (double depthDb, double firstLevel, double loopGain)
{
    const double belowInput = depthDb + 20.0 * std::log10 (firstLevel);
    if (belowInput <= 0.0)
        return 0.0;
    if (loopGain <= 1e-6)
        return 1.0;
    return 1.0 + std::floor (belowInput / (-20.0 * std::log10 (loopGain)));
}

// The gain of a first-order section at `hz`.
double gainAt (const amp::OnePole& section, double hz, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / rate);
    return std::abs ((section.b0 + section.b1 * z1) / (1.0 + section.a1 * z1));
}

// The echo's loop at its loudest over the audible band: the feedback through
// the repeats' two low-passes and the line's high-pass (which keeps the
// lowest notes from building up, at 60 Hz as the pedal has it).
double echoLoopGain (const amp::PinkEcho& pedal)
{
    amp::OnePole highPass;
    highPass.design (amp::OnePole::HighPass, 60.0, pedal.sampleRate);
    double peak = 0.0;
    for (int k = 0; k <= 120; ++k)
    {
        const double hz = 20.0 * std::pow (1000.0, k / 120.0);
        peak = std::max (peak, gainAt (pedal.firstLp, hz, pedal.sampleRate) * gainAt (pedal.secondLp, hz, pedal.sampleRate)
                                   * gainAt (highPass, hz, pedal.sampleRate));
    }
    return pedal.feedback * peak;
}
} // namespace

double echoTailSeconds (float repeatRate, float echo, float intensity)
{
    // The pedal's own update gives the delay, the echo's level and the
    // feedback for these knobs (at its default rate; only the time is read).
    amp::PinkEcho pedal;
    pedal.rate = repeatRate;
    pedal.echo = echo;
    pedal.intensity = intensity;
    pedal.update();
    if (pedal.echoMix <= 0.0f)
        return 0.0;
    // The saturation in the loop only ever lowers a repeat: from a loop gain
    // of one up, the repeats hold their level for good.
    const double loopGain = echoLoopGain (pedal);
    if (loopGain >= 1.0)
        return infinite;
    const double longestDelay = pedal.targetDelay / pedal.sampleRate * 1.0025; // with the wobble
    return passesToFade (repeatDepthDb, pedal.echoMix, loopGain) * longestDelay;
}

double flangeTailSeconds (float manual, float depth, float resonance)
{
    amp::PurpleFlange pedal;
    pedal.manual = manual;
    pedal.depth = depth;
    pedal.res = resonance;
    pedal.update();
    // Each pass round the loop loses the same share whatever the delay, so a
    // note played where the sweep's delay is longest rings the longest: the
    // top of the sweep, an octave above the manual's delay at full depth,
    // sets the pace (the sweep moves on during the ring, which only shortens
    // it).
    const double longestDelay = pedal.centreDelayMs * std::exp2 ((double) pedal.sweep) / 1000.0;
    return passesToFade (combDepthDb, 1.0, pedal.feedback) * longestDelay;
}

double springTailSeconds (float reverb)
{
    // The tank's slowest spring, in decibels a second: each returns what it
    // carries through its damping low-pass, whose corner peaks a little above
    // unity. Measured once on a tank as the amplifiers prepare it (which
    // allocates its lines, so the processor asks for it once as it is made).
    static const double decibelsPerSecond = []
    {
        amp::SpringReverb tank;
        tank.prepare (48000.0);
        double slowest = infinite;
        for (size_t j = 0; j < tank.reverbLines.size(); ++j)
        {
            const auto& damping = tank.reverbLines[j].damping;
            double peak = 0.0;
            for (int k = 0; k <= 120; ++k)
            {
                const double hz = 20.0 * std::pow (1000.0, k / 120.0);
                const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / damping.sampleRate), z2 = z1 * z1;
                peak = std::max (peak, std::abs ((damping.b0 + damping.b1 * z1 + damping.b2 * z2)
                                                 / (1.0 + damping.a1 * z1 + damping.a2 * z2)));
            }
            const double perPass = -20.0 * std::log10 (amp::SpringLine::feedback * peak);
            slowest = std::min (slowest, perPass / amp::SpringReverb::lineDelays[j]);
        }
        return slowest;
    }();
    if (reverb <= 0.0f)
        return 0.0;
    // The amplifiers' wet level: up to 1.6 at full reverb, by the knob's
    // power of 1.5.
    const double wet = 1.6 * std::pow (reverb / 10.0, 1.5);
    return std::max (0.0, springDepthDb + 20.0 * std::log10 (wet)) / decibelsPerSecond;
}

double chainTailSeconds (const TailSettings& settings)
{
    constexpr int echoType = amp::pedalType<amp::PinkEcho>, flangeType = amp::pedalType<amp::PurpleFlange>;
    double seconds = chainRingSeconds + settings.responseSeconds + springTailSeconds (settings.springReverb);
    for (const auto& pedal : settings.pedals)
    {
        if (! pedal.on)
            continue;
        if (pedal.type == echoType)
            seconds += echoTailSeconds (pedal.knobs[0], pedal.knobs[1], pedal.knobs[2]);
        else if (pedal.type == flangeType)
            seconds += flangeTailSeconds (pedal.knobs[0], pedal.knobs[1], pedal.knobs[3]);
    }
    return seconds > longestFiniteTailSeconds ? infinite : seconds;
}
} // namespace grivo
