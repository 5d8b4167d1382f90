#include "nam/RealFft.h"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#if GRIVO_FFTW
#include <atomic>
#include <cstdlib>
#include <mutex>
#if defined(_WIN32)
#include <malloc.h>
#endif

#include <fftw3.h>

// The planner's hooks, run before and after every plan is made or destroyed:
// the library's own switch to a thread-safe planner installs a lock through
// them too, but lives in its threads archive, which Debian builds without
// position-independent code, unfit for the plug-in's shared object.
extern "C" void fftwf_set_planner_hooks (void (*before) (void), void (*after) (void));

namespace
{
std::mutex& planner_lock()
{
    static std::mutex lock;
    return lock;
}
extern "C" void grivo_lock_fft_planner();
extern "C" void grivo_unlock_fft_planner();
extern "C" void grivo_lock_fft_planner() { planner_lock().lock(); }
extern "C" void grivo_unlock_fft_planner() { planner_lock().unlock(); }
} // namespace
#else
#include <unsupported/Eigen/FFT>
#endif

namespace nam
{

#if GRIVO_FFTW
void make_fft_planning_thread_safe()
{
    static const bool done = [] {
        planner_lock();
        fftwf_set_planner_hooks (grivo_lock_fft_planner, grivo_unlock_fft_planner);
        return true;
    }();
    (void) done;
}

namespace
{
// Before main, or as the plug-in's library is loaded: ahead of every thread
// that could plan.
const bool planning_made_safe_at_load = (make_fft_planning_thread_safe(), true);

// Transforms alive, each holding two plans.
std::atomic<int> live_transforms { 0 };

// The library keeps its planner (about 120 KB of tables, made with the first
// plan) until told to free it. In the plug-in only this module's globals
// reach it, so each time a host unloaded the module and loaded it again the
// old planner was lost. It is freed as the module unloads (or the program
// ends), when no transform is left: freeing it leaves any plan still alive
// undefined, so a transform that outlives the module keeps it. Nothing plans
// then, since every plan belongs to a transform: no lock is taken.
struct PlannerRelease
{
    ~PlannerRelease()
    {
        if (live_transforms.load() == 0)
            fftwf_cleanup();
    }
};
const PlannerRelease planner_release_at_unload;

struct AlignedScratch
{
    explicit AlignedScratch (std::size_t bytes) : data (::operator new (bytes, std::align_val_t (32))) {}
    ~AlignedScratch() { ::operator delete (data, std::align_val_t (32)); }
    void* data;
};

// The library's own allocator ends the process when memory runs out (an
// assertion, then abort), where a load or a preparation could have refused.
// It is replaced here (the static library's allocator is then not linked):
// every plan is made with a reserve allocated beforehand, by the standard
// allocator, which throws. When the system refuses the library a block
// while a plan is made, the block comes from that reserve instead, the plan
// is finished and destroyed, and the transform's construction throws
// std::bad_alloc. Blocks the library keeps from such a plan (its planner's
// tables) keep their reserve alive until they are freed.
constexpr std::size_t blockAlignment = 64; // the widest vector the library's codelets load
struct Reserve
{
    char* base = nullptr;
    std::size_t size = 0, used = 0;
    std::atomic<int> references { 1 }; // its owner's, and one per block served from it

    void release()
    {
        if (references.fetch_sub (1) == 1)
        {
            ::operator delete (base, std::align_val_t (blockAlignment));
            delete this;
        }
    }
};

// Before each block: the reserve it came from (null for the system's), and
// where the system's allocation starts.
struct alignas (blockAlignment) BlockHeader
{
    Reserve* reserve;
};
static_assert (sizeof (BlockHeader) == blockAlignment);

// The reserve of the plan being made on this thread, and whether it served.
thread_local Reserve* planningReserve = nullptr;
thread_local bool planningStarved = false;

void* systemBlock (std::size_t bytes)
{
#if defined(_WIN32)
    return _aligned_malloc (bytes, blockAlignment);
#else
    void* p = nullptr;
    return posix_memalign (&p, blockAlignment, bytes) == 0 ? p : nullptr;
#endif
}

void freeSystemBlock (void* p)
{
#if defined(_WIN32)
    _aligned_free (p);
#else
    std::free (p);
#endif
}

// The reserve serves blocks one after the other and takes none back until
// the plan is done, so it holds all the library asks for while it plans a
// pair, not only what it holds at once. Measured with FFTW 3.3.10: up to
// 2.3 MB for sizes below 4096 (sizes of factors 3 and 5 ask for the most),
// about 15 bytes per point above (3.9 MB at 262,144), the planner's own
// tables (120 KB) included.
std::size_t reserveBytesFor (int size) { return (std::size_t (4) << 20) + std::size_t (size) * 16; }

// Makes the plans with a reserve of their own (see above); throws
// std::bad_alloc, with no plan left, when the system refused any block.
template <typename MakePlans, typename DestroyPlans>
void planWithReserve (int size, MakePlans&& make, DestroyPlans&& destroy)
{
    auto* reserve = new Reserve();
    try
    {
        reserve->size = reserveBytesFor (size);
        reserve->base = static_cast<char*> (::operator new (reserve->size, std::align_val_t (blockAlignment)));
    }
    catch (...)
    {
        delete reserve;
        throw;
    }
    planningReserve = reserve;
    planningStarved = false;
    make();
    planningReserve = nullptr;
    const bool starved = planningStarved;
    if (starved)
        destroy();
    reserve->release();
    if (starved)
        throw std::bad_alloc();
}
} // namespace

// Not exported from the plug-in: only this module's copy of the library calls them.
#if defined(_WIN32)
#define GRIVO_LIBRARY_PRIVATE
#else
#define GRIVO_LIBRARY_PRIVATE __attribute__ ((visibility ("hidden")))
#endif
// The library's allocator, which it declares in no header it installs.
extern "C" GRIVO_LIBRARY_PRIVATE void* fftwf_kernel_malloc (std::size_t n);
extern "C" GRIVO_LIBRARY_PRIVATE void fftwf_kernel_free (void* p);

extern "C" GRIVO_LIBRARY_PRIVATE void* fftwf_kernel_malloc (std::size_t n)
{
    const auto bytes = (n + sizeof (BlockHeader) + blockAlignment - 1) / blockAlignment * blockAlignment;
    Reserve* from = nullptr;
    void* block = systemBlock (bytes);
    if (block == nullptr)
    {
        auto* reserve = planningReserve;
        if (reserve == nullptr || reserve->size - reserve->used < bytes)
            return nullptr; // no plan being made: the library ends the process, as before
        block = reserve->base + reserve->used;
        reserve->used += bytes;
        reserve->references.fetch_add (1);
        planningStarved = true;
        from = reserve;
    }
    auto* header = static_cast<BlockHeader*> (block);
    header->reserve = from;
    return header + 1;
}

extern "C" GRIVO_LIBRARY_PRIVATE void fftwf_kernel_free (void* p)
{
    if (p == nullptr)
        return;
    auto* header = static_cast<BlockHeader*> (p) - 1;
    if (header->reserve == nullptr)
        freeSystemBlock (header);
    else
        header->reserve->release();
}

struct RealFft::Engine
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    Engine() { live_transforms.fetch_add (1); }
    ~Engine()
    {
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
        live_transforms.fetch_sub (1);
    }
};

