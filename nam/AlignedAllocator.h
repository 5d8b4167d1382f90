#pragma once

// Vectors whose storage starts on a given boundary: a vector load that
// starts on a cache line never splits across two, and the neural kernels
// stream their weights in full-width loads.

#include <cstddef>
#include <new>
#include <vector>

namespace nam
{

template <typename T, std::size_t Alignment>
struct AlignedAllocator
{
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (Alignment)));
    }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (Alignment)); }

    template <typename U>
    bool operator== (const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return false;
    }
};

// 32 bytes: an AVX2 vector.
using AlignedFloats = std::vector<float, AlignedAllocator<float, 32>>;

} // namespace nam
