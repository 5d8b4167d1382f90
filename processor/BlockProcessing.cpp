// The host's audio callback: everything decided once per block or that looks
// at the raw input and the final output, around the per-chunk chain.
#include "processor/GrivoProcessor.h"

#include "amp/models/NamModel.h"
#include "processor/NeuralAmpAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float clipLevel = 0.989f;
constexpr int autoGainPeakCapacity = 1600;

float dbToGainOrSilence (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
float dbToGate (float db) { return std::pow (10.0f, db / 20.0f); }

// A block whose level did not move takes the last one's gain: the same value,
// without a power function per level and block.
template <float (*toGain) (float)>
float gainFor (GrivoProcessor::LevelGain& level, float db)
{
    if (! (db == level.db))
    {
        level.db = db;
        level.gain = toGain (db);
    }
    return level.gain;
}

// A block that no clock reading started: the watchdog leaves it out.
constexpr std::int64_t untimed = std::numeric_limits<std::int64_t>::min();

// A NaN or infinite input sample would stay in the gate, the smoothers and
// every filter after it: the input takes it as silence. Finite samples are
// held within +-1000 (+60 dBFS), far above anything an interface or a
// plug-in before us delivers: near the float range they drove the stages'
// own states (bias shifts, gain computers) so far that the amplifier stayed
// silent long after the input was plain again.
constexpr float maxInputLevel = 1000.0f;
float finiteOrSilence (float x) { return std::isfinite (x) ? juce::jlimit (-maxInputLevel, maxInputLevel, x) : 0.0f; }
} // namespace

void GrivoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Only the capture's blocks are timed (watchNeuralLoad).
    const auto blockStart = ampSlots[(size_t) currentAmp].isNam ? microsecondClock() : untimed;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // A host that calls before preparing, or with more than it prepared for,
    // gets silence rather than a chain running on unsized buffers.
    if (! isPrepared || numSamples > juce::jmax (lastBlockSize, chunkSize) || numInputs > 2 || numOutputs > 2)
    {
        buffer.clear();
        return;
    }

    keepParametersFinite();

    const int mode = autoGainMode.load();
    const bool offsetApplies = mode == 2 || (mode == 1 && autoGainPendingMode.load() == 2);
    inputGain.setTargetValue (gainFor<dbToGainOrSilence> (inputLevel, inputParam->load() + (offsetApplies ? autoGainOffsetDb.load() : 0.0f)));
    outputGain.setTargetValue (gainFor<dbToGainOrSilence> (outputLevel, outputParam->load()));

    const float gateDb = gateParam->load();
    gateL.enabled = gateR.enabled = gateDb > -89.5f;
    gateL.threshold = gateR.threshold = gainFor<dbToGate> (gateLevel, gateDb);

    const bool dualMono = dualMonoParam->load() > 0.5f && numInputs >= 2;
    if (dualMono && ! dualMonoActive)
    {
        gateR.envelope = 0.0f;
        gateR.gain = 1.0f;
        gateR.holdCounter = 0;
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

    if (autoGainRestart.exchange (false))
    {
        autoGainPeakCount = autoGainWindows = autoGainWindowPos = 0;
        autoGainWindowPeak = 0.0f;
    }
    const bool measuring = autoGainMode.load() == 1;

    const bool tunerOpen = tunerListening.load (std::memory_order_relaxed);
    if (tunerOpen && ! tunerFed)
    {
        tunerFilled.store (0);
        tunerDecimCount = 0;
        tunerAccum = 0.0f;
    }
    tunerFed = tunerOpen;

    float blockInputPeak = 0.0f, blockOutputPeak = 0.0f;
    bool blockInputClip = false, blockOutputClip = false;
    auto* left = chunkBuffer.getWritePointer (0);
    auto* right = chunkBuffer.getWritePointer (1);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        selectInput (buffer, start, n, dualMono, measuring, blockInputPeak, blockInputClip);

        dryBuffer.copyFrom (0, 0, left, n);
        dryBuffer.copyFrom (1, 0, dualMono ? right : left, n);

        processChunk (left, right, n, dualMono);

        bypassMix.setTargetValue (bypassParam->load() > 0.5f ? 1.0f : 0.0f);
        mixBypass (left, right, n);

        // The chunk's output is finite here (the chain silences a chunk
        // that is not), so the largest magnitude also tells the clip.
        float chunkPeak = 0.0f;
        for (int i = 0; i < n; ++i)
            chunkPeak = juce::jmax (chunkPeak, juce::jmax (std::abs (left[i]), std::abs (right[i])));
        blockOutputClip = blockOutputClip || chunkPeak >= clipLevel;
        blockOutputPeak = juce::jmax (blockOutputPeak, chunkPeak);

        if (numOutputs >= 2)
        {
            buffer.copyFrom (0, start, left, n);
            buffer.copyFrom (1, start, right, n);
        }
        else if (numOutputs == 1)
        {
            auto* out = buffer.getWritePointer (0, start);
            for (int i = 0; i < n; ++i)
                out[i] = (left[i] + right[i]) * 0.5f;
        }
    }

    if (muted.load() && ! buffer.hasBeenCleared())
        buffer.clear();

    inputPeak.store (juce::jmax (inputPeak.load() * 0.8f, blockInputPeak));
    outputPeak.store (juce::jmax (outputPeak.load() * 0.8f, blockOutputPeak));
    if (blockInputClip) inputClipped.exchange (true);
    if (blockOutputClip) outputClipped.exchange (true);

    watchNeuralLoad (numSamples, blockStart);
}

