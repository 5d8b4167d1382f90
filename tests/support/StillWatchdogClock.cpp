// The test programs that link the system run many processors at once on
// machines that are busy with other work. The neural-model watchdog reads the
// wall clock, and a loaded machine made a capture look too slow and silenced
// it in tests that are about something else; here every processor starts
// with a clock that stands still. The watchdog's own tests set the clocks
// they need.
#include "processor/GrivoProcessor.h"

namespace
{
std::int64_t stillClock() { return 0; }

[[maybe_unused]] const bool clockSet = (GrivoProcessor::defaultMicrosecondClock = &stillClock, true);
} // namespace
