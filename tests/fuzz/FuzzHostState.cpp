// Host states: the bytes a host hands back to setStateInformation, on a
// prepared processor, then a block of processing and the save/restore round
// trip of whatever state came of it.
#include "tests/fuzz/FuzzProcessor.h"

namespace grivofuzz
{
int host_state (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;
    auto& p = *prepared().processor;
    p.setStateInformation (data, (int) size);
    checkSettled (p);
    runBlock (p);
    checkStateRoundTrip (p);
    runBlock (p);
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
