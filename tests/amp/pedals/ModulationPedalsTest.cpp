#include "amp/pedals/delay/PinkEcho.h"
#include "amp/pedals/modulation/AquaChorus.h"
#include "amp/pedals/modulation/OrangePhase.h"
#include "amp/pedals/modulation/PurpleFlange.h"
#include "amp/pedals/modulation/SwirlVibe.h"
#include "amp/pedals/pitch/BlueOctave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace modulation_pedals_test
{

TEST (ModulationPedals, DelayLinesAreSizedForThePreparedRate)
{
    struct Case { double rate; size_t echo, modulation; };
    for (const auto& c : { Case { 48000, 16384, 1024 }, Case { 96000, 32768, 2048 }, Case { 192000, 65536, 4096 },
                           Case { 384000, 131072, 8192 } })
    {
        amp::PinkEcho e;
        amp::AquaChorus ch;
        amp::PurpleFlange f;
        e.prepare (c.rate);
        ch.prepare (c.rate);
        f.prepare (c.rate);
        EXPECT_EQ (e.line.buffer.size(), c.echo) << c.rate;
        EXPECT_EQ (ch.line.buffer.size(), c.modulation) << c.rate;
        EXPECT_EQ (f.line.buffer.size(), c.modulation) << c.rate;
    }
}

TEST (ModulationPedals, EchoRepeatsAtItsDelayTimeAndEchoZeroIsDry)
{
    const double rate = 48000.0;
    amp::PinkEcho e;
    e.rate = 10.0f;
    e.intensity = 0.0f;
    e.prepare (rate);
    std::vector<float> out ((size_t) rate / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = e.process (i == 0 ? 1.0f : 0.0f);
    size_t peak = 1;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::fabs (out[i]) > std::fabs (out[peak]))
            peak = i;
    EXPECT_NEAR ((double) peak, 0.3 * rate, 0.0025 * 0.3 * rate + 60);

    amp::PinkEcho dry;
    dry.echo = 0.0f;
    dry.prepare (rate);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = (float) std::sin (0.01 * i);
        ASSERT_EQ (dry.process (x), x);
    }
}

TEST (ModulationPedals, OctaveBelowItsGatePlaysTheDirectPathAlone)
{
    amp::BlueOctave o;
    o.direct = 10.0f;
    o.oct1 = 10.0f;
    o.oct2 = 10.0f;
    o.prepare (96000.0);
    for (int i = 0; i < 9600; ++i)
    {
        const float x = 0.001f * (float) std::sin (2.0 * M_PI * 100.0 * i / 96000.0);
        ASSERT_EQ (o.process (x), 2.83f * x);
    }
}

TEST (ModulationPedals, PhaserStartsAsFourPlainDelaysAfterReset)
{
    amp::OrangePhase p;
    p.prepare (48000.0);
    p.reset();
    const float y0 = p.process (1.0f);
    EXPECT_EQ (y0, 0.75f);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (p.process (0.0f), 0.0f) << i;
    EXPECT_EQ (p.process (0.0f), 0.75f);
}

