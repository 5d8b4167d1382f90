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
// What a spring returns at a step left its line's input a whole line length
// before, so the wet signal of a stretch of samples is known before their
// dry signal: returns() steps the tank and leaves each spring's feedback in
// its line, and feed() adds the stretch's input to it afterwards. A model
// thus takes the returns of several sub-blocks at once, however short the
// runs its dry signal comes in.
//
// The springs' all-pass chains run as a pipeline: section k is k tank steps
// behind the first, so that each step moves all 24 sections at once, every
// one on the output its predecessor gave the step before, instead of each
// section waiting for the one ahead of it within the step. The three springs
// share a vector register, one to a lane, and two sections twelve apart
// share one of eight lanes. The first section thus reads each line 23 steps
// ahead of the write position; a line is far longer than that and the steps
// awaiting their input, so it reads what was written and fed long before.
// The arithmetic of each spring is the same as SpringLine::tick's, to the bit.
struct SpringReverb
{
    static constexpr double lineDelays[3] = { 0.0331, 0.0389, 0.0437 };   // seconds
    static constexpr int maxSteps = 64;   // tank steps taken at once

    double reverbRate = 48000.0;
    int reverbDecim = 1;
    int reverbCount = 0;     // samples since the last tank step
    float reverbSum = 0.0f;  // the dry samples fed since the last fed step
    float reverbPrev = 0.0f;
    float reverbNext = 0.0f;
    std::array<SpringLine, 3> reverbLines;   // the lines and their damping; the dispersion lives below
    std::vector<float> fractions { 0.0f };   // count / reverbDecim: where a sample lies between two tank outputs
    Biquad reverbInHp, reverbOutHp, reverbOutLp;

    // Picks the decimation for an oversampled rate, sizes the lines and
    // designs the filters; leaves the tank silent.
    void prepare (double rate);

    // Silences the tank; the lines keep their write positions.
    void reset();

    // The wet signal of the next n oversampled samples. Their dry signal
    // must follow through feed() before the tank returns more than about a
    // line's length (some 1400 steps) beyond it.
    void returns (float* wet, int n) noexcept;

    // The dry signal of the next n samples whose wet signal returns() gave,
    // in pieces of any size.
    void feed (const float* dry, int n) noexcept;

    // n oversampled samples of dry signal in, their wet signal out (two
    // arrays apart).
    void process (const float* dry, float* wet, int n) noexcept;

    // One oversampled sample of dry signal in, the wet signal out.
    float process (float dry) noexcept
    {
        float wet = 0.0f;
        process (&dry, &wet, 1);
        return wet;
    }

private:
    static constexpr int lanes = 4;   // one spring a lane, the fourth idle
    static constexpr int pairs = SpringLine::numSections / 2;
    static constexpr int lead = SpringLine::numSections - 1;   // steps the first section runs ahead of the last
    static_assert (SpringLine::numSections % 2 == 0, "sections are paired twelve apart");

    // The pipeline's state, eight floats a pair (section r for the three
    // springs, then section r + pairs): apOut the pairs' outputs at the last
    // step; apIn the first pair's input then, and after it each pair's
    // output a step earlier, which is the next pair's previous input.
    std::array<float, SpringLine::numSections * lanes> apIn {}, apOut {};

    // Tank steps a run takes: short enough that the first section never
    // reads what the run itself writes before its input is fed. Only tank
    // rates far below any audio rate (lines shorter than about 90 samples)
    // cut it below maxSteps; below about 700 Hz the pipeline no longer
    // matches the springs stepped one at a time, and still plays.
    int runSteps = maxSteps;

    // The samples fed since the last fed step, and each line's position of
    // the oldest step still waiting for its input.
    int feedCount = 0;
    std::array<int, 3> feedIndex {};

    // The inputs of the steps fed since the tank last stepped, before the
    // input high-pass: its recursion runs beside the next steps' instead of
    // alone, sample by sample, as the dry signal comes.
    static constexpr int maxPending = 2 * maxSteps;
    std::array<float, maxPending> pendingIn {};
    int pendingCount = 0;

    // The pending inputs from the kth on through the high-pass into the lines.
    void feedPending (int k) noexcept;

    // steps tank steps: the springs' feedback into their lines, the tank's
    // filtered output into out[].
    void step (float* out, int steps) noexcept;
    void stepHere (float* out, int steps) noexcept;
};

} // namespace amp
