#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalList.h"

#include <array>
#include <tuple>

namespace amp
{

// One slot of the board: an instance of every pedal type, so that choosing a
// pedal never allocates. `type` selects the instance that sounds; `mix` fades
// the slot in and out and `xfade` cross-fades a type change, both over 10 ms.
struct PedalSlot
{
    static constexpr int numTypes = BoardPedals::count;

    // One pedal of each type, in type order.
    PedalMembers pedals;

    // The slot's pedal of type P.
    template <typename P>
    P& get() noexcept { return std::get<P> (pedals); }
    template <typename P>
    const P& get() const noexcept { return std::get<P> (pedals); }

    // Calls f on every pedal of the slot, in type order, each as its own type.
    template <typename F>
    void forEach (F&& f)
    {
        std::apply ([&f] (auto&... pedal) { (f (pedal), ...); }, pedals);
    }

    int type = 0;       // 0 empty, else a pedal's type number
    int prevType = 0;   // the type faded out by the last type change
    bool on = true;
    float mix = 0.0f;   // 0 dry .. 1 fully in
    float xfade = 1.0f; // 0 all previous pedal .. 1 all current pedal
    float step = 0.001f;

    // What the processor last wrote into every pedal of the slot (its eight
    // knobs, the compressor's ratio, the boost's bright switch), so that a
    // chunk whose knobs did not move writes nothing. Cleared by prepare().
    struct PushedKnobs
    {
        bool valid = false;
        float knobs[8] {};
        int ratio = 0, bright = 0;
    };
    PushedKnobs pushed;

    PedalSlot();
    PedalSlot (const PedalSlot&) = delete;
    PedalSlot& operator= (const PedalSlot&) = delete;

    // The pedal of a type number, or nullptr for 0 and anything past the types.
    Pedal* pedalFor (int pedalType) noexcept
    {
        return (unsigned) (pedalType - 1) < (unsigned) numTypes ? byType[(size_t) (pedalType - 1)] : nullptr;
    }

    bool isActive() const noexcept { return on && type != 0; }

    // Prepares every pedal at the board's rate and settles the ramps: the
    // slot starts fully in (when active) or idle, with no cross-fade running.
    void prepare (double sampleRate);

    // Clears the signal state of every pedal, in type order.
    void resetPedals() noexcept;

    // Runs n samples in place through this slot (one step of the board).
    void process (float* samples, int n) noexcept GRIVO_NONBLOCKING;

private:
    std::array<Pedal*, (size_t) numTypes> byType {}; // the members, by type number - 1
};

// The 16 slots of one channel in chain order: slots[0] is slot 1.
struct PedalBoard
{
    static constexpr int numSlots = 16;
    std::array<PedalSlot, numSlots> slots;

    // Runs the samples in place through the 16 slots in order.
    void process (float* samples, int n) noexcept GRIVO_NONBLOCKING;

    // PedalSlot::prepare for every slot.
    void prepare (double sampleRate);

    // PedalSlot::resetPedals for every slot; ramps and types stay.
    void resetPedals() noexcept;

    // True when no slot would touch the signal: every slot is silent and inactive.
    bool isIdle() const noexcept;
};

} // namespace amp
