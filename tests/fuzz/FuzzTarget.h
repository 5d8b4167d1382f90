#pragma once

// The fuzz targets. Each runs one input through a path that takes outside
// data and returns 0; a fault shows as a crash or a sanitizer report. The
// same functions serve libFuzzer (LibFuzzerEntry.cxx, one binary each) and
// the regression replay of the normal build (ReplayMain.cxx).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace grivofuzz
{
int model_document (const std::uint8_t* data, std::size_t size);
int host_state (const std::uint8_t* data, std::size_t size);
int preset (const std::uint8_t* data, std::size_t size);
int impulse_response (const std::uint8_t* data, std::size_t size);
int settings (const std::uint8_t* data, std::size_t size);
int processing (const std::uint8_t* data, std::size_t size);
int state_paths (const std::uint8_t* data, std::size_t size);
int xml_nesting (const std::uint8_t* data, std::size_t size);
int midi_settings (const std::uint8_t* data, std::size_t size);
int audio_structure (const std::uint8_t* data, std::size_t size);
int decoding (const std::uint8_t* data, std::size_t size);
int decoder_answer (const std::uint8_t* data, std::size_t size);

// A broken promise that no sanitizer sees (lost data, a refusal reported as
// success): stops the run like a crash, so libFuzzer keeps the input.
inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace grivofuzz
