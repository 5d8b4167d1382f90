// The signal chain over one chunk of at most chunkSize samples.
#include "processor/GrivoProcessor.h"

#include "amp/models/JubileeModel.h"
#include "amp/models/NamModel.h"
#include "amp/pedals/PedalBoard.h"

#include <cmath>
#include <cstring>

namespace
{
bool boardIsIdle (const amp::PedalBoard& board) { return board.isIdle(); }

// Both channels, or the left one alone when `right` is null.
template <typename Engine>
void convolve (Engine& engine, float* left, float* right, int n) { engine.process (left, right, n); }

constexpr int lineOutCab = 12;
constexpr int customCab = 11;

// x - x is 0 for every finite x and NaN for NaN and the infinities, so one
// sum over the chunk tells whether any sample is not finite.
// Output beyond +60 dBFS is no playing level but a stage out of range (a
// capture whose huge weights still give finite numbers): it counts as
// non-finite output does.
constexpr float maxChunkOutput = 1000.0f;

bool isFiniteAndInRange (const float* left, const float* right, int n)
{
    float sum = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        sum += (left[i] - left[i]) + (right[i] - right[i]);
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    }
    return sum == 0.0f && peak <= maxChunkOutput;
}
} // namespace

void GrivoProcessor::processChunk (float* left, float* right, int n, bool dualMono)
{
    applyInputGainAndGate (left, right, n, dualMono);
    switchAmp();

    const int selectedCab = (int) cabParam->load();
    const int ampCab = selectedCab == customCab ? amp::Cab::Closed4x12 : selectedCab;
    if (ampCab != ampsCabinet)
    {
        for (auto& slot : ampSlots)
            slot.model->cabinet = ampCab;
        for (auto& model : rightAmps)
            model->cabinet = ampCab;
        ampsCabinet = ampCab;
    }

    // Pedals and amplifier run oversampled.
    oversampling->processUp (left, right, n, ! dualMono);
    const int m = n * oversampling->factor();
    float* up0 = oversampling->up (0);
    float* up1 = oversampling->up (1);

    pushPedals();
    if (dualMono)
    {
        if (! boardIsIdle (boardL)) boardL.process (up0, m);
        if (! boardIsIdle (boardR)) boardR.process (up1, m);
    }
    else if (! boardIsIdle (boardL))
    {
        boardL.process (up0, m);
        juce::FloatVectorOperations::copy (up1, up0, m);
    }

    for (size_t s = 0; s < boardL.slots.size(); ++s)
    {
        auto& slot = boardL.slots[s];
        float reduction = 0.0f, level = -120.0f;
        if (slot.type == amp::pedalType<amp::FetComp>)
        {
            const auto& comp = slot.get<amp::FetComp>();
            reduction = comp.reductionDb * slot.mix;
            if (slot.mix > 0.0f)
                level = 10.0f * std::log10 (1.0e-12f + comp.outputPower);
        }
        pedalGainReductionDb[s].store (reduction, std::memory_order_relaxed);
        pedalLevelDb[s].store (level, std::memory_order_relaxed);
    }

    pushAmpParams (currentAmp, dualMono);
    if (fadingAmp >= 0)
    {
        pushAmpParams (fadingAmp, dualMono);
        auto* fade0 = ampFadeBuffer.getWritePointer (0);
        auto* fade1 = ampFadeBuffer.getWritePointer (1);
        juce::FloatVectorOperations::copy (fade0, up0, m);
        juce::FloatVectorOperations::copy (fade1, up1, m);
        runAmp (fadingAmp, fade0, fade1, m, dualMono);
        runAmp (currentAmp, up0, up1, m, dualMono);
        for (int i = 0; i < m; ++i)
        {
            const float t = juce::jmin ((float) (ampFadePos + i) / (float) ampFadeLength, 1.0f);
            up0[i] = t * up0[i] + (1.0f - t) * fade0[i];
            up1[i] = t * up1[i] + (1.0f - t) * fade1[i];
        }
        ampFadePos += m;
        if (ampFadePos >= ampFadeLength)
            fadingAmp = -1;
    }
    else
        runAmp (currentAmp, up0, up1, m, dualMono);

    oversampling->processDown (left, right, n);

    int cab = selectedCab;
    if (cab == customCab)
        cab = irLoaded.load() ? customCab : amp::Cab::Closed4x12;
    cabinetL.setType (cab);
    cabinetR.setType (cab);

    if (cab == lineOutCab)
    {
        if (ampSlots[(size_t) currentAmp].isNam)
        {
            juce::FloatVectorOperations::multiply (left, 0.5f, n);
            juce::FloatVectorOperations::multiply (right, 0.5f, n);
        }
        else
        {
            currentCab = fadingCab = -1;
            for (int i = 0; i < n; ++i)
            {
                left[i] = cabinetL.process (left[i]);
                right[i] = cabinetR.process (right[i]);
            }
        }
    }
    else
    {
        const float damping = ampSlots[(size_t) currentAmp].model->outputDamping();
        if (speakerLoadL.configure (damping, cab) && speakerLoadR.configure (damping, cab))
            for (int i = 0; i < n; ++i)
            {
                left[i] = speakerLoadL.process (left[i]);
                right[i] = speakerLoadR.process (right[i]);
            }

        if (cab == customCab)
        {
            currentCab = fadingCab = -1;
            for (int i = 0; i < n; ++i)
            {
                left[i] = cabinetL.process (left[i]);
                right[i] = cabinetR.process (right[i]);
            }
            const bool mono = cabinetPlaysMono (left, right, n, userIrConvolution.getCurrentIRSize());
            convolve (userIrConvolution, left, mono ? nullptr : right, n);
            if (mono)
                juce::FloatVectorOperations::copy (right, left, n);
            else
                widenAfterMono (left, right, n);
            juce::FloatVectorOperations::multiply (left, userIrGain, n);
            juce::FloatVectorOperations::multiply (right, userIrGain, n);
        }
        else
        {
            runBuiltInCabinet (cab, left, right, n, cabinetPlaysMono (left, right, n, cabinetIrLength));
            runMicrophones (left, right, n);
        }
    }

    applyOutputGainAndLimiter (left, right, n);

    // A stage whose state went non-finite or out of range (a model or
    // response that overflows, a filter driven past its range) would keep the
    // output so for good. One check of the chunk's output finds it; the chunk
    // is silenced and every stage starts again from rest, so the next chunk
    // plays clean once the cause has gone.
    if (! isFiniteAndInRange (left, right, n))
    {
        juce::FloatVectorOperations::clear (left, n);
        juce::FloatVectorOperations::clear (right, n);
        resetChainState();
        chainResets.fetch_add (1, std::memory_order_relaxed);
    }
}

