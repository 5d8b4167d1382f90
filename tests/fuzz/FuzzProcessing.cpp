// The audio path as a careless or hostile host drives it: the input is a
// script of host calls on a prepared processor, one byte picking each call
// and the next bytes its arguments:
//  - a block of some size (none, one sample, odd sizes, and more than the
//    preparation promised), of a signal that may hold NaN, infinities, huge
//    or denormal samples, or the input's own bytes as samples;
//  - a parameter set through the parameter API to NaN, an infinity or a
//    value outside 0..1, the way a host sets it or the way the editor does;
//  - a new preparation at an odd rate and block size, with a mono or stereo
//    layout (the first of an input only); a release of resources; a reset.
// Every block's output must be finite and bounded by the loudest input
// since the last preparation. At the end every parameter goes back to its
// default and the chain must play a plain signal again.
#include "tests/fuzz/FuzzProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace grivofuzz
{
namespace
{
struct Script
{
    const std::uint8_t* data;
    std::size_t size, at = 0;

    bool done() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    template <size_t N, typename T>
    T pick (const T (&table)[N]) { return table[next() % N]; }
};

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// How much louder than its input the chain may ever play: +12 dB of input
// gain, +24 dB of automatic gain, +6 dB of output and the amplifiers' own
// gain before they saturate, with a wide margin. Beyond it, a stage has run
// away (a filter unstable at some rate, a gain gone wrong).
constexpr float maxGainOverInput = 1.0e4f;

struct Session
{
    GrivoProcessor& p;
    double rate = sampleRate;
    int prepared = blockSize;
    int inputs = 2, outputs = 2;
    float loudestInput = 1.0f;
    juce::AudioBuffer<float> buffer { 2, 8192 };

    void prepare (double newRate, int newBlock, int ins, int outs)
    {
        rate = newRate;
        prepared = newBlock;
        inputs = ins;
        outputs = outs;
        p.setPlayConfigDetails (ins, outs, newRate, newBlock);
        p.prepareToPlay (newRate, newBlock);
        loudestInput = 1.0f;
    }

    void fill (int n, int signal, Script& script)
    {
        const int channels = std::max (inputs, outputs);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                const float sine = 0.5f * std::sin (0.031f * (float) i + (float) c);
                switch (signal)
                {
                    case 0: x[i] = sine; break;
                    case 1: x[i] = 0.0f; break;
                    case 2: x[i] = (i / 37) % 2 == 0 ? 1.0f : -1.0f; break;
                    case 3: x[i] = sine * 1.0e30f; break;
                    case 4: x[i] = i == n / 2 ? nan : sine; break;
                    case 5: x[i] = inf; break;
                    case 6: x[i] = i % 3 == 0 ? -inf : sine; break;
                    case 7: x[i] = sine * 1.0e-40f; break;
                    case 8: x[i] = i % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max(); break;
                    default:
                    {
                        // The script's own bytes, four to a sample.
                        std::uint8_t bytes[4];
                        for (auto& b : bytes)
                            b = script.next();
                        std::memcpy (&x[i], bytes, 4);
                        break;
                    }
                }
                if (std::isfinite (x[i]) && c < inputs)
                    loudestInput = std::max (loudestInput, std::abs (x[i]));
            }
        }
    }

    void block (int n, int signal, Script& script)
    {
        const int channels = std::max (inputs, outputs);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        fill (n, signal, script);
        juce::MidiBuffer midi;
        p.processBlock (view, midi);
        const float bound = maxGainOverInput * loudestInput;
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = view.getSample (c, i);
                check (std::isfinite (y), "the output is finite");
                check (std::abs (y) <= bound, "the output is bounded by the input");
            }
    }
};

void setParameter (GrivoProcessor& p, Script& script)
{
    const auto& all = p.getParameters();
    const int index = ((int) script.next() << 8 | script.next()) % all.size();
    static const float values[] = { nan, inf, -inf, -1.0f, 2.0f, 1.0e30f, -1.0e30f, 0.0f, 1.0f, 0.5f,
                                    std::numeric_limits<float>::denorm_min(), 1.0000001f };
    const std::uint8_t how = script.next();
    const float value = how & 0x80 ? (float) script.next() / 255.0f : values[how % std::size (values)];
    auto* parameter = all[index];
    if (how & 0x40)
        parameter->setValue (value); // as a host's wrapper sets it
    else
        parameter->setValueNotifyingHost (value); // as the editor or a gesture does
}
} // namespace

int processing (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    Session session { p };
    Script script { data, size };
    // An input far beyond full scale leaves the amplifiers recovering for a
    // while: the next input starts from a new preparation, so that each input
    // gives the same result whatever ran before it.
    static bool recovering = false;
    if (recovering)
        session.prepare (sampleRate, blockSize, 2, 2);

    static const int sizes[] = { 0, 1, 2, 3, 31, 32, 33, 97, 255, 256, 257, 511, 512, 1023, 4096, 8192 };
    // Rates up to 192 kHz: each preparation synthesises every cabinet's
    // response at the rate, which at 768 kHz takes tens of seconds under the
    // sanitizers.
    static const double rates[] = { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                                    176400.0, 192000.0, 44099.5, 7999.0, 1000.0, 12345.6, 64000.0, 50000.0 };
    static const int preparedSizes[] = { 1, 16, 31, 32, 64, 100, 256, 480, 512, 1024, 2048, 4096 };

    int preparations = 0;
    for (int calls = 0; calls < 48 && ! script.done(); ++calls)
    {
        switch (script.next() % 8)
        {
            case 0:
            case 1:
            case 2:
            case 3:
            {
                const int n = script.pick (sizes);
                session.block (n, script.next() % 10, script);
                break;
            }
            case 4:
                setParameter (p, script);
                break;
            case 5:
            {
                // One new preparation per input, each costing as much as
                // hundreds of blocks.
                const double rate = script.pick (rates);
                const int block = script.pick (preparedSizes);
                const auto layout = script.next();
                if (preparations++ == 0)
                    session.prepare (rate, block, 1 + (layout & 1), 1 + ((layout >> 1) & 1));
                break;
            }
            case 6:
                p.releaseResources();
                break;
            default:
                p.reset();
                break;
        }
    }

    // Every parameter at its default, in the session the other inputs expect,
    // a last non-finite block, then a plain signal: the chain plays it again
    // within a tenth of a second. Unless the input was far beyond full scale
    // since the preparation: the amplifiers' own compression and bias shift
    // then take their time to recover, as they should.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    checkSettled (p);
    if (session.rate != sampleRate || session.prepared != blockSize || session.inputs != 2 || session.outputs != 2)
        session.prepare (sampleRate, blockSize, 2, 2);
    const bool wasPlain = session.loudestInput <= 4.0f;
    Script none { nullptr, 0 };
    session.block (blockSize, 5, none);
    for (int i = 0; i < 20; ++i)
        session.block (blockSize, 0, none);
    if (wasPlain)
        check (session.buffer.getMagnitude (0, blockSize) > 1.0e-4f, "the chain plays again");
    recovering = ! wasPlain;
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
