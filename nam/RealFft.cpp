#include "nam/RealFft.h"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#if GRIVO_FFTW
#include <atomic>
#include <mutex>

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
} // namespace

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
    _engine->forward = fftwf_plan_dft_r2c_1d (size, static_cast<float*> (samples.data), static_cast<fftwf_complex*> (bins.data), FFTW_ESTIMATE);
    _engine->inverse = fftwf_plan_dft_c2r_1d (size, static_cast<fftwf_complex*> (bins.data), static_cast<float*> (samples.data), FFTW_ESTIMATE);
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