void GrivoProcessor::resetChainState()
{
    for (auto* gate : { &gateL, &gateR })
    {
        gate->envelope = 0.0f;
        gate->gain = 1.0f;
        gate->holdCounter = 0;
    }
    oversampling->reset();
    boardL.resetPedals();
    boardR.resetPedals();
    for (auto& slot : ampSlots)
        slot.model->reset();
    for (auto& model : rightAmps)
        model->reset();
    fadingAmp = -1;
    for (auto* load : { &speakerLoadL, &speakerLoadR })
    {
        load->peak.reset();
        load->shelf.reset();
    }
    cabinetL.reset();
    cabinetR.reset();
    for (auto& engine : cabConvolutions)
        engine->reset();
    userIrConvolution.reset();
    fadingCab = -1;
    cabFadeLeft = 0;
    resetCabinetChannels();
    for (auto& mic : micFilters)
        mic.reset();
    limiter.gainReductionDb = 0.0f;
    limiterGain.reset (limiterMakeupDb);
    inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());
}

void GrivoProcessor::applyInputGainAndGate (float* left, float* right, int n, bool dualMono)
{
    const auto gateSample = [] (GateState& gate, float x)
    {
        gate.envelope = std::abs (x) > gate.envelope ? std::abs (x) : gate.envelope * gate.envelopeDecay;
        float target = 0.0f;
        if (gate.envelope > gate.threshold)
        {
            gate.holdCounter = gate.holdSamples;
            target = 1.0f;
        }
        else if (gate.holdCounter > 0)
        {
            gate.holdCounter -= 1;
            target = 1.0f;
        }
        const float c = target > gate.gain ? gate.attackCoef : gate.releaseCoef;
        gate.gain = target + (gate.gain - target) * c;
        return x * gate.gain;
    };

    // A channel's sample through its gate, or past it while the gate is off;
    // the lowest gain of the block is what the gate lamp shows.
    float lowest = 1.0f;
    const auto gateChannel = [&lowest, &gateSample] (GateState& gate, float x)
    {
        if (! gate.enabled)
        {
            gate.gain = 1.0f;
            return x;
        }
        const float y = gateSample (gate, x);
        lowest = juce::jmin (lowest, gate.gain);
        return y;
    };

    for (int i = 0; i < n; ++i)
    {
        const float g = inputGain.getNextValue();
        left[i] = gateChannel (gateL, g * left[i]);
        if (dualMono)
            right[i] = gateChannel (gateR, g * right[i]);
    }
    gateGain.store (gateL.enabled ? lowest : -1.0f);

    if (! dualMono)
        juce::FloatVectorOperations::copy (right, left, n);
}