namespace
{
// Rates the boards run at: 2x and 4x of 44.1 to 96 kHz hosts.
const double preparedRates[] { 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

// Centroid, in samples, of a low-pass biquad's response to a click: the group
// delay at low frequencies that the modulated read's click passes through.
double lowPassDelay (double cornerHz, double rate)
{
    amp::Biquad lp;
    amp::designSection (lp, amp::Biquad::LowPass, rate, cornerHz, -3.0, 0.0);
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < (int) (rate * 0.01); ++i)
    {
        const double y = amp::runSection (lp, i == 0 ? 1.0f : 0.0f);
        moment += i * y;
        sum += y;
    }
    return moment / sum;
}

struct Click
{
    double outSeconds; // when the delayed click came out
    double delayMs;
};

// Feeds a small click every `spacingMs` and measures, for each, the delay of
// the wet copy from the centroid of the output between two clicks.
template <typename P>
std::vector<Click> clickDelays (P& pedal, double rate, double seconds, double spacingMs, double lowPassHz)
{
    const int spacing = (int) (rate * spacingMs / 1000.0);
    const double filterDelay = lowPassDelay (lowPassHz, rate);
    std::vector<Click> clicks;
    const int total = (int) (rate * seconds);
    for (int start = 0; start + spacing <= total; start += spacing)
    {
        double moment = 0.0, sum = 0.0;
        for (int i = 0; i < spacing; ++i)
        {
            const float y = pedal.process (i == 0 ? 0.01f : 0.0f);
            if (i > 0)
            {
                moment += i * (double) y;
                sum += y;
            }
        }
        const double delay = moment / sum - filterDelay;
        clicks.push_back ({ (start + delay) / rate, 1000.0 * delay / rate });
    }
    return clicks;
}

double triangle (double phase)
{
    phase -= std::floor (phase);
    return phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
}
} // namespace

// The chorus and the flanger sweep their delay with a triangle that starts at
// its lowest point: the chorus linearly, the flanger exponentially.
TEST (ModulationPedals, ChorusAndFlangerSweepTheirDocumentedDelayRangesAtTheirRates)
{
    struct Case
    {
        const char* what;
        bool flanger;
        float knobs[4]; // chorus: rate, depth; flanger: manual, depth, rate, res
        double lowMs, highMs, lfoHz, seconds;
        bool everyRate;
    };
    const Case cases[] {
        { "chorus, slowest and shallowest", false, { 0, 0 }, 3.9, 4.1, 0.3, 3.4, false },
        { "chorus, middle", false, { 5, 5 }, 3.1, 4.9, 0.3 * std::sqrt (20.0), 0.8, false },
        { "chorus, fastest and deepest", false, { 10, 10 }, 2.3, 5.7, 6.0, 0.35, true },
        { "flanger, manual 0, full depth, fastest", true, { 0, 10, 10, 0 }, 3.5, 14.0, 5.0, 0.45, true },
        { "flanger, manual 10, no depth", true, { 10, 0, 0, 0 }, 0.4, 0.4, 0.05, 0.3, false },
        { "flanger, manual 10, full depth", true, { 10, 10, 8, 0 }, 0.2, 0.8, 0.05 * std::pow (100.0, 0.8), 0.5, false },
        { "flanger, slowest, first two seconds", true, { 5, 10, 0, 0 }, 0.5 * 7.0 * std::sqrt (0.4 / 7.0),
          2.0 * 7.0 * std::sqrt (0.4 / 7.0), 0.05, 2.0, false },
    };
    for (const auto& c : cases)
        for (double rate : preparedRates)
        {
            if (! c.everyRate && rate != 96000.0)
                continue;
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            std::vector<Click> clicks;
            if (c.flanger)
            {
                amp::PurpleFlange f;
                f.manual = c.knobs[0];
                f.depth = c.knobs[1];
                f.rate = c.knobs[2];
                f.res = c.knobs[3];
                f.prepare (rate);
                clicks = clickDelays (f, rate, c.seconds, c.highMs + 2.0, 7000.0);
            }
            else
            {
                amp::AquaChorus ch;
                ch.rate = c.knobs[0];
                ch.depth = c.knobs[1];
                ch.prepare (rate);
                clicks = clickDelays (ch, rate, c.seconds, c.highMs + 2.0, 6500.0);
            }

            // Every click's delay lies on the documented sweep: its range,
            // its shape and the rate of its triangle.
            ASSERT_GT (clicks.size(), 10u);
            for (const auto& click : clicks)
            {
                const double t = triangle (click.outSeconds * c.lfoHz);
                // The read starts at the sample just written: the copy comes
                // one sample ahead of the nominal delay.
                const double expected = (c.flanger ? c.lowMs * std::pow (c.highMs / c.lowMs, t)
                                                   : c.lowMs + (c.highMs - c.lowMs) * t)
                                        - 1000.0 / rate;
                ASSERT_NEAR (click.delayMs, expected, 0.01 + 0.002 * expected) << "at " << click.outSeconds << " s";
            }
        }
}

