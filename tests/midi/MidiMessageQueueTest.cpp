// Framework-free: also built alone with the thread sanitizer
// (grivo_midi_queue_tsan), where the producer case is the point.
#include "midi/MidiMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using grivo::MidiMessageQueue;

namespace
{
std::vector<std::uint32_t> drainAll (MidiMessageQueue& queue)
{
    std::vector<std::uint32_t> taken;
    queue.drain ([&] (std::uint32_t e) { taken.push_back (e); });
    return taken;
}
} // namespace

TEST (MidiMessageQueue, HoldsTwoHundredFiftyFiveEntriesInOrderAcrossTheWrap)
{
    MidiMessageQueue queue;
    std::uint32_t next = 0, expected = 0;
    // Several fills from different starting cells, so the positions wrap the ring.
    for (int round = 0; round < 5; ++round)
    {
        const int extra = round * 37 % 64;
        for (int i = 0; i < extra; ++i)
            ASSERT_TRUE (queue.push (next++));
        for (auto e : drainAll (queue))
            ASSERT_EQ (e, expected++);

        for (std::uint32_t i = 0; i < MidiMessageQueue::maxWaiting; ++i)
            ASSERT_TRUE (queue.push (next++)) << i;
        EXPECT_FALSE (queue.push (0xdead)); // full: dropped, nothing overwritten
        EXPECT_EQ (queue.waiting(), 255u);

        const auto taken = drainAll (queue);
        ASSERT_EQ (taken.size(), 255u);
        for (auto e : taken)
            ASSERT_EQ (e, expected++);
        EXPECT_EQ (queue.waiting(), 0u);
        EXPECT_TRUE (drainAll (queue).empty());
    }
}

// Entries pushed while a drain hands out entries wait for the next drain, and
// each cell is free again as soon as it has been read.
TEST (MidiMessageQueue, DrainTakesWhatWasThereWhenItBegan)
{
    MidiMessageQueue queue;
    for (std::uint32_t i = 0; i < 255; ++i)
        queue.push (i);

    std::vector<std::uint32_t> first;
    int pushedDuring = 0;
    queue.drain ([&] (std::uint32_t e)
    {
        first.push_back (e);
        if (queue.push (1000 + e))
            ++pushedDuring;
    });
    EXPECT_EQ (first.size(), 255u);
    EXPECT_EQ (pushedDuring, 255);

    const auto second = drainAll (queue);
    ASSERT_EQ (second.size(), 255u);
    EXPECT_EQ (second.front(), 1000u);
    EXPECT_EQ (second.back(), 1254u);
}

TEST (MidiMessageQueue, PacksStatusAndDataBytes)
{
    EXPECT_EQ (grivo::packMidiEntry (0xb0, 80, 127), 0x007f50b0u);
    EXPECT_EQ (grivo::packMidiEntry (0xcf, 3, 0), 0x000003cfu);
}

// Two devices calling back on threads of their own while the message thread
// drains: every entry arrives exactly once, each device's in its own order.
// A producer whose push finds the queue full tries again, so nothing is
// dropped on purpose and any loss is the queue's.
TEST (MidiMessageQueue, TwoProducerThreadsLoseNothing)
{
    MidiMessageQueue queue;
    constexpr std::uint32_t perProducer = 200000;
    constexpr int producers = 2;
    std::atomic<int> running { producers };

    auto produce = [&] (std::uint32_t device)
    {
        for (std::uint32_t i = 0; i < perProducer; ++i)
            while (! queue.push ((device << 24) | i))
                std::this_thread::yield();
        running.fetch_sub (1);
    };

    std::vector<std::thread> threads;
    for (int d = 0; d < producers; ++d)
        threads.emplace_back (produce, (std::uint32_t) d);

    std::uint32_t nextOf[producers] = {};
    bool inOrder = true;
    auto take = [&] (std::uint32_t e)
    {
        const auto device = e >> 24;
        if (device >= (std::uint32_t) producers || (e & 0xffffff) != nextOf[device])
            inOrder = false;
        else
            ++nextOf[device];
    };
    while (running.load() > 0)
        if (queue.drain (take) == 0)
            std::this_thread::yield();
    for (auto& t : threads)
        t.join();
    queue.drain (take);

    EXPECT_TRUE (inOrder);
    for (int d = 0; d < producers; ++d)
        EXPECT_EQ (nextOf[d], perProducer) << d;
    EXPECT_EQ (queue.waiting(), 0u);
}
