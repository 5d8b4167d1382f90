#pragma once

#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <string>

// The host's side of the decoder program: every outside audio file is
// decoded by a child process of its own, started for the one decode. The
// child inherits nothing but its pipes, runs under an address-space limit (a
// job object's memory limit on Windows) and is given a couple of seconds;
// one that crashes, hangs, breaks a bound or answers anything but a sound
// answer is killed and reaped, and the file is refused. Nothing is ever
// decoded in the host's own process, not even when the program is missing.
//
// On Linux the child is forked for the decode by a decoder server (the
// program in its serving mode, started by the host), which bounds the
// child's time and answer and reports its end; the host bounds the whole
// exchange. Servers are kept for the next decode while a ServerPoolHandle
// lives, so that a decode does not pay for the program's start. A server
// that misbehaves itself is killed and not asked again.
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

// While at least one handle exists (each processor holds one), a few idle
// servers are kept; when the last goes, they are shut down, and a decode
// without a handle uses a server once. Creating the first handle starts one
// server at once, so that the first decode finds it running. (Windows: no
// servers; every decode starts the program.)
class ServerPoolHandle
{
public:
    ServerPoolHandle();
    ~ServerPoolHandle();
    ServerPoolHandle (const ServerPoolHandle&) = delete;
    ServerPoolHandle& operator= (const ServerPoolHandle&) = delete;
};

// The program the decodes start: the one set here, or else grivo-decoder
// beside the binary holding this code (the plug-in's library inside its
// bundle, or the application). An empty path goes back to that default.
void setProgramPath (const std::string& path);
std::string programPath();
} // namespace grivo::decoder
