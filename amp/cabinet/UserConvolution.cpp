// The handover, step by step. The loader makes an engine and exchanges it
// into `arrived` (an engine it displaces there was never seen by the audio
// thread, so the loader destroys it). At the start of a call the audio thread
// exchanges `arrived` out, but only while no fade runs and `retired` is empty;
// it plays both engines through the fade and then stores the old one into
// `retired`, which only it ever fills, so the slot is free whenever a fade
// ends. The loader empties `retired`, polling while a handover is under way.
#include "amp/cabinet/UserConvolution.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace amp
{

namespace
{
constexpr double fadeSeconds = 0.05;

// Partitions of the host block cost least for a short response; past a few
// thousand taps the sum over partitions dominates, and partitions of 512
// (each call transforming a window of 1024) halve the cost at blocks of 64
// and below while costing no more at larger ones.
int partitionFloor (int length) { return length > 2048 ? 512 : 1; }

// Cuts the ends quieter than -80 dB; a response that is quiet throughout
// becomes one zero.
juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& in)
{
    const float threshold = juce::Decibels::decibelsToGain (-80.0f);
    const float* samples = in.getReadPointer (0);
    const int n = in.getNumSamples();
    int first = 0, last = n - 1;
    while (first < n && std::abs (samples[first]) < threshold)
        ++first;
    if (first == n)
    {
        juce::AudioBuffer<float> silent (1, 1);
        silent.clear();
        return silent;
    }
    while (last > first && std::abs (samples[last]) < threshold)
        --last;
    juce::AudioBuffer<float> out (1, last - first + 1);
    out.copyFrom (0, 0, in, 0, first, out.getNumSamples());
    return out;
}

juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& in, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return in;
    const double ratio = fromRate / toRate;
    auto source = in;
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, 1);
    const int length = juce::roundToInt (juce::jmax (1.0, in.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);
    juce::AudioBuffer<float> out (1, length);
    resampler.getNextAudioBlock ({ &out, 0, length });
    return out;
}
} // namespace

UserConvolution::UserConvolution() : loader ([this] { runLoader(); }) {}

UserConvolution::~UserConvolution()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    wake.notify_all();
    loader.join();
    delete arrived.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete fading;
    delete current;
}

void UserConvolution::loadImpulseResponse (juce::AudioBuffer<float>&& response, double responseRate, bool trim,
                                           bool normalise)
{
    if (response.getNumChannels() < 1 || response.getNumSamples() < 1)
        return;
    auto next = std::make_shared<Response>();
    next->samples = std::move (response);
    next->samples.setSize (1, next->samples.getNumSamples(), true);
    next->rate = responseRate;
    next->trim = trim;
    next->normalise = normalise;
    {
        const std::lock_guard<std::mutex> guard (lock);
        latest = std::move (next);
        requested = true;
    }
    wake.notify_all();
}

std::unique_ptr<UserConvolution::Engine> UserConvolution::makeEngine (const Response& response, double rate, int block)
{
    try
    {
        auto samples = response.trim ? trimmed (response.samples) : response.samples;
        samples = resampled (samples, response.rate, rate);
        const int n = samples.getNumSamples();
        if (response.normalise)
        {
            double energy = 0.0;
            for (int i = 0; i < n; ++i)
                energy += (double) samples.getSample (0, i) * samples.getSample (0, i);
            if (energy >= 1.0e-8)
                samples.applyGain ((float) (0.125 / std::sqrt (energy)));
        }
        else
            samples.applyGain ((float) (response.rate / rate));

        const std::vector<float> taps (samples.getReadPointer (0), samples.getReadPointer (0) + n);
        auto engine = std::make_unique<Engine>();
        engine->convolver.prepare (taps, block, partitionFloor (n));
        engine->length = n;
        return engine;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // the response playing stays
    }
}

