// The host-facing processor: construction, preparation, the host's audio
// callback around the signal chain's chunks, and the framework's fixed
// questions.
#include "processor/GrivoProcessor.h"
#include "processor/StateCodec.h"
#include "processor/TailLength.h"
#include "processor/UserFileLoader.h"
#include "files/UserFiles.h"

#include "amp/models/NamModel.h"
#include "midi/MidiControl.h"
#include "nam/RealFft.h"
#include "processor/NeuralAmpAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
bool isStandalone()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

juce::AudioProcessor::BusesProperties GrivoProcessor::makeBuses()
{
    const auto input = isStandalone() ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return juce::AudioProcessor::BusesProperties()
        .withInput ("Input", input, true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

namespace
{
std::unique_ptr<juce::XmlElement> readSettingsFile()
{
    return grivo::readSettingsXmlFile (GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"));
}

// Only the first processor of a standalone process restores the last preset.
std::atomic<int>& standaloneInstances()
{
    static std::atomic<int> count { 0 };
    return count;
}
} // namespace

GrivoProcessor::GrivoProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, juce::Identifier ("Grivo"), createLayout()),
      fileLoader (std::make_unique<UserFileLoader> (*this)),
      stateCodec (std::make_unique<StateCodec> (*this, *fileLoader))
{
    // Before any model is prepared: models load on more than one thread.
    nam::make_fft_planning_thread_safe();
    tunerRing.reset (new std::atomic<float>[tunerRingSize]);
    for (int i = 0; i < tunerRingSize; ++i)
        tunerRing[(size_t) i].store (0.0f, std::memory_order_relaxed);

    if (auto settings = readSettingsFile())
        quality = juce::jlimit (1, 2, settings->getIntAttribute ("quality", 2));

    for (auto& factory : amp::ampFactories())
    {
        SignalChain::Slot slot;
        slot.model = factory();
        const auto id = juce::String (slot.model->id());
        AmpInfo info;
        info.id = id;
        info.name = juce::String (slot.model->name());
        info.description = juce::String (slot.model->description());
        info.params = slot.model->params();
        info.theme = slot.model->theme();
        info.preferredCabinet = slot.model->preferredCabinet();
        info.family = slot.model->family();
        slot.isNam = (id == "nam");
        for (const auto& spec : info.params)
            slot.params.push_back (parameters.getRawParameterValue (id + "." + juce::String (spec.id)));
        chain.ampSlots.push_back (std::move (slot));
        ampInfos.push_back (std::move (info));
        chain.rightAmps.push_back (factory());
    }

    auto& raw = chain.params;
    raw.ampParam = parameters.getRawParameterValue ("amp");
    raw.inputParam = parameters.getRawParameterValue ("input");
    raw.gateParam = parameters.getRawParameterValue ("gate");
    raw.outputParam = parameters.getRawParameterValue ("output");
    raw.cabParam = parameters.getRawParameterValue ("cab");
    raw.limiterParam = parameters.getRawParameterValue ("limiter");
    raw.bypassParam = parameters.getRawParameterValue ("bypass");
    raw.dualMonoParam = parameters.getRawParameterValue ("dualmono");
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* value = parameters.getRawParameterValue (ranged->getParameterID()))
            {
                paramGuards.push_back (std::make_unique<ParamGuard> (ranged->getParameterID(), *value,
                                                                     ranged->convertFrom0to1 (ranged->getDefaultValue()),
                                                                     nonFiniteParamSent));
                parameters.addParameterListener (ranged->getParameterID(), paramGuards.back().get());
            }

    if (auto settings = readSettingsFile())
    {
        const double stored = settings->getDoubleAttribute ("autoGainDb", 0.0); // "nan" parses as a number
        autoGainOffsetDb = std::isfinite (stored) ? juce::jlimit (-24.0f, 24.0f, (float) stored) : 0.0f;
        autoGainMode = settings->getIntAttribute ("autoGain", 0) != 0 ? 2 : 0;
    }

    static const char* const micSuffixes[] = { ".type", ".position", ".distance" };
    for (int i = 0; i < 3; ++i)
    {
        raw.micAParams[(size_t) i] = parameters.getRawParameterValue (juce::String ("micA") + micSuffixes[i]);
        raw.micBParams[(size_t) i] = parameters.getRawParameterValue (juce::String ("micB") + micSuffixes[i]);
    }
    raw.micBlendParam = parameters.getRawParameterValue ("mic.blend");
    for (int s = 0; s < 16; ++s)
    {
        const auto prefix = "slot" + juce::String (s + 1);
        auto& p = raw.slotParams[(size_t) s];
        p.type = parameters.getRawParameterValue (prefix + ".type");
        p.on = parameters.getRawParameterValue (prefix + ".on");
        for (int k = 0; k < 8; ++k)
            p.knobs[(size_t) k] = parameters.getRawParameterValue (prefix + ".k" + juce::String (k + 1));
        p.ratio = parameters.getRawParameterValue (prefix + ".ratio");
    }
    raw.boostBrightParam = parameters.getRawParameterValue ("boost.bright");

    // The tail's one-off measurement of the reverb tank, here rather than
    // on whichever thread a host first asks on.
    grivo::springTailSeconds (0.0f);

    parameters.state.setProperty ("layout", 8, nullptr);
    constructedAtMs = juce::Time::getMillisecondCounter();
    autoGainSavePoller.startTimer (100);

    if (isStandalone())
    {
        midiControl = std::make_unique<MidiControl> (*this);
        if (standaloneInstances().fetch_add (1) > 0)
        {
            rememberLastPreset ({});
            return;
        }
    }

    const auto lastPreset = grivo::rememberedPresetName (lastPresetFile(), getDataFolder().getChildFile ("Presets"));
    if (lastPreset.isNotEmpty() && ! loadPreset (lastPreset))
        lastPresetFile().deleteFile();
}

GrivoProcessor::~GrivoProcessor()
{
    autoGainSavePoller.stopTimer();
    cancelPendingUpdate();
    for (auto& guard : paramGuards)
        parameters.removeParameterListener (guard->id, guard.get());
}

const juce::String GrivoProcessor::getName() const { return "GRIVO"; }
void GrivoProcessor::releaseResources() {}
bool GrivoProcessor::acceptsMidi() const { return false; }
bool GrivoProcessor::producesMidi() const { return false; }
bool GrivoProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* GrivoProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

bool GrivoProcessor::hasEditor() const { return true; }
int GrivoProcessor::getNumPrograms() { return 1; }
int GrivoProcessor::getCurrentProgram() { return 0; }
void GrivoProcessor::setCurrentProgram (int) {}
const juce::String GrivoProcessor::getProgramName (int) { return "Default"; }
void GrivoProcessor::changeProgramName (int, const juce::String&) {}

bool GrivoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto supported = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    return supported (layouts.getMainInputChannelSet()) && supported (layouts.getMainOutputChannelSet());
}

