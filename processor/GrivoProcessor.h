#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "amp/AmpModel.h"
#include "common/Nonblocking.h"
#include "amp/AmpRegistry.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/PanelTheme.h"
#include "amp/ParamSpec.h"
#include "amp/cabinet/Cabinet.h"
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/MicFilter.h"
#include "amp/cabinet/UserConvolution.h"
#include "amp/cabinet/SpeakerLoad.h"
#include "amp/pedals/PedalBoard.h"
#include "decoder/DecoderClient.h"
#include "midi/MidiTarget.h"
#include "processor/ChannelOversampler.h"
#include "processor/FileNotice.h"
#include "processor/SignalChain.h"
#include "processor/SwitchParameter.h"

#include <array>
#include <functional>
#include <limits>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace amp { class NamModel; }
class MidiControl;
class StateCodec;
class UserFileLoader;

// The host-facing audio processor: owns the whole signal chain, the parameter
// tree and the status values that the editor polls.
class GrivoProcessor : public juce::AudioProcessor,
                       public juce::AsyncUpdater,
                       public MidiTarget
{
public:
    // What the editor needs to know of one amplifier, recorded once.
    struct AmpInfo
    {
        juce::String id, name, description;
        std::vector<amp::ParamSpec> params;
        amp::PanelTheme theme;
        int preferredCabinet = 4;
        int family = 0;
    };

    GrivoProcessor();
    ~GrivoProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) GRIVO_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void handleAsyncUpdate() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The signal chain's pieces, public so that tests can drive them directly.
    void processChunk (float* left, float* right, int n, bool dualMono) GRIVO_NONBLOCKING
    {
        chain.processChunk (left, right, n, dualMono);
    }
    amp::AmpModel* findAmp (const juce::String& id) const { return chain.findAmp (id); }
    amp::NamModel* namRight() const { return chain.namRight(); }
    void pushPedals() { chain.pushPedals(); }

    // Host state (the parameter tree with the auto-gain values and files).
    void applyStateXml (const juce::XmlElement& state, bool keepBypass);
    static juce::String packEmbedded (const juce::MemoryBlock& bytes);
    static bool unpackEmbedded (const juce::String& text, juce::MemoryBlock& out);

    // Data folder, presets and settings files.
    static juce::File getDataFolder();
    static juce::File lastPresetFile();
    juce::StringArray getPresetNames() const override;
    juce::String getCurrentPresetName() const;
    void rememberLastPreset (const juce::String& name);
    bool loadPreset (const juce::String& name) override;
    juce::AudioProcessorValueTreeState& footswitchParameters() override { return parameters; }
    static void saveAutoGainDefault (bool enabled, float offsetDb);

    // Neural model and impulse-response loading (message thread).
    juce::String loadNamFromText (const juce::String& text, const juce::File& file, bool chooseCabinet);
    bool loadImpulseResponse (const juce::File& file);
    bool loadImpulseResponseData (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet);

    // Keeps decoder servers running while the processor lives, so that a
    // restore's decode does not wait for the decoder program to start. The
    // first member: it goes after every loader thread that decodes.
    grivo::decoder::ServerPoolHandle decoderServers;

    // The clock the standalone start-up guard reads; tests replace it.
    using MillisecondClock = juce::uint32 (*)();
    MillisecondClock millisecondClock = &juce::Time::getMillisecondCounter;

    // The clock the neural-model watchdog reads, in microseconds; tests
    // replace it to simulate slow blocks.
    using MicrosecondClock = std::int64_t (*)();
    static std::int64_t systemMicroseconds();
    // The clock a new processor starts with. A test program whose processors
    // play captures on a busy machine sets one that stands still, so that a
    // slow machine silences a capture only in the watchdog's own tests.
    static inline MicrosecondClock defaultMicrosecondClock = &systemMicroseconds;
    MicrosecondClock microsecondClock = defaultMicrosecondClock;

    //==========================================================================
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> muted { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };
    std::atomic<bool> inputClipped { false }, outputClipped { false };
    std::atomic<int> stateLoadCount { 0 };
    std::atomic<int> autoGainMode { 0 };
    std::atomic<int> autoGainPendingMode { 0 };
    std::atomic<float> autoGainOffsetDb { 0.0f };
    std::atomic<float> autoGainProgress { 0.0f };
    std::atomic<bool> autoGainFailed { false }, autoGainRestart { false };
    // Raised by the audio thread when a measurement ends. Posting the update
    // from there would lock the message queue and write to its socket, so a
    // timer on the message thread turns the flag into the update.
    std::atomic<bool> autoGainSavePending { false };
    struct AutoGainSavePoller : juce::Timer
    {
        explicit AutoGainSavePoller (GrivoProcessor& p) : owner (p) {}
        void timerCallback() override;
        GrivoProcessor& owner;
    };
    float autoGainPeaks[1600] {};
    int autoGainPeakCount = 0, autoGainWindows = 0, autoGainWindowPos = 0;
    int autoGainWindowLength = 480;
    float autoGainWindowPeak = 0.0f;
    juce::uint32 constructedAtMs = 0;
    // The signal chain, and what it publishes under the names the window,
    // the loaders and the host state read.
    SignalChain chain;
    std::atomic<float>& gateGain = chain.gateGain;
    std::array<std::atomic<float>, 16>& pedalGainReductionDb = chain.pedalGainReductionDb;
    std::array<std::atomic<float>, 16>& pedalLevelDb = chain.pedalLevelDb;
    std::atomic<bool>& irLoaded = chain.irLoaded;
    std::vector<AmpInfo> ampInfos;
    int quality = 2;
    int lastBlockSize = 0;
    double lastSampleRate = 48000.0;
    juce::String irFile;
    juce::String namDisplayName;
    juce::String namFile;
    juce::String namText;
    juce::String irDisplayName;
    juce::MemoryBlock irData;
    // Loads the files above, keeps what a restore could not load and says why.
    // Made with the processor, never empty. Each keeps a reference to the
    // processor, whose tree and file fields it reads and writes.
    std::unique_ptr<UserFileLoader> fileLoader;
    // Reads and writes the host state and the presets; hands a restored
    // state's files on to the loader.
    std::unique_ptr<StateCodec> stateCodec;

    using FileTrouble = grivo::FileTrouble;
    using FileNotice = grivo::FileNotice;
    // The last restore's or preparation's word on the capture and on the
    // response, until a file of that kind loads; read by the window.
    FileNotice captureNotice() const;
    FileNotice responseNotice() const;
    std::atomic<bool> namSuspended { false };
    double namLoadAverage = 0.0;
    int namBlocksMeasured = 0, namOverloadRun = 0;
    std::int64_t namSuspendedSamples = 0, namCleanSamples = 0;
    double namBackoffSeconds = 2.0;
    bool namRetrying = false;
    // The span of audio the watchdog is measuring: the callbacks' time and
    // the samples they processed, summed until at least namSpanSeconds of
    // audio have passed.
    std::int64_t namSpanMicros = 0, namSpanSamples = 0;
    static constexpr double namSpanSeconds = 0.005;
    static constexpr int tunerRingSize = 8192;
    std::unique_ptr<std::atomic<float>[]> tunerRing;
    std::atomic<int> tunerWritePos { 0 };
    // Ring entries written since the tuner rate was last set, up to the ring's
    // size: older entries are at another rate. Raised after tunerWritePos.
    std::atomic<int> tunerFilled { 0 };
    std::atomic<double> tunerSampleRate { 24000.0 };
    // Raised while the tuner page shows: the ring is fed only then, and starts
    // afresh (no entries counted) each time it opens.
    std::atomic<bool> tunerListening { false };
    bool tunerFed = false;
    int tunerDecimation = 2;
    int tunerDecimCount = 0;
    float tunerAccum = 0.0f;
    std::unique_ptr<MidiControl> midiControl;
    // Every parameter's raw value with the last finite value the host sent
    // for it: a host that sends NaN or infinity leaves the parameter where it
    // was. The tree tells its listeners of a change after it has written the
    // raw value, so a guard that hears a value that is not finite raises
    // `nonFiniteParamSent`, and the next block puts the last finite values
    // back; every other block costs one load instead of a pass over all of
    // the parameters.
    struct ParamGuard final : juce::AudioProcessorValueTreeState::Listener
    {
        ParamGuard (const juce::String& parameterId, std::atomic<float>& rawValue, float initial, std::atomic<bool>& sent)
            : id (parameterId), raw (rawValue), lastFinite (initial), alarm (sent)
        {
        }
        void parameterChanged (const juce::String&, float newValue) override;

        const juce::String id;
        std::atomic<float>& raw;
        std::atomic<float> lastFinite;
        std::atomic<bool>& alarm;
    };
    std::atomic<bool> nonFiniteParamSent { false };
    std::vector<std::unique_ptr<ParamGuard>> paramGuards;
    // The longest user response, in samples at the session rate, that the
    // convolution plays in real time with room to spare; and what the loaded
    // one was cut to for the rate it was handed over at.
    static int maxUserResponseSamples (double sessionRate);
    double userIrCutForRate = 0.0;
    int userIrSamples = 0;

