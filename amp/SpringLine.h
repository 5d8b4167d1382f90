#pragma once

#include "amp/Biquad.h"

#include <array>
#include <vector>

namespace amp
{

// One spring of a spring reverb tank. The line holds the spring's travel
// time; its return passes a chain of first-order all-pass sections, which
// delay low frequencies more than high ones (the dispersion that gives a
// spring its chirp), then a damping low-pass, and is fed back into the line.
// prepare allocates the line; tick and clear never allocate.
struct SpringLine
{
    static constexpr int numSections = 24;
    static constexpr float allPassCoef = 0.65f;
    static constexpr float feedback = 0.78f;

    struct AllPass
    {
        float x1 = 0.0f;   // previous input
        float y1 = 0.0f;   // previous output
    };

    std::vector<float> buffer;
    int writeIndex = 0;   // read, then overwritten
    std::array<AllPass, numSections> dispersion {};
    Biquad damping;

    // Sizes the line for a travel time at the tank's rate and designs the damping.
    void prepare (double rate, double delaySeconds, double dampingHz);

    // Silences the line, the all-pass chain and the damping; the write
    // position stays where it is.
    void clear();

    // One step at the tank's rate: reads the spring's return, writes the
    // return's feedback plus the new input, and answers that feedback, which
    // is also what the spring contributes to the tank's output.
    float tick (float in)
    {
        float d = buffer[(std::size_t) writeIndex];
        for (auto& s : dispersion)
        {
            const float y = -allPassCoef * d + s.x1 + allPassCoef * s.y1;
            s.x1 = d;
            s.y1 = y;
            d = y;
        }
        const float back = feedback * (float) damping.process (d);
        buffer[(std::size_t) writeIndex] = back + in;
        if (++writeIndex >= (int) buffer.size())
            writeIndex = 0;
        return back;
    }
};

// The three-spring tank of the combo amps. It runs at a decimated rate near
// 48 kHz (the mean of each group of oversampled input samples goes in) and
// its output is interpolated linearly between the last two tank outputs, so
// the wet signal lags one tank step behind the dry one.
//
// The tank steps its three springs side by side, one spring to a lane of a
// four-float vector, and a run of steps at once, section after section: a
// section's recursion over the run overlaps the next section's instead of
// each step waiting for all 24 sections of the step before. A spring's line
// is far longer than a run, so a run reads only what earlier runs wrote. The
// arithmetic of each spring is the same as SpringLine::tick's, to the bit.
struct SpringReverb
{
    static constexpr double lineDelays[3] = { 0.0331, 0.0389, 0.0437 };   // seconds
    static constexpr int maxSteps = 64;   // tank steps taken at once

    double reverbRate = 48000.0;
    int reverbDecim = 1;
    int reverbCount = 0;
    float reverbSum = 0.0f;
    float reverbPrev = 0.0f;
    float reverbNext = 0.0f;
    std::array<SpringLine, 3> reverbLines;   // the lines and their damping; the dispersion lives below
    Biquad reverbInHp, reverbOutHp, reverbOutLp;

    // Picks the decimation for an oversampled rate, sizes the lines and
    // designs the filters; leaves the tank silent.
    void prepare (double rate);

    // Silences the tank; the lines keep their write positions.
    void reset();

    // n oversampled samples of dry signal in, the wet signal out (wet may be dry).
    void process (const float* dry, float* wet, int n) noexcept;

    // One oversampled sample of dry signal in, the wet signal out.
    float process (float dry) noexcept
    {
        float wet = 0.0f;
        process (&dry, &wet, 1);
        return wet;
    }

private:
    typedef float Lanes __attribute__ ((vector_size (16)));   // one spring a lane, the fourth idle

    // The all-pass chains' state, section by section.
    std::array<Lanes, SpringLine::numSections> apIn {}, apOut {};

    // steps tank steps of input in[], the springs' summed returns into out[].
    void step (const float* in, float* out, int steps) noexcept;
};

} // namespace amp