namespace
{
// Mean frequency of a modulation trace, from its upward crossings of the
// middle of its range.
double traceHz (const std::vector<float>& trace, double rate)
{
    const auto [lo, hi] = std::minmax_element (trace.begin(), trace.end());
    const float middle = 0.5f * (*lo + *hi);
    std::vector<size_t> ups;
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i - 1] < middle && trace[i] >= middle)
            ups.push_back (i);
    if (ups.size() < 2)
        return 0.0;
    return rate * (double) (ups.size() - 1) / (double) (ups.back() - ups.front());
}

// The corner frequency that a first-order all-pass coefficient stands for.
double allPassCorner (float a, double rate) { return rate / M_PI * std::atan ((1.0 + a) / (1.0 - a)); }

std::vector<float> sine (double hz, double rate, int n, float level)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return v;
}

// Amplitude of the component at `hz` (a single-bin Fourier sum over whole
// periods).
double amplitudeAt (const std::vector<float>& v, size_t from, double hz, double rate)
{
    const size_t periods = (size_t) ((double) (v.size() - from) * hz / rate);
    const size_t n = (size_t) std::floor ((double) periods * rate / hz);
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 2.0 * M_PI * hz * (double) i / rate;
        re += v[from + i] * std::cos (w);
        im += v[from + i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / (double) n;
}
} // namespace

TEST (ModulationPedals, PhaserSweepsItsStagesFrom250To1750HzAtItsRate)
{
    struct Case { float speed; double hz, rate; };
    for (const auto& c : { Case { 0.0f, 0.1, 88200.0 }, Case { 5.0f, 0.1 * std::sqrt (80.0), 192000.0 },
                           Case { 10.0f, 8.0, 384000.0 } })
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speed);
        amp::OrangePhase p;
        p.speed = c.speed;
        p.prepare (c.rate);
        std::vector<float> corner;
        for (int i = 0; i < (int) (c.rate * 2.3 / c.hz); ++i)
        {
            p.process (0.0f);
            if (i % 8 == 7)
                corner.push_back ((float) allPassCorner (p.coefficient, c.rate));
        }
        const auto [lo, hi] = std::minmax_element (corner.begin(), corner.end());
        EXPECT_NEAR (*lo, 250.0, 2.0);
        EXPECT_NEAR (*hi, 1750.0, 10.0);
        EXPECT_NEAR (traceHz (corner, c.rate / 8.0), c.hz, 0.01 * c.hz);
    }
}

// The phaser steps its stages and feedback as one sum of products of the
// old states: the same filter as four first-order all-passes in a row with
// 0.3 of the last fed back to the first, run here in double with the
// coefficient the pedal used on each sample, over sweeps at the rates it is
// prepared at, fast and slow.
TEST (ModulationPedals, PhaserIsFourAllPassesInARowWithFeedback)
{
    struct Case { float speed; double rate; };
    for (const auto& c : { Case { 0.0f, 88200.0 }, Case { 3.0f, 192000.0 }, Case { 10.0f, 96000.0 }, Case { 10.0f, 384000.0 } })
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speed << ", rate " << c.rate);
        amp::OrangePhase p;
        p.speed = c.speed;
        p.prepare (c.rate);
        double stages[4] {}, feedback = 0.0, worst = 0.0;
        const int n = (int) (0.5 * c.rate);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * i / c.rate) + (i % 97 == 0 ? 0.3f : 0.0f);
            const float y = p.process (x);
            const double a = p.coefficient;
            double u = x + 0.3 * feedback;
            for (auto& st : stages)
            {
                const double out = a * u + st;
                st = u - a * out;
                u = out;
            }
            feedback = u;
            worst = std::max (worst, std::fabs ((double) y - (x + u) * 0.75));
        }
        EXPECT_LT (worst, 2e-5);
    }
}

