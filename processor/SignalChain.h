#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "amp/AmpModel.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/cabinet/Cabinet.h"
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/MicFilter.h"
#include "amp/cabinet/SpeakerLoad.h"
#include "amp/cabinet/UserConvolution.h"
#include "amp/pedals/PedalBoard.h"
#include "common/Nonblocking.h"
#include "processor/ChannelOversampler.h"
#include "processor/GateState.h"
#include "processor/TailLength.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace amp { class NamModel; }

// The signal chain from the input gain to the limiter, with the dry path the
// bypass mixes in: the running state of every stage, the steps of a chunk in
// chain order, and its preparation. It reads its settings from the raw
// parameter values it is handed (`params`) and knows nothing of the host, the
// files or the window.
class SignalChain
{
public:
    // One amplifier model of the registry with the raw values of its
    // parameters, in the order of its parameter list (the setParam index).
    struct Slot
    {
        std::unique_ptr<amp::AmpModel> model;
        std::vector<std::atomic<float>*> params;
        bool isNam = false;

        Slot() = default;
        Slot (Slot&&) = default;
        Slot& operator= (Slot&&) = default;
        ~Slot() { params.clear(); model.reset(); }
    };

    // Raw values of one pedal slot's parameters (the meter choice is display only).
    struct SlotParams
    {
        std::atomic<float>* type = nullptr;
        std::atomic<float>* on = nullptr;
        std::array<std::atomic<float>*, 8> knobs {};
        std::atomic<float>* ratio = nullptr;
    };

    // The raw parameter values the chain plays by; set once, as the
    // processor makes its parameters.
    struct Params
    {
        std::atomic<float>* ampParam = nullptr;
        std::atomic<float>* inputParam = nullptr;
        std::atomic<float>* gateParam = nullptr;
        std::atomic<float>* outputParam = nullptr;
        std::atomic<float>* cabParam = nullptr;
        std::atomic<float>* limiterParam = nullptr;
        std::atomic<float>* bypassParam = nullptr;
        std::atomic<float>* dualMonoParam = nullptr;
        std::array<std::atomic<float>*, 3> micAParams {}, micBParams {};
        std::atomic<float>* micBlendParam = nullptr;
        std::array<SlotParams, 16> slotParams {};
        std::atomic<float>* boostBrightParam = nullptr;
    };

    // A level in decibels as last read, with its gain (none read yet: NaN).
    struct LevelGain
    {
        float db = std::numeric_limits<float>::quiet_NaN();
        float gain = 0.0f;
    };

    SignalChain();

    // Preparation, on the preparing thread; each may allocate and throws
    // std::bad_alloc. The oversampler for `quality` and blocks of up to
    // `samplesPerBlock`: returns the latency it adds, in samples at the host
    // rate.
    int prepareOversampler (int quality, int samplesPerBlock);
    // Both sets of amplifiers at the oversampled rate of `sampleRate`.
    void prepareAmps (double sampleRate);
    // Everything after the amplifiers, with the input gain starting at
    // `inputDb`; every ramp settled and every buffer sized.
    void prepare (double sampleRate, float inputDb);

    // Once per block, before its chunks: the gains' and the gate's settings,
    // with `inputOffsetDb` added to the input level, and the right channel's
    // fresh start when dual mono begins.
    void beginBlock (float inputOffsetDb, bool dualMono) GRIVO_NONBLOCKING;
    // The chunk's input as the bypass mixes it in, before processChunk.
    void keepDry (const float* left, const float* right, int n, bool dualMono) GRIVO_NONBLOCKING;
    void processChunk (float* left, float* right, int n, bool dualMono) GRIVO_NONBLOCKING;
    // The dry input, delayed by the latency, mixed in as the bypass stands.
    void mixBypass (float* left, float* right, int n) GRIVO_NONBLOCKING;

    // Whether n samples of both channels are finite and at a playing level:
    // output beyond +60 dBFS is no playing level but a stage out of range (a
    // capture whose huge weights still give finite numbers), and counts as
    // non-finite output does.
    static constexpr float maxChunkOutput = 1000.0f;
    static bool isFiniteAndInRange (const float* left, const float* right, int n) noexcept;

    void pushPedals();
    amp::AmpModel* findAmp (const juce::String& id) const;
    amp::NamModel* namRight() const;
    bool capturePlays() const noexcept { return ampSlots[(size_t) currentAmp].isNam; }

