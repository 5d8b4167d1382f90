#pragma once

#include <string>
#include <vector>

namespace amp
{

// Fundamental-frequency estimate of a short mono recording by the YIN method
// (difference function, cumulative mean normalised difference, absolute
// threshold, parabolic interpolation), and the nearest equal-tempered note.
// Used by the tuner page on the message thread; `work` grows to the largest
// lag ever needed and is reused, so repeated calls do not allocate.
class PitchDetector
{
public:
    struct Result
    {
        float hz = 0.0f;         // 0 when no pitch was found
        float confidence = 0.0f; // 0 .. 1
    };

    // Looks for a fundamental between minHz and maxHz in n samples.
    Result yin (const float* data, int n, double sampleRate, float minHz, float maxHz);

    // Name ("C" .. "B"), octave (A4 = 440 Hz at a4 = 440) and deviation in
    // cents (-50 .. +50) of hz against the reference a4. hz and a4 above 0.
    static void noteFor (float hz, float a4, std::string& name, int& octave, float& cents);

    std::vector<float> work;
};

} // namespace amp
