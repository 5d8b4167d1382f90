#include "amp/pedals/drive/YellowOne.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/drive/FeedbackClipperStages.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float YellowOneCircuit::kCal = dbToGain (-12.0f);

template class FeedbackClipper<YellowOneCircuit>;
template class PedalOf<YellowOneCircuit, Blocks::inRuns>;

} // namespace amp