RealFft::RealFft (int size) : _size (size), _engine (std::make_unique<Engine>())
{
    if (size <= 0 || size % 2 != 0)
        throw std::invalid_argument ("transform size must be even and positive");
    make_fft_planning_thread_safe();
    (void) planning_made_safe_at_load;
    AlignedScratch samples (sizeof (float) * std::size_t (size));
    AlignedScratch bins (sizeof (fftwf_complex) * std::size_t (size / 2 + 1));
    // Estimated plans: measuring would make the arithmetic, and so the last
    // bits of the output, depend on the timing of the machine it loads on.
    // Out of place, so that no plan buffers (the buffered solvers allocate on
    // every transform).
    auto& engine = *_engine;
    planWithReserve (
        size,
        [&] {
            engine.forward = fftwf_plan_dft_r2c_1d (size, static_cast<float*> (samples.data), static_cast<fftwf_complex*> (bins.data), FFTW_ESTIMATE);
            engine.inverse = fftwf_plan_dft_c2r_1d (size, static_cast<fftwf_complex*> (bins.data), static_cast<float*> (samples.data), FFTW_ESTIMATE);
        },
        [&] {
            for (auto* plan : { &engine.forward, &engine.inverse })
                if (*plan != nullptr)
                {
                    fftwf_destroy_plan (*plan);
                    *plan = nullptr;
                }
        });
    if (_engine->forward == nullptr || _engine->inverse == nullptr)
        throw std::runtime_error ("no transform plan for this size");
}

RealFft::~RealFft() = default;

void RealFft::forward (const float* samples, std::complex<float>* bins) const
{
    // Out of place, the real-to-complex transform leaves its input as it was.
    fftwf_execute_dft_r2c (_engine->forward, const_cast<float*> (samples), reinterpret_cast<fftwf_complex*> (bins));
}

void RealFft::inverse (std::complex<float>* bins, float* samples) const
{
    fftwf_execute_dft_c2r (_engine->inverse, reinterpret_cast<fftwf_complex*> (bins), samples);
}

#else

void make_fft_planning_thread_safe() {}

struct RealFft::Engine
{
    Eigen::FFT<float> transform;
};

RealFft::RealFft (int size) : _size (size), _engine (std::make_unique<Engine>())
{
    if (size <= 0 || size % 2 != 0)
        throw std::invalid_argument ("transform size must be even and positive");
    auto& _transform = _engine->transform;
    _transform.SetFlag (Eigen::FFT<float>::HalfSpectrum);
    _transform.SetFlag (Eigen::FFT<float>::Unscaled);
    // The transform caches its twiddles and scratch on first use: run it once
    // here so that processing never allocates.
    std::vector<float> zeros (std::size_t (size), 0.0f);
    std::vector<std::complex<float>> spectrum (std::size_t (size / 2 + 1));
    _transform.fwd (spectrum.data(), zeros.data(), size);
    _transform.inv (zeros.data(), spectrum.data(), size);
}

RealFft::~RealFft() = default;

void RealFft::forward (const float* samples, std::complex<float>* bins) const { _engine->transform.fwd (bins, samples, _size); }

void RealFft::inverse (std::complex<float>* bins, float* samples) const { _engine->transform.inv (samples, bins, _size); }

#endif

} // namespace nam