void GrivoProcessor::selectInput (const juce::AudioBuffer<float>& buffer, int start, int n, bool dualMono,
                                  bool measuring, float& peak, bool& clipped)
{
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    auto* left = chunkBuffer.getWritePointer (0);
    auto* right = chunkBuffer.getWritePointer (1);

    if (dualMono)
    {
        const auto* inL = buffer.getReadPointer (0, start);
        const auto* inR = buffer.getReadPointer (1, start);
        for (int i = 0; i < n; ++i)
        {
            const float l = finiteOrSilence (inL[i]), r = finiteOrSilence (inR[i]);
            left[i] = l;
            right[i] = r;
            const float m = juce::jmax (std::abs (l), std::abs (r));
            clipped = clipped || m >= clipLevel;
            peak = juce::jmax (peak, m);
            if (measuring)
                measureAutoGain (m);
            if (tunerFed)
                feedTuner ((l + r) * 0.5f);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numInputs; ++c)
        {
            const float x = finiteOrSilence (buffer.getSample (c, start + i));
            clipped = clipped || std::abs (x) >= clipLevel;
            sum += x;
        }
        const float m = numInputs > 0 ? sum / (float) numInputs : 0.0f;
        left[i] = m;
        peak = juce::jmax (peak, std::abs (m));
        if (measuring)
            measureAutoGain (std::abs (m));
        if (tunerFed)
            feedTuner (m);
    }
}

