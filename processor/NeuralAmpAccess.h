#pragma once

#include <type_traits>
#include <utility>

// What the watchdog and preparation touch of the capture amplifier: whether a
// model is loaded, and its suspension flag. Written against the members the
// capture amplifier carries once its runtime lands; until then it has no
// model and nothing to suspend.
namespace neural
{
template <typename Amp>
auto hasModel (const Amp& amp, int) -> decltype (amp.model.load() != nullptr) { return amp.model.load() != nullptr; }
template <typename Amp>
bool hasModel (const Amp&, long) { return false; }

template <typename Amp>
auto setSuspended (Amp& amp, bool on, int) -> decltype (amp.suspended.exchange (on), void()) { amp.suspended.exchange (on); }
template <typename Amp>
void setSuspended (Amp&, bool, long) {}

template <typename Amp> bool hasModel (const Amp& amp) { return hasModel (amp, 0); }
template <typename Amp> void setSuspended (Amp& amp, bool on) { setSuspended (amp, on, 0); }
} // namespace neural
