#pragma once

#include "common/Nonblocking.h"

#include "amp/Valve.h"
#include "amp/models/CircuitModel.h"
#include "amp/models/SagSupply.h"

#include <algorithm>

namespace amp
{

// The valve amplifiers' filters and glides move once per sub-block of this
// many samples; within one, every stage runs as a straight loop.
constexpr int valveSubBlock = 64;

// Runs body (x, m) over the block in sub-blocks.
template <typename Body>
inline void inSubBlocks (float* x, int n, Body&& body)
{
    for (int start = 0; start < n; start += valveSubBlock)
        body (x + start, std::min (valveSubBlock, n - start));
}

// What every valve amplifier ends in: the supply that sags under the power
// stage's load, the class-AB push-pull pair with its output transformer, and
// the speaker. The model keeps its own stages, filters and levels; this
// carries the loop structure that lets the supply move once per run.
struct ValvePowerAmp
{
    SagSupply sag;
    PushPullStage power;
    SpeakerDrive speaker;

    void prepare (double rate, const PushPullSpec& spec, const SagSupply::Curve& curve, float makeupDb)
    {
        power.prepare (spec, rate);
        speaker.prepare (rate);
        sag.prepare (rate, curve, makeupDb);
    }

    void prepare (double rate, const PushPullSpec& spec, const SagSupply::Curve& curve)
    {
        prepare (rate, spec, curve, SagSupply::makeupFor (curve));
    }

    void reset()
    {
        sag.reset();
        power.reset();
        speaker.reset();
    }

    // The stages that the supply feeds, stages (x, s, m) over runs of the
    // sub-block with the supply's level s per sample, each run's output then
    // through the supply's gain computer: x leaves as the power stage's input.
    template <typename Stages>
    void supplyRuns (float* x, int n, Stages&& stages)
    {
        for (int start = 0; start < n; start += SagSupply::runLength)
        {
            const int m = std::min (SagSupply::runLength, n - start);
            stages (x + start, sag.levels (m), m);
            sag.drive (x + start, m);
        }
    }

    // The pair and the speaker over a sub-block, the model's own filters
    // between them: post (x, n).
    template <typename Post>
    void play (float* x, int n, Post&& post)
    {
        power.processBlock (x, n);
        post (x, n);
        speaker.processBlock (x, n);
    }
};

// A valve amplifier with N knobs: it brings its targets up to date, the
// speaker in line with the cabinet, and plays the block in sub-blocks through
// its own stages, which end in the power amplifier.
template <int N>
class ValveModel : public CircuitModel<N>
{
public:
    void process (float* samples, int n) GRIVO_NONBLOCKING override
    {
        if (this->dirty)
            updateTargets();
        powerAmp.speaker.followCabinet (this->cabinet);
        inSubBlocks (samples, n, [this] (float* x, int m) { subBlock (x, m); });
    }

    // The knobs into the stages' targets; clears dirty.
    virtual void updateTargets() = 0;

    ValvePowerAmp powerAmp;

protected:
    using CircuitModel<N>::CircuitModel;

    // One sub-block of at most valveSubBlock samples through every stage.
    virtual void subBlock (float* x, int n) = 0;
};

} // namespace amp