TEST (ModulationPedals, VibeLampThrobsAtItsRate)
{
    for (const auto& [speed, hz] : { std::pair { 0.0f, 0.5 }, std::pair { 5.0f, 0.5 * std::sqrt (24.0) }, std::pair { 10.0f, 12.0 } })
    {
        amp::SwirlVibe v;
        v.speed = speed;
        v.intensity = 10.0f;
        v.prepare (96000.0);
        std::vector<float> lamp;
        for (int i = 0; i < (int) (96000.0 * std::max (4.5 / hz, 1.0)); ++i)
        {
            v.process (0.0f);
            lamp.push_back (v.lamp);
        }
        // After the lamp has warmed up from dark.
        lamp.erase (lamp.begin(), lamp.begin() + (long) (96000.0 / hz));
        EXPECT_NEAR (traceHz (lamp, 96000.0), hz, 0.01 * hz) << "speed " << speed;
    }
}

// Below mode 5 the vibe mixes the dry signal half and half with its all-pass
// chain; from 5 on it plays the chain alone. In the linear range of the
// output saturation, twice the mixed output less the vibrato output is the
// dry input at the volume gain, sample by sample.
TEST (ModulationPedals, VibeModeSwitchesBetweenChorusMixAndVibrato)
{
    const double rate = 192000.0;
    for (const auto& [mixMode, vibratoMode] : { std::pair { 0.0f, 5.0f }, std::pair { 4.99f, 10.0f } })
    {
        SCOPED_TRACE (testing::Message() << "modes " << mixMode << " and " << vibratoMode);
        amp::SwirlVibe mixed, vibrato;
        for (auto* v : { &mixed, &vibrato })
        {
            v->speed = 7.0f;
            v->intensity = 8.0f;
            v->volume = 5.0f; // volume gain 1.5
        }
        mixed.mode = mixMode;
        vibrato.mode = vibratoMode;
        mixed.prepare (rate);
        vibrato.prepare (rate);
        const auto in = sine (700.0, rate, (int) rate / 2, 1e-3f);
        double vibratoPower = 0.0, mixedPower = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float m = mixed.process (in[i]);
            const float w = vibrato.process (in[i]);
            ASSERT_NEAR (2.0f * m - w, 1.5f * in[i], 2e-6f) << i;
            mixedPower += (double) m * m;
            vibratoPower += (double) w * w;
        }
        // The all-pass chain keeps the level; the mix comb-filters it.
        const double inputPower = 1e-6 / 2.0 * (double) in.size();
        EXPECT_NEAR (vibratoPower / inputPower, 1.5 * 1.5, 0.05 * 2.25);
        EXPECT_LT (mixedPower / inputPower, 0.9 * 2.25);
    }
}

