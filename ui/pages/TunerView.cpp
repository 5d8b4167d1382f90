#include "ui/pages/TunerView.h"

#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

#include <cmath>

namespace
{
constexpr int windowSize = 4096;
const juce::Colour inTune { 0xff5bd66b };
const juce::Colour nearlyInTune { 0xfff2c94b };

// Second-order low-pass (Q 0.7071) run over the samples in place from zero
// state, transposed direct form II in double precision.
void lowPass (float* x, int n, double fc, double rate)
{
    const double w = 6.28318530717958 * fc / rate;
    const double alpha = std::sin (w) / 1.4142;
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos (w)) / 2.0 / a0;
    const double b1 = (1.0 - std::cos (w)) / a0;
    const double b2 = b0;
    const double a1 = -2.0 * std::cos (w) / a0;
    const double a2 = (1.0 - alpha) / a0;
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[i] = (float) y;
    }
}
} // namespace

TunerView::TunerView (GrivoProcessor& p) : processor (p)
{
    samples.resize ((size_t) windowSize);

    muteToggle.setButtonText (grivo::tr ("Mute output"));
    muteToggle.setClickingTogglesState (true);
    muteToggle.setToggleState (true, juce::dontSendNotification);

    minusButton.onClick = [this]
    {
        a4 = juce::jmax (420.0f, a4 - 1.0f);
        repaint();
    };
    plusButton.onClick = [this]
    {
        a4 = juce::jmin (460.0f, a4 + 1.0f);
        repaint();
    };
    muteToggle.onClick = [this] { processor.muted.exchange (isVisible() && muteToggle.getToggleState()); };

    for (auto* button : { (juce::Button*) &minusButton, (juce::Button*) &plusButton, (juce::Button*) &muteToggle })
        addAndMakeVisible (button);
}

TunerView::~TunerView()
{
    if (listening)
        processor.tunerListening.store (false);
}

void TunerView::visibilityChanged()
{
    listening = isVisible();
    processor.tunerListening.store (listening);
}

void TunerView::analyse()
{
    // The ring holds decimated input at the tuner rate. After a rate change
    // only the entries written since then are at the new rate: the window
    // takes no older ones. The count is read before the write position, and
    // the audio thread raises it after moving the position, so every counted
    // entry lies before the position read.
    const double rate = processor.tunerSampleRate.load();
    const int written = processor.tunerFilled.load();
    const int writePos = processor.tunerWritePos.load();
    const int n = juce::jmin (windowSize, written);
    constexpr int size = GrivoProcessor::tunerRingSize;
    for (int j = 0; j < n; ++j)
        samples[(size_t) j] = processor.tunerRing[(size_t) ((writePos - n + j + size) % size)].load (std::memory_order_relaxed);

    // A rate change during the copy leaves a window of two rates: skip it.
    if (processor.tunerFilled.load() < written || processor.tunerSampleRate.load() != rate)
    {
        ++misses;
        repaint();
        return;
    }
    analyseWindow (n, rate);
    repaint();
}

void TunerView::analyseWindow (int n, double rate)
{
    const auto first = detector.yin (samples.data(), n, rate, lowestHz, highestHz);
    const float f0 = first.hz;
    if (f0 <= 0.0f)
    {
        ++misses;
        return;
    }

    // A low-pass just above the fundamental takes out the upper harmonics
    // that pull the first estimate; the second pass looks only near it.
    filtered.assign (samples.begin(), samples.begin() + n);
    const double fc = juce::jmin (0.45 * rate, 1.5 * (double) f0);
    lowPass (filtered.data(), n, fc, rate);
    lowPass (filtered.data(), n, fc, rate);
    const int settle = juce::jmin (n / 3, (int) (4.0 * rate / fc));
    const auto second = detector.yin (filtered.data() + settle, n - settle, rate, f0 / 1.12f, f0 * 1.12f);
    const float f = second.hz > 0.0f ? second.hz : f0;

    if (! isAccepted (f, first.confidence) || detector.fundamentalShare (samples.data(), n, rate, f) < leastFundamentalShare)
    {
        ++misses;
        return;
    }

    std::string name;
    int newOctave = 0;
    float newCents = 0.0f;
    amp::PitchDetector::noteFor (f, a4, name, newOctave, newCents);
    if (name == noteName && newOctave == octave && misses <= 3)
        newCents = cents + 0.45f * (newCents - cents);

    cents = newCents;
    noteName = name;
    misses = 0;
    octave = newOctave;
    frequency = f;
}

juce::Colour TunerView::needleColour() const
{
    const auto deviation = std::fabs (cents);
    return deviation <= 3.0f ? inTune : deviation <= 15.0f ? nearlyInTune : col::lamp;
}

void TunerView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int rh = juce::jmax (0, juce::jmin (h, 56) - 24);
    const int ry = h - juce::jmin (h, 56) + 12;
    minusButton.setBounds (24, ry, 36, rh);
    a4Box = { 64, ry, 120, rh };
    plusButton.setBounds (188, ry, 36, rh);
    const int inner = juce::jmax (0, w - 48);
    const int mw = juce::jmin (inner, 140);
    muteToggle.setBounds (24 + inner - mw, ry, mw, rh);
}

