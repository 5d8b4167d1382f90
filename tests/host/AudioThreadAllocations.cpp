/*
 * Replaces the C and C++ heap functions of the program so that a test can count what one thread
 * allocates and releases while a watch is armed. The replacements do the work through the C
 * library's own allocator and report to note, which drops the event unless the calling thread is
 * armed. An armed event raises counters and, while there is room, leaves its stack in thread-local
 * data; address ranges found by watchModule attribute it to the plug-in, the program or a library.
 * Call watchModule first, then construct a HeapWatch on the thread to measure and read its results
 * on that same thread.
 */
#include "tests/host/AudioThreadAllocations.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h> // memalign, which the C++ headers do not declare

// The C library's own allocator, under the names it exports for replacements.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
constexpr int keptEvents = 16;
constexpr int keptFrames = 12;

// Fixed-size form of a HeapEvent, so that recording one inside the allocator needs no heap. The
// function pointer is kept without a copy, which works because the labels passed to note are
// string literals.
struct Kept
{
    grivo::hosttest::HeapEvent::Kind kind;
    grivo::hosttest::HeapEvent::Side side;
    const char* function;
    std::size_t size;
    void* caller;
    void* frames[keptFrames];
    int frameCount;
};

// One per thread, so heap calls of other threads neither count nor need a lock. The counters go on
// after the event array is full: 20 allocations give a count of 20 but only 16 kept events.
struct ThreadWatch
{
    bool armed = false;
    bool inside = false; // the hook's own work (backtrace) is not counted
    std::size_t allocations = 0, releases = 0, fromModule = 0, fromModuleByNew = 0, byModule = 0, byHost = 0;
    int kept = 0;
    Kept events[keptEvents] {};
};

// Plain zero-initialised thread-local data: touching it allocates nothing.
thread_local ThreadWatch thisThread;

// Half-open code ranges shared by all threads and written without a lock, so they belong set
// before a watched thread is armed. While both ends are 0 the range is empty and no address
// matches.
std::uintptr_t watchedLow = 0, watchedHigh = 0;
std::uintptr_t programLow = 0, programHigh = 0;

bool inWatched (void* a)
{
    const auto x = reinterpret_cast<std::uintptr_t> (a);
    return x >= watchedLow && x < watchedHigh;
}

bool inProgram (void* a)
{
    const auto x = reinterpret_cast<std::uintptr_t> (a);
    return x >= programLow && x < programHigh;
}

void note (grivo::hosttest::HeapEvent::Kind kind, const char* function, std::size_t size, void* caller)
{
    auto& w = thisThread;
    // Tests inside as well as armed, because a heap call made by backtrace below would come back
    // here and recurse.
    if (! w.armed || w.inside)
        return;
    w.inside = true;
    if (kind == grivo::hosttest::HeapEvent::allocation)
        ++w.allocations;
    else
        ++w.releases;
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    // Tests the immediate caller only, for allocations and releases alike. A call that the module
    // makes through another library is missed here and found by the stack walk below.
    if (address >= watchedLow && address < watchedHigh)
    {
        ++w.fromModule;
        // The labels of the C++ operators begin with "operator", those of the C functions do not;
        // operator delete therefore counts here too.
        if (std::strncmp (function, "operator", 8) == 0)
            ++w.fromModuleByNew;
    }
    // Whose code asked: the first frame above the hook that lies in the
    // watched module or in this program, skipping the libraries in between.
    void* frames[keptFrames + 8];
    const int count = backtrace (frames, keptFrames + 8);
    auto side = grivo::hosttest::HeapEvent::library;
    int first = 1; // the frames below the caller are this hook's own
    for (int f = 0; f < count; ++f)
        if (frames[f] == caller)
        {
            first = f;
            break;
        }
    // The nearest match decides. With frames note, malloc, a library, the module, the program, the
    // caller is frame 2: the library is passed over, frame 3 gives module, and the program further
    // out is not reached.
    for (int f = first; f < count; ++f)
    {
        if (inWatched (frames[f])) { side = grivo::hosttest::HeapEvent::module; break; }
        if (inProgram (frames[f])) { side = grivo::hosttest::HeapEvent::program; break; }
    }
    w.byModule += side == grivo::hosttest::HeapEvent::module ? 1 : 0;
    w.byHost += side == grivo::hosttest::HeapEvent::program ? 1 : 0;
    if (w.kept < keptEvents)
    {
        auto& e = w.events[w.kept++];
        e.kind = kind;
        e.side = side;
        e.function = function;
        e.size = size;
        e.caller = caller;
        // Up to 20 frames are captured and at most 12 kept, starting at the caller. With count 20
        // and first 3, min (17, 12) keeps frames 3 to 14.
        e.frameCount = std::min (count - first, keptFrames);
        for (int f = 0; f < e.frameCount; ++f)
            e.frames[f] = frames[std::min (first + f, count - 1)];
    }
    w.inside = false;
}

constexpr auto allocated = grivo::hosttest::HeapEvent::allocation;
constexpr auto released = grivo::hosttest::HeapEvent::release;