// The octave divider multiplies the tracked note by a square wave from its
// first flip-flop (one octave down) and from the second, which toggles on
// every other toggle of the first (two octaves down).
TEST (ModulationPedals, OctaveDividerPlaysOneAndTwoOctavesDown)
{
    const double rate = 96000.0, note = 220.0;
    struct Case { const char* what; float oct1, oct2; bool half, quarter; };
    for (const auto& c : { Case { "octave 1 alone", 10.0f, 0.0f, true, false },
                           Case { "octave 2 alone", 0.0f, 10.0f, false, true } })
    {
        SCOPED_TRACE (c.what);
        amp::BlueOctave o;
        o.direct = 0.0f;
        o.oct1 = c.oct1;
        o.oct2 = c.oct2;
        o.prepare (rate);
        const auto in = sine (note, rate, (int) rate, 0.3f);
        std::vector<float> out;
        int toggles1 = 0, toggles2 = 0;
        float last1 = o.flipFlop1, last2 = o.flipFlop2;
        for (size_t i = 0; i < in.size(); ++i)
        {
            out.push_back (o.process (in[i]));
            if (o.flipFlop2 != last2)
            {
                ++toggles2;
                ASSERT_NE (o.flipFlop1, last1) << "the second flip-flop moves only with the first";
                ASSERT_EQ (o.flipFlop1, 1.0f) << "... when the first goes from -1 to +1";
            }
            if (o.flipFlop1 != last1)
                ++toggles1;
            last1 = o.flipFlop1;
            last2 = o.flipFlop2;
        }
        // One toggle per period of the note, and half as many for the second.
        EXPECT_NEAR (toggles1, note, 2);
        EXPECT_NEAR (toggles2, toggles1 / 2, 1);

        const size_t settled = (size_t) (rate * 0.2);
        const double half = amplitudeAt (out, settled, note / 2, rate);
        const double quarter = amplitudeAt (out, settled, note / 4, rate);
        if (c.half)
        {
            EXPECT_GT (half, 0.05);
            EXPECT_LT (quarter, 0.01 * half);
        }
        if (c.quarter)
        {
            EXPECT_GT (quarter, 0.05);
            EXPECT_LT (half, 0.01 * quarter);
        }
    }
}

TEST (ModulationPedals, EchoRepeatsAtItsDelayTimeAtEveryPreparedRate)
{
    for (const auto& [knob, ms] : { std::pair { 0.0f, 20.0 }, std::pair { 5.0f, 20.0 + 280.0 * std::pow (0.5, 1.3) },
                                    std::pair { 10.0f, 300.0 } })
        for (double rate : preparedRates)
        {
            SCOPED_TRACE (testing::Message() << "repeat rate " << knob << " at " << rate << " Hz");
            amp::PinkEcho e;
            e.rate = knob;
            e.intensity = 0.0f;
            e.prepare (384000.0); // the line follows every later preparation
            e.prepare (rate);
            const int n = (int) (rate * (2.5 * ms + 30.0) / 1000.0);
            std::vector<float> out;
            for (int i = 0; i < n; ++i)
                out.push_back (e.process (i == 0 ? 0.01f : 0.0f));
            const auto peak = (size_t) (std::max_element (out.begin() + 1, out.end(),
                                                          [] (float a, float b) { return std::fabs (a) < std::fabs (b); })
                                        - out.begin());
            EXPECT_NEAR (1000.0 * (double) peak / rate, ms, 0.0025 * ms + 0.1);

            // Intensity 0: a single repeat. What is left around twice the
            // delay is the tail of the line's high-pass, far below the
            // second repeat that the default intensity gives.
            auto energyNear = [&, delayMs = ms] (const std::vector<float>& v, double centreMs) {
                double sum = 0.0;
                for (size_t i = (size_t) ((centreMs - 0.25 * delayMs) * rate / 1000.0);
                     i < (size_t) ((centreMs + 0.25 * delayMs) * rate / 1000.0); ++i)
                    sum += (double) v[i] * v[i];
                return sum;
            };
            amp::PinkEcho repeating;
            repeating.rate = knob;
            repeating.prepare (rate);
            std::vector<float> repeated;
            for (int i = 0; i < n; ++i)
                repeated.push_back (repeating.process (i == 0 ? 0.01f : 0.0f));
            EXPECT_LT (energyNear (out, 2 * ms), 1e-4 * energyNear (out, ms));
            EXPECT_GT (energyNear (repeated, 2 * ms), 1e-2 * energyNear (repeated, ms));
        }
}

