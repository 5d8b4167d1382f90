#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"

#include <atomic>
#include <memory>
#include <vector>

namespace nam { class DSP; }

namespace amp
{

// "NAM Capture": plays a neural capture instead of a circuit. A capture runs
// at the rate it was trained at, so each block is resampled from the
// oversampled processing rate to the model rate, run through the model in
// pieces of at most 256 frames, normalised in loudness, shaped by a
// three-band tone control and input/output gains, and resampled back.
// The model arrives from the message thread through setModel, which swaps it
// in atomically and destroys the old one only once the audio thread has left it.
class NamModel : public AmpModel
{
public:
    // The knobs in panel order, by the ids of params(): setParam stores
    // each in the field its id names, whose place follows the id.
    static constexpr KnobIds<5> knobIds { "input", "bass", "mid", "treble", "output" };
    struct Knob
    {
        enum Id : int
        {
            input = knobIds.index ("input"),
            bass = knobIds.index ("bass"),
            mid = knobIds.index ("mid"),
            treble = knobIds.index ("treble"),
            output = knobIds.index ("output"),
        };
    };

    NamModel() = default;
    ~NamModel() override;

    std::string id() const override { return "nam"; }
    std::string name() const override { return "NAM Capture"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 12; }
    int family() const override { return 2; }

    void prepare (double rate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override;
    void process (float* buffer, int n) GRIVO_NONBLOCKING override;

    // Message thread. Installs the model (or none) and destroys the previous one.
    void setModel (std::unique_ptr<nam::DSP> newModel, double loudness);

    // Model rates outside what captures are trained at fall back to 48 kHz.
    static double usableModelRate (double expectedRate);

    static constexpr int maxModelPiece = 256;
    static constexpr float minLoudnessGain = 0.01f, maxLoudnessGain = 100.0f;
    static constexpr int ringHeadStart = 32;

    double processRate = 192000.0;
    double modelRate = 48000.0;
    float inputDb = 0.0f, bass = 0.0f, mid = 0.0f, treble = 0.0f, outputDb = 0.0f;
    bool dirty = true;
    std::atomic<nam::DSP*> model { nullptr };
    std::atomic<bool> busy { false };
    std::atomic<bool> suspended { false };
    std::atomic<float> loudnessGain { 1.0f };
    Biquad inAntiAlias[2], outAntiAlias[2];
    Biquad lowShelf, midPeak, highShelf, highPass;
    double inStep = 1.0, inPhase = 0.0;
    float inHistory[4] {};
    double outStep = 1.0, outPhase = 0.0;
    float outHistory[4] {};
    std::vector<float> modelIn, modelOut;
    std::vector<float> ring;
    int ringRead = 0, ringWrite = 0, ringSize = 0;
    Glide inputGain, outputGain, bassDb, midDb, trebleDb;

private:
    void computeTargets();
    void designToneAtModelRate();
    void restartResamplers();
    int resampleIntoModel (const float* buffer, int n);
    void runModel (nam::DSP& running, int m);
    void shapeAndQueue (int m);
};

} // namespace amp
