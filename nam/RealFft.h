#pragma once

// Real transforms of one even size n for the partitioned convolutions: forward
// from n samples to the n / 2 + 1 bins of the half spectrum, back from those
// bins to n samples. Neither direction scales, so a round trip multiplies by
// n. The plans are made in the constructor, off the audio thread; the
// transforms allocate nothing and run on any number of threads at once. The
// arrays handed to them must start on a 32-byte boundary, like the ones the
// plans were made with, so that the vector code paths apply.

#include <complex>
#include <memory>

namespace nam
{

class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const { return _size; }
    void forward (const float* samples, std::complex<float>* bins) const;
    // Overwrites `bins`.
    void inverse (std::complex<float>* bins, float* samples) const;

private:
    struct Engine; // the library's plans, or the fallback transform
    int _size;
    std::unique_ptr<Engine> _engine;
};

// Makes the transform library's planner safe to call from several threads at
// once (models load on more than one thread): one lock around every plan made
// or destroyed. Runs once, as the program or plug-in loads, before any plan is
// made; more calls do nothing.
void make_fft_planning_thread_safe();

} // namespace nam
