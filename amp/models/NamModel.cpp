/*
 * Runs a neural capture at the capture's own sample rate inside a stream of another rate.
 * process() low-passes and resamples the block, applies the input gain, runs the capture, shapes
 * tone and level still at the model rate, and resamples into a ring from which it fills the block.
 * prepare() must come first, as it sizes the buffers and the ring. setModel() can replace the
 * capture while audio runs: the pointer is swapped atomically, and busy shows when the old capture
 * is no longer in use.
 */
#include "amp/models/NamModel.h"
#include "amp/models/ValveParts.h"

#include "nam/dsp.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace amp
{

std::string NamModel::description() const
{
    return "Neural capture: load a .nam capture of a real amp, pedal or rig";
}

std::vector<ParamSpec> NamModel::params() const
{
    return {
        ParamSpec::knob ("input", "INPUT", 0.0f, -12.0f, 12.0f),
        withCentreMark (ParamSpec::knob ("bass", "BASS")),
        withCentreMark (ParamSpec::knob ("mid", "MID")),
        withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
        ParamSpec::knob ("output", "OUTPUT", 0.0f, -12.0f, 12.0f),
    };
}

PanelTheme NamModel::theme() const
{
    PanelTheme t = paintedTheme ({ 0xff23262b, 0xff121418, 0xff2c3036, 0xff1a1d21,
                                   0xffe8ecef, 0xffe8ecef, 0xff3fb7a8, 0x603fb7a8 });
    t.kstyle = 3;
    return t;
}

namespace
{
// Cubic Lagrange through h0..h3 taken at -1, 0, 1, 2, evaluated at w in [0, 1).
float interpolate (const float* h, float w)
{
    // At w = 0 this is h[1], and towards 1 it nears h[2]; at 0.5 the weights are -0.0625, 0.5625,
    // 0.5625 and -0.0625. The newest sample is h[3], so the result lags it by one to two samples.
    return h[0] * (-w * (w - 1.0f) * (w - 2.0f) / 6.0f)
         + h[1] * ((w + 1.0f) * (w - 1.0f) * (w - 2.0f) / 2.0f)
         + h[2] * (-(w + 1.0f) * w * (w - 2.0f) / 2.0f)
         + h[3] * ((w + 1.0f) * w * (w - 1.0f) / 6.0f);
}

void pushHistory (float* h, float x)
{
    h[0] = h[1];
    h[1] = h[2];
    h[2] = h[3];
    h[3] = x;
}

} // namespace

NamModel::~NamModel()
{
    // The pointer owns the capture. Unlike setModel(), this does not wait for busy, so process()
    // must have ended.
    delete model.exchange (nullptr);
}

double NamModel::usableModelRate (double expectedRate)
{
    // NaN fails both comparisons and also gives 48000. prepare() sizes the model buffers for the
    // same upper limit of 96000, so the two must change together.
    return expectedRate >= 8000.0 && expectedRate <= 96000.0 ? expectedRate : 48000.0;
}

void NamModel::setParam (int index, float value)
{
    float* knob = nullptr;
    switch (index)
    {
        case Knob::input:  knob = &inputDb; break;
        case Knob::bass:   knob = &bass; break;
        case Knob::mid:    knob = &mid; break;
        case Knob::treble: knob = &treble; break;
        case Knob::output: knob = &outputDb; break;
        default: return;
    }
    if (*knob == value)
        return;
    *knob = value;
    dirty = true;
}

void NamModel::computeTargets()
{
    dirty = false;
    inputGain.target = std::pow (10.0f, inputDb / 20.0f);
    outputGain.target = std::pow (10.0f, outputDb / 20.0f);
    // The tone knobs are flat at 5; 0 and 10 give -10 and +10 dB.
    bassDb.target = (bass - 5.0f) * 2.0f;
    midDb.target = (mid - 5.0f) * 2.0f;
    trebleDb.target = (treble - 5.0f) * 2.0f;
}

void NamModel::designToneAtModelRate()
{
    // The gains are the glides' current values, not their targets, so a new model rate does not
    // make the tone jump to the end of a glide.
    designSection (lowShelf, Biquad::LowShelf, modelRate, 100.0, 0.0, bassDb.value);
    designSection (midPeak, Biquad::Peak, modelRate, 700.0, 0.7, midDb.value);
    designSection (highShelf, Biquad::HighShelf, modelRate, 3000.0, 0.0, trebleDb.value);
    designSection (highPass, Biquad::HighPass, modelRate, 10.0, -3.0, 0.0);
}

void NamModel::restartResamplers()
{
    inPhase = outPhase = 0.0;
    std::fill (std::begin (inHistory), std::end (inHistory), 0.0f);
    std::fill (std::begin (outHistory), std::end (outHistory), 0.0f);
    // Each step is the distance between two resampled points, in samples of the source: between
    // 44100 Hz and a 48000 Hz model, inStep is 0.91875 and outStep about 1.088.
    inStep = processRate / modelRate;
    outStep = modelRate / processRate;
}

void NamModel::prepare (double rate, int maxBlock)
{
    processRate = rate;
    // The two resonances of a fourth-order Butterworth low-pass, in dB.
    for (auto* pair : { inAntiAlias, outAntiAlias })
    {
        designSection (pair[0], Biquad::LowPass, rate, 20000.0, -5.33, 0.0);
        designSection (pair[1], Biquad::LowPass, rate, 20000.0, 2.32, 0.0);
    }
    designToneAtModelRate();
    restartResamplers();

    // Room for a block at the highest model rate.
    const auto modelBlock = std::max (64, (int) std::ceil (maxBlock * 96000.0 / rate) + 8);
    modelIn.assign ((size_t) modelBlock, 0.0f);
    modelOut.assign ((size_t) modelBlock, 0.0f);
    ringSize = 2 * maxBlock + 192;
    ring.assign ((size_t) ringSize, 0.0f);

    // 20 ms at the model rate known now.
    const auto coef = (float) std::exp (-1.0 / (0.02 * modelRate));
    for (auto* g : { &inputGain, &outputGain, &bassDb, &midDb, &trebleDb })
        g->coef = coef;

    dirty = true;
    reset();
}

void NamModel::reset()
{
    for (auto* b : { &inAntiAlias[0], &inAntiAlias[1], &outAntiAlias[0], &outAntiAlias[1],
                     &lowShelf, &midPeak, &highShelf, &highPass })
        b->reset();
    inPhase = outPhase = 0.0;
    std::fill (std::begin (inHistory), std::end (inHistory), 0.0f);
    std::fill (std::begin (outHistory), std::end (outHistory), 0.0f);
    std::fill (ring.begin(), ring.end(), 0.0f);

    // The output starts a little behind, so that the ring does not run dry
    // when the number of resampled samples per block varies by one.
    ringRead = 0;
    ringWrite = ringSize > ringHeadStart ? ringHeadStart : 0;

    // The order matters: targets from the knobs, then the glides snapped to them, then the filters
    // designed from the snapped values, so that playback starts on the current settings without a
    // glide.
    computeTargets();
    for (auto* g : { &inputGain, &outputGain, &bassDb, &midDb, &trebleDb })
        g->snap();

    const std::pair<Biquad*, float> tone[] = { { &lowShelf, bassDb.value }, { &midPeak, midDb.value }, { &highShelf, trebleDb.value } };
    for (const auto& [section, gain] : tone)
        if (section->gainDb != (double) gain)
        {
            section->gainDb = gain;
            section->design();
        }
}

int NamModel::resampleIntoModel (const float* buffer, int n)
{
    int m = 0;
    const int capacity = (int) modelIn.size();
    for (int i = 0; i < n; ++i)
    {
        float x = run (inAntiAlias[0], buffer[i]);
        x = run (inAntiAlias[1], x);
        pushHistory (inHistory, x);
        // One input sample covers a phase of 1 and yields as many model samples as start within
        // it: two at an inStep of 0.5, and one for every second input at an inStep of 2. A short
        // block can therefore yield none.
        while (inPhase < 1.0)
        {
            if (m >= capacity)
            {
                // More than the buffer holds: the surplus is dropped.
                while (inPhase < 1.0)
                    inPhase += inStep;
                break;
            }
            modelIn[(size_t) m++] = interpolate (inHistory, (float) inPhase);
            inPhase += inStep;
        }
        inPhase -= 1.0;
    }
    return m;
}

void NamModel::runModel (nam::DSP& running, int m)
{
    for (int start = 0; start < m; start += maxModelPiece)
    {
        float* in = modelIn.data() + start;
        float* out = modelOut.data() + start;
        running.process (&in, &out, std::min (maxModelPiece, m - start));
    }

    // A capture that overflows gives silence for the block rather than
    // handing NaN or infinity to the filters after it, which would keep it.
    float sum = 0.0f;
    // A finite sample minus itself is 0, while infinity or NaN minus itself is NaN, which stays in
    // the sum and compares unequal to 0. This needs strict floating-point rules: a build that
    // assumes finite values could fold the sum to 0.
    for (int i = 0; i < m; ++i)
        sum += modelOut[(size_t) i] - modelOut[(size_t) i];
    if (sum != 0.0f)
        std::fill (modelOut.begin(), modelOut.begin() + m, 0.0f);
}

void NamModel::shapeAndQueue (int m)
{
    const float loudness = loudnessGain.load();
    for (int i = 0; i < m; ++i)
    {
        float y = loudness * modelOut[(size_t) i];
        y = run (highPass, y);
        y = run (lowShelf, y);
        y = run (midPeak, y);
        y = run (highShelf, y);
        modelOut[(size_t) i] = y * outputGain.step();
    }
    // The capture is not used after this point, so a waiting setModel() may delete it while the
    // resampling goes on.
    busy.exchange (false);

    for (int i = 0; i < m; ++i)
    {
        pushHistory (outHistory, modelOut[(size_t) i]);
        while (outPhase < 1.0)
        {
            ring[(size_t) ringWrite] = interpolate (outHistory, (float) outPhase);
            ringWrite = (ringWrite + 1) % ringSize;
            outPhase += outStep;
        }
        outPhase -= 1.0;
    }
}

void NamModel::process (float* buffer, int n)
{
    if (dirty)
        computeTargets();

    if (suspended.load())
    {
        std::fill (buffer, buffer + std::max (n, 0), 0.0f);
        return;
    }

    // The flag must be raised before the pointer is read, because setModel() swaps the pointer
    // before it reads the flag. Either this block then sees the new capture, or setModel() sees
    // the flag and waits; in the reverse order the capture could be deleted between the read and
    // the flag.
    busy.exchange (true);
    nam::DSP* running = model.load();
    if (running == nullptr)
    {
        // Each way out after the flag is raised has to lower it, or setModel() would wait forever.
        busy.exchange (false);
        std::fill (buffer, buffer + std::max (n, 0), 0.0f);
        return;
    }

    const double rate = usableModelRate (running->GetExpectedSampleRate());
    if (rate != modelRate)
    {
        // The ring and its indices stay as they are, so output already queued still plays.
        modelRate = rate;
        designToneAtModelRate();
        restartResamplers();
    }

    if (n < 1)
    {
        busy.exchange (false);
        return;
    }

    const int m = resampleIntoModel (buffer, n);
    if (m == 0)
        busy.exchange (false);
    else
    {
        // Tone gains move once per block, by the m steps of this block at once.
        const std::pair<Glide*, Biquad*> tone[] = { { &bassDb, &lowShelf }, { &midDb, &midPeak }, { &trebleDb, &highShelf } };
        for (const auto& [glide, section] : tone)
        {
            glide->advance (m);
            if ((double) glide->value != section->gainDb)
            {
                section->gainDb = glide->value;
                section->design();
            }
        }
        for (int i = 0; i < m; ++i)
            modelIn[(size_t) i] *= inputGain.step();

        runModel (*running, m);
        shapeAndQueue (m);
    }

    for (int i = 0; i < n; ++i)
    {
        float x = 0.0f;
        if (ringRead != ringWrite)
        {
            x = ring[(size_t) ringRead];
            ringRead = (ringRead + 1) % ringSize;
        }
        x = run (outAntiAlias[0], x);
        buffer[i] = run (outAntiAlias[1], x);
    }
}

// Takes ownership of newModel; a null one makes process() silent. It can block and it frees
// memory, so it belongs on a thread other than the one that runs process().
void NamModel::setModel (std::unique_ptr<nam::DSP> newModel, double loudness)
{
    // The document's loudness is outside input: its gain stays within
    // +-40 dB, so that a loudness of -1000 dB cannot make it infinite.
    const float gain = std::isfinite (loudness) ? std::pow (10.0f, (-7.0f - (float) loudness) / 20.0f) : 1.0f;
    // Levels are brought to -7 dB: a loudness of -18 gives +11 dB, a factor of 3.55, before the
    // limits. A loudness that is not finite gives a gain of 1.
    loudnessGain.store (std::clamp (gain, minLoudnessGain, maxLoudnessGain));
    // With the gain stored first, a block that picks up the new capture also finds its gain. A
    // block still in the old capture may take the new gain early.
    nam::DSP* previous = model.exchange (newModel.release());
    // The audio thread may still be inside the previous model: wait for it
    // to leave before destroying it here.
    while (busy.load())
        std::this_thread::yield();
    delete previous;
}

} // namespace amp
