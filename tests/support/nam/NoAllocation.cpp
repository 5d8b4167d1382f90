#include "support/nam/NoAllocation.h"

#include <cstddef>
#include <cstdlib>

#include <Eigen/Core>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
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
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t n)
{
    note();
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace namtest
{

NoAllocationScope::NoAllocationScope() : _start (tAllocations), _wasCounting (tCounting)
{
    tCounting = true;
#ifdef EIGEN_RUNTIME_NO_MALLOC
    Eigen::internal::set_is_malloc_allowed (false);
#endif
}

NoAllocationScope::~NoAllocationScope()
{
#ifdef EIGEN_RUNTIME_NO_MALLOC
    Eigen::internal::set_is_malloc_allowed (true);
#endif
    tCounting = _wasCounting;
}

long NoAllocationScope::allocations() const
{
    return tAllocations - _start;
}

} // namespace namtest