std::int64_t GrivoProcessor::systemMicroseconds()
{
    return (std::int64_t) (juce::Time::getMillisecondCounterHiRes() * 1000.0);
}

// From the parameters' raw values and the response's length, each an atomic:
// hosts ask on whatever thread they like, and the answer is always the
// current setting's. The framework has no way to tell a host that the tail
// changed short of a restart of the plug-in (which would cut off the very
// ring it is asked about), so hosts learn it when they next ask.
double GrivoProcessor::getTailLengthSeconds() const
{
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    // The response's length is set on the message thread, where hosts ask.
    auto settings = chain.tailSettings (rate, userIrSamples);

    const auto ampIndex = (size_t) juce::jlimit (0, (int) chain.ampSlots.size() - 1,
                                                 (int) chain.params.ampParam->load (std::memory_order_relaxed));
    const auto& specs = ampInfos[ampIndex].params;
    for (size_t k = 0; k < specs.size(); ++k)
        if (specs[k].id == "reverb")
            settings.springReverb = chain.ampSlots[ampIndex].params[k]->load (std::memory_order_relaxed);
    return grivo::chainTailSeconds (settings);
}

namespace
{
constexpr float clipLevel = 0.989f;
constexpr int autoGainPeakCapacity = 1600;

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

void GrivoProcessor::resetNeuralWatchdog()
{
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
}

float GrivoProcessor::inputOffsetDb() const
{
    const int mode = autoGainMode.load();
    const bool offsetApplies = mode == 2 || (mode == 1 && autoGainPendingMode.load() == 2);
    return offsetApplies ? autoGainOffsetDb.load() : 0.0f;
}

void GrivoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Only the capture's blocks are timed (watchNeuralLoad).
    const auto blockStart = chain.capturePlays() ? microsecondClock() : untimed;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // A host that calls before preparing, or with more than it prepared for,
    // gets silence rather than a chain running on unsized buffers.
    const int chunkSize = chain.chunkSize;
    if (! isPrepared || numSamples > juce::jmax (lastBlockSize, chunkSize) || numInputs > 2 || numOutputs > 2)
    {
        buffer.clear();
        return;
    }

