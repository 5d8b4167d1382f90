/*
 * Models seven guitar drive pedals, each a chain of filters around one or two clipping curves.
 * prepare() stores the rate and designs the fixed filters, then update() turns the knobs into
 * gains and knob-dependent filters, and reset() empties the filters; update() reads the stored
 * rate, so it cannot come first. The audio methods read only these derived values, so a knob
 * change is not heard until update() runs. process() plays one sample, and five pedals repeat its
 * arithmetic in runBlock() as separate loops over short runs, so a change to one has to be made in
 * the other.
 */
#include "amp/pedals/DrivePedals.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float Green808::kCal = dbToGain (-12.75f);
const float YellowOne::kCal = dbToGain (-12.0f);
const float OrangeOne::kCal = dbToGain (-8.1f);
const float GoldHorse::kCal = dbToGain (-6.9f);
const float BlueDrive::kCal = dbToGain (-12.0f);
const float Rodent::kCal = dbToGain (-6.0f);
const float HeavyTwo::kCal = dbToGain (-8.0f);

namespace
{
    // The feedback clipper shared by the two op-amp overdrives. The feedback
    // resistance R sets the gain against the 4.7 kohm leg and, with the 51 pF
    // feedback capacitor, the corner above which the gain falls back to unity.
    struct FeedbackClipperVoice
    {
        // Resistances are in ohms: rBase is the feedback resistance at drive 0, rRange what drive
        // 10 adds to it. The shelf's gain in dB is shelfScale times the tone knob plus
        // shelfOffset, and the corners are in Hz.
        double inputCorner, rBase, rRange, shelfHz, shelfScale, shelfOffset, outputCorner;
    };

    constexpr FeedbackClipperVoice green808Voice { 20.0, 51000.0, 500000.0, 1200.0, 2.0, -14.0, 6000.0 };
    // Against the voice above, this one starts from less gain and reaches more: 10000 / 4700 is
    // about 2.1 at drive 0 and 1010000 / 4700 about 215 at drive 10, where the other goes from
    // about 10.9 to 117.
    constexpr FeedbackClipperVoice yellowOneVoice { 30.0, 10000.0, 1000000.0, 1400.0, 2.2, -12.0, 7000.0 };

    template <typename P>
    void prepareFeedbackClipper (P& p, const FeedbackClipperVoice& v, double rate)
    {
        // The rate has to be stored here, because the callers' next step, update(), designs the
        // feedback and tone filters from p.sampleRate.
        p.sampleRate = rate;
        p.inputHp.design (OnePole::HighPass, v.inputCorner, rate);
        p.clipHp.design (OnePole::HighPass, 720.0, rate);
        p.outputLp.design (OnePole::LowPass, v.outputCorner, rate);
    }

    template <typename P>
    void updateFeedbackClipper (P& p, const FeedbackClipperVoice& v)
    {
        const float d = p.drive / 10.0f;
        // Drive acts squared, so the lower half of the knob covers a quarter of the range. With
        // the 808 voice at drive 5, r = 51000 + 500000 * 0.25 = 176000 ohms, which gives a gain of
        // about 37 and a feedback corner near 17.7 kHz.
        const double r = v.rBase + v.rRange * (double) (d * d);
        p.driveGain = (float) (r / 4700.0);
        // The corner falls as r grows: for the 808 voice from about 61 kHz at drive 0 to about 5.7
        // kHz at drive 10. The first lies above half of the usual sample rates, so design() has to
        // cope with such a corner.
        p.feedbackLp.design (OnePole::LowPass, 1.0 / (2.0 * M_PI * r * 5.1e-11), p.sampleRate);
        // The tone shelf is flat where scale and offset cancel, which is not the knob's middle:
        // the 808 voice runs from -14 dB through 0 dB at tone 7 to +6 dB at tone 10.
        designSection (p.toneShelf, Biquad::HighShelf, p.sampleRate, v.shelfHz, 0.0,
                       (double) ((float) v.shelfScale * p.tone + (float) v.shelfOffset));
        p.levelGain = levelTaper (p.level, P::kCal);
    }