// Goes straight to __libc_malloc, so one new is one event and not a second one from malloc. The
// caller is passed in because the return address taken here could point into the operator instead
// of its user.
void* newOrThrow (std::size_t size, const char* function, void* caller)
{
    // operator new must return a non-null pointer even for size 0, whereas malloc may return null
    // for it, which would be taken for a failure. The noted size stays the requested 0.
    void* p = __libc_malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    note (allocated, function, size, caller);
    return p;
}

void* alignedNewOrThrow (std::size_t size, std::align_val_t align, const char* function, void* caller)
{
    void* p = __libc_memalign (static_cast<std::size_t> (align), size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    note (allocated, function, size, caller);
    return p;
}

// Serves plain, sized and aligned deletes alike, since the C library's free also takes blocks from
// memalign. Deleting null releases nothing and is not counted.
void deleteNoted (void* p, const char* function, void* caller)
{
    if (p == nullptr)
        return;
    note (released, function, 0, caller);
    __libc_free (p);
}
} // namespace

// A macro and not a function, so that it expands inside each replacement and yields the address
// that replacement returns to.
#define GRIVO_CALLER __builtin_return_address (0)

// ---- C allocator ----------------------------------------------------------
extern "C"
{
void* malloc (std::size_t size)
{
    // Calling malloc by its plain name would enter this replacement again without end.
    void* p = __libc_malloc (size);
    note (allocated, "malloc", size, GRIVO_CALLER);
    return p;
}

void* calloc (std::size_t count, std::size_t size)
{
    void* p = __libc_calloc (count, size);
    note (allocated, "calloc", count * size, GRIVO_CALLER);
    return p;
}

void* realloc (void* old, std::size_t size)
{
    void* p = __libc_realloc (old, size);
    // A resize counts as one allocation, even if the block moves and the old one is freed. Size 0
    // with an existing block counts as a release.
    if (size > 0)
        note (allocated, "realloc", size, GRIVO_CALLER);
    else if (old != nullptr)
        note (released, "realloc", 0, GRIVO_CALLER);
    return p;
}

void free (void* p)
{
    if (p == nullptr)
        return;
    note (released, "free", 0, GRIVO_CALLER);
    __libc_free (p);
}

void* memalign (std::size_t align, std::size_t size)
{
    void* p = __libc_memalign (align, size);
    note (allocated, "memalign", size, GRIVO_CALLER);
    return p;
}

void* aligned_alloc (std::size_t align, std::size_t size)
{
    void* p = __libc_memalign (align, size);
    note (allocated, "aligned_alloc", size, GRIVO_CALLER);
    return p;
}

int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    // Accepts powers of two no smaller than a pointer: 16 & 15 is 0 and passes, 24 & 23 is 16 and
    // is refused. Errors are returned as codes and leave *out untouched.
    if (align < sizeof (void*) || (align & (align - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign (align, size);
    if (p == nullptr)
        return 12; // ENOMEM
    note (allocated, "posix_memalign", size, GRIVO_CALLER);
    *out = p;
    return 0;
}
}

// ---- C++ allocator --------------------------------------------------------
void* operator new (std::size_t size) { return newOrThrow (size, "operator new", GRIVO_CALLER); }
void* operator new[] (std::size_t size) { return newOrThrow (size, "operator new[]", GRIVO_CALLER); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The helper reports failure by throwing; this noexcept form has to turn that into null.
    try { return newOrThrow (size, "operator new", GRIVO_CALLER); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return newOrThrow (size, "operator new[]", GRIVO_CALLER); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t align) { return alignedNewOrThrow (size, align, "operator new", GRIVO_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t align) { return alignedNewOrThrow (size, align, "operator new[]", GRIVO_CALLER); }
void* operator new (std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try { return alignedNewOrThrow (size, align, "operator new", GRIVO_CALLER); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try { return alignedNewOrThrow (size, align, "operator new[]", GRIVO_CALLER); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }
void operator delete (void* p, std::size_t) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p, std::size_t) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }
void operator delete (void* p, std::align_val_t) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteNoted (p, "operator delete", GRIVO_CALLER); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteNoted (p, "operator delete[]", GRIVO_CALLER); }

// ---- the watch ------------------------------------------------------------
namespace grivo::hosttest
{

HeapWatch::HeapWatch()
{
    // The first backtrace loads the unwinder, which allocates: do it unarmed.
    void* frames[2];
    backtrace (frames, 2);
    // Counters are cleared before arming, so they start at zero for this watch. They belong to the
    // thread, not to the object: a second watch on the same thread restarts the counts the first
    // one reads.
    thisThread.allocations = thisThread.releases = thisThread.fromModule = thisThread.fromModuleByNew = thisThread.byModule = thisThread.byHost = 0;
    thisThread.kept = 0;
    thisThread.armed = true;
}

HeapWatch::~HeapWatch() { disarm(); }

// The object's own flag makes this act once. If a watch is disarmed by hand and another is then
// armed on the thread, the first one's destructor leaves the second running. Counts and events
// remain readable afterwards.
void HeapWatch::disarm()
{
    if (armed)
        thisThread.armed = false;
    armed = false;
}

std::size_t HeapWatch::allocations() const { return thisThread.allocations; }
std::size_t HeapWatch::releases() const { return thisThread.releases; }
std::size_t HeapWatch::fromWatchedModule() const { return thisThread.fromModule; }
std::size_t HeapWatch::askedByWatchedModule() const { return thisThread.byModule; }
std::size_t HeapWatch::askedByProgram() const { return thisThread.byHost; }
std::size_t HeapWatch::fromWatchedModuleByNew() const { return thisThread.fromModuleByNew; }
// The remainder after the C++ operators, so it covers free and the other C calls as well as
// malloc.
std::size_t HeapWatch::fromWatchedModuleByMalloc() const { return thisThread.fromModule - thisThread.fromModuleByNew; }

std::vector<HeapEvent> HeapWatch::firstEvents() const
{
    const bool wasArmed = thisThread.armed;
    // Building the vectors allocates through the replaced operators; left armed, the watch would
    // count its own report and could add events during the loop.
    thisThread.armed = false;
    std::vector<HeapEvent> events;
    for (int i = 0; i < thisThread.kept; ++i)
    {
        const auto& k = thisThread.events[i];
        HeapEvent e;
        e.kind = k.kind;
        e.side = k.side;
        e.function = k.function;
        e.size = k.size;
        e.caller = k.caller;
        for (int f = 0; f < k.frameCount; ++f)
            e.stack.push_back (k.frames[f]);
        events.push_back (std::move (e));
    }
    thisThread.armed = wasArmed;
    return events;
}

// Finds the code range of the first loaded object whose name ends in the suffix. Without a match
// it returns false and the watched range becomes empty, dropping an earlier one. An empty suffix
// matches the first object, the program itself.
bool HeapWatch::watchModule (const std::string& fileNameSuffix)
{
    struct Search
    {
        const std::string* suffix;
        std::uintptr_t low = 0, high = 0;
    } search { &fileNameSuffix };

    dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* data) -> int
        {
            auto& s = *static_cast<Search*> (data);
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.size() < s.suffix->size() || name.compare (name.size() - s.suffix->size(), s.suffix->size(), *s.suffix) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& ph = info->dlpi_phdr[i];
                // Only executable segments matter, as the addresses compared are return addresses
                // in code.
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0)
                    continue;
                const auto start = static_cast<std::uintptr_t> (info->dlpi_addr + ph.p_vaddr);
                const auto end = start + static_cast<std::uintptr_t> (ph.p_memsz);
                // Low 0 means no segment yet. Segments 0x1000-0x3000 and 0x5000-0x6000 become one
                // range 0x1000-0x6000, gap included.
                s.low = s.low == 0 ? start : std::min (s.low, start);
                s.high = std::max (s.high, end);
            }
            return 1;
        },
        &search);

    watchedLow = search.low;
    watchedHigh = search.high;

    // This program's own code: the first object, with an empty name.
    Search program { nullptr };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* data) -> int
        {
            auto& s = *static_cast<Search*> (data);
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0)
                    continue;
                const auto start = static_cast<std::uintptr_t> (info->dlpi_addr + ph.p_vaddr);
                s.low = s.low == 0 ? start : std::min (s.low, start);
                s.high = std::max (s.high, start + static_cast<std::uintptr_t> (ph.p_memsz));
            }
            return 1;
        },
        &program);
    programLow = program.low;
    programHigh = program.high;
    return search.high > search.low;
}