void GrivoProcessor::switchAmp()
{
    const int index = juce::jlimit (0, (int) ampSlots.size() - 1, (int) ampParam->load());
    if (index == currentAmp)
        return;
    fadingAmp = currentAmp;
    currentAmp = index;
    ampFadePos = 0;
    ampSlots[(size_t) index].model->reset();
    rightAmps[(size_t) index]->reset();
}

void GrivoProcessor::pushAmpParams (int index, bool dualMono)
{
    auto& slot = ampSlots[(size_t) index];
    for (size_t i = 0; i < slot.params.size(); ++i)
    {
        const float value = slot.params[i]->load();
        slot.model->setParam ((int) i, value);
        if (dualMono)
            rightAmps[(size_t) index]->setParam ((int) i, value);
    }
}

void GrivoProcessor::runAmp (int index, float* left, float* right, int n, bool dualMono)
{
    auto& model = *ampSlots[(size_t) index].model;
    if (dualMono)
    {
        auto& rightModel = *rightAmps[(size_t) index];
        auto* leftJubilee = dynamic_cast<amp::JubileeModel*> (&model);
        auto* rightJubilee = dynamic_cast<amp::JubileeModel*> (&rightModel);
        if (leftJubilee != nullptr && rightJubilee != nullptr)
            amp::JubileeModel::processPair (*leftJubilee, left, *rightJubilee, right, n);
        else
        {
            model.process (left, n);
            rightModel.process (right, n);
        }
    }
    else if (model.isStereo())
        model.processStereo (left, right, n);
    else
    {
        model.process (left, n);
        juce::FloatVectorOperations::copy (right, left, n);
    }
}

// The convolutions keep a state per channel. While both channels carry one
// signal for longer than that state reaches back, the right one's state is the
// left one's, so convolving the left alone and copying it changes nothing. The
// right engine then stands still; when the channels part again, its state
// holds the past from before, so the right channel plays the left's output
// until that past has left the engine, then cross-fades to its own.
bool GrivoProcessor::cabinetPlaysMono (const float* left, const float* right, int n, int responseLength)
{
    // How far back a channel's state reaches: the response and a few of the
    // engine's blocks (its partitions and overlap).
    if (! cabMono && ! cabWidening)
        cabSettle = juce::jmax (1, responseLength) + 4 * juce::nextPowerOfTwo (juce::jmax (chunkSize, 256));
    const bool same = std::memcmp (left, right, sizeof (float) * (size_t) n) == 0;
    if (! same)
    {
        if (cabMono)
        {
            cabWidening = true;
            cabWidenPos = 0;
        }
        cabMono = false;
        cabSameFor = 0;
        return false;
    }
    if (! cabMono)
    {
        cabMono = cabSameFor >= cabSettle && ! cabWidening;
        cabSameFor = juce::jmin (cabSameFor + n, cabSettle);
    }
    return cabMono;
}

void GrivoProcessor::resetCabinetChannels()
{
    cabSameFor = 0;
    cabMono = false;
    cabWidening = false;
    cabWidenPos = 0;
}

void GrivoProcessor::widenAfterMono (const float* left, float* right, int n)
{
    if (! cabWidening)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float w = juce::jlimit (0.0f, 1.0f, (float) (cabWidenPos + i - cabSettle) / (float) cabSettle);
        right[i] = w * right[i] + (1.0f - w) * left[i];
    }
    cabWidenPos += n;
    cabWidening = cabWidenPos < 2 * cabSettle;
}

void GrivoProcessor::runBuiltInCabinet (int cab, float* left, float* right, int n, bool mono)
{
    if (cab != currentCab)
    {
        fadingCab = currentCab;
        currentCab = cab;
        cabConvolutions[(size_t) cab]->reset();
        cabFadeLeft = fadingCab < 0 ? 0 : cabFadeLength;
    }

    if (cabFadeLeft > 0 && fadingCab >= 0)
    {
        auto* old0 = cabFadeBuffer.getWritePointer (0);
        auto* old1 = cabFadeBuffer.getWritePointer (1);
        juce::FloatVectorOperations::copy (old0, left, n);
        juce::FloatVectorOperations::copy (old1, right, n);
        convolve (*cabConvolutions[(size_t) fadingCab], old0, mono ? nullptr : old1, n);
        convolve (*cabConvolutions[(size_t) currentCab], left, mono ? nullptr : right, n);
        for (int i = 0; i < n; ++i)
        {
            const float w = juce::jlimit (0.0f, 1.0f, 1.0f - (float) (cabFadeLeft - i) / (float) cabFadeLength);
            left[i] = w * left[i] + (1.0f - w) * old0[i];
            if (! mono)
                right[i] = w * right[i] + (1.0f - w) * old1[i];
        }
        cabFadeLeft -= n;
        if (cabFadeLeft <= 0)
            fadingCab = -1;
    }
    else
        convolve (*cabConvolutions[(size_t) currentCab], left, mono ? nullptr : right, n);

    if (mono)
        juce::FloatVectorOperations::copy (right, left, n);
    else
        widenAfterMono (left, right, n);
}

