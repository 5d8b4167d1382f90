/*
 * Builds and runs the generic WaveNet. The constructor checks that the shapes fit together and
 * that the weight count is right, and then creates the layer arrays and hands out the weights.
 * SetMaxBufferSize must run before process can give sound. For each piece of frames the input
 * becomes the condition signal, directly or through the condition DSP, the layer arrays run in a
 * chain that passes on both a layer output and a head output, and the last head output is scaled
 * and sent through the optional head.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "nam/document_guards.h"
#include "nam/wavenet.h"

namespace nam::wavenet
{

namespace
{
// Runs in the initialiser of the base class, before the constructor body has checked anything, so
// it must reject an empty list itself before calling back(). If with_head is set but the head is
// missing it falls back to the last array's width, and the body then throws.
int outputChannels (const std::vector<LayerArrayParams>& arrays, bool with_head, const std::optional<HeadParams>& head)
{
    if (arrays.empty())
        throw std::runtime_error ("WaveNet requires at least one layer array");
    return with_head && head.has_value() ? head->out_channels : arrays.back().head_size;
}

// Floats of history the convolutions of one layer array keep beyond a block.
long long historyFloats (const LayerArrayParams& p)
{
    // Each convolution counts twice its channels times its reach: 16 channels, kernel 3 and
    // dilation 512 give 2 * 16 * 2 * 512 = 32768 floats. The reach is widened to 64 bits before it
    // is multiplied. Kernel sizes and dilations are indexed together, so both lists need the same
    // length.
    long long floats = 0;
    for (size_t i = 0; i < p.kernel_sizes.size(); ++i)
        floats = guard::checked_add (floats, guard::checked_mul (2LL * p.channels, static_cast<long long> (p.kernel_sizes[i] - 1) * p.dilations[i]));
    return guard::checked_add (floats, guard::checked_mul (2LL * p.head_input_channels(), static_cast<long long> (p.head_kernel_size - 1) * p.head_dilation));
}
} // namespace

long long WaveNet::weight_count (const std::vector<LayerArrayParams>& arrays, const std::optional<HeadParams>& head)
{
    long long n = 0;
    for (const auto& p : arrays)
        n = guard::checked_add (n, detail::LayerArray::weight_count (p));
    if (head.has_value())
        n = guard::checked_add (n, detail::Head::weight_count (*head));
    // The extra one is the head scale, which set_weights_ reads last.
    return n + 1;
}

// Both directions are errors, so after a normal return the list has exactly the expected length.
// set_weights_ relies on that.
void WaveNet::check_weight_list (long long expected, long long provided)
{
    if (provided > expected)
        throw std::runtime_error ("Weight mismatch: assigned " + std::to_string (expected) + " weights, but " + std::to_string (provided)
                                  + " were provided.");
    if (provided < expected)
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (provided) + " weights, but the model expects more.");
}

// All checks come before the members that hold weights or history are built. The order inside the
// body matters: shapes first, then the receptive field and storage limits, then the weight count,
// and allocation at the end.
WaveNet::WaveNet (int in_channels_, const std::vector<LayerArrayParams>& arrays, float head_scale, bool with_head,
                  std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp,
                  double expected_sample_rate_)
    : DSP (in_channels_, outputChannels (arrays, with_head, head_params), expected_sample_rate_),
      _condition_dsp (std::move (condition_dsp)),
      _head_scale (head_scale)
{
    // The condition DSP is fed the same input channels as this model.
    if (_condition_dsp && _condition_dsp->NumInputChannels() != in_channels)
        throw std::runtime_error ("input channels of WaveNet (" + std::to_string (in_channels) + ") don't match input channels of condition DSP ("
                                  + std::to_string (_condition_dsp->NumInputChannels()) + "!\n");
    // The flag and the head parameters must agree. The head is later built by dereferencing
    // head_params when with_head is set, which this makes valid.
    if (with_head)
    {
        if (! head_params.has_value())
            throw std::runtime_error ("WaveNet: with_head is true but head configuration is missing");
        if (head_params->in_channels != arrays.back().head_size)
            throw std::runtime_error ("WaveNet head in_channels (" + std::to_string (head_params->in_channels)
                                      + ") must match last layer array head_size (" + std::to_string (arrays.back().head_size) + ")");
    }
    else if (head_params.has_value())
        throw std::runtime_error ("WaveNet: head configuration provided but with_head is false");

    // With a condition DSP its outputs are the condition signal; without one the input itself is.
    // The loop checks each array's condition_size against whichever applies.
    const int conditionRows = _condition_dsp ? _condition_dsp->NumOutputChannels() : in_channels;
    long long receptive = 0, history = 0;
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        const auto& p = arrays[i];
        if (_condition_dsp && p.condition_size != conditionRows)
            throw std::runtime_error ("condition_size of layer " + std::to_string (i) + " (" + std::to_string (p.condition_size)
                                      + ") doesn't match output channels of condition DSP (" + std::to_string (conditionRows) + "!\n");
        if (i > 0 && p.channels != arrays[i - 1].head_size)
            throw std::runtime_error ("channels of layer " + std::to_string (i) + " (" + std::to_string (p.channels)
                                      + ") doesn't match head_size of preceding layer (" + std::to_string (arrays[i - 1].head_size) + "!\n");
        // Shapes the checks above leave open; a mismatch would read outside
        // the matrices on the audio thread.
        const int expectedInput = i == 0 ? in_channels : arrays[i - 1].channels;
        if (p.input_size != expectedInput)
            throw std::runtime_error ("input_size of layer " + std::to_string (i) + " (" + std::to_string (p.input_size) + ") must be "
                                      + std::to_string (expectedInput));
        if (! _condition_dsp && p.condition_size != in_channels)
            throw std::runtime_error ("condition_size of layer " + std::to_string (i) + " (" + std::to_string (p.condition_size)
                                      + ") must equal the input channels (" + std::to_string (in_channels) + ")");
        // The head output of one array is passed to the next as its head input, so the two widths
        // must be equal.
        if (i > 0 && arrays[i - 1].head_size != p.head_input_channels())
            throw std::runtime_error ("head input of layer " + std::to_string (i) + " (" + std::to_string (p.head_input_channels())
                                      + " channels) doesn't match head_size of preceding layer (" + std::to_string (arrays[i - 1].head_size) + ")");
        // The layers are validated in a loop of their own, before their kernel sizes and dilations
        // enter the sums below.
        for (size_t l = 0; l < p.kernel_sizes.size(); ++l)
            detail::Layer::check_params (p.layer (l));
        // Each dilated convolution adds (kernel - 1) * dilation frames: kernel 3 with dilations 1,
        // 2 and 4 adds 2 + 4 + 8 = 14.
        for (size_t l = 0; l < p.kernel_sizes.size(); ++l)
            receptive = guard::checked_add (receptive, guard::checked_mul (p.kernel_sizes[l] - 1, p.dilations[l]));
        receptive = guard::checked_add (receptive, guard::checked_mul (p.head_kernel_size - 1, p.head_dilation));
        history = guard::checked_add (history, historyFloats (p));
    }
    if (head_params.has_value())
        detail::Head::check_params (*head_params);
    // The stages of the post-stack head add their kernel size less one, with no dilation. They are
    // summed after check_params has accepted the head.
    if (head_params.has_value())
        for (int k : head_params->kernel_sizes)
            receptive = guard::checked_add (receptive, k - 1);
    guard::check_history_frames (receptive);
    // A separate limit from the one on frames: a wide model can have a short receptive field and
    // still need a great deal of storage, because this sum includes the channels.
    if (history > 64 * guard::kMaxHistoryFrames)
        throw std::length_error ("Model's history storage is too large");

    // The weight list is counted before anything it sizes is allocated, so a
    // small document cannot ask for huge matrices.
    check_weight_list (weight_count (arrays, head_params), static_cast<long long> (weights.size()));

    if (with_head)
        _post_stack_head = std::make_unique<detail::Head> (*head_params);
    _layer_arrays.reserve (arrays.size());
    for (const auto& p : arrays)
        _layer_arrays.emplace_back (p);

    // Needs the layer arrays and the head to exist already, as each takes its own share of the
    // list.
    set_weights_ (weights);

    // The condition DSP's own warm-up is added, because its output has to settle before the layer
    // arrays see steady input. Without one, a receptive sum of 14 gives 15 samples.
    _prewarm_samples = static_cast<int> ((_condition_dsp ? _condition_dsp->GetPrewarmSamples() : 1) + receptive);
}

// One iterator is passed by reference through the arrays in order, then the head, and each call
// advances it past what it used. It is not compared with the end, so the list must have passed
// check_weight_list. The last weight replaces the head scale given to the constructor.
void WaveNet::set_weights_ (std::vector<float>& weights)
{
    auto it = weights.begin();
    for (auto& array : _layer_arrays)
        array.set_weights_ (it);
    if (_post_stack_head)
        _post_stack_head->set_weights_ (it);
    _head_scale = *it++;
}

// Forwarded so that the nested DSP follows the same setting as this model.
void WaveNet::SetPrewarmOnReset (bool prewarm)
{
    DSP::SetPrewarmOnReset (prewarm);
    if (_condition_dsp)
        _condition_dsp->SetPrewarmOnReset (prewarm);
}

// Sizes what process works in, so that the buffers held here need no growth during playback. The
// pointer lists are rebuilt on each call, since resizing a buffer can move its data and leave old
// pointers stale.
void WaveNet::SetMaxBufferSize (int m)
{
    DSP::SetMaxBufferSize (m);
    _piece_in.assign (static_cast<size_t> (in_channels), nullptr);
    _piece_out.assign (static_cast<size_t> (out_channels), nullptr);
    _condition_input.resize (_get_condition_dim(), m);
    if (_condition_dsp)
    {
        _condition_dsp->SetMaxBufferSize (m);
        const int outs = _condition_dsp->NumOutputChannels();
        _condition_output.resize (outs, m);
        _condition_dsp_input_buffers.resize (static_cast<size_t> (_get_condition_dim()));
        _condition_dsp_output_buffers.resize (static_cast<size_t> (outs));
        // Cleared first, or a second call would append to the pointers of the previous one.
        _condition_dsp_input_ptrs.clear();
        _condition_dsp_output_ptrs.clear();
        for (auto& b : _condition_dsp_input_buffers)
        {
            b.resize (static_cast<size_t> (m));
            _condition_dsp_input_ptrs.push_back (b.data());
        }
        for (auto& b : _condition_dsp_output_buffers)
        {
            b.resize (static_cast<size_t> (m));
            _condition_dsp_output_ptrs.push_back (b.data());
        }
    }
    else
        _condition_output.resize (_get_condition_dim(), m);
    for (auto& array : _layer_arrays)
        array.SetMaxBufferSize (m);
    if (_post_stack_head)
    {
        _post_stack_head->SetMaxBufferSize (m);
        // The row count comes from the last layer array, which has been sized just above.
        _head_input.resize (_layer_arrays.back().GetHeadOutputs().rows(), m);
    }
}

// Copies into a matrix with one row per channel and one column per frame. n must not exceed the
// prepared maximum, which process ensures by splitting.
void WaveNet::_set_condition_array (float** input, int n)
{
    for (int j = 0; j < in_channels; ++j)
        for (int t = 0; t < n; ++t)
            _condition_input (j, t) = input[j][t];
}

// The nested DSP takes one contiguous array per channel, so the matrix rows are copied out to
// plain buffers and its result is copied back. Without a condition DSP the condition is a copy of
// the input.
void WaveNet::_process_condition (int n)
{
    if (_condition_dsp)
    {
        for (int j = 0; j < _get_condition_dim(); ++j)
            for (int t = 0; t < n; ++t)
                _condition_dsp_input_buffers[static_cast<size_t> (j)][static_cast<size_t> (t)] = _condition_input (j, t);
        _condition_dsp->process (_condition_dsp_input_ptrs.data(), _condition_dsp_output_ptrs.data(), n);
        for (int j = 0; j < _condition_output.rows(); ++j)
            for (int t = 0; t < n; ++t)
                _condition_output (j, t) = _condition_dsp_output_buffers[static_cast<size_t> (j)][static_cast<size_t> (t)];
    }
    else
        _condition_output.leftCols (n) = _condition_input.leftCols (n);
}

void WaveNet::process (float** input, float** output, int n)
{
    // Every buffer holds the prepared maximum: a longer call is taken in
    // pieces of that size rather than grown here, and an unsized model has
    // nowhere to put its frames and gives silence.
    if (max_buffer_size <= 0)
    {
        // A negative frame count is treated as 0, so the end of the fill never lies before its
        // start.
        for (int j = 0; j < out_channels; ++j)
            std::fill (output[j], output[j] + std::max (0, n), 0.0f);
        return;
    }
    // With a prepared maximum of 512, a call of 1200 frames runs as 512, 512 and 176. A count of 0
    // or less does not enter the loop.
    for (int done = 0; done < n; done += max_buffer_size)
    {
        // The shifted pointers go into member arrays sized by SetMaxBufferSize, so the caller's
        // pointers stay unchanged and nothing is allocated here.
        for (int j = 0; j < in_channels; ++j)
            _piece_in[static_cast<size_t> (j)] = input[j] + done;
        for (int j = 0; j < out_channels; ++j)
            _piece_out[static_cast<size_t> (j)] = output[j] + done;
        _process_piece (_piece_in.data(), _piece_out.data(), std::min (max_buffer_size, n - done));
    }
}

// The condition has to be ready first, as all layer arrays read it. The first array starts without
// a head input; each later one receives both outputs of the array before it, so the loop must run
// in order.
void WaveNet::_process_piece (float** input, float** output, int n)
{
    _set_condition_array (input, n);
    _process_condition (n);
    _layer_arrays[0].Process (_condition_input, _condition_output, n);
    for (size_t i = 1; i < _layer_arrays.size(); ++i)
        _layer_arrays[i].Process (_layer_arrays[i - 1].GetArrayOutput(), _condition_output, _layer_arrays[i - 1].GetHeadOutputs(), n);
    const Eigen::MatrixXf& heads = _layer_arrays.back().GetHeadOutputs();

    if (_post_stack_head)
    {
        // The scale is applied in front of the post-stack head, not after it. Without that head it
        // is applied directly on the way to the output.
        _head_input.leftCols (n) = _head_scale * heads.leftCols (n);
        _post_stack_head->process (_head_input, n);
        const Eigen::MatrixXf& y = _post_stack_head->GetOutput();
        for (int j = 0; j < out_channels; ++j)
            for (int t = 0; t < n; ++t)
                output[j][t] = y (j, t);
    }
    else
        for (int j = 0; j < out_channels; ++j)
            for (int t = 0; t < n; ++t)
                output[j][t] = _head_scale * heads (j, t);
}

// A model with a condition DSP never reports a cached state, because the cache covers the layer
// arrays and the head but not that DSP. Otherwise all parts must have one, so a partly filled
// cache is not used.
bool WaveNet::HasCachedPrewarmState() const
{
    if (_condition_dsp)
        return false;
    for (const auto& array : _layer_arrays)
        if (! array.HasCachedPrewarmState())
            return false;
    return ! _post_stack_head || _post_stack_head->HasCachedPrewarmState();
}

// Call this when HasCachedPrewarmState is true; it does not test that itself.
void WaveNet::PrewarmFromCache()
{
    for (auto& array : _layer_arrays)
        array.PrewarmFromCache();
    if (_post_stack_head)
        _post_stack_head->PrewarmFromCache();
}

// Does nothing with a condition DSP, matching HasCachedPrewarmState, which would refuse such a
// cache anyway.
void WaveNet::CacheStateAsPrewarmed()
{
    if (_condition_dsp)
        return;
    for (auto& array : _layer_arrays)
        array.CacheStateAsPrewarmed();
    if (_post_stack_head)
        _post_stack_head->CacheStateAsPrewarmed();
}

// The first call runs the full warm-up and saves the settled state, and later calls restore that
// instead of processing again. With a condition DSP nothing is saved, so the full warm-up runs
// each time.
void WaveNet::prewarm()
{
    if (HasCachedPrewarmState())
    {
        PrewarmFromCache();
        return;
    }
    DSP::prewarm();
    CacheStateAsPrewarmed();
}

// Moves the condition DSP and the head parameters out of the config, so a config should be used
// for one model: a second call would find the condition DSP gone.
std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float> weights, double expected_sample_rate)
{
    return std::make_unique<WaveNet> (in_channels, layer_array_params, head_scale, with_head, std::move (head_params), std::move (weights),
                                      std::move (condition_dsp), expected_sample_rate);
}

} // namespace nam::wavenet
