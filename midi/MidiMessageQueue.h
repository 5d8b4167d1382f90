#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace grivo
{
// The pending footswitch messages between the MIDI input threads and the
// message thread: 256 packed 32-bit entries, at most 255 of them waiting.
//
// Every MIDI input device may call back on a thread of its own, at the same
// time as another one, so pushes come from several producers at once. Each
// producer claims a position with one compare-and-swap and then publishes the
// entry through that cell's sequence number; a producer that loses the race
// tries the next position, so no producer ever waits for another one to
// finish and nothing is locked or allocated. The one consumer takes entries
// in the order their positions were claimed and stops at a cell whose
// producer has claimed it but not yet published it.
class MidiMessageQueue
{
public:
    static constexpr std::uint32_t capacity = 256;
    // One cell always stays free, as in a plain two-position ring: a waiting
    // count of 255 is full.
    static constexpr std::uint32_t maxWaiting = capacity - 1;

    MidiMessageQueue() noexcept
    {
        for (std::uint32_t i = 0; i < capacity; ++i)
        {
            cells[i].sequence.store (i, std::memory_order_relaxed);
            cells[i].entry = 0;
        }
    }

    MidiMessageQueue (const MidiMessageQueue&) = delete;
    MidiMessageQueue& operator= (const MidiMessageQueue&) = delete;

    // Any thread. False (and nothing stored) when 255 entries are waiting.
    bool push (std::uint32_t entry) noexcept
    {
        auto position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            // Signed: a position read before other producers and the
            // consumer moved on may lie behind the read position.
            const auto waitingNow = (std::int32_t) (position - readPosition.load (std::memory_order_acquire));
            if (waitingNow < 0)
            {
                position = writePosition.load (std::memory_order_relaxed);
                continue;
            }
            if ((std::uint32_t) waitingNow >= maxWaiting)
                return false;

            auto& cell = cells[position % capacity];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = (std::int32_t) (sequence - position);
            if (lag == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.entry = entry;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
                // position now holds the current write position: try that one.
            }
            else if (lag < 0)
            {
                return false; // the consumer has not freed this cell yet
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    // The one consumer. Hands every entry published before the call to
    // handle (in claiming order) and frees each cell as soon as it is read,
    // so producers can refill it while the rest is handled. Entries pushed
    // during the call wait for the next one. Returns the count handled.
    template <typename Handler>
    int drain (Handler&& handle)
    {
        const auto end = writePosition.load (std::memory_order_acquire);
        auto position = readPosition.load (std::memory_order_relaxed);
        int count = 0;
        while (position != end)
        {
            auto& cell = cells[position % capacity];
            if (cell.sequence.load (std::memory_order_acquire) != position + 1)
                break; // claimed, not yet published: next drain

            const auto entry = cell.entry;
            cell.sequence.store (position + capacity, std::memory_order_release);
            readPosition.store (++position, std::memory_order_release);
            handle (entry);
            ++count;
        }
        return count;
    }

    // Entries claimed and not yet taken (a snapshot; exact when no push runs).
    std::uint32_t waiting() const noexcept
    {
        return writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
    }

private:
    struct Cell
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::uint32_t entry = 0;
    };

    // Positions count up for ever and wrap at 2^32, a multiple of capacity.
    alignas (64) std::atomic<std::uint32_t> writePosition { 0 };
    alignas (64) std::atomic<std::uint32_t> readPosition { 0 };
    alignas (64) Cell cells[capacity];
};

// Queue entry of one MIDI message: the status byte in bits 0-7, the first
// data byte in bits 8-15, the second (0 when the message has none) in 16-23.
constexpr std::uint32_t packMidiEntry (std::uint8_t status, std::uint8_t first, std::uint8_t second) noexcept
{
    return (std::uint32_t) status | ((std::uint32_t) first << 8) | ((std::uint32_t) second << 16);
}
} // namespace grivo
