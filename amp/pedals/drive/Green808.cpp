#include "amp/pedals/drive/Green808.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/drive/FeedbackClipperStages.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float Green808Circuit::kCal = dbToGain (-12.75f);

template class FeedbackClipper<Green808Circuit>;
template class PedalOf<Green808Circuit, Blocks::inRuns>;

} // namespace amp