// The repeats' bandwidth narrows as the delay grows: three low-passes at
// fc, 1.3 fc and 1.1 fc behind the line's 60 Hz high-pass, with fc 5200 Hz at
// 20 ms and about 2190 Hz at 300 ms.
TEST (ModulationPedals, EchoBandwidthFollowsTheDelayTime)
{
    auto firstOrder = [] (double f, double corner, double rate, bool high) {
        const double r = std::tan (M_PI * f / rate) / std::tan (M_PI * corner / rate);
        return high ? r / std::sqrt (1.0 + r * r) : 1.0 / std::sqrt (1.0 + r * r);
    };
    for (const auto& [knob, fc] : { std::pair { 0.0f, 5200.0 }, std::pair { 10.0f, 5200.0 * std::pow (20.0 / 300.0, 0.32) } })
        for (double rate : { 88200.0, 384000.0 })
            for (double f : { 0.25 * fc, fc, 2.0 * fc })
            {
                // The line's linear interpolation dulls the top octave at
                // the lower rates (up to 0.6 dB at 10 kHz and 88.2 kHz).
                if (f > 1.5 * fc && rate < 192000.0)
                    continue;
                SCOPED_TRACE (testing::Message() << "repeat rate " << knob << " at " << rate << " Hz, " << f << " Hz");
                amp::PinkEcho e;
                e.rate = knob;
                e.echo = 10.0f; // echo mix 1.1
                e.intensity = 0.0f;
                e.prepare (rate);
                const double delay = (knob == 0.0f ? 0.020 : 0.300) * rate;
                const auto in = sine (f, rate, (int) (delay + 0.06 * rate), 0.01f);
                std::vector<float> wet;
                for (float x : in)
                    wet.push_back ((e.process (x) - x) / 1.1f);
                const double expected = firstOrder (f, 60.0, rate, true) * firstOrder (f, fc, rate, false)
                                        * firstOrder (f, 1.3 * fc, rate, false) * firstOrder (f, 1.1 * fc, rate, false);
                // The delay's slow wobble shifts the repeat's pitch a little,
                // so the level is taken from the RMS, not from one bin.
                double power = 0.0;
                const size_t from = (size_t) (delay + 0.01 * rate);
                for (size_t i = from; i < wet.size(); ++i)
                    power += (double) wet[i] * wet[i];
                const double measured = std::sqrt (2.0 * power / (double) (wet.size() - from)) / 0.01;
                EXPECT_NEAR (20.0 * std::log10 (measured / expected), 0.0, 0.25);
            }
}

// At intensity 10 the loop gain is 1.08 ahead of the saturation: a quiet
// burst grows by 1.08 times the loop's filters per repeat.
TEST (ModulationPedals, EchoLoopGainAtFullIntensity)
{
    const double rate = 96000.0, f = 300.0;
    amp::PinkEcho e;
    e.rate = 10.0f;
    e.echo = 10.0f;
    e.intensity = 10.0f;
    e.prepare (rate);
    const int delay = (int) (0.3 * rate), burst = (int) (0.1 * rate);
    const auto tone = sine (f, rate, burst, 0.001f);
    std::vector<float> out;
    for (int i = 0; i < 3 * delay + burst; ++i)
        out.push_back (e.process (i < burst ? tone[(size_t) i] : 0.0f));

    const double fc = 5200.0 * std::pow (20.0 / 300.0, 0.32);
    const double loopFilters = 1.0 / std::sqrt (1.0 + std::pow (60.0 / f, 2)) / std::sqrt (1.0 + std::pow (f / fc, 2))
                               / std::sqrt (1.0 + std::pow (f / (1.3 * fc), 2));
    auto repeat = [&] (int k) {
        std::vector<float> part (out.begin() + k * delay + burst / 4, out.begin() + k * delay + 3 * burst / 4);
        return amplitudeAt (part, 0, f, rate);
    };
    EXPECT_NEAR (repeat (2) / repeat (1), 1.08 * loopFilters, 0.01);
    EXPECT_NEAR (repeat (3) / repeat (2), 1.08 * loopFilters, 0.01);
}

namespace
{
// The first sample in which two renders of one length differ in any bit,
// or their length.
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t same = 0;
    while (same < a.size() && std::memcmp (&a[same], &b[same], sizeof (float)) == 0)
        ++same;
    return same;
}
} // namespace

