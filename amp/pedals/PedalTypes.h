#pragma once

#include <type_traits>

namespace amp
{

// A list of pedal types: the board's, in type order, or a family's, in the
// add-pedal menu's order.
template <typename... P>
struct PedalTypes
{
    static constexpr int count = (int) sizeof... (P);

    // How often Q stands in the list.
    template <typename Q>
    static constexpr int occurrences = (0 + ... + (std::is_same_v<Q, P> ? 1 : 0));

    // Q's position in the list, or -1.
    template <typename Q>
    static constexpr int positionOf()
    {
        int position = 0, found = -1;
        ((std::is_same_v<Q, P> && found < 0 ? (void) (found = position) : (void) 0, ++position), ...);
        return found;
    }
};

} // namespace amp