std::string describeAddress (void* address)
{
    Dl_info info {};
    char text[512];
    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
    {
        std::snprintf (text, sizeof text, "%p", address);
        return text;
    }
    const char* file = std::strrchr (info.dli_fname, '/');
    file = file != nullptr ? file + 1 : info.dli_fname;
    // The offset from the load base stays the same between runs although the base moves: base
    // 0x7f0000000000 and address 0x7f0000001234 give +0x1234.
    const auto offset = reinterpret_cast<std::uintptr_t> (address) - reinterpret_cast<std::uintptr_t> (info.dli_fbase);
    std::snprintf (text, sizeof text, "%s+0x%lx%s%s", file, static_cast<unsigned long> (offset),
                   info.dli_sname != nullptr ? " " : "", info.dli_sname != nullptr ? info.dli_sname : "");
    return text;
}

// Builds strings on the heap, so calling it while the watch is armed adds to the counts. Releases
// are printed without a size, since they are noted with 0.
std::string describe (const std::vector<HeapEvent>& events)
{
    std::string out;
    for (const auto& e : events)
    {
        out += std::string (e.side == HeapEvent::module ? "[plug-in] " : e.side == HeapEvent::program ? "[host] " : "[library] ")
               + e.function + (e.kind == HeapEvent::allocation ? " of " + std::to_string (e.size) + " bytes" : "")
               + " from " + describeAddress (e.caller) + "\n";
        for (auto* frame : e.stack)
            out += "    " + describeAddress (frame) + "\n";
    }
    return out;
}

} // namespace grivo::hosttest