    // Yellow One's asymmetric curve: positive peaks clip at 0.5, negative
    // ones at 0.85 (the knee's inverse chosen alike, so that no sample divides).
    inline float yellowOneClip (float c) noexcept
    {
        // The second pair holds the reciprocals of the first, 1 / 0.85 for 0.85 and 2 for 0.5, so
        // a new knee needs its inverse changed with it.
        return softClipScaled (c, negativeOr (c, 0.85f, 0.5f), negativeOr (c, 1.0f / 0.85f, 2.0f), 2.5f);
    }

    template <typename P>
    void resetFeedbackClipper (P& p)
    {
        p.inputHp.reset();
        p.clipHp.reset();
        p.feedbackLp.reset();
        p.outputLp.reset();
        p.toneShelf.reset();
    }
}

//==============================================================================
void Green808::prepare (double rate)
{
    prepareFeedbackClipper (*this, green808Voice, rate);
    update();
    reset();
}

void Green808::reset() { resetFeedbackClipper (*this); }
void Green808::update() { updateFeedbackClipper (*this, green808Voice); }

float Green808::process (float x)
{
    const float a = inputHp.process (x);
    const float b = clipHp.process (a) * driveGain;
    const float c = feedbackLp.process (b);
    // The input is added back after the clipper, so it passes unclipped however high the drive. As
    // clipHp keeps the lows below 720 Hz weak in the clipped path, the bass comes largely from
    // this clean part.
    const float d = softClip (c, 0.55f, 2.5f) + a;
    const float e = runSection (toneShelf, d);
    return outputLp.process (e) * levelGain;
}

//==============================================================================
void YellowOne::prepare (double rate)
{
    prepareFeedbackClipper (*this, yellowOneVoice, rate);
    update();
    reset();
}

void YellowOne::reset() { resetFeedbackClipper (*this); }
void YellowOne::update() { updateFeedbackClipper (*this, yellowOneVoice); }

float YellowOne::process (float x)
{
    const float a = inputHp.process (x);
    const float b = clipHp.process (a) * driveGain;
    const float c = feedbackLp.process (b);
    const float clipped = yellowOneClip (c);
    const float e = runSection (toneShelf, clipped + a);
    return outputLp.process (e) * levelGain;
}

//==============================================================================
void OrangeOne::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 100.0, rate);
    designSection (preEmphasis, Biquad::HighShelf, rate, 1000.0, 0.0, 6.0);
    gainHp.design (OnePole::HighPass, 220.0, rate);
    toneLp.design (OnePole::LowPass, 500.0, rate);
    toneHp.design (OnePole::HighPass, 1200.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

void OrangeOne::reset()
{
    inputHp.reset();
    gainHp.reset();
    toneLp.reset();
    toneHp.reset();
    preEmphasis.reset();
    outputLp.reset();
}

void OrangeOne::update()
{
    const float d = dist / 10.0f;
    // The gain in dB follows the square of the knob: 14 dB at 0, about 23.8 dB at 5 and 53.1 dB at
    // 10.
    driveGain = dbToGain (14.0f + 34.0f * (d * d) * 1.15f);
    toneMix = tone / 10.0f;
    levelGain = levelTaper (level, kCal);
}

float OrangeOne::process (float x)
{
    const float a = inputHp.process (x);
    const float v = runSection (preEmphasis, a) * 4.0f;
    // Only what lies above gainHp's 220 Hz corner gets the full drive; the lows reach the clipper
    // mainly through the plain v, which keeps them from swamping it.
    const float s = v + driveGain * gainHp.process (v);
    const float c = softClip (s, 0.5f, 6.0f);
    // The tone knob crossfades a low-passed and a high-passed copy; at 5 the weights are 0.8 and
    // 0.5. With corners at 500 and 1200 Hz, the band between them dips when both are mixed. Both
    // filters run at every setting, so their state stays current at either end of the knob.
    const float t = 1.6f * (1.0f - toneMix) * toneLp.process (c) + toneMix * toneHp.process (c);
    return runSection (outputLp, t) * levelGain;
}

//==============================================================================
void GoldHorse::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 20.0, rate);
    gainHp.design (OnePole::HighPass, 380.0, rate);
    preClipLp.design (OnePole::LowPass, 3200.0, rate);
    outputLp.design (OnePole::LowPass, 5200.0, rate);
    update();
    reset();
}

