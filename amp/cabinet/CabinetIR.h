#pragma once

#include <vector>

namespace amp
{

// The impulse response of built-in cabinet `type` (0 to 10) at `sampleRate`:
// the smallest power of two not below 20 ms of samples. Deterministic for a
// given index and rate; runs at preparation time and allocates freely.
std::vector<float> makeCabinetIR (int type, double sampleRate);

// The same response made afresh, past the responses makeCabinetIR keeps for
// the last rate: what measuring the synthesis itself needs.
std::vector<float> synthesiseCabinetIR (int type, double sampleRate);

// Length of the response at a sample rate.
int cabinetIRLength (double sampleRate);

} // namespace amp
