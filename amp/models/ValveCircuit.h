#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/BlockLevels.h"

#include "amp/ToneStack.h"
#include "amp/Valve.h"
#include "amp/models/CircuitParts.h"
#include "amp/models/ValvePowerAmp.h"

#include <optional>

namespace amp
{

// What a valve amplifier is built from beyond its sections and glides: its
// triode stages, its passive tone stack if it has one, the power pair and
// the supply that sags under it (with the make-up gain the supply's curve
// usually asks for unless the amplifier sets its own), and the two levels
// around the pair: into it and out of the speaker.
template <typename Model>
struct ValveCircuitParts : CircuitParts<Model>
{
    Rows<BiasShift Model::*> triodes;
    ToneStack Model::* tone = nullptr;
    const ToneStackParts* stack = nullptr;
    PushPullSpec power;
    SagSupply::Curve supply;
    std::optional<float> supplyMakeupDb;
    float powerDrive = 1.0f;
    float outputLevel = 1.0f;
};

// A valve amplifier with N knobs made of the parts in Model::parts. Every
// sub-block runs the same way: the followed sections and the tone stack move
// on, the model's preamp runs, the stages on the sagging supply run over the
// supply's short runs, and the pair drives the speaker through the model's
// own sections between them. The model states its stages in
//   preampStages (x, n)        before the supply (none unless stated)
//   supplyStages (x, s, n)     on the sagging supply, s its level per sample
//   betweenPairAndSpeaker (x, n)
//   afterSpeaker (x, n)        after the output level (none unless stated)
// and may add prepareOwn (rate), resetOwn () and followOwn (), which runs
// where the followed sections follow their glides.
template <typename Model, int N>
class ValveCircuit : public ValveModel<N>
{
public:
    void prepare (double rate, int) override
    {
        Model& m = model();
        const auto& parts = m.circuitParts();
        this->sampleRate = rate;
        this->powerAmp.prepare (rate, parts.power, parts.supply,
                                parts.supplyMakeupDb ? *parts.supplyMakeupDb : SagSupply::makeupFor (parts.supply));
        for (auto t : parts.triodes)
            (m.*t).prepare (rate);
        prepareParts (m, parts, rate);
        if (parts.tone != nullptr)
            (m.*parts.tone).prepare (rate, *parts.stack);
        m.prepareOwn (rate);
        this->startFromDefaults();
    }

    void reset() override
    {
        Model& m = model();
        const auto& parts = m.circuitParts();
        clearParts (m, parts);
        for (auto t : parts.triodes)
            (m.*t).reset();
        if (parts.tone != nullptr)
            (m.*parts.tone).restart();

        // The targets first: a model may choose its supply's curve by a knob,
        // and the supply starts from that curve's make-up gain.
        m.updateTargets();
        this->powerAmp.reset();
        settleParts (m, parts);
        if (parts.tone != nullptr)
        {
            (m.*parts.tone).snap();
            (m.*parts.tone).redesign();
        }
        m.followOwn();
        m.resetOwn();
    }

    // The parts are the model's own unless it chooses among several.
    const ValveCircuitParts<Model>& circuitParts() const { return Model::parts; }

    void prepareOwn (double) {}
    void resetOwn() {}
    void followOwn() {}
    void preampStages (float*, int) {}
    void afterSpeaker (float*, int) {}

protected:
    using ValveModel<N>::ValveModel;

    // The sub-block at the widest instruction set this processor runs (see
    // amp/pedals/BlockLevels.h): the same operations in the same order, so
    // the same samples at every level.
    void subBlock (float* x, int n) final
    {
#if GRIVO_BLOCK_LEVELS
        if (blockLevel() != BlockLevel::baseline)
            return subBlockAvx2 (x, n);
#endif
        stages (x, n);
    }

private:
#if GRIVO_BLOCK_LEVELS
    __attribute__ ((target ("avx2"), flatten, noinline)) void subBlockAvx2 (float* x, int n) { stages (x, n); }
#endif

    void stages (float* x, int n)
    {
        Model& m = model();
        const auto& parts = m.circuitParts();
        advanceParts (m, parts, n);
        m.followOwn();
        if (parts.tone != nullptr)
            (m.*parts.tone).advance (n);

        m.preampStages (x, n);
        this->powerAmp.supplyRuns (x, n, [&m] (float* y, const float* s, int r) { m.supplyStages (y, s, r); });
        scaleBy (x, n, parts.powerDrive);
        this->powerAmp.play (x, n, [&m] (float* y, int r) { m.betweenPairAndSpeaker (y, r); });
        scaleBy (x, n, parts.outputLevel);
        m.afterSpeaker (x, n);
    }

    Model& model() { return static_cast<Model&> (*this); }

    static void scaleBy (float* x, int n, float k)
    {
        for (int i = 0; i < n; ++i)
            x[i] *= k;
    }
};

} // namespace amp
