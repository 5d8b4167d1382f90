#pragma once

#include "common/Nonblocking.h"

#include "amp/KnobIds.h"
#include "amp/models/CircuitParts.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/SpringLine.h"

#include <vector>

namespace amp
{

// "Crystal 120". Solid-state stereo combo: a soft preamp with a switchable
// distortion blend, a four-section tone control, a three-spring reverb and a
// chorus or vibrato whose two taps move in opposite directions, which is what
// makes the output stereo. The only model that runs in stereo.
class Crystal120Model : public SolidStateModel<Crystal120Model, 10>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<10> knobIds { "volume", "treble", "middle", "bass", "distortion", "reverb", "speed", "depth", "effect", "bright" };
    struct Knob
    {
        enum Id : int
        {
            volume = knobIds.index ("volume"),
            treble = knobIds.index ("treble"),
            middle = knobIds.index ("middle"),
            bass = knobIds.index ("bass"),
            distortion = knobIds.index ("distortion"),
            reverb = knobIds.index ("reverb"),
            speed = knobIds.index ("speed"),
            depth = knobIds.index ("depth"),
            effect = knobIds.index ("effect"),
            bright = knobIds.index ("bright"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Crystal120Model();
    bool isStereo() const override { return true; }

    static const CircuitParts<Crystal120Model> parts;

    // Mono use: runs the stereo chain on pieces of the block and returns the
    // mean of both sides.
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    // Reads left only and writes both sides; right's former content is ignored.
    void processStereo (float* left, float* right, int n) GRIVO_NONBLOCKING override;

    // The output stage: a hard limit at +-4, then a clipper that approaches
    // +-1, scaled to the line level; on one sample, and over a run in place.
    static float outputStage (float v);
    static void outputStage (float* x, int n);

    void updateTargets();
    void prepareOwn (double rate);
    void resetOwn();

    static constexpr int scratchSize = 256;

    Biquad inHp, bassShelf, midPeak, trebleShelf, brightShelf, distLp, postHp;

    SpringReverb spring;
    // The tank's wet signal for a stretch of sub-blocks, taken before their
    // dry signal exists: 64 tank steps at 4x instead of 16 a pass.
    static constexpr int springStretch = 256;
    float springWet[springStretch] {};
    int springWetAt = 0;

    // Modulation delay: 30 ms of line plus room for the interpolating taps.
    double chorusRate = 48000.0;
    std::vector<float> chorusBuffer;
    int chorusWrite = 0;
    Biquad chorusLpA, chorusLpB;

    Glide volGain, distMix, distDrive, reverbLevel, dryMix, wetLeft, wetRight, vibratoMix;   // per sample
    Glide brightDb, bassDb, middleDb, trebleDb;                                               // per sub-block

    float lfoPhase = 0.0f;     // 0 to 1
    float lfoRate = 0.6f;      // Hz
    float lfoDepth = 0.0018f;  // seconds

    std::array<float, scratchSize> scratch {};

private:
    // One sub-block of at most 64 samples: x is the left side in and out.
    void subBlock (float* x, float* right, int n);
};

} // namespace amp
