/*
 * Turns the compile-time pedal lists into the run-time table and menu sections, each built once
 * and then returned by reference.
 */
#include "amp/pedals/PedalDefs.h"

#include "amp/pedals/PedalList.h"

namespace
{
template <typename P>
PedalDef defOf()
{
    std::vector<PedalKnobDef> knobs;
    for (const auto& row : P::knobRows)
        knobs.push_back ({ row.key, row.label, row.defaultValue });
    return { P::about.id, P::about.name, std::move (knobs), P::about.look, P::about.face, P::about.centreKnob };
}

template <typename... P>
std::vector<PedalDef> defsOf (amp::PedalTypes<P...>)
{
    return { defOf<P>()... };
}

template <typename... P>
std::vector<int> typesOf (amp::PedalTypes<P...>)
{
    // The menu's order is kept but the numbers come from BoardPedals, so the bass family gives 23
    // and 24.
    return { amp::pedalType<P>... };
}

template <typename... F>
std::vector<PedalFamilyDef> familiesOf (std::tuple<F...>*)
{
    return { PedalFamilyDef { F::title, typesOf (typename F::Members {}) }... };
}
} // namespace

const std::vector<PedalDef>& pedalDefs()
{
    static const std::vector<PedalDef> defs = defsOf (amp::BoardPedals {});
    return defs;
}

const std::vector<PedalFamilyDef>& pedalFamilies()
{
    // The null pointer only carries the tuple's type for deduction and is never read.
    static const std::vector<PedalFamilyDef> families = familiesOf ((amp::PedalFamilies*) nullptr);
    return families;
}
