// Preparation: sizes every buffer, builds the oversampler and the cabinet
// engines and settles every ramp, so that the audio thread never allocates.
#include "processor/GrivoProcessor.h"

#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/CabinetIR.h"
#include "amp/models/NamModel.h"
#include "processor/NeuralAmpAccess.h"

#include <cmath>

namespace
{
float dbToGainOrSilence (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

void setupGate (GateState& gate, double sampleRate)
{
    gate.rate = sampleRate;
    gate.attackCoef = (float) std::exp (-1.0 / (sampleRate * 0.0015));
    gate.releaseCoef = (float) std::exp (-1.0 / (sampleRate * 0.06));
    gate.envelopeDecay = (float) std::exp (-1.0 / (sampleRate * 0.005));
    gate.holdCounter = 0;
    gate.envelope = 0.0f;
    gate.gain = 1.0f;
    gate.holdSamples = (int) (sampleRate * 0.05);
}

// The host rates the chain plays at: below, the filters' designs and the
// cabinet responses lose their meaning; above, the oversampled delay lines
// and the responses grow past what can be allocated (a rate of 1e12 aborted
// the preparation, 0 hung the oversampler's design, NaN, infinity and
// negative rates crashed it).
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
} // namespace

void GrivoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate outside that range leaves the processor unprepared: it plays
    // silence until the host prepares a rate in range.
    if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
    {
        refusedSampleRate.store (sampleRate);
        sampleRateRefused.store (true);
        isPrepared = false;
        lastBlockSize = 0; // nothing for the editor's quality change to prepare again
        return;
    }
    sampleRateRefused.store (false);

    // Memory may run out anywhere below (the oversampler, the engines, the
    // transform plans): then the processor stays unprepared and plays
    // silence, as for a refused rate, until a preparation succeeds, and says
    // that this one failed. The host goes on.
    isPrepared = false;
    try
    {
        prepareChain (sampleRate, samplesPerBlock);
        preparationFailed.store (false);
    }
    catch (const std::bad_alloc&)
    {
        isPrepared = false;
        lastBlockSize = 0;
        preparationFailed.store (true);
        return;
    }

    // A file that a restore could not load for want of memory or of the
    // decoder is tried again at every preparation until it loads.
    try
    {
        retryKeptFiles();
    }
    catch (const std::bad_alloc&)
    {
    }
}

void GrivoProcessor::prepareChain (double sampleRate, int samplesPerBlock)
{
    lastBlockSize = samplesPerBlock;
    chunkSize = juce::jmax (samplesPerBlock, 32);

    oversampling = std::make_unique<ChannelOversampler>();
    oversampling->prepare (quality, chunkSize);
    setLatencySamples (juce::roundToInt (oversampling->getLatencyInSamples()));

    const int factor = 1 << quality;
    lastSampleRate = sampleRate;
    oversampledRate = sampleRate * factor;
    const int oversampledChunk = chunkSize * factor;

    // The capture keeps its knobs through a preparation: it takes the
    // parameters' values first, so that its tone starts where they stand
    // instead of gliding there from its construction values.
    for (size_t index = 0; index < ampSlots.size(); ++index)
        pushAmpParams ((int) index, false);
    for (auto& slot : ampSlots)
        slot.model->prepare (oversampledRate, oversampledChunk);
    for (auto& model : rightAmps)
        model->prepare (oversampledRate, oversampledChunk);

    namBackoffSeconds = 2.0;
    namLoadAverage = 0.0;
    namBlocksMeasured = 0;
    namOverloadRun = 0;
    namSuspendedSamples = 0;
    namCleanSamples = 0;
    namRetrying = false;
    namSpanMicros = 0;
    namSpanSamples = 0;
    namSuspended.store (false);
    if (auto* nam = dynamic_cast<amp::NamModel*> (findAmp ("nam")))
        neural::setSuspended (*nam, false);
    if (auto* nam = namRight())
        neural::setSuspended (*nam, false);

    pushPedals();
    boardL.prepare (oversampledRate);
    boardR.prepare (oversampledRate);

    chunkBuffer.setSize (2, chunkSize);
    ampFadeBuffer.setSize (2, oversampledChunk);

    setupGate (gateL, sampleRate);
    setupGate (gateR, sampleRate);
    dualMonoActive = false;

    cabinetL.prepare (sampleRate);
    cabinetR.prepare (sampleRate);
    for (auto& mic : micFilters)
        mic.prepare (sampleRate);
    micBlend = micBlendParam->load() * 0.01f;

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
    const int mode = autoGainMode.load();
    const bool offsetApplies = mode == 2 || (mode == 1 && autoGainPendingMode.load() == 2);
    const float offset = offsetApplies ? autoGainOffsetDb.load() : 0.0f;
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (inputParam->load() + offset));
    autoGainWindowLength = juce::jmax (1, juce::roundToInt (sampleRate * 0.01));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (outputParam->load()));

    currentAmp = juce::jlimit (0, (int) ampSlots.size() - 1, (int) ampParam->load());
    fadingAmp = -1;
    ampFadeLength = (int) (oversampledRate * 0.03);

    // A user response is cut to what plays in real time at the rate it was
    // handed over at: at another rate it is cut again from its file's bytes.
    if (irLoaded.load() && userIrCutForRate != sampleRate && ! irData.isEmpty())
        handUserResponseToConvolution (irData);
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
    bypassMix.setCurrentAndTargetValue (bypassParam->load() > 0.5f ? 1.0f : 0.0f);

    dryBuffer.setSize (2, chunkSize);
    const auto delayLength = (size_t) juce::jmax (getLatencySamples(), 1);
    dryDelayL.assign (delayLength, 0.0f);
    dryDelayR.assign (delayLength, 0.0f);
    dryDelayPos = 0;

    tunerDecimation = juce::jmax (1, juce::roundToInt (sampleRate / 24000.0));
    tunerFilled.store (0);
    tunerSampleRate.store (sampleRate / tunerDecimation);
    tunerDecimCount = 0;
    tunerAccum = 0.0f;

    isPrepared = true;
}
