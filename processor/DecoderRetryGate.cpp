// The process-wide gate in front of the decodes that restores and
// preparations ask for, so that a decoder program that cannot serve costs one
// try per change of its file or per cadence, not one per file, instance and
// preparation.
#include "processor/DecoderRetryGate.h"

#include "decoder/DecoderClient.h"

#include <chrono>
#include <mutex>

#ifndef _WIN32
 #include <pthread.h>
 #include <sys/stat.h>
#endif

// Named, so that a batched build's neighbours cannot meet these names.
namespace decoder_retry_gate
{
namespace
{
// The decoder program's file as the system shows it: what changes when the
// program is installed, replaced, removed or made runnable.
struct ProgramFile
{
    std::string path;
    bool exists = false;
    long long size = 0, modified = 0;
    unsigned long long inode = 0;
    unsigned mode = 0;

    static ProgramFile now()
    {
        ProgramFile file;
        file.path = grivo::decoder::programPath();
#ifdef _WIN32
        const juce::File program (juce::String::fromUTF8 (file.path.c_str()));
        file.exists = program.exists();
        file.size = program.getSize();
        file.modified = program.getLastModificationTime().toMilliseconds();
        file.mode = program.isDirectory() ? 1u : 0u;
#else
        struct stat seen {};
        if (stat (file.path.c_str(), &seen) == 0)
        {
            file.exists = true;
            file.size = (long long) seen.st_size;
            file.modified = (long long) seen.st_mtim.tv_sec * 1000000000LL + (long long) seen.st_mtim.tv_nsec;
            file.inode = (unsigned long long) seen.st_ino;
            file.mode = (unsigned) seen.st_mode;
        }
#endif
        return file;
    }

    bool operator== (const ProgramFile& o) const
    {
        return exists == o.exists && size == o.size && modified == o.modified && inode == o.inode && mode == o.mode
            && path == o.path;
    }
};

// What the gate knows, for every instance of the process.
struct Knowledge
{
    std::mutex lock;
    bool holding = false; // a refusal for now holds
    bool trying = false;  // the one try for all runs now
    ProgramFile program;  // the program as it was when that refusal's decode began
    double since = 0.0;   // when the refusal came
    juce::String refusal;
    grivo::decoder::RefusalKind kind = grivo::decoder::RefusalKind::none;
};

Knowledge& knowledge();

#ifndef _WIN32
// A child the host forks has its own decodes: it starts knowing nothing, and
// a try that a thread of its parent ran at the fork is not the child's to
// wait for. The forking thread holds the lock across the fork, so that no
// other thread's hold of it is copied into the child.
void lockForFork() { knowledge().lock.lock(); }
void unlockAfterFork() { knowledge().lock.unlock(); }
void forgetInChild()
{
    auto& k = knowledge();
    k.holding = k.trying = false;
    k.lock.unlock();
}
#endif

Knowledge& knowledge()
{
    static Knowledge k;
#ifndef _WIN32
    static const bool forks = pthread_atfork (lockForFork, unlockAfterFork, forgetInChild) == 0;
    (void) forks;
#endif
    return k;
}

// Whether a refusal for now holds a gated decode back (the lock held).
bool holdsBack (const Knowledge& k, const ProgramFile& program)
{
    return k.holding && (k.trying || (program == k.program && DecoderRetryGate::clock() - k.since < DecoderRetryGate::retrySeconds));
}

grivo::DecodedAudio heldRefusal (const Knowledge& k)
{
    grivo::DecodedAudio held;
    held.refusal = k.refusal;
    held.kind = k.kind;
    held.transient = true;
    return held;
}

// A refusal for now that teaches the gate: a lack of the host's memory is no
// word on the program, and passes.
bool speaksOfTheProgram (const grivo::DecodedAudio& result)
{
    return result.transient && result.kind != grivo::decoder::RefusalKind::hostMemory;
}
} // namespace
} // namespace decoder_retry_gate


double DecoderRetryGate::steadySeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

DecoderRetryGate::Clock DecoderRetryGate::clock = &DecoderRetryGate::steadySeconds;

bool DecoderRetryGate::holds (grivo::DecodedAudio& held)
{
    auto& k = decoder_retry_gate::knowledge();
    const auto program = decoder_retry_gate::ProgramFile::now();
    const std::lock_guard<std::mutex> hold (k.lock);
    if (! decoder_retry_gate::holdsBack (k, program))
        return false;
    held = decoder_retry_gate::heldRefusal (k);
    return true;
}

grivo::DecodedAudio DecoderRetryGate::decode (const void* data, std::size_t size, const grivo::AudioFileBounds& bounds,
                                              bool gated)
{
    auto& k = decoder_retry_gate::knowledge();
    const auto program = decoder_retry_gate::ProgramFile::now();
    bool claimed = false;
    {
        const std::lock_guard<std::mutex> hold (k.lock);
        if (gated && k.holding)
        {
            if (decoder_retry_gate::holdsBack (k, program))
                return decoder_retry_gate::heldRefusal (k);
            k.trying = claimed = true;
        }
    }

    // The try ends however the decode does (memory may run out in it), so
    // that the gate never stays closed behind a try that is over.
    struct TryEnds
    {
        decoder_retry_gate::Knowledge& gate;
        bool ours;
        ~TryEnds()
        {
            if (ours)
            {
                const std::lock_guard<std::mutex> holdGate (gate.lock);
                gate.trying = false;
            }
        }
    } tryEnds { k, claimed };

    auto result = grivo::decodeAudioFile (data, size, bounds);

    const std::lock_guard<std::mutex> hold (k.lock);
    if (decoder_retry_gate::speaksOfTheProgram (result))
    {
        k.holding = true;
        k.program = program;
        k.since = clock();
        k.refusal = result.refusal;
        k.kind = result.kind;
    }
    else if (! result.transient)
        k.holding = false;
    return result;
}
