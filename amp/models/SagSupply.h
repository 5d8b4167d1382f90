#pragma once

#include "amp/Compressor.h"
#include "amp/DbGain.h"

#include <array>

namespace amp
{

// The power supply of a valve amplifier and the gain computer at its power
// stage's input. The computer's reduction sets the gain into the power stage;
// smoothed over 80 ms, the same reduction is how far the supply sags, which
// lowers the headroom of the stages it feeds.
//
// In the circuit each sample's sag follows from the sample before, so a
// straight per-sample form waits for the whole chain of sagging stages on
// every sample. The sag moves over milliseconds, so here it is advanced once
// per short run instead: its course over the next run is extrapolated along
// its slope over the last run (the error is of second order in the run's
// length, tens of microseconds), the stages it feeds run over the run as
// straight loops, and then the computer follows the run's output sample by
// sample. A model calls levels(), runs its sagging stages with them, and
// hands the power-amp input to drive().
struct SagSupply
{
    // The computer's curve and timing: the supply's own character.
    struct Curve
    {
        float thresholdDb, kneeDb, ratio, attack, release;
    };

    static constexpr int runLength = 16;

    Compressor computer;
    float makeupDb = 0.0f;
    float sagCoef = 0.0f;
    float sagDb = 0.0f;        // the supply's smoothed sag
    float sagSlopeDb = 0.0f;   // its change per sample over the last run
    DbGain supply, powerGain;

    // The curve with the usual make-up gain for it.
    void prepare (double rate, const Curve& curve) { prepare (rate, curve, makeupFor (curve)); }
    void prepare (double rate, const Curve& curve, float makeup);
    // A new curve while playing: the smoothed reduction carries over.
    void setCurve (const Curve& curve, float makeup);
    void reset();

    // -0.6 times the reduction the curve applies at 0 dB.
    static float makeupFor (const Curve& curve);

    // The supply's level (1 = no sag) over the next m samples, m up to runLength.
    //
    // The loops below run on copies of the state: writes through the
    // samples' pointers could otherwise alias the members, and every
    // sample's recursion would wait for a store and a load.
    const float* levels (int m) noexcept
    {
        DbGain g = supply;
        for (int i = 0; i < m; ++i)
            level[(size_t) i] = g (sagDb + sagSlopeDb * (float) i);
        supply = g;
        return level.data();
    }

    // The computer follows the power-amp input e over the run that levels()
    // began: e leaves multiplied by the gain into the power stage, and the sag
    // moves on.
    void drive (float* e, int m) noexcept
    {
        if (m < 1)
            return;
        const float startDb = sagDb;
        Compressor c = computer;
        DbGain g = powerGain;
        float sag = sagDb;
        for (int i = 0; i < m; ++i)
        {
            const float reductionDb = c.advance (std::abs (e[i]));
            e[i] *= g (reductionDb + makeupDb);
            sag = sagCoef * sag + (1.0f - sagCoef) * reductionDb;
        }
        computer.gainReductionDb = c.gainReductionDb;
        powerGain = g;
        sagDb = sag;
        sagSlopeDb = (sagDb - startDb) / (float) m;
    }

private:
    std::array<float, runLength> level {};
};

} // namespace amp
