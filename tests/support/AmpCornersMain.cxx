// Renders every circuit amplifier alone at the oversampled rates of Eco and
// High (44.1 and 48 kHz hosts), at its defaults and at corners of its knobs,
// as raw 32-bit floats, one file per case. Two folders made before and after
// a change that must keep the sound compare with --compare, which prints
// each case's peak difference in dBFS and the largest of all.
//
// --aliasing prints, for every circuit amplifier in the whole chain at High
// with its continuous knobs at full (its modulation and reverb off), how far
// below the output the
// components of a -12 dBFS sine that are no harmonic of it lie (in dB).
//
//   grivo-amp-corners OUTPUT_FOLDER
//   grivo-amp-corners --compare FOLDER_A FOLDER_B
//   grivo-amp-corners --aliasing
#include "amp/AmpRegistry.h"
#include "tests/support/ChainReference.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// The knob settings of a case: defaults, every knob at its minimum, every
// knob at its maximum, and the two alternations of minimum and maximum.
enum class Corner { defaults, allMin, allMax, evenMax, oddMax };
constexpr int numCorners = 5;
const char* cornerName (int c)
{
    static const char* names[] { "defaults", "min", "max", "even-max", "odd-max" };
    return names[c];
}
constexpr double rates[] { 88200.0, 96000.0, 176400.0, 192000.0 };

struct Case
{
    std::size_t amp;
    double rate;
    int corner;
    std::string name;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    const auto& factories = amp::ampFactories();
    for (std::size_t a = 0; a < factories.size(); ++a)
    {
        const auto id = factories[a]()->id();
        if (id == "nam")
            continue;
        for (double rate : rates)
            for (int c = 0; c < numCorners; ++c)
                all.push_back ({ a, rate, c, std::to_string (a) + "-" + id + "-" + std::to_string ((int) rate) + "-" + cornerName (c) });
    }
    return all;
}

// The playing alone, apart from the preparation, for a profiler to measure.
__attribute__ ((noinline)) void playCase (amp::AmpModel& model, std::vector<float>& left, std::vector<float>& right, int block)
{
    const int frames = (int) left.size();
    for (int start = 0; start < frames; start += block)
    {
        if (model.isStereo())
            model.processStereo (left.data() + start, right.data() + start, block);
        else
            model.process (left.data() + start, block);
    }
}

