#pragma once

#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The host's side of the decoder program: every outside audio file is
// decoded by a process of the program, apart from the host. It inherits
// nothing but its pipes (a socket on Linux), runs under an address-space
// limit (a job object's memory limit on Windows) and is given a bound of
// its own CPU time; one that crashes, runs past that time, breaks a bound
// or answers anything but a sound answer is killed and reaped, and the file
// is refused. Nothing is ever decoded in the host's own process, not even
// when the program is missing. On Windows the process is started for the
// one decode.
//
// A refusal is the file's only when the decoder said so, or ended while it
// worked on the file. The program says hello first, naming its request
// version, and marks each request taken once it holds the whole of it; all
// it says or does before that mark says nothing of the file
// (Decoded::transient): a program that is not there or cannot be started,
// one the dynamic loader cannot start (status 126 or 127, with what the
// loader said of the library it misses), one of another version (its hello
// says so, or, as the previous version does, it ends with status 2 on this
// version's request), one that ends or refuses the request before it took
// it. After the mark its end is the file's: its CPU bound, a crash, its own
// memory bound or an answer that is not sound. The Windows decode judges
// its child's output and exit code by the same classes.
//
// The bound is the decoding process's CPU time, counted from the moment the
// host has sent the whole request: a busy machine gives a decode the same
// time as an idle one, and the file's length costs nothing before its
// decode. A wall-clock cap far above it ends a process that sleeps or stops
// reading; no load of an ordinary machine reaches it, and a refusal for it
// says nothing about the file, as one for the host's lack of memory does
// not.
//
// On Linux the decoding process is a decoder server (the program in its
// serving mode, started by the host as the leader of a process group of its
// own), which decodes one request after another in itself; the host bounds
// each exchange's time and answer, and the server holds itself to a little
// more CPU time per request than the host's bound and ends, with its whole
// group, when its host's end of the socket closes, however the host ended.
// The host ends a server's group as a whole too, so that nothing a decoder
// started outlives it. Servers are kept for the next decode while a
// ServerPoolHandle lives, so that a decode pays neither for the program's
// start nor for a fresh heap. The servers belong to the process that
// started them: a child the host forks lets go of its parent's servers'
// descriptors in the fork itself, starts its own and leaves its parent's
// alone. A server is asked again only after a sound answer (samples, or a
// refusal of its own checks); one that crashed, ran past its time or
// answered anything else is killed and not asked again, and even a sound
// one is retired after decodesPerServer decodes or once it holds more than
// residentBytesPerServer, so that none lives on without end. A kept server
// that ends before it took a request is replaced once, and the request
// asked again of the new one; one that ended after it took the request is
// never asked twice.
namespace grivo::decoder
{
// The CPU time a decode may take in the decoding process (longer in the
// fuzz build, whose sanitizers slow the child several times over).
#ifndef GRIVO_DECODE_SECONDS
#define GRIVO_DECODE_SECONDS 2.0
#endif
constexpr double decodeSeconds = GRIVO_DECODE_SECONDS;

// The wall time an exchange may take at most, from its start.
constexpr double wallClockCapSeconds = 30.0 + 10.0 * decodeSeconds;

// The time bounds the decodes are held to. Tests shorten them, so that a
// decode that runs on or a process that sleeps costs them less.
struct TimeBounds
{
    double cpuSeconds = decodeSeconds;
    double wallSeconds = wallClockCapSeconds;
};
void setTimeBounds (const TimeBounds& bounds);
TimeBounds timeBounds();

// The most decodes one server gives, and the most resident memory it may
// hold after one and still serve the next (Linux).
constexpr int decodesPerServer = 64;
constexpr std::uint64_t residentBytesPerServer = std::uint64_t (128) << 20;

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

// How many decoder processes this process has started, counted as each
// start succeeds: what a program in the decoder's place may not live long
// enough to record itself.
int programsStarted();
} // namespace grivo::decoder