void UserConvolution::prepare (double rate, int block)
{
    std::shared_ptr<const Response> response;
    {
        const std::lock_guard<std::mutex> guard (lock);
        sampleRate = rate;
        maximumBlockSize = std::max (1, block);
        ++preparation;
        requested = false;
        response = latest;
        delete arrived.exchange (nullptr);
        delete retired.exchange (nullptr);
    }

    delete fading;
    fading = nullptr;
    fadeLength = std::max (1, (int) std::lround (rate * fadeSeconds));
    fadePosition = fadeLength;
    swapping.store (false);
    scratchLeft.assign ((size_t) std::max (1, block), 0.0f);
    scratchRight.assign ((size_t) std::max (1, block), 0.0f);

    auto engine = response != nullptr ? makeEngine (*response, rate, std::max (1, block)) : nullptr;
    delete current;
    current = engine.release();
    currentLength.store (current != nullptr ? current->length : 0);
}

bool UserConvolution::handoverInFlight() const noexcept
{
    // In this order: the audio thread raises `swapping` before it takes the
    // arrived engine, and fills `retired` before it lowers `swapping`.
    return arrived.load() != nullptr || swapping.load() || retired.load() != nullptr;
}

void UserConvolution::runLoader()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        const auto ready = [this] { return quitting || (requested && sampleRate > 0.0); };
        if (handoverInFlight())
            wake.wait_for (guard, std::chrono::milliseconds (10), ready);
        else
            wake.wait (guard, ready);

        delete retired.exchange (nullptr);
        if (quitting)
            return;
        if (! (requested && sampleRate > 0.0))
            continue;

        requested = false;
        const auto response = latest;
        const double rate = sampleRate;
        const int block = maximumBlockSize;
        const int madeFor = preparation;
        guard.unlock();
        auto engine = makeEngine (*response, rate, block);
        guard.lock();
        // A prepare since then has made its own engine at its own sizes.
        if (engine != nullptr && madeFor == preparation)
            delete arrived.exchange (engine.release());
    }
}

void UserConvolution::takeArrivedEngine() noexcept
{
    if (fadePosition < fadeLength || arrived.load() == nullptr || retired.load() != nullptr)
        return;
    swapping.store (true);
    Engine* next = arrived.exchange (nullptr);
    if (next == nullptr)
    {
        swapping.store (false);
        return;
    }
    fading = current;
    current = next;
    fadePosition = 0;
    currentLength.store (next->length);
}

void UserConvolution::finishFade() noexcept
{
    if (fading != nullptr)
        retired.store (fading);
    fading = nullptr;
    fadePosition = fadeLength;
    swapping.store (false);
}

void UserConvolution::reset() noexcept
{
    if (fadePosition < fadeLength)
        finishFade();
    if (current != nullptr)
        current->convolver.reset();
}

void UserConvolution::process (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;
    takeArrivedEngine();
    if (current == nullptr)
    {
        std::fill (left, left + n, 0.0f);
        if (right != nullptr)
            std::fill (right, right + n, 0.0f);
        return;
    }

    int done = 0;
    // The new engine rises from silence or from the old one, which hears the
    // same input meanwhile.
    while (done < n && fadePosition < fadeLength)
    {
        const int count = std::min (n - done, (int) scratchLeft.size());
        float* l = left + done;
        float* r = right != nullptr ? right + done : nullptr;
        float* oldL = scratchLeft.data();
        float* oldR = scratchRight.data();
        std::copy (l, l + count, oldL);
        if (r != nullptr)
            std::copy (r, r + count, oldR);
        current->convolver.process (l, r, count);
        if (fading != nullptr)
            fading->convolver.process (oldL, r != nullptr ? oldR : nullptr, count);
        else
        {
            std::fill (oldL, oldL + count, 0.0f);
            std::fill (oldR, oldR + count, 0.0f);
        }
        for (int i = 0; i < count; ++i)
        {
            const float g = std::min (1.0f, (float) (fadePosition + i + 1) / (float) fadeLength);
            l[i] = oldL[i] + g * (l[i] - oldL[i]);
            if (r != nullptr)
                r[i] = oldR[i] + g * (r[i] - oldR[i]);
        }
        fadePosition += count;
        done += count;
        if (fadePosition >= fadeLength)
            finishFade();
    }
    if (done < n)
        current->convolver.process (left + done, right != nullptr ? right + done : nullptr, n - done);
}

} // namespace amp
