#pragma once

// What the fixed-shape WaveNet models (the A2 shape, the usual two-array
// shape) share around their rows of kernels: the model frame of one channel
// in and out, blocks in pieces of the prepared maximum, and the prewarm cache
// of their planar rings.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/Nonblocking.h"
#include "nam/dsp.h"
#include "nam/simd/Kernels.h"

namespace nam::wavenet::fixed_shape
{

// The smallest power of two not below frames: a ring's size.
inline int ringSizeFor (int frames)
{
    int size = 1;
    while (size < frames)
        size *= 2;
    return size;
}

// Frames per channel row for a maximum block of maxBlock: the kernels run
// whole blocks of kA2BlockFrames, so rows are padded to a multiple of it.
inline int rowStride (int maxBlock)
{
    const int frames = std::max (maxBlock, 0);
    return (frames + simd::kA2BlockFrames - 1) / simd::kA2BlockFrames * simd::kA2BlockFrames;
}

// The rows and rings of a model prepared for blocks of up to maxBlock
// frames. Rows are padded to whole blocks; every ring holds at least one
// row, so its mirror of one row's length is a copy of its own start.
struct BlockSizing
{
    explicit BlockSizing (int maxBlock) : frames (std::max (maxBlock, 0)), stride (rowStride (maxBlock)) {}

    // `channels` rows of one block, silent.
    void sizeRows (std::vector<float>& rows, int channels) const { rows.assign (static_cast<std::size_t> (stride) * static_cast<std::size_t> (channels), 0.0f); }

    // `channels` rings, each followed by its mirror, for a block with
    // `lookback` frames of history before it, silent; gives the ring's size
    // (a power of two), so that each channel takes size + stride frames.
    int sizeRings (std::vector<float>& history, int channels, int lookback) const
    {
        const int size = ringSizeFor (std::max (frames + lookback, stride));
        history.assign (static_cast<std::size_t> (size + stride) * static_cast<std::size_t> (channels), 0.0f);
        return size;
    }

    int frames; // the longest block, never below 0
    int stride; // frames per channel row
};

// The rings and buffers hold the prepared maximum: a longer call is taken
// in pieces of that size, and an unsized model gives silence.
template <typename State>
void processInPieces (void (*piece) (State&, const float*, float*, int), State& state, const float* in, float* out, int n,
                      int maxBlock) GRIVO_NONBLOCKING
{
    if (maxBlock <= 0)
    {
        std::fill (out, out + std::max (0, n), 0.0f);
        return;
    }
    for (int done = 0; done < n; done += maxBlock)
        piece (state, in + done, out + done, std::min (maxBlock, n - done));
}

// Every frame of every channel's ring, mirror included, set to the
// channel's settled value.
inline void fillRings (float* rings, int channels, int ringStride, const float* frame)
{
    for (int c = 0; c < channels; ++c)
        std::fill (rings + static_cast<long> (c) * ringStride, rings + static_cast<long> (c + 1) * ringStride, frame[c]);
}

// Ring frame `frame` of every channel.
inline void lastFrame (const float* rings, int channels, int ringStride, int frame, float* out)
{
    for (int c = 0; c < channels; ++c)
        out[c] = rings[static_cast<long> (c) * ringStride + frame];
}

// A fixed-shape model: one channel in and out, its layers run by one piece
// function of the processor's row over the kernels' state. Sizing gives the
// input and output their rows and hands the layers' rows and rings to the
// model; a prewarm settles the rings once and caches their last frames, and
// a later one refills the rings from that cache instead of running the
// silence again.
template <typename State>
class FixedShapeModel : public DSP
{
public:
    using Piece = void (*) (State&, const float*, float*, int);

    int GetPrewarmSamples() override { return prewarm_samples; }

    void SetMaxBufferSize (int n) override
    {
        DSP::SetMaxBufferSize (n);
        const BlockSizing block (n);
        state.stride = block.stride;
        block.sizeRows (_input, 1);
        block.sizeRows (_output, 1);
        state.input = _input.data();
        state.output = _output.data();
        _size_layers (block);
    }

    void process (float** in, float** out, int n) GRIVO_NONBLOCKING override
    {
        processInPieces (_piece, state, in[0], out[0], n, max_buffer_size);
    }

    void prewarm() override
    {
        if (_prewarmed)
        {
            _refill_rings();
            return;
        }
        DSP::prewarm();
        _cache_steady_frames();
        _prewarmed = true;
    }

protected:
    FixedShapeModel (Piece piece, double expected_rate) : DSP (1, 1, expected_rate), _piece (piece) {}

    // The layers' rows and rings for blocks of the given sizing, and their
    // views in the state.
    virtual void _size_layers (const BlockSizing& block) = 0;
    // The rings' last frames after the first prewarm, and the rings set
    // back to them (write positions included) on every later one.
    virtual void _cache_steady_frames() = 0;
    virtual void _refill_rings() = 0;

    State state {};
    int prewarm_samples = 0;

private:
    Piece _piece;
    std::vector<float> _input, _output;
    bool _prewarmed = false;
};

} // namespace nam::wavenet::fixed_shape