void GoldHorse::reset()
{
    inputHp.reset();
    gainHp.reset();
    preClipLp.reset();
    outputLp.reset();
    trebleShelf.reset();
}

void GoldHorse::update()
{
    const float g = gain / 10.0f;
    // The gain knob must not be negative, since a negative base with this exponent gives a NaN.
    driveGain = dbToGain (8.0f + 34.0f * std::pow (g, 1.2f));
    // One knob drives harder and shifts the mix from clean to clipped: at 0 the parts weigh 0.25
    // and 1, at 5 0.625 and 0.575, at 10 1 and 0.15. The clean part therefore never quite
    // disappears over the knob's range.
    clippedGain = 0.25f + 0.75f * g;
    cleanGain = 1.0f - 0.85f * g;
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 1800.0, 0.0, (double) ((treble - 5.0f) * 2.4f));
    // Output is in dB around the knob's middle, 4 dB a step, so 0 means 20 dB down rather than
    // silence.
    outputGain = dbToGain ((output - 5.0f) * 4.0f) * kCal;
}

float GoldHorse::process (float x)
{
    // The clipper sits on a small bias for even harmonics; its value at the
    // bias is removed again so that silence stays silent.
    const float a = inputHp.process (x);
    const float b = preClipLp.process (gainHp.process (a) * driveGain) + 0.02f;
    // The constant is the curve's value at 0.02 with this knee and exponent. Changing the bias,
    // 0.32 or 2.2 calls for a new constant, here and in runBlock(), or silence turns into a steady
    // offset.
    const float c = softClip (b, 0.32f, 2.2f) - 0.019979637f;
    const float m = clippedGain * c + 1.6f * cleanGain * a;
    return outputLp.process (runSection (trebleShelf, m)) * outputGain;
}

//==============================================================================
void BlueDrive::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 90.0, rate);
    interstageHp.design (OnePole::HighPass, 40.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 7500.0, -3.0, 0.0);
    update();
    reset();
}

void BlueDrive::reset()
{
    inputHp.reset();
    interstageHp.reset();
    outputLp.reset();
    toneShelf.reset();
}

void BlueDrive::update()
{
    // Both stages rise with the one knob, from 6 and 2 dB at 0 to 30 and 20 dB at 10, so the pair
    // spans 8 to 50 dB of small-signal gain.
    firstGain = dbToGain (6.0f + 24.0f * gain / 10.0f);
    secondGain = dbToGain (2.0f + 18.0f * gain / 10.0f);
    designSection (toneShelf, Biquad::HighShelf, sampleRate, 1800.0, 0.0, (double) (2.4f * tone - 12.0f));
    levelGain = levelTaper (level, kCal);
}

float BlueDrive::process (float x)
{
    const float a = inputHp.process (x);
    // The bias of 0.12 makes the two half-waves clip unequally. tanh (0.12) is about 0.11943, so a
    // tiny constant remains after the subtraction; interstageHp blocks it, along with the offset
    // that uneven clipping adds, before the second stage.
    const float b = fastmath::tanh (a * firstGain + 0.12f) - 0.1194f;
    const float c = interstageHp.process (b) * secondGain;
    // Dividing by the same 0.8 keeps quiet signals at unity gain and puts the limit at 1 / 0.8 =
    // 1.25.
    const float d = fastmath::tanh (0.8f * c) / 0.8f;
    return runSection (outputLp, runSection (toneShelf, d)) * levelGain;
}

//==============================================================================
void Rodent::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 30.0, rate);
    leg560Hp.design (OnePole::HighPass, 60.0, rate);
    leg47Hp.design (OnePole::HighPass, 1500.0, rate);
    postClipHp.design (OnePole::HighPass, 20.0, rate);
    update();
    reset();
}

