// The signal chain: its preparation, the block's settings, and the steps of
// one chunk of at most chunkSize samples in chain order.
#include "processor/SignalChain.h"

#include "amp/cabinet/CabinetIR.h"

#include "amp/models/JubileeModel.h"
#include "amp/models/NamModel.h"
#include "amp/pedals/PedalBoard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define GRIVO_CHAIN_SSE 1
#else
 #define GRIVO_CHAIN_SSE 0
#endif

namespace
{
bool boardIsIdle (const amp::PedalBoard& board) { return board.isIdle(); }

// Both channels, or the left one alone when `right` is null.
template <typename Engine>
void convolve (Engine& engine, float* left, float* right, int n) { engine.process (left, right, n); }

constexpr int lineOutCab = 12;
constexpr int customCab = 11;

// A gain as the preparation settles it, and as a block aims at it: the two
// are written apart (a tenth of a decibel's power and a twentieth), which may
// differ in the last place, so each keeps its own form.
float settledGainOrSilence (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
float dbToGainOrSilence (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
float dbToGate (float db) { return std::pow (10.0f, db / 20.0f); }

// A block whose level did not move takes the last one's gain: the same value,
// without a power function per level and block.
template <float (*toGain) (float)>
float gainFor (SignalChain::LevelGain& level, float db)
{
    if (! (db == level.db))
    {
        level.db = db;
        level.gain = toGain (db);
    }
    return level.gain;
}

// Every pedal of the slot gets the slot's knob values, whatever pedal the
// slot shows, so a pedal chosen later starts with the knobs as they stand.
void writeKnobs (amp::PedalSlot& slot, const float* k, int ratio, int bright)
{
    const amp::PedalSettings settings { k, ratio, bright };
    slot.forEach ([&settings] (auto& pedal) { pedal.takeSettings (settings); });
}

// A slot that is empty and fades no pedal out has nothing to carry: a pedal
// picked later takes its knobs, its design and a clean state as it is picked.
bool carriesNothing (const amp::PedalSlot& slot, int type)
{
    return type == 0 && slot.type == 0 && (slot.prevType == 0 || slot.xfade >= 1.0f);
}

void pushSlot (amp::PedalSlot& slot, const SignalChain::SlotParams& params,
               const std::atomic<float>* brightParam, const float* knobs)
{
    const int ratio = (int) params.ratio->load();
    const int bright = (int) brightParam->load();
    const int type = (int) params.type->load();

    auto& pushed = slot.pushed;
    if (! pushed.valid || std::memcmp (pushed.knobs, knobs, sizeof pushed.knobs) != 0 || pushed.ratio != ratio
        || pushed.bright != bright)
    {
        writeKnobs (slot, knobs, ratio, bright);
        pushed.valid = true;
        std::memcpy (pushed.knobs, knobs, sizeof pushed.knobs);
        pushed.ratio = ratio;
        pushed.bright = bright;
    }
    if (type != slot.type)
    {
        slot.xfade = 0.0f;
        slot.prevType = slot.type;
        slot.type = type;
        // Designed for the knobs as they stand before the reset, so that
        // what the reset settles (the echo's delay glide) starts from them
        // and not from wherever the pedal last played or was prepared.
        if (auto* p = slot.pedalFor (type))
        {
            p->update();
            p->reset();
        }
    }

    if (auto* p = slot.pedalFor (slot.type))
        p->update();
    if (slot.prevType != slot.type)
        if (auto* p = slot.pedalFor (slot.prevType))
            p->update();
}
} // namespace

// x - x is 0 for every finite x and NaN for NaN and the infinities, so a
// sum over the chunk tells whether any sample is not finite. The sums and
// peaks run four lanes side by side: a sum of zeros is zero and a NaN makes
// its sum NaN in any order, and the largest magnitude is the same in any
// order (a NaN that reaches a peak fails the bound too), so the answer is
// that of one sum and one peak, without each addition waiting on the last.
bool SignalChain::isFiniteAndInRange (const float* left, const float* right, int n) noexcept
{
    int i = 0;
    float sum = 0.0f, peak = 0.0f;
#if GRIVO_CHAIN_SSE
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 sums = _mm_setzero_ps(), peaks = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        sums = _mm_add_ps (sums, _mm_add_ps (_mm_sub_ps (l, l), _mm_sub_ps (r, r)));
        peaks = _mm_max_ps (peaks, _mm_max_ps (_mm_and_ps (l, magnitude), _mm_and_ps (r, magnitude)));
    }
    alignas (16) float s[4], p[4];
    _mm_store_ps (s, sums);
    _mm_store_ps (p, peaks);
    sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (float v : p)
        peak = v > peak || v != v ? v : peak;
#endif
    for (; i < n; ++i)
    {
        sum += (left[i] - left[i]) + (right[i] - right[i]);
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    }
    return sum == 0.0f && peak <= maxChunkOutput;
}

SignalChain::SignalChain()
{
    for (auto& v : pedalGainReductionDb) v.store (0.0f, std::memory_order_relaxed);
    for (auto& v : pedalLevelDb) v.store (0.0f, std::memory_order_relaxed);
}

int SignalChain::prepareOversampler (int quality, int samplesPerBlock)
{
    chunkSize = juce::jmax (samplesPerBlock, 32);
    oversampling = std::make_unique<ChannelOversampler>();
    oversampling->prepare (quality, chunkSize);
    oversamplingFactor = 1 << quality;
    latencySamples = juce::roundToInt (oversampling->getLatencyInSamples());
    return latencySamples;
}

void SignalChain::prepareAmps (double sampleRate)
{
    oversampledRate = sampleRate * oversamplingFactor;
    const int oversampledChunk = chunkSize * oversamplingFactor;

    // The capture keeps its knobs through a preparation: it takes the
    // parameters' values first, so that its tone starts where they stand
    // instead of gliding there from its construction values.
    for (size_t index = 0; index < ampSlots.size(); ++index)
        pushAmpParams ((int) index, false);
    for (auto& slot : ampSlots)
        slot.model->prepare (oversampledRate, oversampledChunk);
    for (auto& model : rightAmps)
        model->prepare (oversampledRate, oversampledChunk);
}

void SignalChain::prepare (double sampleRate, float inputDb)
{
    const int oversampledChunk = chunkSize * oversamplingFactor;

    pushPedals();
    boardL.prepare (oversampledRate);
    boardR.prepare (oversampledRate);

    chunkBuffer.setSize (2, chunkSize);
    ampFadeBuffer.setSize (2, oversampledChunk);

    gateL.prepare (sampleRate);
    gateR.prepare (sampleRate);
    dualMonoActive = false;

    cabinetL.prepare (sampleRate);
    cabinetR.prepare (sampleRate);
    for (auto& mic : micFilters)
        mic.prepare (sampleRate);
    micBlend = params.micBlendParam->load() * 0.01f;

    limiter.sampleRate = sampleRate;
    limiter.updateCoefs();
    limiter.gainReductionDb = 0.0f;
    limiter.release = 0.1f;
    limiter.thresholdDb = -3.0f;
    limiter.kneeDb = 0.0f;
    limiter.ratio = 20.0f;
    limiter.attack = 0.002f;
    limiter.updateCoefs();
    limiterMakeupDb = -0.6f * limiter.curve (0.0f);
    limiterGain.reset (limiterMakeupDb);

    inputGain.reset (sampleRate, 0.02);
    outputGain.reset (sampleRate, 0.02);
    inputGain.setCurrentAndTargetValue (settledGainOrSilence (inputDb));
    outputGain.setCurrentAndTargetValue (settledGainOrSilence (params.outputParam->load()));

    currentAmp = juce::jlimit (0, (int) ampSlots.size() - 1, (int) params.ampParam->load());
    fadingAmp = -1;
    ampFadeLength = (int) (oversampledRate * 0.03);

    userIrConvolution.prepare (sampleRate, chunkSize);

    // The built-in responses depend on the rate alone: makeCabinetIR keeps
    // the last rate's, so a preparation at the same rate makes none again.
    for (int type = 0; type < 11; ++type)
    {
        auto& engine = cabConvolutions[(size_t) type];
        if (engine == nullptr)
            engine = std::make_unique<amp::CabinetConvolver>();
        const auto response = amp::makeCabinetIR (type, sampleRate);
        if (type == amp::Cab::Closed4x12)
        {
            double energy = 0.0;
            for (float s : response)
                energy += (double) s * (double) s;
            userIrGain = response.empty() ? 0.0f : (float) (8.0 * std::sqrt (energy));
        }
        engine->prepare (response, chunkSize);
    }

    cabFadeBuffer.setSize (2, chunkSize);

    speakerLoadL.prepare (sampleRate);
    speakerLoadR.prepare (sampleRate);

    cabFadeLength = juce::jmax (1, (int) (sampleRate * 0.02));
    currentCab = fadingCab = -1;
    cabFadeLeft = 0;
    cabinetIrLength = amp::cabinetIRLength (sampleRate);
    resetCabinetChannels();

    bypassMix.reset (sampleRate, 0.02);
    bypassMix.setCurrentAndTargetValue (params.bypassParam->load() > 0.5f ? 1.0f : 0.0f);

    const auto delayLength = (size_t) juce::jmax (latencySamples, 1);
    dryBuffer.setSize (2, chunkSize + (int) delayLength);
    dryDelayL.assign (delayLength, 0.0f);
    dryDelayR.assign (delayLength, 0.0f);
}

void SignalChain::beginBlock (float inputOffsetDb, bool dualMono)
{
    inputGain.setTargetValue (gainFor<dbToGainOrSilence> (inputLevel, params.inputParam->load() + inputOffsetDb));
    outputGain.setTargetValue (gainFor<dbToGainOrSilence> (outputLevel, params.outputParam->load()));

    const float gateDb = params.gateParam->load();
    gateL.enabled = gateR.enabled = gateDb > -89.5f;
    gateL.threshold = gateR.threshold = gainFor<dbToGate> (gateLevel, gateDb);

    if (dualMono && ! dualMonoActive)
    {
        gateR.reset();
        boardR.resetPedals();
        // The right amplifiers hear pushes only in dual mono: they take
        // this block's values before the reset settles them there, as a
        // fresh amplifier would start, instead of gliding from the values
        // of the last time dual mono ran (or from none, for the capture).
        for (size_t index = 0; index < rightAmps.size(); ++index)
        {
            pushAmpParams ((int) index, true);
            rightAmps[index]->reset();
        }
    }
    dualMonoActive = dualMono;
}

void SignalChain::keepDry (const float* left, const float* right, int n, bool dualMono)
{
    // Behind the room of the delay line's samples, which mixBypass puts in
    // front of them.
    const int at = latencySamples > 0 ? (int) dryDelayL.size() : 0;
    dryBuffer.copyFrom (0, at, left, n);
    dryBuffer.copyFrom (1, at, dualMono ? right : left, n);
}

void SignalChain::processChunk (float* left, float* right, int n, bool dualMono)
{
    applyInputGainAndGate (left, right, n, dualMono);
    switchAmp();

    const int selectedCab = (int) params.cabParam->load();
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
            amp::SpeakerLoad::processPair (speakerLoadL, speakerLoadR, left, right, n);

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

void SignalChain::resetChainState()
{
    gateL.reset();
    gateR.reset();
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

void SignalChain::applyInputGainAndGate (float* left, float* right, int n, bool dualMono)
{
    // A settled gain with the gates off is one product per sample: the same
    // values the loop below gives, in vector registers.
    if (! inputGain.isSmoothing() && ! gateL.enabled && (! dualMono || ! gateR.enabled))
    {
        const float g = inputGain.getTargetValue();
        juce::FloatVectorOperations::multiply (left, g, n);
        gateL.gain = 1.0f;
        if (dualMono)
        {
            juce::FloatVectorOperations::multiply (right, g, n);
            gateR.gain = 1.0f;
        }
        else
            juce::FloatVectorOperations::copy (right, left, n);
        gateGain.store (-1.0f);
        return;
    }

    // A channel's sample through its gate, or past it while the gate is off;
    // the lowest gain of the block is what the gate lamp shows.
    float lowest = 1.0f;
    const auto gateChannel = [&lowest] (GateState& gate, float x)
    {
        if (! gate.enabled)
        {
            gate.gain = 1.0f;
            return x;
        }
        const float y = gate.process (x);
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

void SignalChain::switchAmp()
{
    const int index = juce::jlimit (0, (int) ampSlots.size() - 1, (int) params.ampParam->load());
    if (index == currentAmp)
        return;
    fadingAmp = currentAmp;
    currentAmp = index;
    ampFadePos = 0;
    ampSlots[(size_t) index].model->reset();
    rightAmps[(size_t) index]->reset();
}

void SignalChain::pushAmpParams (int index, bool dualMono)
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

void SignalChain::runAmp (int index, float* left, float* right, int n, bool dualMono)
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
bool SignalChain::cabinetPlaysMono (const float* left, const float* right, int n, int responseLength)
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

void SignalChain::resetCabinetChannels()
{
    cabSameFor = 0;
    cabMono = false;
    cabWidening = false;
    cabWidenPos = 0;
}

void SignalChain::widenAfterMono (const float* left, float* right, int n)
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

void SignalChain::runBuiltInCabinet (int cab, float* left, float* right, int n, bool mono)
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

void SignalChain::runMicrophones (float* left, float* right, int n)
{
    const float b = params.micBlendParam->load() / 100.0f;
    const int typeA = (int) params.micAParams[0]->load();
    const float positionA = params.micAParams[1]->load(), distanceA = params.micAParams[2]->load();

    if (typeA == 0 && std::abs (positionA - 0.3f) < 0.0001f && std::abs (distanceA - 0.1f) < 0.0001f
        && b <= 0.0f && micBlend <= 0.0f)
    {
        micBlend = b;
        for (auto& mic : micFilters)
            mic.reset();
        return;
    }

    const amp::MicSettings a { typeA, positionA, distanceA };
    const amp::MicSettings bSettings { (int) params.micBParams[0]->load(), params.micBParams[1]->load(), params.micBParams[2]->load() };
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

void SignalChain::applyOutputGainAndLimiter (float* left, float* right, int n)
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

    if (! (params.limiterParam->load() > 0.5f))
        return;
    // Peaks a hundredth of a decibel under the threshold or lower: far more
    // than the few units of the last place by which the level's logarithm
    // can stray.
    const float quietPeak = std::pow (10.0f, (limiter.thresholdDb - 0.01f) * 0.05f);
    const auto quiet = [left, right, quietPeak] (int i) { return juce::jmax (std::abs (left[i]), std::abs (right[i])) <= quietPeak; };
    for (int i = 0; i < n;)
    {
        const float p = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        float gain;
        // Below the threshold with no reduction left, the reduction stays 0
        // and the logarithm can be skipped: the same gain, to the bit.
        if (limiter.gainReductionDb == 0.0f && p <= quietPeak)
        {
            gain = limiterGain (limiterMakeupDb);
            left[i] *= gain;
            right[i] *= gain;
            ++i;
            // The quiet samples after it step the gain to the level it has
            // just taken, which multiplies it by one, until the exact step
            // every 256th sample: they take this sample's gain, counted as
            // steps, without the step's arithmetic.
            const int last = juce::jmin (n, i + juce::jmax (0, 255 - limiterGain.sinceExact));
            int end = i;
#if GRIVO_CHAIN_SSE
            // Four at a time while all four are quiet; the level takes the
            // left's magnitude where either is NaN, as quiet() does.
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128 quietLevel = _mm_set1_ps (quietPeak), g = _mm_set1_ps (gain);
            for (; end + 4 <= last; end += 4)
            {
                const __m128 l = _mm_loadu_ps (left + end), r = _mm_loadu_ps (right + end);
                const __m128 level = _mm_max_ps (_mm_and_ps (r, magnitude), _mm_and_ps (l, magnitude));
                if (_mm_movemask_ps (_mm_cmple_ps (level, quietLevel)) != 0xf)
                    break;
                _mm_storeu_ps (left + end, _mm_mul_ps (l, g));
                _mm_storeu_ps (right + end, _mm_mul_ps (r, g));
            }
#endif
            for (; end < last && quiet (end); ++end)
            {
                left[end] *= gain;
                right[end] *= gain;
            }
            limiterGain.sinceExact += end - i;
            i = end;
            continue;
        }
        const float level = p > 1.0e-6f ? amp::levelToDb (p) : -120.0f;
        const float r = limiter.curve (level) - level;
        float e = limiter.gainReductionDb;
        e = r + (e - r) * (r < e ? limiter.attackCoef : limiter.releaseCoef);
        limiter.gainReductionDb = e;
        gain = limiterGain (e + limiterMakeupDb);
        left[i] *= gain;
        right[i] *= gain;
        ++i;
    }
}

amp::AmpModel* SignalChain::findAmp (const juce::String& id) const
{
    for (const auto& slot : ampSlots)
        if (juce::String (slot.model->id()) == id)
            return slot.model.get();
    return nullptr;
}

amp::NamModel* SignalChain::namRight() const
{
    // The right set mirrors the registry, so the capture amplifier sits at the
    // same index; looking it up by flag keeps the audio thread free of strings.
    for (size_t i = 0; i < ampSlots.size() && i < rightAmps.size(); ++i)
        if (ampSlots[i].isNam)
            return dynamic_cast<amp::NamModel*> (rightAmps[i].get());
    return nullptr;
}

void SignalChain::pushPedals()
{
    for (size_t s = 0; s < params.slotParams.size(); ++s)
    {
        const auto& slotParams = params.slotParams[s];
        auto& left = boardL.slots[s];
        auto& right = boardR.slots[s];
        const int type = (int) slotParams.type->load();
        left.on = right.on = slotParams.on->load() > 0.5f;
        if (carriesNothing (left, type) && carriesNothing (right, type))
            continue;

        float knobs[8];
        for (size_t k = 0; k < 8; ++k)
            knobs[k] = slotParams.knobs[k]->load();
        pushSlot (left, slotParams, params.boostBrightParam, knobs);
        pushSlot (right, slotParams, params.boostBrightParam, knobs);
    }
}

void SignalChain::mixBypass (float* left, float* right, int n)
{
    bypassMix.setTargetValue (params.bypassParam->load() > 0.5f ? 1.0f : 0.0f);

    // The delay line's samples go in front of the chunk's dry copy, so that
    // the copy's first n samples are the dry signal delayed by the latency;
    // the last samples of the two are the line's next. A line shorter than a
    // chunk costs two short copies, not a pass per turn of the line.
    auto* dryL = dryBuffer.getWritePointer (0);
    auto* dryR = dryBuffer.getWritePointer (1);
    if (latencySamples > 0)
    {
        const auto length = (long) dryDelayL.size();
        std::copy (dryDelayL.begin(), dryDelayL.end(), dryL);
        std::copy (dryDelayR.begin(), dryDelayR.end(), dryR);
        std::copy (dryL + n, dryL + n + length, dryDelayL.begin());
        std::copy (dryR + n, dryR + n + length, dryDelayR.begin());
    }

    // A settled mix is one value for the whole chunk; at 0 the processed
    // signal passes unchanged.
    if (! bypassMix.isSmoothing())
    {
        const float b = bypassMix.getTargetValue();
        if (b > 0.0f)
            for (int i = 0; i < n; ++i)
            {
                left[i] = (1.0f - b) * left[i] + b * dryL[i];
                right[i] = (1.0f - b) * right[i] + b * dryR[i];
            }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float b = bypassMix.getNextValue();
        if (b > 0.0f)
        {
            left[i] = (1.0f - b) * left[i] + b * dryL[i];
            right[i] = (1.0f - b) * right[i] + b * dryR[i];
        }
    }
}

grivo::TailSettings SignalChain::tailSettings (double rate, int userResponseSamples) const
{
    grivo::TailSettings settings;
    for (size_t s = 0; s < params.slotParams.size(); ++s)
    {
        const auto& from = params.slotParams[s];
        auto& to = settings.pedals[s];
        to.type = (int) from.type->load (std::memory_order_relaxed);
        to.on = from.on->load (std::memory_order_relaxed) >= 0.5f;
        for (size_t k = 0; k < from.knobs.size(); ++k)
            to.knobs[k] = from.knobs[k]->load (std::memory_order_relaxed);
    }

    const int cab = (int) params.cabParam->load (std::memory_order_relaxed);
    if (cab == amp::Cab::CustomIR && irLoaded.load())
        settings.responseSeconds = userResponseSamples / rate;
    else if (cab == amp::Cab::LineOut)
        settings.responseSeconds = grivo::lineOutRingSeconds;
    else
        settings.responseSeconds = amp::cabinetIRLength (rate) / rate;
    return settings;
}