void GrivoProcessor::runMicrophones (float* left, float* right, int n)
{
    const float b = micBlendParam->load() / 100.0f;
    const int typeA = (int) micAParams[0]->load();
    const float positionA = micAParams[1]->load(), distanceA = micAParams[2]->load();

    if (typeA == 0 && std::abs (positionA - 0.3f) < 0.0001f && std::abs (distanceA - 0.1f) < 0.0001f
        && b <= 0.0f && micBlend <= 0.0f)
    {
        micBlend = b;
        for (auto& mic : micFilters)
            mic.reset();
        return;
    }

    const amp::MicSettings a { typeA, positionA, distanceA };
    const amp::MicSettings bSettings { (int) micBParams[0]->load(), micBParams[1]->load(), micBParams[2]->load() };
    micFilters[0].configure (a, false);
    micFilters[1].configure (a, false);
    micFilters[2].configure (bSettings, false);
    micFilters[3].configure (bSettings, false);

    const float step = (b - micBlend) / (float) n;

    // Mono playing: the right channel carries the left's samples into filters
    // in the left's state, so the left's output is the right's too.
    const bool mono = std::memcmp (left, right, sizeof (float) * (size_t) n) == 0 && micFilters[1].sameAs (micFilters[0])
                      && micFilters[3].sameAs (micFilters[2]);
    // Each microphone filters a piece of the chunk on its own, then the
    // pieces are blended, sample i with the blend's (i + 1)-th step.
    constexpr int piece = 64;
    float first[piece], second[piece];
    for (int start = 0; start < n; start += piece)
    {
        const int k = juce::jmin (piece, n - start);
        for (int c = 0; c < (mono ? 1 : 2); ++c)
        {
            float* x = (c == 0 ? left : right) + start;
            std::memcpy (first, x, sizeof (float) * (size_t) k);
            std::memcpy (second, x, sizeof (float) * (size_t) k);
            micFilters[(size_t) c].processBlock (first, k);
            micFilters[(size_t) c + 2].processBlock (second, k);
            for (int i = 0; i < k; ++i)
            {
                const float bi = micBlend + (float) (start + i + 1) * step;
                x[i] = (1.0f - bi) * first[i] + bi * second[i];
            }
        }
    }
    if (mono)
    {
        std::memcpy (right, left, sizeof (float) * (size_t) n);
        micFilters[1] = micFilters[0];
        micFilters[3] = micFilters[2];
    }
    micBlend = b;
}

void GrivoProcessor::applyOutputGainAndLimiter (float* left, float* right, int n)
{
    if (outputGain.isSmoothing())
        for (int i = 0; i < n; ++i)
        {
            const float g = outputGain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    else
    {
        juce::FloatVectorOperations::multiply (left, outputGain.getTargetValue(), n);
        juce::FloatVectorOperations::multiply (right, outputGain.getTargetValue(), n);
    }

    if (! (limiterParam->load() > 0.5f))
        return;
    // Peaks a hundredth of a decibel under the threshold or lower: far more
    // than the few units of the last place by which the level's logarithm
    // can stray.
    const float quietPeak = std::pow (10.0f, (limiter.thresholdDb - 0.01f) * 0.05f);
    for (int i = 0; i < n; ++i)
    {
        const float p = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        float gain;
        // Below the threshold with no reduction left, the reduction stays 0
        // and the logarithm can be skipped: the same gain, to the bit.
        if (limiter.gainReductionDb == 0.0f && p <= quietPeak)
            gain = limiterGain (limiterMakeupDb);
        else
        {
            const float level = p > 1.0e-6f ? amp::levelToDb (p) : -120.0f;
            const float r = limiter.curve (level) - level;
            float e = limiter.gainReductionDb;
            e = r + (e - r) * (r < e ? limiter.attackCoef : limiter.releaseCoef);
            limiter.gainReductionDb = e;
            gain = limiterGain (e + limiterMakeupDb);
        }
        left[i] *= gain;
        right[i] *= gain;
    }
}

amp::AmpModel* GrivoProcessor::findAmp (const juce::String& id) const
{
    for (const auto& slot : ampSlots)
        if (juce::String (slot.model->id()) == id)
            return slot.model.get();
    return nullptr;
}

amp::NamModel* GrivoProcessor::namRight() const
{
    // The right set mirrors the registry, so the capture amplifier sits at the
    // same index; looking it up by flag keeps the audio thread free of strings.
    for (size_t i = 0; i < ampSlots.size() && i < rightAmps.size(); ++i)
        if (ampSlots[i].isNam)
            return dynamic_cast<amp::NamModel*> (rightAmps[i].get());
    return nullptr;
}
