#pragma once

#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <string>

// The host's side of the decoder program: every outside audio file is
// decoded by a child process of its own, started for the one decode. The
// child inherits nothing but its two pipes, runs under an address-space
// limit (a job object's memory limit on Windows) and is given a couple of
// seconds; one that crashes, hangs, breaks a bound or answers anything but a
// sound answer is killed and reaped, and the file is refused. Nothing is
// ever decoded in the host's own process, not even when the program is
// missing.
namespace grivo::decoder
{
// The wall time a decode may take, from the start of the child to its end
// (longer in the fuzz build, whose sanitizers slow the child).
#ifndef GRIVO_DECODE_SECONDS
#define GRIVO_DECODE_SECONDS 2.0
#endif
constexpr double decodeSeconds = GRIVO_DECODE_SECONDS;

// Decodes the bytes in a decoder process, with the bounds of decodeInProcess.
Decoded decodeInChild (const void* data, std::size_t size, const Bounds& bounds);

// What the header says, as describeInProcess, in a decoder process.
Decoded describeInChild (const void* data, std::size_t size);

// The program the decodes start: the one set here, or else grivo-decoder
// beside the binary holding this code (the plug-in's library inside its
// bundle, or the application). An empty path goes back to that default.
void setProgramPath (const std::string& path);
std::string programPath();
} // namespace grivo::decoder