void Rodent::reset()
{
    inputHp.reset();
    leg560Hp.reset();
    leg47Hp.reset();
    bandwidthLp.reset();
    postClipHp.reset();
    filterLp.reset();
}

void Rodent::update()
{
    const float d = distortion / 10.0f;
    // One resistance serves both legs, so their gains rise together: at full distortion to about
    // 179 and 2128. At 0 both are zero and process() passes just the high-passed input on to the
    // later stages.
    const float r = 100000.0f * (d * d);
    leg560Gain = r / 560.0f;
    leg47Gain = r / 47.0f;
    // The op-amp's gain-bandwidth product: the more gain, the lower the top.
    const float bandwidth = std::fmin (20000.0f, std::fmax (3000.0f, 0.6f * 1000000.0f / (1.0f + r / 47.0f)));
    // The limits hold over much of the knob: the corner stays at 20 kHz up to a setting of about
    // 1.2 and sits at 3 kHz from about 3.1 on. At 2, r is 4000 and the corner about 7 kHz.
    bandwidthLp.design (OnePole::LowPass, bandwidth, sampleRate);
    // This knob works downwards, by equal ratios per step: 32 kHz at 0, about 3.9 kHz at 5 and 475
    // Hz at 10, so turning it up darkens the sound.
    filterLp.design (OnePole::LowPass, 32000.0 * std::pow (0.01484375, (double) filter / 10.0), sampleRate);
    levelGain = levelTaper (volume, kCal);
}

float Rodent::process (float x)
{
    const float h = inputHp.process (x);
    // The 47 ohm leg, above 1500 Hz, has by far the larger gain and weight, so the treble is
    // driven hardest into the clippers.
    const float s = h + 0.25f * (leg560Hp.process (h) * leg560Gain) + 0.75f * (leg47Hp.process (h) * leg47Gain);
    const float c = bandwidthLp.process (s);
    const float r = softClip (c, 4.5f, 4.0f);
    const float p = postClipHp.process (r);
    // The second knee is far below the first, so it sets the final level; postClipHp between them
    // removes any offset the first clipper leaves.
    const float d = softClip (p, 0.55f, 5.0f);
    return filterLp.process (d) * levelGain;
}

//==============================================================================
void HeavyTwo::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 80.0, rate);
    designSection (preEmphasis, Biquad::Peak, rate, 1000.0, 0.7, 6.0);
    designSection (outputLp, Biquad::LowPass, rate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

void HeavyTwo::reset()
{
    inputHp.reset();
    preEmphasis.reset();
    outputLp.reset();
    lowPeak.reset();
    highPeak.reset();
    highShelf.reset();
}

void HeavyTwo::update()
{
    driveGain = dbToGain (20.0f + 30.0f * dist / 10.0f);
    designSection (lowPeak, Biquad::Peak, sampleRate, 100.0, 0.9, (double) (3.0f * (low - 5.0f)));
    // The high knob moves two filters at once: at 10 the peak gives +15 dB and the shelf +6 dB, at
    // 0 the same amounts of cut, and at 5 both are flat.
    designSection (highPeak, Biquad::Peak, sampleRate, 1100.0, 0.9, (double) (3.0f * (high - 5.0f)));
    designSection (highShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, (double) (1.2f * (high - 5.0f)));
    levelGain = levelTaper (level, kCal);
}

float HeavyTwo::process (float x)
{
    const float a = runSection (preEmphasis, inputHp.process (x)) * driveGain;
    const float c = softClip (a, 0.5f, 6.0f);
    // The equaliser follows the clipper, so its boosts shape the distorted sound without adding
    // distortion.
    const float eq = runSection (highShelf, runSection (highPeak, runSection (lowPeak, c)));
    return runSection (outputLp, eq) * levelGain;
}

// The clipping pedals in runs (see inRuns): each loop below is one stretch of
// process() between its power functions, with the same operations.

// The two pedals with a clipper in the op-amp's feedback path share their
// stages and differ only in the clipper's curve.
template <typename FeedbackPedal, typename Clip>
void feedbackClipperInRuns (FeedbackPedal& p, float* samples, int n, Clip clip)
{
    inRuns (samples, n, [&p, clip] (float* s, int m) {
        // The arrays hold one run, so m must not exceed pedalRunLength. The high-passed input is
        // kept in a because the last loop adds it to the clipped signal.
        float a[pedalRunLength], c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            a[i] = p.inputHp.process (s[i]);
            c[i] = p.feedbackLp.process (p.clipHp.process (a[i]) * p.driveGain);
        }
        // The clipper keeps no state, so its loop can take several samples at once. The filters do
        // keep state, but each one sits in a single loop and still sees the samples in order, so
        // splitting process() does not change the result.
        for (int i = 0; i < m; ++i)
            c[i] = clip (c[i]);
        for (int i = 0; i < m; ++i)
            s[i] = p.outputLp.process (runSection (p.toneShelf, c[i] + a[i])) * p.levelGain;
    });
}

