#pragma once

// The hot loops of the neural models, built once per instruction set and
// chosen at run time: a distributed plug-in must run on any x86-64 processor,
// yet AVX2 with FMA and AVX-512 more than double what the baseline (SSE2)
// reaches. Each row of kernels comes from the same source compiled with its
// own target flags, so the rows compute the same function and differ only in
// float rounding.
//
// The kernel translation units include nothing but this header (and the
// bare enumeration of activation types) and the compiler's intrinsics
// (always inlined, never emitted out of line): any inline function they
// shared with the rest of the program could be emitted with their target
// flags and picked by the linker for everyone.

#include "nam/ActivationType.h"

namespace nam::simd
{

enum class Row
{
    Baseline,
    Avx2,
    Avx512
};

// One LSTM cell, laid out for whole-vector steps in one of two orders of
// its gate rows, whichever the row's kernel steps faster (lstm_gate_row says
// where a gate's unit lives):
// - by gate: the four gate blocks (input, forget, candidate, output) follow
//   each other, hidden_size rows each, and only their total is padded to
//   whole vectors (zero weights and bias), so no multiply-add is spent on
//   padding inside the gates;
// - by unit vector: each vector of units has its four gates' vectors side by
//   side (input, forget, candidate, output), so a unit's new state follows
//   from the multiply-adds of its own vectors alone and its activations
//   overlap the multiply-adds of the next units; the hidden state is padded
//   to whole vectors (zero weights and bias, so its padded lanes stay zero).
struct LstmCellData
{
    const float* weights; // column-major, `rows` rows, input_size + hidden_size columns
    const float* bias;    // rows
    float* xh;            // input_size + hidden_size rounded up to whole vectors: the input, then the hidden state
    float* cell;          // hidden_size rounded up to whole vectors
    float* gates;         // rows + one vector
    int input_size;
    int hidden_size;
    int rows; // lstm_rows (kernels, hidden_size)
};

// The linear head of a stack of cells: one dot product of the last cell's
// hidden state per output.
struct LstmHead
{
    const float* weights; // `outputs` rows of `stride` floats: hidden_size weights, zeros to whole vectors
    const float* bias;    // outputs
    int outputs;
    int stride;
};

// The fixed 23-layer WaveNet shape. Signals are planar: one run of frames
// per channel, `stride` floats apart, so a vector holds consecutive frames of
// one channel and every weight is a scalar broadcast. Each layer keeps its
// input history in one power-of-two ring per channel, followed by a mirror
// of its first `stride` frames, so a tap reads any run of up to `stride`
// frames without wrapping.
struct A2Layer
{
    const float* conv_weight;     // [tap][input][output]
    const float* conv_bias;       // [output]
    const float* mixin_weight;    // [output]
    const float* layer1x1_weight; // [input][output]
    const float* layer1x1_bias;   // [output]
    float* history;               // channel c's ring at c * ring_stride
    int kernel_size;
    int dilation;
    int ring_mask;   // ring size - 1
    int ring_stride; // ring size + stride
    int write_pos;
};

constexpr int kA2Layers = 23;
constexpr int kA2HeadTaps = 16;
// Frames are processed in whole blocks of up to this many; buffers are
// padded to a multiple of it.
constexpr int kA2BlockFrames = 64;

struct A2State
{
    A2Layer layers[kA2Layers];
    const float* rechannel_weight; // [channel]
    const float* head_weight;      // [tap][channel]
    float head_bias;
    float head_scale;
    float* head_history;
    int head_ring_mask;
    int head_ring_stride;
    int head_write_pos;
    float* input;    // stride
    float* residual; // channels x stride
    float* head_sum; // channels x stride
    float* output;   // stride
    int stride;      // frames per channel row: the maximum block rounded up to kA2BlockFrames
};

// The usual WaveNet shape: two arrays of ten layers of kernel 3 (dilations
// 1 to 512), the raw input as every layer's condition, each layer's head
// output the activated signal itself, and the arrays' heads pointwise.
// Signals are planar as in the A2 shape (one run of frames per channel,
// `stride` floats apart) and every weight is a broadcast scalar, so any
// channel count fills whole vectors of frames.
constexpr int kDilatedLayers = 10;

struct DilatedActivationData
{
    activations::ActivationType type;
    float slope;          // LeakyReLU
    const float* slopes;  // PReLU: one per channel
    float min_val, max_val, min_slope, max_slope; // LeakyHardtanh
};

struct DilatedLayer
{
    const float* conv_weight;     // [tap][input][output], 2 x channels outputs when gated
    const float* conv_bias;       // [output]
    const float* mixin_weight;    // [output]
    const float* layer1x1_weight; // [input][output]
    const float* layer1x1_bias;   // [output]
    float* history;               // channel c's ring at c * ring_stride, as an A2 layer's
    int dilation;
    int ring_mask;
    int ring_stride;
    int write_pos;
    bool gated;
    bool residual; // false where nothing reads the layer's residual output
    DilatedActivationData primary, secondary;
};

struct DilatedArray
{
    DilatedLayer layers[kDilatedLayers];
    int inputs;   // rows of the array's input
    int channels; // one of the channel counts the rows are built for
    int head_outputs;
    const float* rechannel_weight; // [input][channel]
    const float* head_weight;      // [channel][head output]
    const float* head_bias;        // [head output], or null
    float* residual;               // channels x stride
    float* head_sum;               // channels x stride
};

struct DilatedState
{
    DilatedArray arrays[2];
    float head_scale;
    float* input;   // stride
    float* scratch; // 2 x the widest array's channels x kA2BlockFrames
    float* output;  // stride
    int stride;     // frames per row: the maximum block rounded up to kA2BlockFrames
};

// Whether the rows build the layers of this many channels.
bool dilated_channels_supported (int channels);

struct Kernels
{
    Row row;
    const char* name;
    int lanes; // floats per vector