void TunerView::paint (juce::Graphics& g)
{
    // The panel, the heading, the gauge's zone, ticks and scale and the A4
    // box change only with the size, the pixel scale, the typeface and A4:
    // they are drawn from a picture, the note, the needle and the readout
    // over it.
    staticFace.draw (g, getWidth(), getHeight(), grivo::uiTypefaceName() + "/" + juce::String ((int) a4),
                     [this] (juce::Graphics& face) { paintStaticFace (face); });

    const float fw = (float) getWidth();
    const bool idle = isIdle();
    const auto gauge = gaugeGeometry();

    // Note and octave.
    const auto needle = needleColour();
    const auto noteFont = uiFont (96.0f, true);
    const auto name = juce::String (noteName);
    g.setColour (idle ? col::ink.withAlpha ((juce::uint8) 0x40) : std::fabs (cents) <= 3.0f ? inTune : col::ink);
    g.setFont (noteFont);
    g.drawText (idle ? juce::String ("-") : name, juce::Rectangle<float> (gauge.nx, gauge.ny, 320.0f, 110.0f),
                juce::Justification::centred, false);
    if (! idle)
    {
        g.setColour (col::mute);
        g.setFont (uiFont (26.0f, true));
        g.drawText (juce::String (octave), (int) (gauge.nx + 160.0f + noteFont.getStringWidthFloat (name) / 2.0f + 4.0f),
                    (int) (gauge.ny + 64.0f), 40, 30, juce::Justification::centredLeft);
    }

    const float gx = gauge.x, gy = gauge.y, gw = gauge.width;
    if (! idle)
    {
        const float p = cents < -50.0f ? -1.0f : juce::jmin (cents, 50.0f) / 50.0f;
        const float px = gx + p * gw / 2.0f;
        g.setColour (needle);
        g.fillRoundedRectangle (px - 3.0f, gy - 6.0f, 6.0f, 72.0f, 3.0f);
        juce::Path tip;
        tip.addTriangle (px - 9.0f, gy - 16.0f, px + 9.0f, gy - 16.0f, px, gy - 6.0f);
        g.fillPath (tip);
    }

    g.setFont (uiFont (16.0f, false));
    const juce::Rectangle<float> readout (0.0f, gy + 86.0f, fw, 24.0f);
    if (! idle)
    {
        g.setColour (col::ink.withAlpha (0.9f));
        g.drawText ((cents >= 0.0f ? "+" : "") + juce::String (cents, 1) + " cents    " + juce::String (frequency, 2) + " Hz",
                    readout, juce::Justification::centred, false);
    }
    else
    {
        // Quieter than a reading, still readable on the page.
        g.setColour (col::ink.withAlpha (0.6f));
        g.drawText (grivo::tr ("Play a single string"), readout, juce::Justification::centred, false);
    }
}

TunerView::Gauge TunerView::gaugeGeometry() const
{
    const float fw = (float) getWidth();
    Gauge gauge;
    gauge.nx = fw / 2.0f - 160.0f;
    gauge.ny = juce::jmax (40.0f, (float) getHeight() / 2.0f - 170.0f);
    gauge.y = gauge.ny + 140.0f;
    gauge.width = 0.76f * fw;
    gauge.x = 0.12f * fw + gauge.width / 2.0f;
    return gauge;
}

void TunerView::paintStaticFace (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float) w;

    g.setColour (juce::Colour (0xf2121114));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 14.0f);
    g.setColour (col::line);
    g.drawRoundedRectangle (0.5f, 0.5f, fw - 1.0f, (float) h - 1.0f, 14.0f, 1.0f);

    g.setColour (col::mute);
    g.setFont (uiFont (15.0f, true));
    g.drawText ("TUNER", 24, 16, 200, 24, juce::Justification::centredLeft);

    // Gauge: in-tune zone, ticks every 5 cents, scale labels.
    const auto gauge = gaugeGeometry();
    const float gx = gauge.x, gy = gauge.y, gw = gauge.width;
    g.setColour (juce::Colour (0x2e5bd66b));
    g.fillRoundedRectangle (gx - 0.03f * gw, gy, 0.06f * gw, 60.0f, 4.0f);
    for (int k = -50; k <= 50; k += 5)
    {
        const bool major = k % 25 == 0;
        const float th = major ? 22.0f : k % 10 == 0 ? 14.0f : 8.0f;
        const float x = gx + (float) k / 50.0f * gw / 2.0f;
        g.setColour (col::mute.withAlpha ((juce::uint8) (major ? 0xe6 : 0x73)));
        g.fillRect (x - 1.0f, gy + 30.0f - th / 2.0f, 2.0f, th);
    }
    g.setColour (col::mute);
    g.setFont (uiFont (13.0f, false));
    const int ly = (int) (gy + 60.0f) + 4;
    g.drawText ("-50", (int) (gx - gw / 2.0f) - 20, ly, 40, 16, juce::Justification::centred);
    g.drawText ("0", (int) gx - 20, ly, 40, 16, juce::Justification::centred);
    g.drawText ("+50", (int) (gx + gw / 2.0f) - 20, ly, 40, 16, juce::Justification::centred);

    g.setColour (col::ink);
    g.setFont (uiFont (14.0f, true));
    g.drawText ("A4 = " + juce::String ((int) a4) + " Hz", a4Box, juce::Justification::centred);
}