// The echo runs a block in stretches that read the line before they write
// it. With the shortest delay (20 ms), loud repeats that feed back, and the
// delay knob turned while the time glides, many times round the line, in
// blocks of every length: the very samples of one sample at a time.
TEST (ModulationPedals, EchoInBlocksIsTheSampleBySampleEchoWhileTheDelayGlides)
{
    const double rate = 48000.0;
    amp::PinkEcho bySample, byBlock;
    for (auto* e : { &bySample, &byBlock })
    {
        e->rate = 0.0f;
        e->echo = 10.0f;
        e->intensity = 9.0f;
        e->prepare (rate);
    }
    std::vector<float> expected (30000), actual;
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = 0.3f * (float) std::sin (0.01 * (double) i) * (i % 5000 < 200 ? 1.0f : 0.0f);
    actual = expected;

    const int lengths[] { 1, 63, 64, 65, 200, 7 };
    size_t start = 0;
    for (int b = 0; start < expected.size(); ++b)
    {
        // Knob moves land on block boundaries for both.
        if (b % 40 == 39)
            for (auto* e : { &bySample, &byBlock })
            {
                e->rate = e->rate > 0.0f ? 0.0f : 3.0f;
                e->update();
            }
        const size_t n = std::min ((size_t) lengths[b % 6], expected.size() - start);
        for (size_t i = start; i < start + n; ++i)
            expected[i] = bySample.process (expected[i]);
        byBlock.processBlock (actual.data() + start, (int) n);
        start += n;
    }
    EXPECT_EQ (firstDifference (actual, expected), actual.size()) << "first different sample";
    EXPECT_GT (*std::max_element (actual.begin() + 1000, actual.end()), 0.05f); // the repeats are there
}

// The flanger runs a block in stretches one sample shorter than its shortest
// delay, reading the line before it writes it. Held at that delay (where a
// stretch one sample longer would read a sample it has not written yet), with
// the resonance at full and a plain sweep beside it, at the lowest rate a
// pedal is prepared at in the tests and at every rate of the chain, in
// blocks of every length: the very samples of one sample at a time.
TEST (ModulationPedals, FlangerInBlocksIsTheSampleBySampleFlangerDownToItsShortestDelay)
{
    struct Case { const char* what; float manual, depth; bool heldAtShortest; };
    const Case cases[] { { "held at the shortest delay", 10.0f, 0.0f, true },
                         { "swept down to it", 10.0f, 10.0f, false },
                         { "swept around the middle", 5.0f, 10.0f, false } };
    std::vector<double> rates { 48000.0 };
    rates.insert (rates.end(), std::begin (preparedRates), std::end (preparedRates));
    for (const auto& c : cases)
        for (double rate : rates)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            amp::PurpleFlange bySample, byBlock;
            for (auto* f : { &bySample, &byBlock })
            {
                f->manual = c.manual;
                f->depth = c.depth;
                f->rate = 10.0f;
                f->res = 10.0f;
                f->prepare (rate);
                if (c.heldAtShortest)
                    f->centreDelayMs = 0.5f * amp::PurpleFlange::shortestFlangeMs;
            }
            std::vector<float> expected (20000), actual;
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = 0.5f * (float) std::sin (0.37 * (double) i) * (i % 3000 < 400 ? 1.0f : 0.1f);
            actual = expected;

            const int lengths[] { 1, 7, 8, 9, 37, 38, 64, 65, 500 };
            size_t start = 0;
            for (int b = 0; start < expected.size(); ++b)
            {
                const size_t n = std::min ((size_t) lengths[b % 9], expected.size() - start);
                for (size_t i = start; i < start + n; ++i)
                    expected[i] = bySample.process (expected[i]);
                byBlock.processBlock (actual.data() + start, (int) n);
                start += n;
            }
            EXPECT_EQ (firstDifference (actual, expected), actual.size()) << "first different sample";
        }
}
} // namespace modulation_pedals_test