    // In place over size values; values outside the range are not touched.
    void (*tanh) (float* data, long size);
    void (*sigmoid) (float* data, long size);
    void (*silu) (float* data, long size);
    // q = n / d over size values as the layers' own SiLU divides, without
    // the divider (d finite, positive and of a normal reciprocal): for the
    // tests that hold it to the division.
    void (*quotient) (const float* n, const float* d, float* q, long size);

    // One step of a cell: the input is already in xh.
    void (*lstm_cell) (const LstmCellData& cell);
    bool lstm_by_unit_vector; // the order of the cell's gate rows (LstmCellData)
    // `frames` frames through a stack of `count` >= 1 cells and their head:
    // frame t's inputs are input[k][t] (k below the first cell's input_size),
    // its outputs go to output[r][t]. Each cell takes the hidden state of
    // the one before it as its input.
    void (*lstm_frames) (const LstmCellData* cells, int count, const LstmHead& head, const float* const* input, float* const* output, int frames);

    // n <= stride frames through the A2 model of 3 or 8 channels, advancing
    // every ring.
    void (*a2_piece_3) (A2State& state, const float* x, float* y, int n);
    void (*a2_piece_8) (A2State& state, const float* x, float* y, int n);
    // n <= stride frames through the usual two-array shape, advancing every
    // ring.
    void (*dilated_piece) (DilatedState& state, const float* x, float* y, int n);

    // Runs `rounds` rounds of independent vector multiply-adds, the best
    // case of this instruction set; returns the multiply-adds done. For the
    // benchmarks' peak figure.
    double (*multiply_add_loop) (long rounds, float* sink);
};

// The rows of a cell of hidden_size units in this row's order, and the row
// of a gate (0 input, 1 forget, 2 candidate, 3 output) of a unit.
int lstm_rows (const Kernels& kernels, int hidden_size);
int lstm_gate_row (const Kernels& kernels, int hidden_size, int gate, int unit);

// Null when this processor (or this build) lacks the row.
const Kernels* kernels_for (Row row);
// The best row this processor runs, found once.
const Kernels& best_kernels();
// What models built from now on use, and what the shared activations use:
// the best row unless a test or benchmark chose another.
const Kernels& active_kernels();
// For tests and benchmarks; null restores the best row.
void use_kernels (const Kernels* kernels);

} // namespace nam::simd