// The runBlock() bodies stand before the processBlock() definitions that use them, so that
// runBlockAtLevel() can compile them into its wider forms.
inline void Green808::runBlock (float* samples, int n)
{
    feedbackClipperInRuns (*this, samples, n, [] (float c) { return softClip (c, 0.55f, 2.5f); });
}

inline void YellowOne::runBlock (float* samples, int n)
{
    feedbackClipperInRuns (*this, samples, n, [] (float c) { return yellowOneClip (c); });
}

inline void OrangeOne::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            const float a = inputHp.process (s[i]);
            const float v = runSection (preEmphasis, a) * 4.0f;
            c[i] = v + driveGain * gainHp.process (v);
        }
        for (int i = 0; i < m; ++i)
            c[i] = softClip (c[i], 0.5f, 6.0f);
        for (int i = 0; i < m; ++i)
        {
            const float t = 1.6f * (1.0f - toneMix) * toneLp.process (c[i]) + toneMix * toneHp.process (c[i]);
            s[i] = runSection (outputLp, t) * levelGain;
        }
    });
}

inline void GoldHorse::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float a[pedalRunLength], c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            a[i] = inputHp.process (s[i]);
            c[i] = preClipLp.process (gainHp.process (a[i]) * driveGain) + 0.02f;
        }
        for (int i = 0; i < m; ++i)
            c[i] = softClip (c[i], 0.32f, 2.2f) - 0.019979637f;
        for (int i = 0; i < m; ++i)
        {
            const float mixed = clippedGain * c[i] + 1.6f * cleanGain * a[i];
            s[i] = outputLp.process (runSection (trebleShelf, mixed)) * outputGain;
        }
    });
}

inline void Rodent::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float p[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            const float h = inputHp.process (s[i]);
            const float sum = h + 0.25f * (leg560Hp.process (h) * leg560Gain) + 0.75f * (leg47Hp.process (h) * leg47Gain);
            p[i] = bandwidthLp.process (sum);
        }
        for (int i = 0; i < m; ++i)
            p[i] = softClip (p[i], 4.5f, 4.0f);
        // This filter needs a loop of its own: its recursion would otherwise tie the clippers
        // before and after it to one sample at a time.
        for (int i = 0; i < m; ++i)
            p[i] = postClipHp.process (p[i]);
        for (int i = 0; i < m; ++i)
            p[i] = softClip (p[i], 0.55f, 5.0f);
        for (int i = 0; i < m; ++i)
            s[i] = filterLp.process (p[i]) * levelGain;
    });
}

// These two have no runBlock() and so do not go through runBlockAtLevel(); their process() is the
// only statement of their sound.
void BlueDrive::processBlock (float* samples, int n) { processEach (*this, samples, n); }
void HeavyTwo::processBlock (float* samples, int n) { processEach (*this, samples, n); }

// The blocks at the processor's widest instruction set (see BlockLevels.h).
void Green808::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void YellowOne::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void OrangeOne::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void GoldHorse::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void Rodent::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

} // namespace amp
