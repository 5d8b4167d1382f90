#pragma once

#include <memory>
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
    PitchDetector();
    ~PitchDetector();
    PitchDetector (const PitchDetector&) = delete;
    PitchDetector& operator= (const PitchDetector&) = delete;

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

    // Amplitude at hz against the strongest of its first eight harmonics
    // below 0.45 x sampleRate (0 .. 1), measured over n samples through a
    // Hann window. A plucked string sounds its fundamental; a chord's common
    // period does not (a C major triad's is two octaves below its root, and
    // no note of the chord sounds there).
    float fundamentalShare (const float* data, int n, double sampleRate, float hz);

    // The difference function d(t) = sum over i < window of
    // (data[i] - data[i + t])^2 for t = 0 .. maxLag into work[0 .. maxLag].
    // Computed through one correlation by FFT in double precision: the direct
    // sum costs window x maxLag multiply-adds (millions for a bass string).
    void difference (const float* data, int window, int maxLag);

    std::vector<float> work;
    std::vector<float> hann;

private:
    struct Correlator;
    std::unique_ptr<Correlator> correlator;
};

} // namespace amp
