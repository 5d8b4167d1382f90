#pragma once

#include <cstddef>
#include <string_view>

namespace amp
{

// The ids of an amplifier's knobs in panel order, as a constant table. A
// model names its knobs from it,
//
//     static constexpr KnobIds<3> knobIds { "gain", "bass", "treble" };
//     struct Knob { enum Id : int { gain = knobIds.index ("gain"), ... }; };
//
// so that a law reads knobs[Knob::treble]: the place follows the id when the
// panel is reordered, and an id the table lacks does not compile. The table
// is the order of the model's parameter list (the amplifier tests hold the
// two together), and an id may appear in it once.
template <std::size_t N>
class KnobIds
{
public:
    template <typename... Ids>
    constexpr KnobIds (Ids... names) : ids { names... }
    {
        static_assert (sizeof... (Ids) == N, "one id for every knob");
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = i + 1; j < N; ++j)
                if (ids[i] == ids[j])
                    throw "a knob id appears twice";   // not a constant: the table does not compile
    }

    static constexpr std::size_t size() { return N; }

    constexpr std::string_view operator[] (std::size_t place) const { return ids[place]; }

    // The place of a knob; an id the table lacks is not a constant, so a
    // handle made from it does not compile.
    constexpr int index (std::string_view id) const
    {
        for (std::size_t i = 0; i < N; ++i)
            if (ids[i] == id)
                return (int) i;
        throw "no knob has this id";
    }

private:
    std::string_view ids[N];
};

} // namespace amp
