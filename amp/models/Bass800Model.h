#pragma once

#include "common/Nonblocking.h"

#include "amp/KnobIds.h"
#include "amp/models/CircuitParts.h"
#include "amp/Biquad.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/Glide.h"

namespace amp
{

// "Bass 800". Early-80s American solid-state bass head: a soft-clipping
// preamp, three voicing switches, a four-band EQ, a tanh boost stage, a
// gentle compressor and a final clipper that holds the output within bounds.
class Bass800Model : public SolidStateModel<Bass800Model, 10>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<10> knobIds { "volume", "locut", "contour", "hiboost", "treble", "himid", "lomid", "bass", "boost", "master" };
    struct Knob
    {
        enum Id : int
        {
            volume = knobIds.index ("volume"),
            locut = knobIds.index ("locut"),
            contour = knobIds.index ("contour"),
            hiboost = knobIds.index ("hiboost"),
            treble = knobIds.index ("treble"),
            himid = knobIds.index ("himid"),
            lomid = knobIds.index ("lomid"),
            bass = knobIds.index ("bass"),
            boost = knobIds.index ("boost"),
            master = knobIds.index ("master"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Bass800Model();

    static const CircuitParts<Bass800Model> parts;

    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();
    void prepareOwn (double rate);
    void resetOwn();
    void subBlock (float* x, int m);

    Biquad inHp, loCut, contourPeak, hiBoostShelf, bassShelf, loMidPeak, hiMidPeak, trebleShelf,
           preLp, eqHp, boostLp, outHp, outLp;

    Compressor comp;
    float makeupDb = 0.0f;
    DbGain compGain;   // the compressor's gain, followed by small steps

    // Gains, stepped per sample.
    Glide volGain, boostGain, boostTrim, masterGain;
    // Section gains in dB, stepped per sub-block.
    Glide loCutDb, contourDb, hiBoostDb, bassDb, loMidDb, hiMidDb, trebleDb;
};

} // namespace amp