private:
    // Block steps, in chain order.
    void selectInput (const juce::AudioBuffer<float>& buffer, int start, int n, bool dualMono,
                      bool measuring, float& inputPeakOfBlock, bool& inputClipOfBlock);
    void measureAutoGain (float value);
    void finishAutoGain();
    void feedTuner (float value);
    void watchNeuralLoad (int numSamples, std::int64_t blockStartMicros);
    void suspendNeural();

    // The auto-gain offset the input plays with now (0 when none applies).
    float inputOffsetDb() const;
    void keepParametersFinite();
    bool handUserResponseToConvolution (const juce::MemoryBlock& bytes);
    // Everything a preparation in range builds; throws std::bad_alloc.
    void prepareChain (double sampleRate, int samplesPerBlock);
    void resetNeuralWatchdog();

    static BusesProperties makeBuses();

    // Tries again the kept files whose paths the tree still names.
    void retryKeptFiles();

    bool isPrepared = false;

public:
    // Set by a preparation whose sample rate the chain does not play at (the
    // processor stays silent; the window says why) and cleared by the next
    // preparation in range.
    std::atomic<bool> sampleRateRefused { false };
    std::atomic<double> refusedSampleRate { 0.0 };
    // Set by a preparation that ran out of memory (the processor stays
    // silent) and cleared by the next one that succeeds.
    std::atomic<bool> preparationFailed { false };

    // Last members, so they stop before anything they reach is destroyed.
    AutoGainSavePoller autoGainSavePoller { *this };
    SwitchParameter::Reporter switchReporter { getParameters() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrivoProcessor)
};
