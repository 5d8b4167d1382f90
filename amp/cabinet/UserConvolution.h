#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "amp/cabinet/CabinetConvolution.h"
#include "common/Nonblocking.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace amp
{

// Plays the user's impulse response on the left and right channels with no
// added latency. A new response is shaped (trimmed, resampled to the session
// rate, normalised) and made into an engine on a thread of its own; the audio
// thread takes the finished engine at the start of a call, cross-fades from
// the old one over 50 ms and hands the old one back, which the loader thread
// destroys. The two threads meet only in atomic pointer exchanges: the audio
// thread takes no lock, allocates nothing and destroys nothing, and a response
// can be replaced as often as the user likes while audio plays.
//
// The engine is the cabinets' partitioned convolution with partitions of at
// least 512 samples, which for long responses costs less than partitions of a
// short host block (bench/chain/UserConvolutionBenchmark).
class UserConvolution
{
public:
    UserConvolution();
    ~UserConvolution();
    UserConvolution (const UserConvolution&) = delete;
    UserConvolution& operator= (const UserConvolution&) = delete;

    // Message thread. The first channel of `response`, recorded at
    // `responseRate`, replaces the response playing, once its engine is made
    // in the background: with `trim` its ends below -80 dB are cut; at another
    // rate than the prepared one it is resampled; with `normalise` it is
    // scaled to an energy of 1/64, else by the ratio of the rates. A response
    // still waiting for its engine is replaced by a later one.
    void loadImpulseResponse (juce::AudioBuffer<float>&& response, double responseRate, bool trim, bool normalise);

    // While no audio is processed (the host's prepare): sizes the engine for
    // calls of at most `maximumBlockSize` samples at `sampleRate` and makes
    // the last response's engine at once, so that it plays from the first
    // call, from silence.
    void prepare (double sampleRate, int maximumBlockSize);

    // Audio thread: back to silence, any cross-fade finished; the response
    // stays.
    void reset() noexcept GRIVO_NONBLOCKING;

    // Audio thread: convolves `n` samples in place, the left channel alone
    // when `right` is null (the right channel's state then stands still).
    // Silence before the first response's engine has arrived.
    void process (float* left, float* right, int n) noexcept GRIVO_NONBLOCKING;

    // The length of the response playing (0 before the first), after the
    // audio thread took it.
    int getCurrentIRSize() const noexcept { return currentLength.load(); }

private:
    struct Engine
    {
        CabinetConvolver convolver;
        int length = 0;
    };

    struct Response
    {
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        bool trim = false, normalise = false;
    };

    static std::unique_ptr<Engine> makeEngine (const Response& response, double sampleRate, int maximumBlockSize);
    void takeArrivedEngine() noexcept;
    void finishFade() noexcept;
    void runLoader();
    bool handoverInFlight() const noexcept;

    // Audio thread only (and prepare, while no audio runs).
    Engine* current = nullptr;
    Engine* fading = nullptr;
    int fadeLength = 1, fadePosition = 0;
    std::vector<float> scratchLeft, scratchRight;

    // Between the loader and the audio thread: a made engine waiting to be
    // taken, an engine the audio thread is done with, and whether a fade
    // between the two is running.
    std::atomic<Engine*> arrived { nullptr };
    std::atomic<Engine*> retired { nullptr };
    std::atomic<bool> swapping { false };
    std::atomic<int> currentLength { 0 };

    // Between the message thread, prepare and the loader, under `lock`.
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<const Response> latest; // the last response handed in
    bool requested = false;                 // `latest` still needs an engine
    bool quitting = false;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    int preparation = 0; // counts prepare calls: an engine made for an earlier one is dropped
    std::thread loader;
};

} // namespace amp
