#include "support/nam/NoAllocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <Eigen/Core>

#ifdef _WIN32
#include <malloc.h>
#include <new>
#include <windows.h>

// The C library's allocator lives in a system DLL and cannot be replaced: the
// test binaries' link wraps malloc and its kin instead (-Wl,--wrap=NAME sends
// every call from the program and its static libraries to __wrap_NAME).
// Aligned operator new reaches the library's aligned allocator through the
// DLL's import table, which no wrap sees: it is replaced here. The counters
// live in the system's thread slots, since the compiler's own thread-local
// storage allocates on a thread's first use of it.
extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
}

namespace
{
DWORD countingSlot = TLS_OUT_OF_INDEXES;
DWORD countSlot = TLS_OUT_OF_INDEXES;
// Before main; allocations made earlier are not counted.
const bool slotsMade = (countingSlot = TlsAlloc(), countSlot = TlsAlloc(), true);

bool counting() { return countingSlot != TLS_OUT_OF_INDEXES && TlsGetValue (countingSlot) != nullptr; }
long allocationsSoFar() { return countSlot == TLS_OUT_OF_INDEXES ? 0 : long (reinterpret_cast<std::intptr_t> (TlsGetValue (countSlot))); }
void setCounting (bool on) { TlsSetValue (countingSlot, on ? reinterpret_cast<void*> (1) : nullptr); }

inline void note()
{
    // The slots' calls reset the thread's last error, which callers of the
    // allocator may still be about to read.
    const DWORD error = GetLastError();
    if (counting())
        TlsSetValue (countSlot, reinterpret_cast<void*> (std::intptr_t (allocationsSoFar() + 1)));
    SetLastError (error);
}
} // namespace

extern "C"
{
void* __wrap_malloc (std::size_t n)
{
    note();
    return __real_malloc (n);
}

void* __wrap_calloc (std::size_t count, std::size_t n)
{
    note();
    return __real_calloc (count, n);
}

void* __wrap_realloc (void* p, std::size_t n)
{
    note();
    return __real_realloc (p, n);
}
}

void* operator new (std::size_t n, std::align_val_t alignment)
{
    note();
    if (void* p = _aligned_malloc (n == 0 ? 1 : n, std::size_t (alignment)))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p, std::align_val_t) noexcept { _aligned_free (p); }

#else
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
// Declared by no header this file reads (the C library's malloc.h, which
// it keeps out, names it with attributes of its own).
void* memalign (std::size_t, std::size_t);
}

namespace
{
// Initial-exec TLS of the executable: reading it allocates nothing.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;

inline void note()
{
    if (tCounting)
        ++tAllocations;
}

thread_local long tFailingBlock = 0; // the aligned block to refuse, or 0
thread_local long tAlignedBlocks = 0;

inline bool refusesAlignedBlock() { return tFailingBlock != 0 && ++tAlignedBlocks == tFailingBlock; }
} // namespace

extern "C"
{
void* malloc (std::size_t n)
{
    note();
    return __libc_malloc (n);
}

void* calloc (std::size_t count, std::size_t n)
{
    note();
    return __libc_calloc (count, n);
}

void* realloc (void* p, std::size_t n)
{
    note();
    return __libc_realloc (p, n);
}

void* aligned_alloc (std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign (alignment, n);
}

void* memalign (std::size_t alignment, std::size_t n)
{
    note();
    if (refusesAlignedBlock())
        return nullptr;
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t n)
{
    note();
    if (refusesAlignedBlock())
        return 12; // ENOMEM
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace
{
bool counting() { return tCounting; }
long allocationsSoFar() { return tAllocations; }
void setCounting (bool on) { tCounting = on; }
} // namespace

namespace namtest
{
ScopedFailingAlignedBlock::ScopedFailingAlignedBlock (long nth)
{
    tAlignedBlocks = 0;
    tFailingBlock = nth;
}
ScopedFailingAlignedBlock::~ScopedFailingAlignedBlock() { tFailingBlock = 0; }
long ScopedFailingAlignedBlock::calls() const { return tAlignedBlocks; }
} // namespace namtest
#endif

namespace namtest
{

NoAllocationScope::NoAllocationScope() : _start (allocationsSoFar()), _wasCounting (counting())
{
    setCounting (true);
#ifdef EIGEN_RUNTIME_NO_MALLOC
    Eigen::internal::set_is_malloc_allowed (false);
#endif
}

NoAllocationScope::~NoAllocationScope()
{
#ifdef EIGEN_RUNTIME_NO_MALLOC
    Eigen::internal::set_is_malloc_allowed (true);
#endif
    setCounting (_wasCounting);
}

long NoAllocationScope::allocations() const
{
    return allocationsSoFar() - _start;
}

} // namespace namtest