    keepParametersFinite();

    const bool dualMono = chain.params.dualMonoParam->load() > 0.5f && numInputs >= 2;
    chain.beginBlock (inputOffsetDb(), dualMono);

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
    auto* left = chain.chunkBuffer.getWritePointer (0);
    auto* right = chain.chunkBuffer.getWritePointer (1);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        selectInput (buffer, start, n, dualMono, measuring, blockInputPeak, blockInputClip);

        chain.keepDry (left, right, n, dualMono);
        chain.processChunk (left, right, n, dualMono);
        chain.mixBypass (left, right, n);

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
    auto* left = chain.chunkBuffer.getWritePointer (0);
    auto* right = chain.chunkBuffer.getWritePointer (1);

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

    // The usual one or two inputs with neither the measurement nor the tuner
    // to feed: the same sums, peak and clip in one straight loop whose
    // settings stay in registers.
    if ((numInputs == 1 || numInputs == 2) && ! measuring && ! tunerFed)
    {
        const float* in0 = buffer.getReadPointer (0, start);
        const float* in1 = buffer.getReadPointer (numInputs - 1, start);
        const bool two = numInputs == 2;
        const float count = (float) numInputs;
        float chunkPeak = peak;
        int clips = 0;
        for (int i = 0; i < n; ++i)
        {
            const float x0 = finiteOrSilence (in0[i]);
            const float x1 = two ? finiteOrSilence (in1[i]) : 0.0f;
            clips |= static_cast<int> (std::abs (x0) >= clipLevel) | static_cast<int> (std::abs (x1) >= clipLevel);
            float sum = 0.0f + x0;
            if (two)
                sum += x1;
            const float m = sum / count;
            left[i] = m;
            chunkPeak = juce::jmax (chunkPeak, std::abs (m));
        }
        peak = chunkPeak;
        clipped = clipped || clips != 0;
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

void GrivoProcessor::watchNeuralLoad (int numSamples, std::int64_t blockStartMicros)
{
    const double rate = lastSampleRate;
    auto& slot = chain.ampSlots[(size_t) chain.currentAmp];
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
    if (auto* left = dynamic_cast<amp::NamModel*> (chain.ampSlots[(size_t) chain.currentAmp].model.get()))
        neural::setSuspended (*left, true);
    if (auto* right = namRight())
        neural::setSuspended (*right, true);
}

void GrivoProcessor::AutoGainSavePoller::timerCallback()
{
    if (owner.autoGainSavePending.exchange (false))
        owner.triggerAsyncUpdate();
}

void GrivoProcessor::handleAsyncUpdate()
{
    saveAutoGainDefault (autoGainMode.load() == 2, autoGainOffsetDb.load());
}
