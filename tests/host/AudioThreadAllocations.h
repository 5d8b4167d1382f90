#pragma once

// Watches the heap on the calling thread while armed: this test executable
// replaces the global operator new and delete (every form) and malloc, calloc,
// realloc, free and the aligned allocators, all forwarding to the C library.
// A plug-in loaded into the process resolves those names to the executable's
// definitions, so allocations made inside the plug-in are seen too (the
// hook's own test proves it rather than assuming it).
//
// Arming is per thread: only what runs on the thread that armed counts, which
// is what "nothing allocates on the audio thread" means.

#include <cstddef>
#include <string>
#include <vector>

namespace grivo::hosttest
{

struct HeapEvent
{
    enum Kind { allocation, release };
    // Whose code asked for it: the watched module (the plug-in), this program
    // (the host code linked into it), or neither as far as the stack shows.
    enum Side { module, program, library };
    Kind kind = allocation;
    Side side = library;
    const char* function = "";   // "operator new", "malloc", "free" …
    std::size_t size = 0;
    void* caller = nullptr;      // return address into the code that called it
    std::vector<void*> stack;    // a few frames above the caller
};

class HeapWatch
{
public:
    // Starts counting on this thread; the counts start at zero.
    HeapWatch();
    ~HeapWatch();
    HeapWatch (const HeapWatch&) = delete;
    HeapWatch& operator= (const HeapWatch&) = delete;

    // Stops counting early (the destructor does it otherwise).
    void disarm();

    std::size_t allocations() const;
    std::size_t releases() const;
    // How many of those were called from code inside `module` (see moduleRange).
    std::size_t fromWatchedModule() const;
    // Attributed by the call stack: the first frame in the watched module or
    // in this program decides, so a library call made by the plug-in counts
    // for the plug-in and one made by the host code for the host.
    std::size_t askedByWatchedModule() const;
    std::size_t askedByProgram() const;
    std::size_t fromWatchedModuleByNew() const;    // operator new and delete
    std::size_t fromWatchedModuleByMalloc() const; // the C allocator
    // The first events, with their call stacks, for the failure message.
    std::vector<HeapEvent> firstEvents() const;

    // Code addresses of the loaded module whose file name ends with `suffix`
    // are "watched": calls from there count in fromWatchedModule().
    static bool watchModule (const std::string& fileNameSuffix);

private:
    bool armed = true;
};

// "GRIVO.so+0x1234 (symbol)" for a code address: enough for addr2line.
std::string describeAddress (void* address);
// One line per event with its stack.
std::string describe (const std::vector<HeapEvent>& events);

} // namespace grivo::hosttest
