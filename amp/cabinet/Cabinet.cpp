/*
 * Models a speaker cabinet as a chain of second-order filters run in series, followed by one
 * output gain. A fixed table holds the filter settings and gain for each cabinet index, and
 * configuring turns the selected row into filters designed for the current sample rate. The
 * constructor only reserves room, so prepare must run before process for the selected chain to be
 * heard. Filter states persist from sample to sample, so one instance serves one audio channel.
 */
#include "amp/cabinet/Cabinet.h"

#include "amp/pedals/Section.h"

namespace amp
{

const std::vector<std::string>& cabinetNames()
{
    // The order must match the rows of chains(), since both are looked up by the same index.
    static const std::vector<std::string> names {
        "1x12 Open Back",
        "2x12 Open Back (Alnico)",
        "2x12 Open Back (Clean)",
        "2x12 Closed Back (British)",
        "4x12 Closed Back (Modern)",
        "4x12 Closed Back (Vintage)",
        "8x10 Bass",
        "4x12 Bass (British)",
        "4x10 Bass + Horn",
        "1x15 Bass (Vintage)",
        "1x18 Bass (British)",
        "Custom IR",
        "Line Out (No Cab)",
    };
    return names;
}

namespace
{
    // For the low- and high-pass sections q is a resonance in dB; for the
    // peaks it is the quality factor.
    struct Section
    {
        int type;
        double freq, q, gainDb;
    };

    struct Chain
    {
        // Run in the order listed, each section taking the previous one's output.
        std::vector<Section> sections;
        float gain;
    };

    constexpr int HP = Biquad::HighPass, LP = Biquad::LowPass, PK = Biquad::Peak;

    const std::vector<Chain>& chains()
    {
        // Built on the first call, which allocates; prepare makes that call through configure, so
        // later type changes find the table ready. The empty row at index 11 keeps the line output
        // at 12 and passes the signal through at unity gain.
        static const std::vector<Chain> table {
            { { { HP, 70, 0.7, 0 }, { PK, 125, 1.2, 2 }, { PK, 600, 0.9, -2.5 }, { PK, 2400, 1.1, 3.5 }, { PK, 4300, 1.6, 2 },
                { LP, 5600, 0.7, 0 }, { LP, 7500, 0.5, 0 } }, 0.965f },
            { { { HP, 85, 0.8, 0 }, { PK, 110, 1.3, 1.5 }, { PK, 420, 1, -2.5 }, { PK, 2900, 1.2, 5 }, { LP, 5200, 0.7, 0 },
                { LP, 6800, 0.5, 0 } }, 0.933f },
            { { { HP, 65, 0.7, 0 }, { PK, 100, 1, 1 }, { PK, 500, 0.9, -1.5 }, { PK, 3000, 1, 2 }, { PK, 5200, 1.4, 2 },
                { LP, 7200, 0.7, 0 }, { LP, 9500, 0.5, 0 } }, 1.0f },
            { { { HP, 82, 0.8, 0 }, { PK, 125, 1.3, 2.5 }, { PK, 420, 1, -2 }, { PK, 1600, 1.1, 2 }, { PK, 2900, 1.3, 5 },
                { PK, 4000, 1.5, 1.5 }, { LP, 5000, 0.7, 0 }, { LP, 6400, 0.5, 0 } }, 1.0f },
            { { { HP, 78, 0.8, 0 }, { PK, 115, 1.4, 3 }, { PK, 480, 1, -3 }, { PK, 2600, 1.3, 4.5 }, { LP, 4800, 0.7, 0 },
                { LP, 6200, 0.5, 0 } }, 1.0f },
            { { { HP, 75, 0.8, 0 }, { PK, 110, 1.2, 2.5 }, { PK, 450, 0.9, -1.5 }, { PK, 1500, 1, 2.5 }, { PK, 2800, 1.4, 2 },
                { LP, 4300, 0.7, 0 }, { LP, 5600, 0.5, 0 } }, 1.0f },
            { { { HP, 38, 0.6, 0 }, { PK, 70, 1.1, 3.5 }, { PK, 380, 0.9, -3 }, { PK, 1100, 1, 2 }, { PK, 2600, 1.4, 2.5 },
                { LP, 4200, 0.7, 0 }, { LP, 5200, 0.5, 0 } }, 1.0f },
            { { { HP, 45, 0.7, 0 }, { PK, 80, 1, 3 }, { PK, 400, 0.9, -2 }, { PK, 1200, 1, 1.5 }, { PK, 2500, 1.3, 2 },
                { LP, 3800, 0.7, 0 }, { LP, 5000, 0.5, 0 } }, 1.0f },
            { { { HP, 42, 0.7, 0 }, { PK, 90, 1, 2.5 }, { PK, 350, 1, -2.5 }, { PK, 1000, 1.1, 2 }, { PK, 3000, 1.2, 1.5 },
                { PK, 6500, 1, 3 }, { LP, 10000, 0.7, 0 } }, 1.0f },
            { { { HP, 45, 0.8, 0 }, { PK, 85, 1, 3.5 }, { PK, 250, 0.9, 1 }, { PK, 700, 1, -1.5 }, { PK, 1500, 1.1, 1.5 },
                { LP, 2800, 0.7, 0 }, { LP, 3800, 0.5, 0 } }, 2.25f },
            { { { HP, 32, 0.7, 0 }, { PK, 55, 0.9, 4 }, { PK, 300, 0.9, -2.5 }, { PK, 1000, 1, 1 }, { LP, 2400, 0.7, 0 },
                { LP, 3300, 0.5, 0 } }, 2.6f },
            { {}, 1.0f },
            { { { LP, 9000, 0.7, 0 } }, 0.5f },
        };
        return table;
    }
}

Cabinet::Cabinet()
{
    // The longest chain in the table has 8 sections, so push_back in configure stays within this
    // capacity. A row of more than 16 would make it allocate.
    sections.reserve (16);
}

void Cabinet::configure()
{
    sections.clear();
    gain = 1.0f;

    const auto& table = chains();
    // An index such as -1 or 13 leaves no sections and a gain of 1, so process returns its input
    // unchanged.
    if (type < 0 || type >= (int) table.size())
        return;

    const auto& chain = table[(size_t) type];
    for (const auto& s : chain.sections)
    {
        Biquad b;
        designSection (b, s.type, sampleRate, s.freq, s.q, s.gainDb);
        b.reset();
        sections.push_back (b);
    }
    gain = chain.gain;
}

void Cabinet::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    configure();
    reset();
}

void Cabinet::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

void Cabinet::setType (int newType)
{
    // Returning here avoids the rebuild, which would clear the filter states and interrupt the
    // sound.
    if (newType == type)
        return;
    type = newType;
    configure();
}

float Cabinet::process (float x) noexcept
{
    float v = x;
    for (auto& s : sections)
        v = runSection (s, v);
    return v * gain;
}

} // namespace amp
