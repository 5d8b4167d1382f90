// The user response's engine replaced over and over while another thread
// plays it. Kept apart from the engine's other tests so that the
// thread-sanitizer build can run it alone (those use the allocation counter,
// which that build's own allocator replaces).
#include "amp/cabinet/UserConvolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
juce::AudioBuffer<float> decayingNoise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, uniform (generator) * std::exp (-4.0f * (float) i / (float) length));
    return buffer;
}
} // namespace

// Responses replaced as fast as the message thread can hand them in, while
// another thread plays: every block is finite and within the responses'
// reach, nothing is lost or destroyed twice, and once the loads stop the last
// response plays. The number of loads is fixed; the player stops when they
// are done and the last response has arrived.
TEST (UserConvolution, ReloadingWhilePlayingIsSafe)
{
    const int block = 64;
    amp::UserConvolution engine;
    engine.loadImpulseResponse (decayingNoise (500, 1), 48000.0, true, true);
    engine.prepare (48000.0, block);

    const auto lengthOfLoad = [] (int load) { return 1 + (load * 997) % 20000; };
    constexpr int loads = 300;
    std::atomic<bool> loadsDone { false };
    std::atomic<int> badSamples { 0 };
    std::thread player ([&]
    {
        std::vector<float> left ((size_t) block), right ((size_t) block);
        juce::Random random (5);
        for (int i = 0; i < 200000; ++i)
        {
            for (int s = 0; s < block; ++s)
            {
                left[(size_t) s] = random.nextFloat() - 0.5f;
                right[(size_t) s] = random.nextFloat() - 0.5f;
            }
            engine.process (left.data(), i % 3 == 0 ? nullptr : right.data(), block);
            for (float s : left)
                if (! std::isfinite (s) || std::abs (s) > 50.0f)
                    badSamples.fetch_add (1);
            if (loadsDone.load() && engine.getCurrentIRSize() == lengthOfLoad (loads - 1))
                break;
            if (i % 16 == 0)
                std::this_thread::yield();
        }
    });

    for (int load = 0; load < loads; ++load)
    {
        const int length = lengthOfLoad (load);
        engine.loadImpulseResponse (decayingNoise (length, (unsigned) load), 48000.0, false, true);
        if (load % 7 == 0)
            std::this_thread::yield();
    }
    loadsDone.store (true);
    player.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (engine.getCurrentIRSize(), lengthOfLoad (loads - 1)) << "the last response never arrived";
}
