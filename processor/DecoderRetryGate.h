#pragma once

#include "processor/AudioFileDecoder.h"

// Decides, for the whole process, whether a decode that a restore or a
// preparation asks for is worth starting. Every instance of the plug-in runs
// the same decoder program, so a refusal "for now" (the program missing or
// not running, stalled, ended early; no process to be had) says the same to
// all of them: until the program's file changes (its existence, size,
// modification time, inode) or retrySeconds pass, such decodes are not
// started again, and each is answered with the refusal that holds. Once that
// time has passed, or the file has changed, the next such decode is the one
// try for all; the others are answered as before while it runs. A decode the
// player asks for always runs. Whatever a decode ends with teaches the gate:
// an answer of the program (samples or a refusal of the file's own) opens it,
// a refusal for now closes it, a lack of the host's memory leaves it as it was.
class DecoderRetryGate
{
public:
    // A cadence of retries, not a bound on any work: the program's change is
    // seen at once, and this only catches what its file does not show (a
    // library it needs installed meanwhile, a machine no longer stalled).
    static constexpr double retrySeconds = 30.0;

    // Seconds on a steady clock; tests set one they move by hand.
    using Clock = double (*)();
    static Clock clock;
    static double steadySeconds();

    // Decodes as grivo::decodeAudioFile; `gated`: held back, as above, while
    // a refusal for now holds.
    static grivo::DecodedAudio decode (const void* data, std::size_t size, const grivo::AudioFileBounds& bounds, bool gated);

    // Whether a gated decode would be held back now, and with what refusal
    // (into `held`): asked before a file is read from disk for nothing. It
    // claims no try; the decode that follows decides.
    static bool holds (grivo::DecodedAudio& held);
};
