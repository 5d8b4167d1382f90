#include "amp/pedals/drive/Green808.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/drive/FeedbackClipperStages.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float Green808::kCal = dbToGain (-12.75f);

template class FeedbackClipper<Green808>;
template class PedalOf<Green808, Blocks::inRuns>;

} // namespace amp