void GrivoProcessor::keepParametersFinite()
{
    if (! nonFiniteParamSent.load (std::memory_order_relaxed) || ! nonFiniteParamSent.exchange (false, std::memory_order_acquire))
        return;
    for (auto& guard : paramGuards)
        if (! std::isfinite (guard->raw.load (std::memory_order_relaxed)))
            guard->raw.store (guard->lastFinite.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

void GrivoProcessor::ParamGuard::parameterChanged (const juce::String&, float newValue)
{
    if (std::isfinite (newValue))
        lastFinite.store (newValue, std::memory_order_relaxed);
    else
        alarm.store (true, std::memory_order_release);
}

void GrivoProcessor::measureAutoGain (float value)
{
    autoGainWindowPos += 1;
    autoGainWindowPeak = juce::jmax (autoGainWindowPeak, value);
    if (autoGainWindowPos < autoGainWindowLength)
        return;

    if (autoGainMode.load() == 1)
    {
        autoGainWindows += 1;
        if (autoGainWindowPeak > 0.002f && autoGainPeakCount < autoGainPeakCapacity)
            autoGainPeaks[autoGainPeakCount++] = autoGainWindowPeak;
        autoGainProgress.store (juce::jmin ((float) autoGainPeakCount / 300.0f, 1.0f), std::memory_order_relaxed);

        if (autoGainPeakCount >= 300)
            finishAutoGain();
        else if (autoGainWindows >= 1500)
        {
            if (autoGainPeakCount >= 100)
                finishAutoGain();
            else
            {
                autoGainFailed.exchange (true);
                autoGainMode.store (autoGainPendingMode.load());
                autoGainProgress.store (0.0f);
            }
        }
    }
    autoGainWindowPos = 0;
    autoGainWindowPeak = 0.0f;
}

void GrivoProcessor::finishAutoGain()
{
    const int c = autoGainPeakCount;
    const int k = juce::jmin ((int) std::floor ((double) (c - 1) * 0.95), c - 1);
    std::nth_element (autoGainPeaks, autoGainPeaks + k, autoGainPeaks + c);
    const double level = juce::jmax (20.0 * std::log10 ((double) autoGainPeaks[k]), -100.0);
    const double offset = juce::jlimit (-24.0, 24.0, std::round ((-12.0 - level) * 10.0) / 10.0);

    autoGainOffsetDb.store ((float) offset);
    autoGainMode.store (2);
    autoGainProgress.store (1.0f);
    autoGainSavePending.store (true);
}

void GrivoProcessor::feedTuner (float value)
{
    tunerAccum += value;
    if (++tunerDecimCount < tunerDecimation)
        return;
    const int pos = tunerWritePos.load (std::memory_order_relaxed);
    tunerRing[(size_t) pos].store (tunerAccum / (float) tunerDecimation, std::memory_order_relaxed);
    tunerWritePos.store ((pos + 1) % tunerRingSize);
    if (const int filled = tunerFilled.load (std::memory_order_relaxed); filled < tunerRingSize)
        tunerFilled.store (filled + 1);
    tunerDecimCount = 0;
    tunerAccum = 0.0f;
}

void GrivoProcessor::mixBypass (float* left, float* right, int n)
{
    // The chunk's dry copy goes through the delay line in place: afterwards
    // it holds the dry signal delayed by the latency.
    auto* dryL = dryBuffer.getWritePointer (0);
    auto* dryR = dryBuffer.getWritePointer (1);
    if (getLatencySamples() > 0)
    {
        const int length = (int) dryDelayL.size();
        float* lineL = dryDelayL.data();
        float* lineR = dryDelayR.data();
        for (int i = 0; i < n; ++i)
        {
            std::swap (lineL[dryDelayPos], dryL[i]);
            std::swap (lineR[dryDelayPos], dryR[i]);
            if (++dryDelayPos == length)
                dryDelayPos = 0;
        }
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

void GrivoProcessor::watchNeuralLoad (int numSamples, std::int64_t blockStartMicros)
{
    const double rate = lastSampleRate;
    auto& slot = ampSlots[(size_t) currentAmp];
    auto* nam = slot.isNam ? static_cast<amp::NamModel*> (slot.model.get()) : nullptr;
    if (nam == nullptr || ! neural::hasModel (*nam) || rate <= 0.0 || numSamples <= 0)
    {
        namLoadAverage = 0.0;
        namBlocksMeasured = 0;
        namOverloadRun = 0;
        namSpanMicros = namSpanSamples = 0;
        return;
    }

    if (namSuspended.load())
    {
        namLoadAverage = 0.0;
        namBlocksMeasured = 0;
        namOverloadRun = 0;
        namSpanMicros = namSpanSamples = 0;
        namSuspendedSamples += numSamples;
        if ((double) namSuspendedSamples >= rate * namBackoffSeconds)
        {
            namRetrying = true;
            namSuspendedSamples = 0;
            namCleanSamples = 0;
            namSuspended.exchange (false);
            neural::setSuspended (*nam, false);
            if (auto* right = namRight())
                neural::setSuspended (*right, false);
        }
        return;
    }

    // The load is the time spent per second of audio over a span of at least
    // namSpanSeconds, not per call: what a host needs is that the callbacks
    // keep up with the audio in sum. Per call, a host calling with one sample
    // at 384 kHz (2.6 us of budget) saw the clock's whole-microsecond steps
    // and the convolution's work once per partition as overloads, and a
    // capture playing at 0.6 of real time was silenced. A block of at least
    // that length is a span of its own, as before.
    // The block that switched to the capture was not timed from its start.
    if (blockStartMicros == untimed)
        return;
    namSpanMicros += microsecondClock() - blockStartMicros;
    namSpanSamples += numSamples;
    if ((double) namSpanSamples < rate * namSpanSeconds)
        return;
    const auto spanSamples = namSpanSamples;
    const double elapsed = (double) namSpanMicros / 1.0e6;
    namSpanMicros = namSpanSamples = 0;
    const double load = juce::jmin (elapsed * rate / (double) spanSamples, 1.5);
    namLoadAverage += 0.1 * (load - namLoadAverage);

    if (load > 0.95)
    {
        if (++namOverloadRun >= 3)
            return suspendNeural();
    }
    else
        namOverloadRun = 0;

    namBlocksMeasured += 1;
    if (namBlocksMeasured > 32 && namLoadAverage > 0.9)
        return suspendNeural();

    namCleanSamples += spanSamples;
    if (namRetrying && (double) namCleanSamples >= rate * 10.0)
        namRetrying = false;
}

void GrivoProcessor::suspendNeural()
{
    namBackoffSeconds = namRetrying ? juce::jmin (2.0 * namBackoffSeconds, 30.0) : 2.0;
    namSuspendedSamples = 0;
    namSpanMicros = namSpanSamples = 0;
    namSuspended.exchange (true);
    if (auto* left = dynamic_cast<amp::NamModel*> (ampSlots[(size_t) currentAmp].model.get()))
        neural::setSuspended (*left, true);
    if (auto* right = namRight())
        neural::setSuspended (*right, true);
}
