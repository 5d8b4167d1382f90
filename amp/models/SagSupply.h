#pragma once

#include "amp/Compressor.h"
#include "amp/DbGain.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    static_assert ((runLength & (runLength - 1)) == 0, "a run's slope is taken with the reciprocal of its length");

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

    // The supply's level (1 = no sag) over the next m samples, m from 1 to
    // runLength. Along the run the sag moves by the same step every sample,
    // so the level moves by one factor.
    const float* levels (int m) noexcept
    {
        supply.ramp (sagDb, sagSlopeDb, level.data(), m);
        return level.data();
    }

    // The computer's state while it follows a run, apart from the members so
    // that a loop of the sagging stages keeps it in registers.
    struct Follower
    {
        Compressor computer;
        DbGain powerGain;
        float startDb, sagDb;
    };

    Follower beginRun() const noexcept { return { computer, powerGain, sagDb, sagDb }; }

    // The curve's targets for the power-amp input e over a run, m up to
    // runLength: they wait on nothing, so they are taken before the run's
    // loop, four samples at a time.
    using Targets = std::array<float, runLength>;
    void targetsFor (const float* e, Targets& t, int m) const noexcept { computer.targetsFor (e, t.data(), m); }

    // One sample e of the power-amp input through the computer, with its
    // target: e leaves multiplied by the gain into the power stage, and the
    // sag moves on.
    float follow (Follower& f, float e, float target) const noexcept
    {
        return e * f.powerGain (smooth (f, target) + makeupDb);
    }

    // The computer's smoothing toward a target, and the sag after it;
    // returns the reduction into the power stage.
    float smooth (Follower& f, float target) const noexcept
    {
        const float reductionDb = f.computer.follow (target);
        f.sagDb = sagCoef * f.sagDb + (1.0f - sagCoef) * reductionDb;
        return reductionDb;
    }

    // The run of m samples that levels() began is over.
    void endRun (const Follower& f, int m) noexcept
    {
        computer.gainReductionDb = f.computer.gainReductionDb;
        powerGain = f.powerGain;
        sagDb = f.sagDb;
        // A whole run's length is a power of two: its division is the
        // product with the reciprocal, exactly, and the next run's levels
        // need not wait for the divider.
        const float change = f.sagDb - f.startDb;
        sagSlopeDb = m == runLength ? change * (1.0f / (float) runLength) : change / (float) m;
    }

    // The computer follows the power-amp input e over the run that levels()
    // began.
    void drive (float* e, int m) noexcept
    {
        if (m < 1)
            return;
        Follower f = beginRun();
        Targets t, reduction;
        for (int start = 0; start < m; start += runLength)
        {
            const int k = std::min (runLength, m - start);
            targetsFor (e + start, t, k);
            // follow() in two loops: the smoothing and the sag first, each
            // sample waiting only on the one before, then the gains, which
            // wait on nothing but their reduction. Apart, the smoothing's
            // loop is not held up by the long way from each reduction to its
            // gain; the steps are follow()'s, so the samples are the same.
            for (int i = 0; i < k; ++i)
                reduction[(size_t) i] = smooth (f, t[(size_t) i]);
            applyGains (f.powerGain, reduction, e + start, k);
        }
        endRun (f, m);
    }

private:
    std::array<float, runLength> level {};

    // out[i] *= g (reduction[i] + makeupDb) for the m samples of a run, the
    // gain g's steps as one call each gives them: each step's factor waits
    // only on two levels, so they are all taken first, several at once, and
    // the gain's own recursion is then one product per sample.
    void applyGains (DbGain& g, const Targets& reduction, float* out, int m) const noexcept
    {
        std::array<float, runLength + 1> db;
        std::array<double, runLength> step, factor;
        db[0] = g.db;
        for (int i = 0; i < m; ++i)
            db[(size_t) i + 1] = reduction[(size_t) i] + makeupDb;
        for (int i = 0; i < m; ++i)
        {
            step[(size_t) i] = ((double) db[(size_t) i + 1] - (double) db[(size_t) i]) * DbGain::nepersPerDb;
            factor[(size_t) i] = DbGain::smallStepFactor (step[(size_t) i]);
        }
        double gain = g.gain;
        int sinceExact = g.sinceExact;
        // Usually no step of the run is large and the exact gain is not due:
        // then the loop is the gain's products alone, without a test per
        // sample. The test over the run waits on nothing of the gain.
        bool allSmall = sinceExact + m < DbGain::exactEvery;
        for (int i = 0; i < m; ++i)
            allSmall &= DbGain::isSmallStep (step[(size_t) i]);
        if (allSmall)
        {
            for (int i = 0; i < m; ++i)
            {
                gain *= factor[(size_t) i];
                out[i] *= (float) gain;
            }
            sinceExact += m;
        }
        else
            for (int i = 0; i < m; ++i)
            {
                // DbGain's own step, on the factors taken above.
                if (++sinceExact >= DbGain::exactEvery || ! DbGain::isSmallStep (step[(size_t) i]))
                {
                    sinceExact = 0;
                    gain = DbGain::exactGain (db[(size_t) i + 1]);
                }
                else
                    gain *= factor[(size_t) i];
                out[i] *= (float) gain;
            }
        g.db = db[(size_t) m];
        g.gain = gain;
        g.sinceExact = sinceExact;
    }
};

} // namespace amp
