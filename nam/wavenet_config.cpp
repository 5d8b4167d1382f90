/*
 * Turns a WaveNet JSON config into parameter structs and chooses which implementation will build
 * the model. create_config first looks for a slimmable layer, then for the fixed A2 shape, and
 * after that parses the config and picks between the usual-shape model and the generic one.
 * parse_config_json loads the optional condition DSP, reads the layer arrays through
 * readLayerArray, and then reads the optional head, whose input width comes from the last array.
 * Bad input ends in an exception, and the order of the reads decides which error a document with
 * several faults reports.
 */
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "nam/wavenet.h"

namespace nam::wavenet
{

using activations::ActivationConfig;
using activations::ActivationType;
using nlohmann::json;

namespace
{
// Lives as long as the program, so member() can return a reference to it for a missing key without
// dangling.
const json kNull;

// Lets a missing key go through the same checks as an explicit null. The reference points into the
// given object, which must outlive its use.
const json& member (const json& object, const char* key)
{
    const auto it = object.find (key);
    return it == object.end() ? kNull : *it;
}

// A key holding an explicit null still counts here, so the callers' defaults apply to absent keys
// alone. A value that is not an object gives false instead of an exception.
bool has (const json& object, const char* key)
{
    return object.is_object() && object.contains (key);
}

// Unlike has(), this treats an explicit null as absent.
bool present (const json& object, const char* key)
{
    return has (object, key) && ! object.at (key).is_null();
}

// Strict on purpose of type: the numbers 0 and 1 are not taken as flags.
bool flagOf (const json& v)
{
    if (! v.is_boolean())
        guard::throw_type_error (v, "boolean");
    return v.get<bool>();
}

// Counts and sizes are at least 1, dilations at least 0.
int count (const json& v, const std::string& what) { return guard::to_int_at_least (v, 1, what); }
int dilation (const json& v, const std::string& what) { return guard::to_int_at_least (v, 0, what); }

// An empty array gives an empty list, so callers that need elements must test for that themselves.
// Passing the smallest int as the minimum leaves the elements without a lower bound.
std::vector<int> listOf (const json& v, int minimum, const std::string& what)
{
    if (! v.is_array())
        guard::throw_type_error (v, "array");
    std::vector<int> out;
    for (const auto& e : v)
        out.push_back (guard::to_int_at_least (e, minimum, what));
    return out;
}

// Uses the id and wording that json's own value() gives for a value that is not an object.
[[noreturn]] void throwValueError (const json& v)
{
    throw json::type_error::create (306, std::string ("cannot use value() with ") + v.type_name(), &v);
}

// An absent key or false leaves the default parameters. In an object, a flag left out counts as
// true and a missing groups as 1. Other values, null and true among them, are refused with a type
// error.
_FiLMParams filmOf (const json& layer, const char* key)
{
    _FiLMParams p;
    if (! layer.contains (key))
        return p;
    const json& v = layer.at (key);
    if (v.is_boolean() && ! v.get<bool>())
        return p;
    if (! v.is_object())
        throwValueError (v);
    p.active = has (v, "active") ? flagOf (v.at ("active")) : true;
    p.shift = has (v, "shift") ? flagOf (v.at ("shift")) : true;
    p.groups = has (v, "groups") ? count (v.at ("groups"), std::string (key) + ".groups") : 1;
    return p;
}

// The names are matched exactly, including case, and an unknown one is an error rather than a
// fallback to no gating.
GatingMode modeOf (const json& v)
{
    if (! v.is_string())
        guard::throw_type_error (v, "string");
    const std::string name = v.get<std::string>();
    if (name == "none")
        return GatingMode::NONE;
    if (name == "gated")
        return GatingMode::GATED;
    if (name == "blended")
        return GatingMode::BLENDED;
    throw std::runtime_error ("Invalid gating_mode: " + name);
}

// Counts without requiring an array: null is 0 and a lone number is 1. It lets readLayerArray
// compare list lengths before the dilations themselves are validated by listOf.
size_t elementCount (const json& v)
{
    if (v.is_array() || v.is_object())
        return v.size();
    return v.is_null() ? 0 : 1;
}

[[noreturn]] void throwNotAnObject (const json& v)
{
    throw json::type_error::create (305, std::string ("cannot use operator[] with a string argument with ") + v.type_name(), &v);
}

// The number of dilations sets the number of layers, and the kernel sizes, activations, gating
// modes and secondary activations must each come out at that length. A single value is repeated
// for all layers, an array has to match. The index j is used for error messages alone.
LayerArrayParams readLayerArray (const json& layer, size_t j)
{
    const std::string prefix = "Layer array " + std::to_string (j);
    // Builds the exception and leaves the throw to the caller, so the control flow stays visible
    // at each check.
    auto fail = [&prefix] (const std::string& text) { return std::runtime_error (prefix + text); };
    if (! layer.is_object())
        throwValueError (layer);

    const int groupsInput = has (layer, "groups_input") ? count (layer.at ("groups_input"), "groups_input") : 1;
    const int groupsMixin = has (layer, "groups_input_mixin") ? count (layer.at ("groups_input_mixin"), "groups_input_mixin") : 1;
    const int channels = count (member (layer, "channels"), "channels");
    // Without a bottleneck the layers keep their full channel width inside.
    const int bottleneck = has (layer, "bottleneck") ? count (layer.at ("bottleneck"), "bottleneck") : channels;

    Layer1x1Params layer1x1;
    // An absent block keeps the struct's defaults, but a present one must carry both active and
    // groups, as at() throws for a missing key.
    if (has (layer, "layer1x1"))
    {
        const json& l = layer.at ("layer1x1");
        if (! l.is_object())
            throwNotAnObject (l);
        layer1x1.active = flagOf (l.at ("active"));
        layer1x1.groups = count (l.at ("groups"), "layer1x1.groups");
    }

    const int inputSize = count (member (layer, "input_size"), "input_size");
    const int conditionSize = count (member (layer, "condition_size"), "condition_size");

    int headSize = 0, headDilation = 1, headKernel = 1;
    bool headBias = false;
    // A missing or null head selects the legacy keys, which describe a head of kernel 1 and
    // dilation 1. If the object form is present, the legacy keys are not read.
    if (! present (layer, "head"))
    {
        if (! layer.contains ("head_size"))
            throw fail (": expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'");
        headSize = count (layer.at ("head_size"), "head_size");
        headBias = flagOf (layer.at ("head_bias"));
    }
    else
    {
        const json& h = layer.at ("head");
        if (! h.is_object())
            throw fail (": 'head' must be a JSON object");
        headSize = count (h.at ("out_channels"), "head.out_channels");
        headDilation = has (h, "head_dilation") ? dilation (h.at ("head_dilation"), "head.head_dilation") : 1;
        // Read without a minimum, so that a value below 1 is reported by the check further down
        // with the number of the layer array.
        headKernel = guard::to_int (h.at ("kernel_size"), "head.kernel_size");
        headBias = flagOf (h.at ("bias"));
        if (headKernel < 1)
            throw fail (": head.kernel_size must be >= 1");
    }

    // Taken before the dilations are parsed, as the lists below are measured against it. A value
    // that is not an array still gets a count here and is rejected by listOf near the end.
    const size_t n = elementCount (member (layer, "dilations"));

    std::vector<int> kernelSizes;
    // Exactly one of the two keys must be given. The single form is repeated per layer:
    // kernel_size 3 with ten dilations gives ten entries of 3.
    if (! layer.contains ("kernel_size"))
    {
        if (! layer.contains ("kernel_sizes"))
            throw fail (": either kernel_size (int) or kernel_sizes (array) must be provided");
        const json& ks = layer.at ("kernel_sizes");
        if (! ks.is_array())
            throw fail (": kernel_sizes must be an array");
        kernelSizes = listOf (ks, 1, "kernel_sizes");
        if (kernelSizes.size() != n)
            throw fail (": kernel_sizes array size (" + std::to_string (kernelSizes.size()) + ") must match dilations size (" + std::to_string (n) + ")");
    }
    else
    {
        if (layer.contains ("kernel_sizes"))
            throw fail (": only one of kernel_size (int) or kernel_sizes (array) may be provided");
        kernelSizes.assign (n, count (layer.at ("kernel_size"), "kernel_size"));
    }

    std::vector<ActivationConfig> activationsList;
    const json& activation = member (layer, "activation");
    if (activation.is_array())
    {
        for (const auto& a : activation)
            activationsList.push_back (ActivationConfig::from_json (a));
        if (activationsList.size() != n)
            throw fail (": activation array size (" + std::to_string (activationsList.size()) + ") must match dilations size (" + std::to_string (n) + ")");
    }
    else
        activationsList.assign (n, ActivationConfig::from_json (activation));

    std::vector<GatingMode> modes;
    std::vector<ActivationConfig> secondaries;
    // Fills the secondary slot of layers without gating, so that the secondaries keep the same
    // length and indexing as the modes.
    const auto placeholder = ActivationConfig::simple (ActivationType::Tanh);
    const auto sigmoid = ActivationConfig::simple (ActivationType::Sigmoid);
    const bool hasSecondary = layer.contains ("secondary_activation");
    // Three forms are accepted: the legacy gated flag, one mode per layer, or a single mode for
    // all. With the legacy flag a secondary_activation key is ignored and gated layers get the
    // sigmoid.
    if (! layer.contains ("gating_mode"))
    {
        const bool gated = layer.contains ("gated") && flagOf (layer.at ("gated"));
        modes.assign (n, gated ? GatingMode::GATED : GatingMode::NONE);
        secondaries.assign (n, gated ? sigmoid : placeholder);
    }
    else if (layer.at ("gating_mode").is_array())
    {
        const json& list = layer.at ("gating_mode");
        const json& secondary = hasSecondary ? layer.at ("secondary_activation") : kNull;
        for (size_t e = 0; e < list.size(); ++e)
        {
            const GatingMode mode = modeOf (list.at (e));
            modes.push_back (mode);
            // The secondary entry of an ungated layer is not parsed, so it may be null or a filler
            // value.
            if (mode == GatingMode::NONE)
                secondaries.push_back (placeholder);
            else if (! hasSecondary)
                secondaries.push_back (sigmoid);
            else if (secondary.is_array())
            {
                // The full length is compared after the loop, so this guards the access below.
                // With three gated modes and two secondaries it throws at e = 2, asking for at
                // least 3.
                if (secondary.size() < e + 1)
                    throw fail (": secondary_activation array size must be at least " + std::to_string (e + 1));
                secondaries.push_back (ActivationConfig::from_json (secondary.at (e)));
            }
            else
                secondaries.push_back (ActivationConfig::from_json (secondary));
        }
        if (modes.size() != n)
            throw fail (": gating_mode array size (" + std::to_string (modes.size()) + ") must match dilations size (" + std::to_string (n) + ")");
        // Catches what the loop lets through: an array that is too long, or one that is short
        // where the remaining layers are ungated.
        if (hasSecondary && secondary.is_array() && secondary.size() != n)
            throw fail (": secondary_activation array size (" + std::to_string (secondary.size()) + ") must match dilations size ("
                        + std::to_string (n) + ")");
    }
    else
    {
        const GatingMode mode = modeOf (layer.at ("gating_mode"));
        modes.assign (n, mode);
        if (mode == GatingMode::NONE)
            secondaries.assign (n, placeholder);
        else
            secondaries.assign (n, hasSecondary ? ActivationConfig::from_json (layer.at ("secondary_activation")) : sigmoid);
    }

    Head1x1Params head1x1;
    // The output width defaults to the layer channels and is replaced when a head1x1 block is
    // given.
    head1x1.out_channels = channels;
    if (has (layer, "head1x1"))
    {
        const json& h = layer.at ("head1x1");
        if (! h.is_object())
            throwNotAnObject (h);
        head1x1.active = flagOf (h.at ("active"));
        head1x1.out_channels = count (h.at ("out_channels"), "head1x1.out_channels");
        head1x1.groups = count (h.at ("groups"), "head1x1.groups");
    }

    const _FiLMParams convPre = filmOf (layer, "conv_pre_film"), convPost = filmOf (layer, "conv_post_film"),
                      mixinPre = filmOf (layer, "input_mixin_pre_film"), mixinPost = filmOf (layer, "input_mixin_post_film"),
                      actPre = filmOf (layer, "activation_pre_film"), actPost = filmOf (layer, "activation_post_film"),
                      l1Post = filmOf (layer, "layer1x1_post_film"), h1Post = filmOf (layer, "head1x1_post_film");
    // There is no 1x1 output for this FiLM to act on when the 1x1 is switched off.
    if (l1Post.active && ! layer1x1.active)
        throw fail (": layer1x1_post_film cannot be active when layer1x1.active is false");

    // Null, an object or a lone number got a count above but fails here, so no parameters are
    // built from it. A dilation of 0 is allowed.
    std::vector<int> dilations = listOf (member (layer, "dilations"), 0, "dilations");

    // Many neighbouring arguments share a type, so swapping two of the integers or two of the FiLM
    // blocks would compile without complaint. Keep the order in step with the constructor.
    return LayerArrayParams (inputSize, conditionSize, headSize, headDilation, headKernel, channels, bottleneck, std::move (kernelSizes),
                             std::move (dilations), std::move (activationsList), std::move (modes), headBias, groupsInput, groupsMixin,
                             layer1x1, head1x1, std::move (secondaries), convPre, convPost, mixinPre, mixinPost, actPre, actPost, l1Post, h1Post);
}

// Stream formatting drops trailing zeros: 48000.0 prints as 48000, where std::to_string would give
// 48000.000000.
std::string rateText (double rate)
{
    std::ostringstream s;
    s << rate;
    return s.str();
}
} // namespace

// The result owns the condition DSP, which makes the config movable but not copyable. The rate
// passed in is compared with that DSP's rate and is not stored in the result.
WaveNetConfig parse_config_json (const json& config, double expected_sample_rate)
{
    if (! config.is_object())
        throwNotAnObject (config);
    WaveNetConfig result;

    if (present (config, "condition_dsp"))
    {
        result.condition_dsp = get_dsp (config.at ("condition_dsp"), DspLoadOptions {});
        const double rate = result.condition_dsp->GetExpectedSampleRate();
        // The comparison is exact, and its negated form also refuses a NaN rate.
        if (! (rate == expected_sample_rate))
            throw std::runtime_error ("Condition DSP expected sample rate (" + rateText (rate) + ") doesn't match WaveNet expected sample rate ("
                                      + rateText (expected_sample_rate) + "!\n");
    }

    const json& layers = config.at ("layers");
    // Null and an empty object are let through as an empty list, so they end in the message about
    // needing a layer array below. Other types that are not arrays get the type error json gives
    // for indexing them.
    if (! layers.is_null() && ! layers.is_array() && ! (layers.is_object() && layers.empty()))
        throw json::type_error::create (305, std::string ("cannot use operator[] with a numeric argument with ") + layers.type_name(), &layers);
    if (layers.is_array())
        for (size_t j = 0; j < layers.size(); ++j)
            result.layer_array_params.push_back (readLayerArray (layers.at (j), j));

    result.with_head = present (config, "head");
    const json& scale = config.at ("head_scale");
    // Booleans are accepted along with numbers, and true becomes a scale of 1.
    if (! scale.is_number() && ! scale.is_boolean())
        guard::throw_type_error (scale, "number");
    result.head_scale = scale.get<float>();
    result.in_channels = has (config, "in_channels") ? count (config.at ("in_channels"), "in_channels") : 1;

    // Has to come before the head is read, which takes back() of this list.
    if (result.layer_array_params.empty())
        throw std::runtime_error ("WaveNet config requires at least one layer array");

    if (result.with_head)
    {
        const json& head = config.at ("head");
        if (! head.is_object())
            throw json::type_error::create (304, std::string ("cannot use at() with ") + head.type_name(), &head);
        const int lastHead = result.layer_array_params.back().head_size;
        // The key is optional and serves as a cross-check. The width in use comes from the last
        // layer array.
        if (present (head, "in_channels"))
        {
            const int in = guard::to_int (head.at ("in_channels"), "head.in_channels");
            if (in != lastHead)
                throw std::runtime_error ("WaveNet config: head.in_channels (" + std::to_string (in) + ") must equal last layer's head_size ("
                                          + std::to_string (lastHead) + ")");
        }
        HeadParams hp;
        hp.in_channels = lastHead;
        hp.channels = count (head.at ("channels"), "head.channels");
        hp.out_channels = count (head.at ("out_channels"), "head.out_channels");
        // Read as plain integers: the head itself refuses a stage below 1.
        hp.kernel_sizes = listOf (head.at ("kernel_sizes"), std::numeric_limits<int>::min(), "head.kernel_sizes");
        hp.activation_config = ActivationConfig::from_json (head.at ("activation"));
        if (hp.kernel_sizes.empty())
            throw std::runtime_error ("WaveNet config: head.kernel_sizes must be non-empty");
        result.head_params = std::move (hp);
    }
    return result;
}

// The order of the tests matters. Slimmable layers go first, since their configs need their own
// builder, and the A2 test works on the raw JSON before parsing. The usual shape is judged on
// parsed parameters, after defaults have been filled in.
std::unique_ptr<ModelConfig> create_config (const json& config, double expected_sample_rate)
{
    // A config that fails this test is not an error yet: is_a2_shape or parse_config_json deals
    // with it further down.
    if (config.is_object() && config.contains ("layers") && config.at ("layers").is_array())
        for (const auto& layer : config.at ("layers"))
        {
            const auto slimmable = slimmable_wavenet::read_slimmable (layer);
            if (slimmable.block == nullptr)
                continue;
            if (slimmable.method == SLIMMABLE_METHOD)
                return slimmable_wavenet::create_config (config, expected_sample_rate);
            // A non-empty method that is not the supported one stops the load instead of falling
            // back to a plain WaveNet. An empty method moves on to the next layer.
            if (! slimmable.method.empty())
                throw slimmable_wavenet::unsupported_method (slimmable.method);
        }

    if (a2_fast::is_a2_shape (config))
        return a2_fast::create_a2_fast_config (config, expected_sample_rate);

    // A config that reached this point is parsed in full, including loading its condition DSP. The
    // result is then moved into whichever config object is returned.
    WaveNetConfig parsed = parse_config_json (config, expected_sample_rate);
    if (usual_fast::is_usual_shape (parsed))
        return usual_fast::create_usual_fast_config (std::move (parsed));
    return std::make_unique<WaveNetConfig> (std::move (parsed));
}

} // namespace nam::wavenet
