#pragma once

// Display texts of parameter values at the edges of their rules, shared by
// the processor's tests (through the parameter itself) and the host tests
// (through the built plug-in's host interface, which sees normalised values).

#include <vector>

namespace testsupport
{
struct ValueTextCase
{
    const char* id;
    float value, min, max; // the value in its own units and the parameter's range
    const char* text;
};

inline const std::vector<ValueTextCase>& valueTextCases()
{
    static const std::vector<ValueTextCase> cases {
        { "gate", -90.0f, -90, -30, "OFF" },
        { "gate", -89.5f, -90, -30, "OFF" },
        { "gate", -89.0f, -90, -30, "-89.0 dB" },
        { "gate", -60.0f, -90, -30, "-60.0 dB" },
        { "gate", -30.0f, -90, -30, "-30.0 dB" },
        { "micA.position", 0.11f, 0, 1, "Centre of cap" },
        { "micA.position", 0.119f, 0, 1, "Centre of cap" },
        { "micA.position", 0.12f, 0, 1, "Cap edge" },
        { "micA.position", 0.399f, 0, 1, "Cap edge" },
        { "micA.position", 0.4f, 0, 1, "Cone" },
        { "micB.position", 0.75f, 0, 1, "Cone edge" },
        { "micA.distance", 0.0f, 0, 1, "1 cm" },
        { "micA.distance", 0.1f, 0, 1, "4 cm" },
        { "micB.distance", 0.25f, 0, 1, "8 cm" },
        { "micA.distance", 0.5f, 0, 1, "16 cm" },
        { "micB.distance", 1.0f, 0, 1, "30 cm" },
        { "mic.blend", 0.0f, 0, 100, "A 100 / B 0" },
        { "mic.blend", 12.5f, 0, 100, "A 88 / B 12" },
        { "mic.blend", 87.5f, 0, 100, "A 12 / B 88" },
        { "mic.blend", 100.0f, 0, 100, "A 0 / B 100" },
        { "slot4.k2", 5.0f, 0, 10, "5.0" },
        { "slot4.k2", 7.26f, 0, 10, "7.3" },
        { "slot7.k3", 7.3f, 0, 10, "7.3" },
        { "jubilee.gain", 10.0f, 0, 10, "10.0" },
        { "nam.output", -12.0f, -12, 12, "-12.0" },
    };
    return cases;
}
} // namespace testsupport