std::vector<float> render (amp::AmpModel& model, double rate, int corner)
{
    const int os = rate > 150000.0 ? 4 : 2;
    const int block = 128 * os;
    const int frames = block * 100;
    model.prepare (rate, block);
    const auto params = model.params();
    for (std::size_t k = 0; k < params.size(); ++k)
    {
        const auto& p = params[k];
        float v = p.defaultValue;
        switch ((Corner) corner)
        {
            case Corner::defaults: break;
            case Corner::allMin: v = p.min; break;
            case Corner::allMax: v = p.max; break;
            case Corner::evenMax: v = k % 2 == 0 ? p.max : p.min; break;
            case Corner::oddMax: v = k % 2 == 1 ? p.max : p.min; break;
        }
        model.setParam ((int) k, v);
    }
    // A -12 dBFS pluck, then the same at full scale.
    const int half = frames / 2;
    const auto pluck = chainref::pluckedString (half, 110.0 * os, 0.25f, 7u);
    std::vector<float> left ((std::size_t) frames), right ((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
        left[(std::size_t) i] = pluck[(std::size_t) (i % half)] * (i < half ? 1.0f : 4.0f);
    playCase (model, left, right, block);
    if (model.isStereo())
        left.insert (left.end(), right.begin(), right.end());
    return left;
}

std::vector<float> readAll (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> v;
    float f;
    while (in.read (reinterpret_cast<char*> (&f), sizeof f))
        v.push_back (f);
    return v;
}

int compare (const std::string& folderA, const std::string& folderB)
{
    double worst = -400.0;
    for (const auto& c : cases())
    {
        const auto a = readAll (folderA + "/" + c.name + ".f32");
        const auto b = readAll (folderB + "/" + c.name + ".f32");
        if (a.empty() || a.size() != b.size())
        {
            std::cout << c.name << ": missing or of another length" << std::endl;
            worst = 400.0;
            continue;
        }
        double largest = 0.0, peak = 0.0;
        bool same = true;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const bool nanA = std::isnan (a[i]), nanB = std::isnan (b[i]);
            if (nanA != nanB)
                largest = 1e30;
            else if (! nanA)
                largest = std::max (largest, (double) std::abs (a[i] - b[i]));
            same = same && (a[i] == b[i] || (nanA && nanB));
            peak = std::max (peak, (double) std::abs (a[i]));
        }
        const double db = largest > 0.0 ? 20.0 * std::log10 (largest) : -400.0;
        worst = std::max (worst, db);
        std::printf ("%-40s %s %7.1f dBFS (output peak %5.1f dBFS)\n", c.name.c_str(), same ? "same" : "diff", db,
                     20.0 * std::log10 (std::max (peak, 1e-20)));
    }
    std::printf ("largest difference %.1f dBFS\n", worst);
    return 0;
}
void setParam (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Power of the output's components that are no harmonic of the sine (nor
// near DC), against the output's whole power, in dB.
double aliasingDb (std::size_t ampIndex, double frequency)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128, order = 15, size = 1 << order, settle = 16384;
    GrivoProcessor p;
    p.quality = 2;
    setParam (p, "amp", (float) ampIndex);
    auto model = amp::ampFactories()[ampIndex]();
    // Full gain, without the modulation and reverb, whose sidebands and
    // tails are no harmonics either.
    for (const auto& spec : model->params())
    {
        const juce::String id (spec.id);
        const bool effect = id == "reverb" || id == "speed" || id == "intensity" || id == "depth" || id == "effect";
        if (spec.choices.empty() || effect)
            setParam (p, juce::String (model->id()) + "." + id, effect ? spec.min : spec.max);
    }
    p.prepareToPlay (rate, block);
    const int frames = settle + size;
    std::vector<float> out ((std::size_t) frames);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    for (int start = 0; start < frames; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (start + i) / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out[(std::size_t) (start + i)] = buffer.getSample (0, i);
    }
    std::vector<float> spectrum ((std::size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        // Four-term Blackman-Harris: sidelobes below -92 dB.
        const double w = 2.0 * M_PI * i / size;
        const double win = 0.35875 - 0.48829 * std::cos (w) + 0.14128 * std::cos (2 * w) - 0.01168 * std::cos (3 * w);
        spectrum[(std::size_t) i] = (float) (out[(std::size_t) (settle + i)] * win);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (spectrum.data());
    const double binHz = rate / size;
    double total = 0.0, other = 0.0;
    for (int k = (int) (20.0 / binHz); k < size / 2; ++k)
    {
        const double power = (double) spectrum[(std::size_t) k] * spectrum[(std::size_t) k];
        total += power;
        const double f = k * binHz;
        const double nearestHarmonic = std::round (f / frequency) * frequency;
        if (std::abs (f - nearestHarmonic) > 8.0 * binHz)
            other += power;
    }
    return 10.0 * std::log10 (std::max (other, 1e-30) / std::max (total, 1e-30));
}

int aliasing()
{
    const testsupport::TemporaryHome home ("grivo-aliasing-home");
    if (! home.made())
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& factories = amp::ampFactories();
    std::printf ("%-14s %9s %9s %9s %9s\n", "amp", "1319 Hz", "2931 Hz", "4111 Hz", "6997 Hz");
    for (std::size_t a = 0; a < factories.size(); ++a)
    {
        const auto id = factories[a]()->id();
        if (id == "nam")
            continue;
        std::printf ("%-14s", id.c_str());
        for (double f : { 1319.0, 2931.0, 4111.0, 6997.0 })
            std::printf (" %9.1f", aliasingDb (a, f));
        std::printf ("\n");
        std::fflush (stdout);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::string (argv[1]) == "--compare")
        return compare (argv[2], argv[3]);
    if (argc == 2 && std::string (argv[1]) == "--aliasing")
        return aliasing();
    // One case played and thrown away: grivo-amp-corners --play CASE, under a
    // profiler that measures playCase alone.
    if (argc == 3 && std::string (argv[1]) == "--play")
    {
        juce::ScopedNoDenormals noDenormals;
        for (const auto& c : cases())
            if (c.name == argv[2])
            {
                auto model = amp::ampFactories()[c.amp]();
                return render (*model, c.rate, c.corner).empty() ? 1 : 0;
            }
        std::cerr << "no case " << argv[2] << std::endl;
        return 2;
    }
    if (argc != 2)
    {
        std::cerr << "usage: grivo-amp-corners OUTPUT_FOLDER | --compare FOLDER_A FOLDER_B | --aliasing" << std::endl;
        return 2;
    }
    juce::ScopedNoDenormals noDenormals;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    const auto& factories = amp::ampFactories();
    for (const auto& c : cases())
    {
        auto model = factories[c.amp]();
        const auto out = render (*model, c.rate, c.corner);
        std::ofstream file (folder.getChildFile (c.name + ".f32").getFullPathName().toStdString(), std::ios::binary);
        file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
    }
    return 0;
}