    // What the tail depends on as the chain is set now: the pedals and the
    // cabinet's response at `rate` (the user's is `userResponseSamples`
    // long). The amplifier's reverb knob is the caller's to fill in.
    grivo::TailSettings tailSettings (double rate, int userResponseSamples) const;

    //==========================================================================
    Params params;

    GateState gateL, gateR;
    // The lowest gate gain of the last chunk, or -1 while the gate is off.
    std::atomic<float> gateGain { -1.0f };
    std::vector<Slot> ampSlots;
    std::vector<std::unique_ptr<amp::AmpModel>> rightAmps;
    bool dualMonoActive = false;
    // In mono the left channel alone runs up and down while the right one
    // carries its copy (the amplifier's output in mono is one channel too).
    std::unique_ptr<ChannelOversampler> oversampling;
    int oversamplingFactor = 4;
    juce::AudioBuffer<float> chunkBuffer;
    juce::AudioBuffer<float> ampFadeBuffer;
    int chunkSize = 512;
    double oversampledRate = 192000.0;
    int currentAmp = 0;
    int ampsCabinet = -1; // the cabinet every amplifier was last told of
    int fadingAmp = -1;
    int ampFadePos = 0;
    int ampFadeLength = 1;
    // The user's response arrives while audio plays: it is shaped and made
    // into an engine in the background and taken by the audio thread at the
    // start of a chunk.
    amp::UserConvolution userIrConvolution;
    std::atomic<bool> irLoaded { false };
    float userIrGain = 1.0f;
    amp::Cabinet cabinetL, cabinetR;
    amp::SpeakerLoad speakerLoadL, speakerLoadR;
    // The built-in responses are made at prepare, on the preparing thread, and
    // handed to their engines there.
    std::array<std::unique_ptr<amp::CabinetConvolver>, 11> cabConvolutions;
    juce::AudioBuffer<float> cabFadeBuffer;
    int currentCab = -1, fadingCab = -1;
    int cabFadeLeft = 0;
    int cabFadeLength = 1;
    // Mono playing convolves the left channel alone (cabinetPlaysMono).
    int cabSettle = 1;       // samples after which a right engine's state is its input's alone
    int cabSameFor = 0;      // samples, up to cabSettle, that both channels have carried one signal
    bool cabMono = false;
    bool cabWidening = false; // the right channel returning after mono playing
    int cabWidenPos = 0;      // samples into that return, which takes 2 * cabSettle
    int cabinetIrLength = 0; // of the built-in responses at the prepared rate
    std::array<amp::MicFilter, 4> micFilters;
    float micBlend = 0.0f;
    amp::PedalBoard boardL, boardR;
    std::array<std::atomic<float>, 16> pedalGainReductionDb {};
    std::array<std::atomic<float>, 16> pedalLevelDb {};
    amp::Compressor limiter;
    float limiterMakeupDb = 0.0f;
    amp::DbGain limiterGain;
    juce::SmoothedValue<float> inputGain { 0.0f }, outputGain { 0.0f };
    LevelGain inputLevel, outputLevel, gateLevel;
    juce::SmoothedValue<float> bypassMix { 0.0f };
    // The chunk's dry copy, behind room for the delay line's samples.
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> dryDelayL, dryDelayR;
    int latencySamples = 0; // of the oversampler, which the dry path is delayed by
    // Chunks whose output was not finite, so that the whole chain was reset.
    std::atomic<int> chainResets { 0 };

private:
    // Chunk steps, in chain order.
    void applyInputGainAndGate (float* left, float* right, int n, bool dualMono);
    void switchAmp();
    void pushAmpParams (int index, bool dualMono);
    void runAmp (int index, float* left, float* right, int n, bool dualMono);
    bool cabinetPlaysMono (const float* left, const float* right, int n, int responseLength);
    void resetCabinetChannels();
    void widenAfterMono (const float* left, float* right, int n);
    void runBuiltInCabinet (int cab, float* left, float* right, int n, bool mono);
    void runMicrophones (float* left, float* right, int n);
    void applyOutputGainAndLimiter (float* left, float* right, int n);
    void resetChainState();

    JUCE_DECLARE_NON_COPYABLE (SignalChain)
};
